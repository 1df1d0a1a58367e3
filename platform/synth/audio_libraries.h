#pragma once

#include <string>

// What the audio libraries under FluidSynth need before the synth first opens.
namespace tembrix::synth {

// Once per process (later calls do nothing): FluidSynth's messages and the ALSA library's
// error lines go to our debug log instead of the standard error stream, and JACK is kept from
// starting a server of its own when none runs (which costs seconds and may take the sound card
// from the desktop's sound server). The last sets an environment variable, so call this at
// start-up while no other thread runs; GmSynth::open calls it too.
void prepareAudioLibraries();

// The last error FluidSynth reported on the calling thread since the last clear; empty if none.
std::string lastFluidError();
void clearFluidError();

}  // namespace tembrix::synth
