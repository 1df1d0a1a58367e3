#pragma once

// Helpers of the replay tests: a private current folder, the shipped tuning files, lists and
// performances as hex event text, and the relay run live through the dialog's own loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "events/byte_feed.h"
#include "events/hex_event_file.h"
#include "events/mev_dt.h"
#include "relay/core/dialog_ids.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"
#include "tools/replay/performance.h"
#include "tools/replay/replay_rig.h"

namespace tembrix::testing {

// A test-case name from a case's description: letters and digits, the rest as underscores.
struct NameFromWhat {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }
};

inline std::string tuningPath(const char* name) { return std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name; }

inline std::vector<std::string> shippedTunings() {
    return {tuningPath("equal.tux"), tuningPath("just5.tux"),
            tuningPath("meantone.tux"), tuningPath("pythag.tux")};
}

using test::readFile;
using test::writeFile;

inline std::string hexTextOf(MevAnch& list) {
    std::string text;
    HexEventFile("", &list).writeToText(text);
    return text;
}

// The performance as an event list: each message with the time since the one before, the time
// after the last one as a trailing delta-time event.
inline std::unique_ptr<MevAnch> listOf(const Performance& performance) {
    auto list = std::make_unique<MevAnch>();
    uint32_t t = 0;
    for (const Arrival& a : performance.messages) {
        auto gap = std::make_unique<MevDT>();
        gap->delta = static_cast<int32_t>(a.atMs - t);
        list->linkAtEnd(std::move(gap));
        appendEventsFromBytes(*list, a.bytes.data(), a.bytes.size());
        t = a.atMs;
    }
    if (performance.endMs > t) {
        auto gap = std::make_unique<MevDT>();
        gap->delta = static_cast<int32_t>(performance.endMs - t);
        list->linkAtEnd(std::move(gap));
    }
    return list;
}

using test::InTempFolder;

// The dialog's own loop (OnStartRelay and watchNPump) relaying a performance live: the idle work
// of each turn puts the clock one millisecond on and plays what arrives then, so every clock value
// gets its pass; after the last one it presses "Stop Relay", which writes "blahq.hp".
class LiveHost : public ReplayHost {
public:
    explicit LiveHost(const Performance& performance) : performance_(performance) {}
    void attachRig(ReplayRig* rig) { rig_ = rig; }

    int onIdle(long count) override {
        if (count != 0 || rig_ == nullptr) return 0;
        if (t_ <= performance_.endMs) {
            rig_->setTime(t_);
            for (; next_ < performance_.messages.size() && performance_.messages[next_].atMs == t_; ++next_)
                rig_->play(performance_.messages[next_].bytes);
            if (!rig_->awaitDelivery()) failed = true;
            ++t_;
        } else if (!stopPressed_) {
            postCommand(dlg::kStopRelay);
            stopPressed_ = true;
        }
        return 0;
    }

    bool failed = false;

private:
    const Performance& performance_;
    ReplayRig* rig_ = nullptr;
    uint32_t t_ = 0;
    std::size_t next_ = 0;
    bool stopPressed_ = false;
};

// What the dialog writes to "blahq.hp" after relaying performance live (in the current folder).
inline std::string liveRecording(const Performance& performance, const std::vector<std::string>& tunings,
                                 const ReplaySettings& settings) {
    LiveHost host(performance);
    {
        ReplayRig rig(host);
        host.attachRig(&rig);
        rig.configure(tunings, settings);
        rig.startRelayLoop();
        host.attachRig(nullptr);
    }
    EXPECT_FALSE(host.failed);
    return readFile("blahq.hp");
}

}  // namespace tembrix::testing
