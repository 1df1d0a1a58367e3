/*
 * Converts a kept recording into a MIDI file beside it, logging a failure and returning -1.
 */
#include "relay/core/take_midi.h"

#include "events/smf_of_hex.h"
#include "log/debug_log.h"

namespace tembrix::takes {

int writeMidiBeside(const std::string& recording, std::string* error) {
    const std::string midi = smfPathBeside(recording);
    std::string why;
    if (writeSmfOfHexFile(recording, midi, why) == 0) return 0;
    const std::string text = why + "; the recording is kept in " + recording;
    logPrintf("ERROR: %s\n", text.c_str());
    // Only a failure writes *error; success leaves the caller's string as it was.
    if (error != nullptr) *error = text;
    return -1;
}

}  // namespace tembrix::takes
