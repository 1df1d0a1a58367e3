#pragma once

#include <memory>

#include "platform/midi_services/backend.h"

namespace tembrix::midisys {

// The ports of the MIDI systems that work here (ALSA sequencer, JACK), through RtMidi.
std::unique_ptr<MidiBackend> makeSystemPortsBackend();
// "Tembrix In" and "Tembrix Out": virtual ports of the MIDI system for other programs.
std::unique_ptr<MidiBackend> makeTembrixPortsBackend();

}  // namespace tembrix::midisys
