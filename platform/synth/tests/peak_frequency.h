#pragma once

#include <cstddef>
#include <vector>

namespace tembrix::synth::testing {

// The frequency (Hz) of the strongest spectral peak between loHz and hiHz in
// signal[start, start + length): a Hann window, an FFT zero-padded to at least 4 x length,
// and a parabola through the log magnitudes of the peak bin and its neighbours.
double peakFrequency(const std::vector<float>& signal, std::size_t start, std::size_t length, double sampleRate,
                     double loHz, double hiHz);

// 1200 log2(hi / lo).
double centsBetween(double lo, double hi);

}  // namespace tembrix::synth::testing
