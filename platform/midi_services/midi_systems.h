#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Which MIDI systems this process can reach, and what to tell a user who reaches none that
// could be reached: on a desktop that runs PipeWire, JACK programs find PipeWire only through
// its own JACK library, which "pw-jack" puts in front. Any thread.
namespace tembrix::midisys {

struct MidiSystems {
    bool alsaSequencer = false;          // /dev/snd/seq can be opened
    bool jackServer = false;             // a JACK server (or PipeWire through its JACK library) answers
    bool pipewireJackInstalled = false;  // PipeWire's JACK library is there (see pipewireJackIn)
    bool usingPipewireJack = false;      // the JACK library of this process is PipeWire's
};

MidiSystems probeMidiSystems();

// True when PipeWire's JACK library lies in one of libRoots (as pipewire-0.3/jack/libjack.so.0,
// directly or one folder down, as Debian's /usr/lib/x86_64-linux-gnu/pipewire-0.3/jack/), or
// when "pw-jack" is a program in one of the folders of path (a PATH value; null: none).
bool pipewireJackIn(const std::vector<std::filesystem::path>& libRoots, const char* path);

// The advice for systems, one paragraph ending in a line feed; empty when none applies (a JACK
// server answers, or PipeWire's JACK library is not installed).
std::string pipewireAdvice(const MidiSystems& systems);

}  // namespace tembrix::midisys
