/*
 * Builds each user-facing text as a string from fixed sentences and the names, numbers and folders
 * it is given, and keeps no state between calls. The text for a port that did not open joins two
 * answers to one result code: the cause, looked up in the MIDI services, and the advice, chosen
 * here. Notices end in a line feed, so several can be joined into one string, and newNoticeLines
 * takes such a string apart again to find what is new in it.
 */
#include "relay/core/plain_messages.h"

#include <algorithm>
#include <vector>

#include "platform/midi_services/midi_services.h"

namespace tembrix {
namespace {

// What the user can do about a device that did not open with this result code.
const char* adviceFor(midisys::Result code, bool input) {
    switch (code) {
    case midisys::kNotReady:
        return "Start JACK (for example with qjackctl, or \"jackd -d alsa\"), or run Tembrix under PipeWire as "
               "\"pw-jack tembrix\"; then press Start Relay.";
    case midisys::kNoDriver:
        return "Start JACK or PipeWire (\"pw-jack tembrix\"), or free the sound card from the program that holds "
               "it; or choose another MIDI port out. Then press Start Relay.";
    case midisys::kNameTaken:
        return "Start this one with --name NAME (or jack_name = NAME in its settings.txt), a name no other JACK "
               "client has; or close the other one, then press Start Relay.";
    case midisys::kNoSoundfont:
        return "Install a General MIDI soundfont (Debian: fluid-soundfont-gm), or name one in settings.txt as "
               "\"soundfont = FILE.sf2\"; then press Start Relay.";
    case midisys::kAllocated:
        return "Close the program that has it open, or choose another port; then press Start Relay.";
    case midisys::kNoDevice: return "Connect it again, or choose another port; then press Start Relay.";
    // Only this code gives different advice for input and output; the input flag changes nothing
    // in the other cases.
    case midisys::kBadDeviceId:
        return input ? "Connect the keyboard, or choose another MIDI port in from the list; then press Start Relay."
                     : "Connect the synth, or choose another MIDI port out from the list; then press Start Relay.";
    default: return "Choose another port from the list, then press Start Relay.";
    }
}

}  // namespace

std::string openFailureText(const char* port, const std::string& name, int32_t index, bool input,
                            midisys::Result code) {
    char cause[midisys::kErrorTextSize] = "";
    const midisys::Result lookup =
        input ? midisys::inErrorText(code, cause, sizeof cause) : midisys::outErrorText(code, cause, sizeof cause);
    std::string text = std::string(port) + " ";
    // With no name to quote, the index identifies the port: index 3 gives "number 3 (the list has
    // no such port)".
    text += name.empty() ? "number " + std::to_string(index) + " (the list has no such port)" : "\"" + name + "\"";
    text += " did not open: ";
    // If the lookup fails, the code itself is shown, so the user still has something to report.
    // The full stop is added only there, as the looked-up text is used as it comes.
    text += lookup == midisys::kOk ? cause : "error " + std::to_string(code) + ".";
    text += "\n";
    text += adviceFor(code, input);
    text += "\n";
    return text;
}

std::string openFailureDetail(const std::string& part) { return "Detail:" + part; }

std::string waitingForJackText(const std::string& advice) {
    if (advice.empty())
        return "No JACK server is running: relaying starts by itself as soon as one is there. Start JACK (for "
               "example with qjackctl, or \"jackd -d alsa\"), or run Tembrix under PipeWire as \"pw-jack tembrix\".\n";
    // The line feeds at the end of the advice go first, so that the sentence added below stays on
    // the same line and the notice remains one line.
    std::string text = advice;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text + " Relaying starts by itself as soon as a JACK server is there.\n";
}

std::string recoveredTakeText(const std::string& take) {
    return "The recording of a run that did not end (the program was stopped by force) is kept as " + take + ".\n";
}

std::string saveChangesText(const std::string& folder) {
    return "Save changes?\n\nThe settings in this window differ from settings.txt in " + folder +
           ". Save them before Tembrix ends?";
}

// Compares whole lines exactly, wherever they stand: "A\nB\n" before and "B\nC\n" now give "C\n".
// A line with one changed character counts as new, and a new line that occurs twice in now is
// added twice.
std::string newNoticeLines(const std::string& before, const std::string& now) {
    std::vector<std::string> old;
    for (std::size_t at = 0; at < before.size();) {
        // Without a further line feed, find returns npos and min turns it into the size, so an
        // unfinished last line is taken too; at then passes the size and the loop ends.
        const std::size_t end = std::min(before.find('\n', at), before.size());
        old.push_back(before.substr(at, end - at));
        at = end + 1;
    }
    std::string added;
    for (std::size_t at = 0; at < now.size();) {
        const std::size_t end = std::min(now.find('\n', at), now.size());
        const std::string line = now.substr(at, end - at);
        // Blank lines are skipped, and each added line gets a line feed even if it had none in
        // now.
        if (!line.empty() && std::find(old.begin(), old.end(), line) == old.end()) added += line + "\n";
        at = end + 1;
    }
    return added;
}

std::string noTuningTickedText() {
    return "No tuning file is ticked: notes pass in equal temperament. Tick one or more in the list.\n";
}

std::string noTuningFilesText(const std::string& folder) {
    return "No tuning files (*.tux) in " + folder +
           ": notes pass in equal temperament. Copy tuning files there, or make one with tembrix-tune.\n";
}

std::string noPatchNamesText(const std::string& folder, int32_t patch) {
    return "No gm.lis in " + folder + ": the patch list is empty (patch " + std::to_string(patch) +
           " is sent all the same).\n";
}

}  // namespace tembrix
