#pragma once

#include <cstdint>
#include <string>

#include "tools/replay/replay_options.h"
#include "tools/replay/replay_run.h"

namespace tembrix {

// Before the run: empty when every output the options name (-o, --mid, --wav) may be written
// (replaceFile's rules: a regular file, a link to one or a free name, in a folder where a file
// may be made) and no two name the same file; else the first error, as "path: cannot write: why".
std::string outputsFault(const ReplayOptions& options);

// After the run: writes the outputs of one run together, all or none. Each is written whole to
// a temporary file first (the recording as hex event text, as a Standard MIDI File, and what was
// sent rendered through the built-in synth from time 0 to seconds after endMs); only when every
// one is written are they all renamed over their targets. 0, or -1 with error naming the file
// and why, every target then as it was.
int writeReplayOutputs(const ReplayOptions& options, ReplayResult& result, uint32_t endMs, std::string& error);

// 0 when the built-in synth can render (a soundfont is installed); -1 with error otherwise.
int wavAvailable(std::string& error);

}  // namespace tembrix
