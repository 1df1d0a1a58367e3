#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/mev_anch.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "testing/text_files.h"

namespace tembrix {

using Bytes = std::vector<uint8_t>;

// One recorded event: its delta and its bytes (none for a delta-time or meta event).
struct Recorded {
    int32_t delta;
    Bytes bytes;
    bool operator==(const Recorded&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Recorded& r) {
    out << "+" << r.delta << " [";
    for (uint8_t b : r.bytes) out << ' ' << std::hex << int(b) << std::dec;
    return out << " ]";
}

inline std::vector<Recorded> recordedOf(const MevAnch& list) {
    std::vector<Recorded> events;
    for (const MevBase* e = list.next; e != &list; e = e->next) {
        Recorded r{e->delta, {}};
        for (int i = 0; i < e->byteCount(); ++i) r.bytes.push_back(static_cast<uint8_t>(e->byteAt(i)));
        events.push_back(r);
    }
    return events;
}

// The message box of a failed start: what went wrong in plain words, then a blank line and the
// text it has always had as its detail line.
struct OpenFailureBox {
    std::string part;   // " Input on 57 Not found!!"
    std::string plain;  // which device, why, what to do
};
inline OpenFailureBox splitOpenFailure(const std::string& box) {
    const std::size_t detail = box.rfind("\nDetail:");
    if (detail == std::string::npos) return {"", box};
    return {box.substr(detail + 8), box.substr(0, detail)};
}

// A headless host whose waits follow a script on the manual clock: a wait with a time limit
// moves the clock to its end, unless a scripted action falls due first; then the clock moves to
// the action's time and the action runs.
class ScriptedHost : public HeadlessHost {
public:
    explicit ScriptedHost(ManualClock& c) : clock(c) {}

    void at(uint32_t clockMs, std::function<void()> action) { script.push_back({clockMs, std::move(action)}); }

    void waitForWork(int timeoutMs) override {
        waits.push_back(timeoutMs);
        const uint32_t now = clock.now();
        const uint32_t end = now + static_cast<uint32_t>(timeoutMs);
        const bool scripted = !script.empty() && (timeoutMs < 0 || msDiff(script.front().clockMs, end) <= 0);
        if (scripted) {
            Step step = std::move(script.front());
            script.pop_front();
            if (msDiff(step.clockMs, now) > 0) clock.set(step.clockMs);
            step.action();
            return;
        }
        if (timeoutMs >= 0) {
            clock.advance(static_cast<uint32_t>(timeoutMs));
            return;
        }
        ADD_FAILURE() << "the relay loop waits for ever with nothing scripted";
        postCommand(dlg::kStopRelay);
    }

    std::vector<int> waits;  // the time limit of every wait, in order

private:
    struct Step {
        uint32_t clockMs;
        std::function<void()> action;
    };
    ManualClock& clock;
    std::deque<Step> script;
};

// Each test in a fresh folder holding the test tuning, with the debug log open there, a virtual
// keyboard and synth named after the test, the manual clock at 10000 and the dialog logic
// pointed at the two devices.
class RelayTest : public ::testing::Test {
protected:
    static constexpr uint32_t kT0 = 10000;
    // The start-up broadcast: 12 program changes, the 6 controllers of the bend range on each of
    // the 12 channels, 12 centred bends.
    static constexpr std::size_t kStartMessages = 12 + 12 * 6 + 12;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        oldDir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("tembrix-relay-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(std::filesystem::path(TEMBRIX_TEST_DATA) / "third.tux", dir / "third.tux");
        std::filesystem::current_path(dir);
        openLog(0);
        keyboard = midisys::addVirtualInput("keyboard " + name);
        synth = midisys::addVirtualOutput("synth " + name);
        core = std::make_unique<TembrixDlgCore>(host);
        host.attach(core.get());
        core->settings().inPort = midisys::findInputDevice(keyboard->name());
        core->settings().outPort = midisys::findOutputDevice(synth->name());
        host.addTuningFile("third.tux");
        host.setTuningFileChecked(0, true);
    }
    void TearDown() override {
        core.reset();
        closeLog();
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }

    // Starts a run without the loop; the test makes the passes. The first pass broadcasts the
    // patch and the bend range and centres the bends; the synth's record starts after those
    // kStartMessages messages.
    void beginRun() {
        synth->clear();  // what an earlier run sent
        ASSERT_TRUE(core->beginRelay());
        core->relayPass();
        ASSERT_EQ(synth->receivedCount(), kStartMessages);
        synth->clear();
    }

    std::size_t unreadInput() {
        return core->midiIo().withInputList([this](MevAnch& input) {
            std::size_t n = 0;
            for (const MevBase* e = core->inputCursor()->next; e != &input; e = e->next) ++n;
            return n;
        });
    }
    // Plays bytes into the keyboard at clock time kT0 + ms and waits (real time) until the
    // input list holds the event; a message the input drops is not waited for.
    void play(uint32_t ms, const Bytes& bytes, bool arrives = true) {
        clock.set(kT0 + ms);
        const std::size_t before = unreadInput();
        ASSERT_TRUE(keyboard->send(bytes));
        if (!arrives) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (unreadInput() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_GT(unreadInput(), before) << "the input never arrived";
    }

    static std::string fileText(const char* path) { return test::readFile(path); }
    static std::string logText() { return fileText("blah.dbg"); }
    // The files of takes/ in the test's folder, by name.
    // The recordings in takes/ (hex text and journals; the MIDI file beside each take is not
    // one of its own).
    static std::vector<std::string> takesHere() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("takes", error))
            if (entry.path().extension() != ".mid") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path oldDir, dir;
    ManualClock clock{kT0};
    ScopedClock useClock{clock};
    std::shared_ptr<midisys::VirtualInput> keyboard;
    std::shared_ptr<midisys::VirtualOutput> synth;
    ScriptedHost host{clock};
    std::unique_ptr<TembrixDlgCore> core;
};

}  // namespace tembrix
