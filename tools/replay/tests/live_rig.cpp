/*
 * Runs the relay dialog's core between a virtual keyboard and a virtual synth, and lets a test
 * wait until what it played has come in. Starting the relay first installs a hook that counts
 * completed input events. Each message played adds its predicted number of events to expected_,
 * the hook raises delivered_, and the wait ends once the second has caught up with the first. Both
 * counts are shared under one mutex and run on for the life of the rig.
 */
#include "tools/replay/tests/live_rig.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"
#include "relay/core/dialog_ids.h"

namespace tembrix {

namespace {

constexpr auto kDeliveryTimeout = std::chrono::seconds(20);  // real time; normally microseconds

// The process id keeps names apart between processes and the serial within one, so that looking a
// device up by name finds this rig's own.
std::string uniqueName(const char* what) {
    static std::atomic<int> serial{0};
    return std::string("tembrix-replay ") + what + " " + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// A switch as the user clicks it: the check box first, then its handler reads it.
void setSwitch(DialogHost& host, int id, int32_t value) { host.setCheck(id, value != 0 ? 1 : 0); }

}  // namespace

uint64_t inputEventsOf(const std::vector<uint8_t>& bytes, bool eatChnPres, bool keepPitchBends) {
    if (bytes.empty()) return 0;
    if (bytes[0] == 0xF0) {
        const uint64_t buffer = static_cast<uint64_t>(MidiIo::kLongBufferSize);
        // Rounds up: a message one byte longer than the buffer makes two events, one that fills it
        // exactly makes one.
        return (bytes.size() + buffer - 1) / buffer;
    }
    if (!midisys::isWellFormedShort(bytes.data(), bytes.size())) return 0;
    const int status = bytes[0];
    if (status == 0xFE || status == 0xF1) return 0;  // active sensing, time code
    // Drops the channel, so 0xE3 is treated as 0xE0. A system status such as 0xF8 becomes 0xF0,
    // which the filter below does not match, and counts as one event.
    const int kind = status & 0xF0;
    if (eatChnPres && (kind == 0xD0 || (kind == 0xE0 && !keepPitchBends))) return 0;
    return 1;
}

// Both virtual devices are registered in the initializers, before the body looks up their port
// numbers by name.
LiveRig::LiveRig(ReplayHost& host)
    : host_(host),
      keyboard_(midisys::addVirtualInput(uniqueName("keyboard"))),
      synth_(midisys::addVirtualOutput(uniqueName("synth"))),
      core_(std::make_unique<TembrixDlgCore>(host)) {
    host_.attach(core_.get());
    core_->settings().inPort = midisys::findInputDevice(keyboard_->name());
    core_->settings().outPort = midisys::findOutputDevice(synth_->name());
}

// The core is destroyed explicitly because the mutex and condition variable are declared after it:
// left to the members' own order they would go first, while the input hook still refers to them.
LiveRig::~LiveRig() {
    host_.attach(nullptr);
    core_.reset();  // closes the devices while the clock still stands
}

void LiveRig::configure(const std::vector<std::string>& tuningFiles, const ReplaySettings& s) {
    for (const std::string& name : tuningFiles) {
        host_.addTuningFile(name);
        // The file just added is the last in the list, hence count - 1.
        host_.setTuningFileChecked(host_.tuningFileCount() - 1, true);
    }
    TembrixDlgCore& core = *core_;
    if (const auto& v = s[&RelaySettings::transitionMs]) core.setMsecRetune(*v);
    if (const auto& v = s[&RelaySettings::stepIntervalMs]) core.setMsecSlice(*v);
    if (const auto& v = s[&RelaySettings::rebendWithinMs]) core.setMsecBackon(*v);
    if (const auto& v = s[&RelaySettings::bendRangeSemitones]) core.setBendRange(*v);
    if (const auto& v = s[&RelaySettings::eatChannelPressure]) {
        setSwitch(host_, dlg::kCheckChnPres, *v);
        core.OnClickedChnPres();
    }
    if (const auto& v = s[&RelaySettings::centerTuning]) {
        setSwitch(host_, dlg::kCheckCtrTune, *v);
        core.OnClickedCtrTune();
    }
    if (const auto& v = s[&RelaySettings::silentRetuning]) {
        setSwitch(host_, dlg::kCheckSilentTune, *v);
        core.OnClickedSilentTune();
    }
    if (const auto& v = s[&RelaySettings::sustainPedal]) {
        setSwitch(host_, dlg::kCheckSustain, *v);
        core.OnClickedSustain();
    }
    if (const auto& v = s[&RelaySettings::percussionThrough]) {
        setSwitch(host_, dlg::kCheckDrumsThrough, *v);
        core.OnClickedDrumsThrough();
    }
    if (const auto& v = s[&RelaySettings::pitchWheel]) {
        setSwitch(host_, dlg::kCheckPitchWheel, *v);
        core.OnClickedPitchWheel();
    }
    if (const auto& v = s[&RelaySettings::steadyTuning]) {
        setSwitch(host_, dlg::kCheckSteadyTune, *v);
        core.OnClickedSteadyTune();
    }
    // These two are written straight into the settings, with no check box or handler in between.
    if (const auto& v = s[&RelaySettings::newNotesInTune]) core.settings().newNotesInTune = *v != 0 ? 1 : 0;
    if (const auto& v = s[&RelaySettings::outputLayout]) core.settings().outputLayout = *v;
    if (const auto& v = s[&RelaySettings::gmPatch]) {
        // The list needs its 128 entries before one can be selected; entry n is labelled n, so the
        // patch number serves as the index.
        for (int n = 0; n < 128; ++n) host_.addComboEntry(dlg::kComboPatch, std::to_string(n));
        host_.selectComboEntry(dlg::kComboPatch, *v);
        core.OnSelchangeCmbVoice();
    }
}

bool LiveRig::begin(std::string& error) {
    countDeliveries();
    if (!core_->beginRelay()) {
        error = "the virtual MIDI devices did not open:";
        if (!host_.messageBoxes.empty()) error += host_.messageBoxes.back();
        return false;
    }
    // Tuning files that failed are looked at separately, after the relay has begun, so false here
    // does not mean that the devices are closed.
    const std::vector<std::string>& failed = core_->tuningProblems().errors;
    if (failed.empty()) return true;
    error = failed.front();
    for (std::size_t i = 1; i < failed.size(); ++i) error += "\n" + failed[i];
    return false;
}

void LiveRig::startRelayLoop() {
    countDeliveries();
    core_->OnStartRelay();
}

void LiveRig::countDeliveries() {
    // Set while the input is closed, as the callback's hook asks.
    core_->midiIo().onInputEvent = [this] {
        // Changing the count under the lock keeps a waiter from missing the wake-up between
        // testing the counts and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        ++delivered_;
        arrived_.notify_all();
    };
}

bool LiveRig::play(const MessageBytes& message) {
    const std::vector<uint8_t> bytes = message.vector();
    const MidiIo& io = core_->midiIo();
    const uint64_t events = inputEventsOf(bytes, io.eatChnPres != 0, io.keepPitchBends != 0);
    {
        // Counted before sending, as the events may arrive before send returns. The lock is
        // released first because the hook takes the same mutex.
        std::lock_guard<std::mutex> lock(mutex_);
        expected_ += events;
    }
    if (keyboard_->send(bytes)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing was sent, so the prediction is taken back; otherwise the next wait would run to its
    // timeout.
    expected_ -= events;
    return false;
}

bool LiveRig::awaitDelivery() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when nothing is outstanding, as after a message predicted to make no events.
    return arrived_.wait_for(lock, kDeliveryTimeout, [this] { return delivered_ >= expected_; });
}

}  // namespace tembrix
