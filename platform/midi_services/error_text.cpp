/*
 * Turns a MIDI result code into an English sentence in the caller's buffer. The input and the
 * output call share one table and one copy routine, so a code reads the same from either.
 */
#include <cstring>

#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

struct ErrorText {
    Result code;
    const char* text;
};

constexpr ErrorText kTexts[] = {
    {kOk, "The operation completed successfully."},
    {kError, "An unspecified MIDI error occurred."},
    {kBadDeviceId, "There is no MIDI device with that number."},
    {kAllocated, "The MIDI device is already open."},
    {kInvalidHandle, "The MIDI device handle is not valid."},
    {kBadErrorNumber, "The error number is not known."},
    {kInvalidParam, "An argument passed to the MIDI device is not valid."},
    {kUnprepared, "The buffer header has not been prepared."},
    {kStillPlaying, "The MIDI device is still using the buffer."},
    {kNotReady, "No MIDI system is running for this port."},
    {kNoDevice, "The MIDI device is no longer present."},
    {kNoDriver, "No audio output could be opened for the synth."},
    {kNoSoundfont, "No soundfont could be loaded for the synth."},
};

// The buffer is emptied before the search, so an unknown code leaves an empty string beside
// kBadErrorNumber. A text that is too long is cut and still gives kOk: size 9 yields "There is"
// for kBadDeviceId.
Result errorText(Result code, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return kInvalidParam;
    text[0] = '\0';
    for (const ErrorText& entry : kTexts) {
        if (entry.code != code) continue;
        std::strncpy(text, entry.text, size - 1);
        // strncpy writes no terminator when the text fills all size - 1 characters.
        text[size - 1] = '\0';
        return kOk;
    }
    return kBadErrorNumber;
}

}  // namespace

Result inErrorText(Result code, char* text, uint32_t size) { return errorText(code, text, size); }
Result outErrorText(Result code, char* text, uint32_t size) { return errorText(code, text, size); }

}  // namespace tembrix::midisys
