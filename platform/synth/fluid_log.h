#pragma once

#include <string>

// FluidSynth's own messages go to our debug log instead of the standard error stream.
namespace tembrix::synth {

// Installs the routing once per process; any thread may call it, as often as it likes.
void routeFluidLog();

// The last error FluidSynth reported on the calling thread since the last clear; empty if none.
std::string lastFluidError();
void clearFluidError();

}  // namespace tembrix::synth
