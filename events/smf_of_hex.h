#pragma once

#include <string>

namespace tembrix {

// The name of the Standard MIDI File beside a recording: its extension replaced by ".mid"
// ("takes/20261224-193005.hp" gives "takes/20261224-193005.mid"), or ".mid" appended.
std::string smfPathBeside(const std::string& recordingPath);

// The recording in hex event text at hexPath (a regular file) written as a Standard MIDI File at
// smfPath, at the writer's fixed timing of one tick per millisecond (smfBytes), so that every
// message stands at its millisecond. Read and written a piece at a time: a recording of any
// length takes little memory. The file is written whole or not at all (replaceFile's rules). The
// reader's state (the running status, the tokenizer's column, the text settings) is left as it
// was. 0, or -1 with error as "path: cannot read: why" or "path: cannot write: why".
int writeSmfOfHexFile(const std::string& hexPath, const std::string& smfPath, std::string& error);

}  // namespace tembrix
