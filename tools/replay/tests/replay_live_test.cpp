/*
 * Checks that replaying a performance offline yields the same text recording, byte for byte, as
 * the live loop driven with the same arrivals. Performances are generated from a seed or written
 * out by hand, then go both through liveRecording and through replayedRecording, which wraps
 * runReplay, and the two strings are compared. Further tests compare replays with each other:
 * out-of-range settings against their limited values, and one performance run twice. The timing
 * tests also look inside the recording, at the order of messages and their arrival times. The
 * fixtures derive from InTempFolder, and one test writes its recording there to parse it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

// Runs one replay with a single in-memory sink and returns what the sink collected. Each call
// builds its own request, sink and result, so nothing carries over between two calls in a test. A
// non-zero exit code is reported with the error text but does not stop the test, so the caller
// still gets whatever was recorded up to then.
std::string replayedRecording(const Performance& performance, const std::vector<std::string>& tunings,
                              const ReplaySettings& settings) {
    ReplayRequest request;
    request.tuningFiles = tunings;
    request.settings = settings;
    TextRecording text;
    // The request holds the sink by address, so the sink has to stay alive until runReplay has
    // returned.
    request.sinks = {&text};
    ReplayResult result;
    std::string error;
    EXPECT_EQ(runReplay(performance, request, result, error), 0) << error;
    return text.text();
}

struct LiveCase {
    const char* what;
    ReplaySettings settings;
    uint32_t seed;
    // Cases that leave out the fourth value get false here.
    bool drumsAndParameters = false;  // the performance holds drums, parameters, resets, wheels
};

class ReplayMatchesLive : public InTempFolder, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(ReplayMatchesLive, GivesTheRecordingThatTheDialogsLoopWritesForTheSameArrivals) {
    const LiveCase& c = GetParam();
    // Both sides below receive this one performance, so a difference between the recordings cannot
    // come from the generator.
    const Performance performance = generatePianoPerformance({8000, c.seed, true, c.drumsAndParameters});
    const std::string live = liveRecording(performance, shippedTunings(), c.settings);
    // Two empty or nearly empty recordings would also compare equal, so the live one must first
    // show that it has real content.
    ASSERT_GT(live.size(), 1000u);
    EXPECT_EQ(replayedRecording(performance, shippedTunings(), c.settings), live);
}

// Starts from the default settings and lets the function change some of them, so a case lists just
// its departures. The parameter is a plain function pointer: a lambda passed here must capture
// nothing.
ReplaySettings with(void (*set)(ReplaySettings&)) {
    ReplaySettings s;
    set(s);
    return s;
}

// The seed varies the performance along with the settings. Seeds 7 and 8 each occur twice, once
// without and once with drums and parameters, so those runs still differ in their input.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReplayMatchesLive,
    ::testing::Values(
        LiveCase{"start values", {}, 1},
        LiveCase{"centred silent retuning", with([](ReplaySettings& s) {
                     s[&RelaySettings::centerTuning] = 1;
                     s[&RelaySettings::silentRetuning] = 1;
                 }),
                 2},
        LiveCase{"one step glides", with([](ReplaySettings& s) { s[&RelaySettings::transitionMs] = 0; }), 3},
        LiveCase{"steady tuning", with([](ReplaySettings& s) { s[&RelaySettings::steadyTuning] = 1; }), 7},
        LiveCase{"centred steady tuning", with([](ReplaySettings& s) {
                     s[&RelaySettings::steadyTuning] = 1;
                     s[&RelaySettings::centerTuning] = 1;
                 }),
                 8},
        LiveCase{"long glides in short steps", with([](ReplaySettings& s) {
                     // 1000 / 10 leaves room for 100 step intervals in one glide, against 256 / 64
                     // = 4 at the start values.
                     s[&RelaySettings::transitionMs] = 1000;
                     s[&RelaySettings::stepIntervalMs] = 10;
                     s[&RelaySettings::rebendWithinMs] = 1023;
                 }),
                 4},
        LiveCase{"pressure and bends let through", with([](ReplaySettings& s) {
                     s[&RelaySettings::eatChannelPressure] = 0;
                     s[&RelaySettings::gmPatch] = 5;
                 }),
                 5},
        LiveCase{"drums parameters and resets at the start values", {}, 7, true},
        LiveCase{"every rule", with([](ReplaySettings& s) {
                     s[&RelaySettings::bendRangeSemitones] = 12;
                     s[&RelaySettings::sustainPedal] = 1;
                     s[&RelaySettings::percussionThrough] = 1;
                     s[&RelaySettings::pitchWheel] = 1;
                 }),
                 8, true},
        LiveCase{"the starter settings: new notes in tune, steady, the pedal", with([](ReplaySettings& s) {
                     s[&RelaySettings::newNotesInTune] = 1;
                     s[&RelaySettings::steadyTuning] = 1;
                     s[&RelaySettings::sustainPedal] = 1;
                 }),
                 11, true},
        LiveCase{"an MPE zone with new notes in tune, the wheel and the pedal", with([](ReplaySettings& s) {
                     s[&RelaySettings::outputLayout] = 1;
                     s[&RelaySettings::newNotesInTune] = 1;
                     s[&RelaySettings::pitchWheel] = 1;
                     s[&RelaySettings::sustainPedal] = 1;
                     s[&RelaySettings::eatChannelPressure] = 0;
                 }),
                 12, true},
        LiveCase{"every rule with pressure let through", with([](ReplaySettings& s) {
                     s[&RelaySettings::eatChannelPressure] = 0;
                     s[&RelaySettings::sustainPedal] = 1;
                     s[&RelaySettings::percussionThrough] = 1;
                     s[&RelaySettings::pitchWheel] = 1;
                 }),
                 10, true}),
    test::CaseName());

// A pair of settings expected to act alike. Both go through the replay, so the limits being tested
// are the numbers written in the second one.
struct SetterCase {
    const char* what;
    ReplaySettings given;
    ReplaySettings meant;  // what the dialog's setters make of it
};

class ReplaySettingLimits : public InTempFolder, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(ReplaySettingLimits, AreTheDialogSettersLimits) {
    const SetterCase& c = GetParam();
    const Performance performance = generatePianoPerformance({3000, 6, false});
    EXPECT_EQ(replayedRecording(performance, shippedTunings(), c.given),
              replayedRecording(performance, shippedTunings(), c.meant));
}

// The arguments follow the order transition, step interval, rebend, all in milliseconds. Being of
// one type, they can be swapped without a compile error.
ReplaySettings times(int32_t transition, int32_t stepInterval, int32_t rebend) {
    ReplaySettings s;
    s[&RelaySettings::transitionMs] = transition;
    s[&RelaySettings::stepIntervalMs] = stepInterval;
    s[&RelaySettings::rebendWithinMs] = rebend;
    return s;
}

// Too large and too small values are pulled to the nearest limit, while negative ones are dropped
// in favour of the start value. For the bend range, 99 becomes 24 and 0 becomes 1, but -3 leaves
// the default, which is why that case expects untouched settings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaySettingLimits,
    ::testing::Values(SetterCase{"negative times keep the start values", times(-1, -5, -128), times(256, 64, 128)},
                      SetterCase{"slice below 10", times(256, 3, 128), times(256, 10, 128)},
                      SetterCase{"times above their limits", times(100000, 5000, 5000), times(65535, 1023, 1023)},
                      SetterCase{"a bend range above 24",
                                 with([](ReplaySettings& s) { s[&RelaySettings::bendRangeSemitones] = 99; }),
                                 with([](ReplaySettings& s) { s[&RelaySettings::bendRangeSemitones] = 24; })},
                      SetterCase{"a bend range of 0",
                                 with([](ReplaySettings& s) { s[&RelaySettings::bendRangeSemitones] = 0; }),
                                 with([](ReplaySettings& s) { s[&RelaySettings::bendRangeSemitones] = 1; })},
                      SetterCase{"a negative bend range keeps the start value",
                                 with([](ReplaySettings& s) { s[&RelaySettings::bendRangeSemitones] = -3; }),
                                 {}}),
    test::CaseName());

class ReplayTiming : public InTempFolder {};

TEST_F(ReplayTiming, HandlesAMessageArrivingWhenAStepFallsDueBeforeTheStepAndSendsNothingAfterTheEnd) {
    // A note at 0 plans steps at 64, 128 and 192; a controller arrives at 64, the run ends at 150.
    Performance performance;
    performance.messages = {{0, {0x90, 0x40, 0x64}}, {64, {0xB0, 0x07, 0x50}}};
    // 150 lies between the steps due at 128 and 192, so the glide is cut off with one step
    // outstanding.
    performance.endMs = 150;
    const std::vector<std::string> tunings = {tuningPath("just5.tux")};
    const std::string live = liveRecording(performance, tunings, {});
    EXPECT_EQ(replayedRecording(performance, tunings, {}), live);
    // The controller (and its copies) come before the step's bend on channel 4, and the step
    // due at 192 is never sent.
    const std::size_t controller = live.find("B0 07 50");
    const std::size_t lastBend = live.rfind("E4 ");
    ASSERT_NE(controller, std::string::npos);
    // npos is the largest size_t, so without this check a recording with no bend at all would pass
    // the comparison that follows.
    ASSERT_NE(lastBend, std::string::npos);
    EXPECT_LT(controller, lastBend);
    int bends = 0;
    // E4 is the pitch bend status byte for channel 4, counted from 0. MIDI data bytes stay below
    // 80 hex, so the search does not mistake a note or controller value for it.
    for (std::size_t at = live.find("E4 "); at != std::string::npos; at = live.find("E4 ", at + 1)) ++bends;
    // The centring at the start, then the steps at 64 and 128 (the step at 0 moves nothing: the
    // channel has no credit yet).
    EXPECT_EQ(bends, 1 + 2);
}

// Every message relayed stands in the recording at its arrival time, to the millisecond, also when
// it arrives in the middle of a glide that an earlier note began.
TEST_F(ReplayTiming, RecordsEveryMessageAtItsArrivalThroughGlidesNoteOffsAndControllers) {
    Performance performance;
    std::vector<uint32_t> arrivals;  // of the notes and the controllers 7 and 1 on channel 0
    for (uint32_t bar = 0; bar < 20; ++bar) {
        const uint32_t t = bar * 500;
        // Listed in time order and ending 400 ms into a 500 ms bar, so bars never overlap and the
        // arrivals come out ascending. In the first bar the note-offs at 150 fall between the
        // glide steps due at 128 and 192, so they do not coincide with a step.
        const std::vector<Arrival> messages = {
            {t, {0x90, 60, 100}},      {t, {0x90, 64, 100}},      {t, {0x90, 67, 100}},     {t + 150, {0x80, 60, 64}},
            {t + 150, {0x80, 64, 64}}, {t + 150, {0x80, 67, 64}}, {t + 170, {0xB0, 7, 90}}, {t + 200, {0x90, 62, 90}},
            {t + 230, {0xB0, 1, 20}},  {t + 400, {0x80, 62, 64}}};
        for (const Arrival& a : messages) {
            performance.messages.push_back(a);
            arrivals.push_back(a.atMs);
        }
    }
    // The last message arrives at 19 * 500 + 400 = 9900. The end must lie beyond it, since a run
    // sends nothing after its end.
    performance.endMs = 10300;
    const std::vector<std::string> tunings = {tuningPath("just5.tux")};
    const std::string live = liveRecording(performance, tunings, {});
    const std::string replayed = replayedRecording(performance, tunings, {});
    EXPECT_EQ(replayed, live);

    writeFile("replayed.hp", replayed);
    MevAnch list;
    ASSERT_EQ(HexEventFile("replayed.hp", &list).read(nullptr), 0);
    std::vector<uint32_t> recorded;
    uint32_t at = 0;
    // The list is circular: the anchor itself marks the end, and reaching it again stops the loop.
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        // Time is summed before the filter, because the deltas of skipped events, such as bends,
        // count towards the later ones too.
        at += static_cast<uint32_t>(e->delta);
        // An event without bytes gets status 0, which matches neither test below.
        const int status = e->byteCount() > 0 ? e->byteAt(0) : 0;
        // The mask E0 maps 80 to 9F onto 80, so note-offs and note-ons count on any channel.
        // Controllers 7 and 1 count on channel 0 alone; copies on other channels would add times
        // that the arrivals do not have.
        const bool played = (status & 0xE0) == 0x80 || (status == 0xB0 && (e->byteAt(1) == 7 || e->byteAt(1) == 1));
        if (played) recorded.push_back(at);
    }
    // Comparing whole vectors also catches a message that was lost or recorded twice, not just one
    // that was shifted.
    EXPECT_EQ(recorded, arrivals);
}

TEST_F(ReplayTiming, TwoRunsGiveTheSameRecording) {
    const Performance performance = generatePianoPerformance({20000, 9, true});
    const std::string first = replayedRecording(performance, shippedTunings(), {});
    EXPECT_EQ(replayedRecording(performance, shippedTunings(), {}), first);
}

}  // namespace
}  // namespace tembrix::testing
