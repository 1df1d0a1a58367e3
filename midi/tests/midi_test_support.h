/*
 * Gives each MIDI test its own folder, log, virtual keyboard and synth, and helpers to look at the
 * input list. A test opens MidiIo on keyboardIndex or synthIndex, then reads the results through
 * viewOf, logText or the virtual devices. The list is reached only inside withInputList, and
 * viewOf copies what it finds, so the views stay usable after the list changes.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "testing/text_files.h"

namespace tembrix {

// What one event of a list looks like, for comparing with expectations.
struct EventView {
    std::string className;
    std::vector<int> bytes;
    int32_t delta;
    bool pending;
    bool operator==(const EventView&) const = default;
};

// Bytes print in hex and the delta in decimal, so 90 3C 40 with delta 20 ends in "[ 90 3c 40 ]
// delta 20". The switch back to dec keeps hex from leaking into the delta.
inline std::ostream& operator<<(std::ostream& out, const EventView& e) {
    out << e.className << " [";
    for (int b : e.bytes) out << ' ' << std::hex << b << std::dec;
    return out << " ] delta " << e.delta << (e.pending ? " pending" : "");
}

inline std::vector<EventView> viewOf(MidiIo& io) {
    std::vector<EventView> views;
    io.withInputList([&views](MevAnch& list) {
        // The list is a ring through its anchor: the walk ends on coming back to the anchor, and
        // an empty list yields no views.
        for (MevBase* e = list.next; e != &list; e = e->next) {
            EventView v{e->className(), {}, e->delta, e->isPending()};
            for (int i = 0; i < e->byteCount(); ++i) v.bytes.push_back(e->byteAt(i));
            views.push_back(v);
        }
    });
    return views;
}

// Waits (real time, generously) until the input list holds n events.
inline bool waitForEvents(MidiIo& io, std::size_t n, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Events still pending are counted too, so reaching n does not mean that all n are
        // complete.
        const std::size_t count = io.withInputList([](MevAnch& list) {
            std::size_t events = 0;
            for (MevBase* e = list.next; e != &list; e = e->next) ++events;
            return events;
        });
        if (count >= n) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Runs each test in a fresh folder with the debug log open there, virtual devices named after
// the test, and (unless a test says otherwise) a manual clock.
class MidiIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testName = std::string(info->test_suite_name()) + "." + info->name();
        oldDir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("tembrix-midi-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The log is read back by a bare file name, so the move into the folder has to come before
        // openLog.
        std::filesystem::current_path(dir);
        openLog(0);
        keyboard = midisys::addVirtualInput("keyboard " + testName);
        synth = midisys::addVirtualOutput("synth " + testName);
        if (useManualClock()) scopedClock.emplace(clock);
    }
    void TearDown() override {
        closeLog();
        // Leaves the folder before deleting it, and only after the log in it is closed.
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
    virtual bool useManualClock() const { return true; }

    // Looked up by name at each call, as the number depends on which other devices are listed.
    int keyboardIndex() const { return midisys::findInputDevice(keyboard->name()); }
    int synthIndex() const { return midisys::findOutputDevice(synth->name()); }

    static std::string logText() { return test::readFile("blah.dbg"); }
    static int countOf(const std::string& text, const std::string& line) {
        int n = 0;
        // Counts matches anywhere in the text, not whole lines, so a short piece such as "ERROR"
        // also works.
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    }

    std::string testName;
    std::filesystem::path oldDir, dir;
    std::shared_ptr<midisys::VirtualInput> keyboard;
    std::shared_ptr<midisys::VirtualOutput> synth;
    ManualClock clock{1000};
    // Declared after clock so that it is destroyed first, while the clock it was given still
    // exists.
    std::optional<ScopedClock> scopedClock;
};

}  // namespace tembrix
