// The live view: what the relay publishes at the end of each pass, read whole by another thread
// while the relay goes on, with the cents that tembrix-replay --report shows for the same bends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "events/bend_cents.h"
#include "relay/core/live_view.h"
#include "relay/core/tests/relay_fixture.h"
#include "relay/core/tuning_files_here.h"

namespace tembrix {
namespace {

// A state whose every field says k, so that a copy mixed from two publishes shows.
LiveViewState stateOf(uint32_t k) {
    LiveViewState s;
    s.running = static_cast<uint8_t>(k & 1);
    s.soundingMask = static_cast<uint16_t>(k & 0xFFF);
    s.key = static_cast<int16_t>(k % 12);
    s.bendRangeSemitones = static_cast<int32_t>(k);
    s.inputEvents = s.outputMessages = s.retunes = k;
    for (int16_t& b : s.bend14) b = static_cast<int16_t>(k & 0x3FFF);
    std::snprintf(s.tuningFile, sizeof s.tuningFile, "tuning-%u-%u-%u.tux", k, k, k);
    return s;
}

// Field by field (the padding between them is nobody's).
bool wholeCopy(const LiveViewState& s) {
    const LiveViewState e = stateOf(s.inputEvents);
    return s.running == e.running && s.soundingMask == e.soundingMask && s.key == e.key &&
           s.bendRangeSemitones == e.bendRangeSemitones && s.outputMessages == e.outputMessages &&
           s.retunes == e.retunes && s.bend14 == e.bend14 && std::strcmp(s.tuningFile, e.tuningFile) == 0;
}

TEST(LiveView, AReaderGetsWholePublishesOnlyWhileTheWriterGoesOnAndNothingBeforeTheFirst) {
    LiveView view;
    LiveViewState out;
    EXPECT_FALSE(view.read(out));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t k = 1; k <= 300000; ++k) view.publish(stateOf(k));
        done = true;
    });
    uint32_t last = 0;
    long reads = 0, mixed = 0, backwards = 0;
    while (!done.load()) {
        if (!view.read(out)) continue;
        ++reads;
        if (!wholeCopy(out)) ++mixed;
        if (out.inputEvents < last) ++backwards;
        last = out.inputEvents;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(backwards, 0);
    ASSERT_TRUE(view.read(out));
    EXPECT_EQ(out.inputEvents, 300000u);
    EXPECT_EQ(view.version(), 300000u);
}

class LiveViewRelayTest : public RelayTest {
protected:
    void SetUp() override {
        RelayTest::SetUp();
        std::filesystem::copy_file(std::filesystem::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", "just5.tux");
        host.setTuningFileChecked(findTuningFile(host, "third.tux"), false);
        host.addTuningFile("just5.tux");
        host.setTuningFileChecked(findTuningFile(host, "just5.tux"), true);
    }
    LiveViewState viewNow() {
        LiveViewState s;
        EXPECT_TRUE(core->liveView().read(s));
        return s;
    }
    // The cents the report gives a pitch class from the engine's bend, as the relay sends it.
    double engineCents(int p) {
        const int range = core->settings().bendRangeSemitones;
        return centsOfBend14(bend14OfEngineBend(core->engine().liveState.bends[p], range), range);
    }
};

TEST_F(LiveViewRelayTest, ACMajorChordInJust5ShowsEFlatBy13Point69AndGSharpBy1Point96AsTheEngineBendsThem) {
    beginRun();
    EXPECT_EQ(viewNow().running, 1);
    EXPECT_STREQ(viewNow().tuningFile, "") << "no tuning chosen yet";
    const uint32_t inBefore = viewNow().inputEvents;
    const uint32_t outBefore = viewNow().outputMessages;
    play(0, {0x90, 60, 100});
    play(1, {0x90, 64, 100});
    play(2, {0x90, 67, 100});
    core->relayPass();
    for (int i = 0; i < 40 && !core->retuneQueue().empty(); ++i) {  // the glide to its end
        clock.advance(static_cast<uint32_t>(core->settings().stepIntervalMs));
        core->relayPass();
    }
    ASSERT_TRUE(core->retuneQueue().empty());
    const LiveViewState s = viewNow();
    EXPECT_EQ(s.inputEvents - inBefore, 3u);
    EXPECT_GT(s.outputMessages - outBefore, 3u) << "the notes and their bends";
    EXPECT_STREQ(s.tuningFile, "just5.tux");
    EXPECT_EQ(s.key, 0);
    EXPECT_EQ(s.soundingMask, (1u << 0) | (1u << 4) | (1u << 7));
    for (int p = 0; p < 12; ++p)
        EXPECT_DOUBLE_EQ(centsOfBend14(s.bend14[static_cast<std::size_t>(p)], s.bendRangeSemitones), engineCents(p))
            << p;
    EXPECT_NEAR(centsOfBend14(s.bend14[4], s.bendRangeSemitones), -13.69, 0.03);
    EXPECT_NEAR(centsOfBend14(s.bend14[7], s.bendRangeSemitones), 1.96, 0.03);
    EXPECT_NEAR(centsOfBend14(s.bend14[0], s.bendRangeSemitones), 0.0, 0.03);
    core->OnStopRelay();
    EXPECT_EQ(viewNow().running, 0);
}

}  // namespace
}  // namespace tembrix
