/*
 * Measures the pitch of a stretch of audio more finely than the spacing of FFT bins. The windowed
 * samples go into a zero-padded buffer, the FFT transforms it in place, and the strongest bin in
 * the band is then refined from its two neighbours.
 */
#include "peak_frequency.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace tembrix::synth::testing {
namespace {

// In-place iterative radix-2 FFT; data.size() is a power of two.
void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    // Puts the data in bit-reversed order, with j counting as i mirrored: for n = 8, i = 1, 2, 3
    // gives j = 4, 2, 6. Testing i < j swaps each pair once, not back again.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1, 0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = data[i + k];
                const std::complex<double> v = data[i + k + len / 2] * w;
                data[i + k] = u + v;
                data[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

double peakFrequency(const std::vector<float>& signal, std::size_t start, std::size_t length, double sampleRate,
                     double loHz, double hiHz) {
    std::size_t n = 1;
    while (n < 4 * length) n <<= 1;
    std::vector<std::complex<double>> data(n);
    for (std::size_t i = 0; i < length && start + i < signal.size(); ++i) {
        const double hann =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length - 1));
        data[i] = signal[start + i] * hann;
    }
    fft(data);
    const double binHz = sampleRate / static_cast<double>(n);
    const auto lo = static_cast<std::size_t>(std::ceil(loHz / binHz));
    const auto hi = static_cast<std::size_t>(std::floor(hiHz / binHz));
    std::size_t best = lo;
    // Stopping short of n / 2 keeps best + 1 within the lower half of the spectrum, as the upper
    // half mirrors it for real input.
    for (std::size_t k = lo; k <= hi && k + 1 < n / 2; ++k)
        if (std::abs(data[k]) > std::abs(data[best])) best = k;
    // The tiny addend keeps the logarithm finite when a bin is exactly zero.
    const double a = std::log(std::abs(data[best - 1]) + 1e-30);
    const double b = std::log(std::abs(data[best]) + 1e-30);
    const double c = std::log(std::abs(data[best + 1]) + 1e-30);
    // The vertex of the parabola, in bins from best: logs 1, 3, 2 give 0.5 * -1 / -3, about 0.17
    // towards the louder neighbour.
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (static_cast<double>(best) + offset) * binHz;
}

double centsBetween(double lo, double hi) { return 1200.0 * std::log2(hi / lo); }

}  // namespace tembrix::synth::testing
