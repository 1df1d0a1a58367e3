#pragma once

#include <string>

// The messages of FluidSynth and of the ALSA library under its ALSA driver go to our debug log
// instead of the standard error stream.
namespace tembrix::synth {

// Installs the routing once per process; any thread may call it, as often as it likes.
void routeFluidLog();

// The last error FluidSynth reported on the calling thread since the last clear; empty if none.
std::string lastFluidError();
void clearFluidError();

}  // namespace tembrix::synth
