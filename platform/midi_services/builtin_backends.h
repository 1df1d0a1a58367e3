#pragma once

#include <memory>
#include <string>

#include "platform/midi_services/backend.h"

namespace tembrix::midisys {

// The name Tembrix gives itself in the MIDI systems: its ALSA sequencer client, its JACK client.
inline constexpr const char* kOwnClientName = "Tembrix";

// The ports of other programs on the MIDI systems that work here: the ALSA sequencer's (through
// RtMidi), then JACK's (by their full JACK names, through our own client).
std::unique_ptr<MidiBackend> makeSystemPortsBackend();
// "Tembrix In" and "Tembrix Out": our own ports for other programs to connect to, on JACK when
// a server runs (the ports "Tembrix:in" and "Tembrix:out"), else on the ALSA sequencer.
std::unique_ptr<MidiBackend> makeTembrixPortsBackend();

// --- The pieces, one file per MIDI system ---
// ALSA sequencer ports of other programs (rtmidi_backend.cpp); none without a sequencer.
std::unique_ptr<MidiBackend> makeAlsaPortsBackend();
bool alsaSequencerHere();
// "Tembrix In" / "Tembrix Out" as ALSA virtual ports of that name; none on failure.
std::unique_ptr<InputPort> openAlsaVirtualInput(const std::string& name, InputSink& sink);
std::unique_ptr<OutputPort> openAlsaVirtualOutput(const std::string& name);
// MIDI ports of other JACK clients (jack_backend.cpp); none without a server.
std::unique_ptr<MidiBackend> makeJackPortsBackend();
// Our own JACK ports; none without a server (or when our client's name is taken).
std::unique_ptr<InputPort> openJackOwnInput(InputSink& sink);
std::unique_ptr<OutputPort> openJackOwnOutput();

}  // namespace tembrix::midisys
