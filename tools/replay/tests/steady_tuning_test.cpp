// Steady tuning through the whole relay: chord sequences whose equally good keys make the plain
// choice move notes already sounding, recorded by tembrix-replay and by the dialog's own loop.
#include <gtest/gtest.h>

#include <string>

#include "tools/replay/replay_run.h"
#include "tools/replay/retune_report.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

struct SequenceCase {
    const char* what;
    Performance performance;
    // The recording after the start's program changes and centring bends, with steady 0 and 1.
    const char* plain;
    const char* steady;
    std::size_t plainKeyChanges, steadyKeyChanges;
};

// With glides of 0 ms every plan sends its targets at once, so each bend below is a key's own,
// given in the comments as its 14-bit value less 8192: half the tuning file's bend, cut to whole
// 1/4096 semitones (just5.tux in key C: D +320, F# -801, G +160, A -1281, B -961).
const SequenceCase kSequences[] = {
    {"a G major triad after a held D",
     // D, F# and A one after another, F# and A let go; then G and B join the held D.
     {{{0, {0x90, 62, 0x50}},
       {300, {0x90, 66, 0x50}},
       {600, {0x90, 69, 0x50}},
       {900, {0x80, 66, 0x40}},
       {900, {0x80, 69, 0x40}},
       {1200, {0x90, 55, 0x50}},
       {1500, {0x90, 59, 0x50}},
       {1800, {0x80, 62, 0x40}},
       {1800, {0x80, 55, 0x40}},
       {1800, {0x80, 59, 0x40}}},
      2000},
     // D alone: equal temperament. D F#: just key C, D +160 (8352, E2 20 41), F# -400. D F# A:
     // just key C#, D +480, F# -80, A +560. G joins D: key C again, so the held D drops 7.8 c
     // back to +160, G +80. B: key C, -480.
     "92 5:2 50      F1 2C 02 \n"
     "96 5:6 50                                    E2 20 41 \n"
     "                                             E6 70 3C \n"
     "               F1 2C 02 \n"
     "9A 5:9 50                                    E2 60 43 \n"
     "                                             E6 30 3F \n"
     "                                             EA 30 44 \n"
     "               F1 2C 02       86 5:6 40 \n"
     "                              8A 5:9 40 \n"
     "               F1 2C 02 \n"
     "97 4:7 50                                    E2 20 41 \n"
     "                                             E7 50 40 \n"
     "               F1 2C 02 \n"
     "9C 4:B 50                                    EC 20 3C \n"
     "               F1 2C 02       82 5:2 40 \n"
     "                              87 4:7 40 \n"
     "                              8C 4:B 40 ",
     // The same until A: of the keys with a pure D major triad, G moves D and F# least (D +80,
     // F# -480, A +160). G joins D: key G keeps D where it is and G at 0; B: key G, -560.
     "92 5:2 50      F1 2C 02 \n"
     "96 5:6 50                                    E2 20 41 \n"
     "                                             E6 70 3C \n"
     "               F1 2C 02 \n"
     "9A 5:9 50                                    E2 50 40 \n"
     "                                             E6 20 3C \n"
     "                                             EA 20 41 \n"
     "               F1 2C 02       86 5:6 40 \n"
     "                              8A 5:9 40 \n"
     "               F1 2C 02 \n"
     "97 4:7 50      F1 2C 02 \n"
     "9C 4:B 50                                    EC 50 3B \n"
     "               F1 2C 02       82 5:2 40 \n"
     "                              87 4:7 40 \n"
     "                              8C 4:B 40 ",
     3,
     2},
    {"a lone A after a C major chord",
     // A C major chord; A struck, and the chord let go just after it (a note-off that soon
     // after a note-on retunes).
     {{{0, {0x90, 60, 0x50}},
       {0, {0x90, 64, 0x50}},
       {0, {0x90, 67, 0x50}},
       {300, {0x90, 69, 0x50}},
       {350, {0x80, 60, 0x40}},
       {350, {0x80, 64, 0x40}},
       {350, {0x80, 67, 0x40}},
       {900, {0x80, 69, 0x40}}},
      1000},
     // Just key C: E -560, G +80, A -640. Once A sounds alone every tuning scores the same and
     // the first, equal temperament, takes A back to the centre (EA 00 40).
     "90 5:0 50 \n"
     "94 5:4 50                                    E4 50 3B \n"
     "97 5:7 50                                    E7 50 40 \n"
     "               F1 2C 02 \n"
     "9A 5:9 50                                    EA 00 3B \n"
     "               F1 32 00       80 5:0 40 \n"
     "                              84 5:4 40 \n"
     "                              87 5:7 40      EA 00 40 \n"
     "               F1 26 04       8A 5:9 40 ",
     // The same, but the lone A keeps its bend: key C still moves it least, not at all.
     "90 5:0 50 \n"
     "94 5:4 50                                    E4 50 3B \n"
     "97 5:7 50                                    E7 50 40 \n"
     "               F1 2C 02 \n"
     "9A 5:9 50                                    EA 00 3B \n"
     "               F1 32 00       80 5:0 40 \n"
     "                              84 5:4 40 \n"
     "                              87 5:7 40 \n"
     "               F1 26 04       8A 5:9 40 ",
     2,
     1},
};

// The recording after its start: the program changes and centring bends of the 12 channels.
std::string afterStart(const std::string& recording) {
    const std::size_t last = recording.find("EC 00 40 \n");
    return last == std::string::npos ? recording : recording.substr(last + 10);
}

class SteadySequence : public InTempFolder, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SteadySequence, IsRecordedAlikeLiveAndReplayedAndMovesNoSoundingNoteOfAnEqualKey) {
    const SequenceCase& c = GetParam();
    for (int32_t steady : {0, 1}) {
        SCOPED_TRACE(steady ? "steady" : "plain");
        ReplayRequest request;
        request.tuningFiles = shippedTunings();
        request.settings[&RelaySettings::transitionMs] = 0;
        request.settings[&RelaySettings::steadyTuning] = steady;
        request.keepRetunes = true;
        TextRecording text;
        request.sinks = {&text};
        ReplayResult result;
        std::string error;
        ASSERT_EQ(runReplay(c.performance, request, result, error), 0) << error;
        const std::string replayed = text.text();
        EXPECT_EQ(afterStart(replayed), steady ? c.steady : c.plain);
        EXPECT_EQ(liveRecording(c.performance, request.tuningFiles, request.settings), replayed);
        EXPECT_EQ(summarizeRetunes(result.retunes).keyChanges, steady ? c.steadyKeyChanges : c.plainKeyChanges);
    }
}

INSTANTIATE_TEST_SUITE_P(Chords, SteadySequence, ::testing::ValuesIn(kSequences), test::CaseName());

}  // namespace
}  // namespace tembrix::testing
