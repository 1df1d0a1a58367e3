/*
 * Turns a result code into a sentence in the caller's buffer by searching one table, which the
 * input and output functions share. Only the kNameTaken text is completed at run time, with the
 * client name now set. An unknown code gives kBadErrorNumber.
 */
#include <cstring>
#include <string>

#include "platform/midi_services/jack_client.h"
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
    {kNameTaken, "Another JACK client is already named %s."},  // our client's name
};

Result errorText(Result code, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return kInvalidParam;
    // Cleared before the search, so an unknown code leaves an empty string.
    text[0] = '\0';
    for (const ErrorText& entry : kTexts) {
        if (entry.code != code) continue;
        std::string said = entry.text;
        // The table text must keep its "%s": without it find returns npos and replace throws.
        if (code == kNameTaken) said.replace(said.find("%s"), 2, jackClientName());
        // strncpy adds no zero when it cuts the text, so the next line does: size 10 leaves "The
        // opera" for kOk, and the result is still kOk.
        std::strncpy(text, said.c_str(), size - 1);
        text[size - 1] = '\0';
        return kOk;
    }
    return kBadErrorNumber;
}

}  // namespace

Result inErrorText(Result code, char* text, uint32_t size) { return errorText(code, text, size); }
Result outErrorText(Result code, char* text, uint32_t size) { return errorText(code, text, size); }

}  // namespace tembrix::midisys
