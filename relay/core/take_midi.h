#pragma once

#include <string>

namespace tembrix::takes {

// The Standard MIDI File beside a kept recording (a take, "blahq.hp"), written from it at one
// tick per millisecond (writeSmfOfHexFile) under the name smfPathBeside gives. A failure is
// logged, touches the recording itself in no way, and is said in *error when given, as "path:
// cannot write: why; the recording is kept in RECORDING". 0, or -1. Dialog thread, with the run
// over: the conversion reads and writes in bounded memory, and takes about a second for a
// 20-minute dense take.
int writeMidiBeside(const std::string& recording, std::string* error = nullptr);

}  // namespace tembrix::takes
