/*
 * Logs a MIDI result code as one line of text: each function has the MIDI services write the text
 * into a stack buffer, and falls back on a fixed sentence chosen by the result of that lookup.
 */
#include "midi/midi_errors.h"

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix {

void reportInError(int32_t code) {
    char text[midisys::kErrorTextSize];
    const midisys::Result lookup =
        midisys::inErrorText(static_cast<midisys::Result>(code), text, midisys::kErrorTextSize);
    // Tests how the lookup went, not the code being reported; text is printed only on kOk.
    if (lookup == midisys::kOk)
        logPrintf("%s\r\n", text);
    else if (lookup == midisys::kBadErrorNumber)
        logPrintf("Strange error number returned!\r\n");
    else if (lookup == midisys::kInvalidParam)
        logPrintf("Specified pointer is invalid!\r\n");
    else
        logPrintf("Unable to allocate/lock memory!\r\n");
}

void reportOutError(int32_t code) {
    char text[midisys::kErrorTextSize];
    const midisys::Result lookup =
        midisys::outErrorText(static_cast<midisys::Result>(code), text, midisys::kErrorTextSize);
    // One branch fewer than for input: any failure but kBadErrorNumber is logged as a bad pointer.
    if (lookup == midisys::kOk)
        logPrintf("%s\r\n", text);
    else if (lookup == midisys::kBadErrorNumber)
        logPrintf("Strange error number returned!\r\n");
    else
        logPrintf("Specified pointer is invalid!\r\n");
}

}  // namespace tembrix
