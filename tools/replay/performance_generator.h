#pragma once

#include <cstdint>

#include "tools/replay/performance.h"

namespace tembrix {

struct GeneratorOptions {
    uint32_t durationMs = 60000;
    uint32_t seed = 1;
    // Besides notes: sustain pedal, volume, pitch bend, channel pressure, program changes,
    // active sensing, MIDI clock and system exclusive, as a keyboard sends them.
    bool extras = true;
    // Besides those: drum pads on channel 10 (notes, pressure, controllers, program changes),
    // registered and non-registered parameter selections with data entry (the bend range among
    // them), resets of all controllers and the pitch wheel on other channels.
    bool drumsAndParameters = false;
};

// A dense, repeatable piano performance: chords and runs of one to four notes, about twenty
// note-ons a second, each note held 30 to 900 ms, on input channel 0.
Performance generatePianoPerformance(const GeneratorOptions& options);

}  // namespace tembrix
