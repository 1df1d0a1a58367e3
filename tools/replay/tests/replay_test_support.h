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
#include "events/hex_text_stream.h"
#include "events/mev_dt.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/recording_feed.h"
#include "testing/case_name.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"
#include "tools/replay/performance.h"
#include "tools/replay/tests/live_rig.h"

namespace tembrix::testing {

inline std::string tuningPath(const char* name) { return std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name; }

inline std::vector<std::string> shippedTunings() {
    return {tuningPath("equal.tux"), tuningPath("just5.tux"), tuningPath("meantone.tux"), tuningPath("pythag.tux")};
}

using test::readFile;
using test::writeFile;

inline std::string hexTextOf(MevAnch& list) {
    std::string text;
    HexEventFile("", &list).writeToText(text);
    return text;
}

// The recording's hex event text in memory, as the run hands the events on.
class TextRecording : public RecordingSink {
public:
    TextRecording() : stream_(open_memstream(&data_, &size_)), hex_(stream_) {}
    ~TextRecording() override {
        std::fclose(stream_);
        std::free(data_);
    }
    TextRecording(const TextRecording&) = delete;
    TextRecording& operator=(const TextRecording&) = delete;

    void take(MevBase* first, const MevBase* end) override { hex_.write(first, end); }
    std::string text() {
        std::fflush(stream_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
    HexTextStream hex_;
};

inline std::unique_ptr<MevAnch> listOf(const Performance& performance) { return listOfPerformance(performance); }

using test::InTempFolder;

// The dialog's own loop (OnStartRelay and watchNPump) relaying a performance live: the idle work
// of each turn puts the clock one millisecond on and plays what arrives then, so every clock value
// gets its pass; after the last one it presses "Stop Relay", which writes "blahq.hp".
class LiveHost : public ReplayHost {
public:
    explicit LiveHost(const Performance& performance) : performance_(performance) {}
    void attachRig(LiveRig* rig) { rig_ = rig; }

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
    LiveRig* rig_ = nullptr;
    uint32_t t_ = 0;
    std::size_t next_ = 0;
    bool stopPressed_ = false;
};

// What the dialog writes to "blahq.hp" after relaying performance live (in the current folder).
inline std::string liveRecording(const Performance& performance, const std::vector<std::string>& tunings,
                                 const ReplaySettings& settings) {
    LiveHost host(performance);
    {
        LiveRig rig(host);
        host.attachRig(&rig);
        rig.configure(tunings, settings);
        rig.startRelayLoop();
        host.attachRig(nullptr);
    }
    EXPECT_FALSE(host.failed);
    return readFile("blahq.hp");
}

}  // namespace tembrix::testing
