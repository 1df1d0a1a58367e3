#pragma once

#include <cstdint>
#include <string>

#include "platform/midi_services/midi_types.h"

// The texts that tell a musician what went wrong and what to do about it, in plain words: the
// message box of a device that did not open, and the notice of the dialog. Dialog's thread.
namespace tembrix {

// For the message box of a failed start, after its " Input on %d ... Not found!!": which device
// (port is "MIDI port in" or "MIDI port out", name its name, or empty when the list has none at
// that index), why (the text of the device's result code) and what to do. One paragraph, ending
// in a line feed.
std::string openFailureText(const char* port, const std::string& name, int32_t index, bool input, midisys::Result code);

// The detail line after the plain words of a failed start's message box: the words such a box
// has always had (" Input on %d ... Not found!!").
std::string openFailureDetail(const std::string& part);

// The notice while relaying waits for a JACK server: what is missing, that relaying starts by
// itself, and what to do; advice (pipewireAdvice), when given, says the first and the last. One
// line.
std::string waitingForJackText(const std::string& advice);

// The notice of a take recovered at the start from a run that never ended.
std::string recoveredTakeText(const std::string& take);

// The question before the dialog ends with settings that differ from settings.txt in folder.
std::string saveChangesText(const std::string& folder);

// The lines of now that before does not hold, in their order: what a notice that changed has
// added, for the standard error stream.
std::string newNoticeLines(const std::string& before, const std::string& now);

// The notice of a run with no tuning file ticked, though the list has some.
std::string noTuningTickedText();

// The notice when the folder holds no tuning file, or no "gm.lis"; the folder named in full.
std::string noTuningFilesText(const std::string& folder);
std::string noPatchNamesText(const std::string& folder, int32_t patch);

}  // namespace tembrix
