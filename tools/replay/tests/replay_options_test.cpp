/*
 * Checks how a replay gets its options from a command line and from a settings file. Word lists go
 * through parseReplayOptions and are judged by the filled ReplayOptions or the error text;
 * settings texts are written to a temporary folder, read back, and compared setting by setting. A
 * setting is looked up by a pointer to a RelaySettings member and stays empty until something
 * gives it, which lets overlay put the command line over the file. The last test runs the dialog
 * core on the same text, so the replay's reader is held to the dialog's results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "tools/replay/replay_options.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

// The parser takes its words as main does, with the program's name in front, so that name is
// inserted here. The list is passed by value, which leaves the table rows of the callers as they
// were.
int parse(std::vector<const char*> words, ReplayOptions& options, std::string& error) {
    words.insert(words.begin(), "tembrix-replay");
    return parseReplayOptions(static_cast<int>(words.size()), words.data(), options, error);
}

// The -1 after --slice-ms shows that a word with a leading dash is still taken as the value of the
// option before it. --tunings comes last, so its list runs to the end of the line: of three words,
// song.hp becomes the input and the two before it stay tunings.
TEST(ReplayOptions, ReadsEveryOptionAndTakesTheLastWordAfterTheTuningsAsInput) {
    ReplayOptions o;
    std::string error;
    ASSERT_EQ(
        parse(
            {"--retune-ms", "300",   "--slice-ms",      "-1",    "--backon-ms",   "99",    "--center",     "1",
             "--silent",    "0",     "--patch",         "127",   "--eat-chnpres", "0",     "--bend-range", "99",
             "--sustain",   "1",     "--drums-through", "1",     "--pitch-wheel", "1",     "--steady",     "1",
             "-o",          "a.hp",  "--mid",           "a.mid", "--wav",         "a.wav", "--report",     "--tunings",
             "x.tux",       "y.tux", "song.hp"},
            o, error),
        0)
        << error;
    EXPECT_EQ(o.input, "song.hp");
    EXPECT_EQ(o.tunings, (std::vector<std::string>{"x.tux", "y.tux"}));
    EXPECT_EQ(o.settings[&RelaySettings::transitionMs], 300);
    EXPECT_EQ(o.settings[&RelaySettings::stepIntervalMs], -1);
    EXPECT_EQ(o.settings[&RelaySettings::rebendWithinMs], 99);
    EXPECT_EQ(o.settings[&RelaySettings::centerTuning], 1);
    EXPECT_EQ(o.settings[&RelaySettings::silentRetuning], 0);
    EXPECT_EQ(o.settings[&RelaySettings::gmPatch], 127);
    EXPECT_EQ(o.settings[&RelaySettings::eatChannelPressure], 0);
    EXPECT_EQ(o.settings[&RelaySettings::bendRangeSemitones], 99);  // the dialog's setter clamps it
    EXPECT_EQ(o.settings[&RelaySettings::sustainPedal], 1);
    EXPECT_EQ(o.settings[&RelaySettings::percussionThrough], 1);
    EXPECT_EQ(o.settings[&RelaySettings::pitchWheel], 1);
    EXPECT_EQ(o.settings[&RelaySettings::steadyTuning], 1);
    EXPECT_EQ(o.outHex, "a.hp");
    EXPECT_EQ(o.outMid, "a.mid");
    EXPECT_EQ(o.outWav, "a.wav");
    EXPECT_TRUE(o.report);
}

TEST(ReplayOptions, TuningsFollowedByNoFileLoadNoneAndWithoutTheOptionTheFolderIsUsed) {
    ReplayOptions some;
    std::string error;
    // The next option follows --tunings at once, so the list is present but empty, which means
    // loading no tuning at all. Without the option the optional holds nothing, and that is the
    // case where the folder's files are used. The two must stay distinct.
    ASSERT_EQ(parse({"song.hp", "--tunings", "--report"}, some, error), 0);
    EXPECT_EQ(some.tunings, std::vector<std::string>{});
    ReplayOptions none;
    ASSERT_EQ(parse({"song.hp"}, none, error), 0);
    EXPECT_FALSE(none.tunings.has_value());
}

class ReplayTuningsList : public InTempFolder {};

// The list of tuning files ends at the first recording that is there: that one is INPUT.
TEST_F(ReplayTuningsList, EndsAtAnExistingMidiOrHexFileOrAtTwoDashes) {
    writeFile("input.mid", "MThd");
    writeFile("take.hp", "90 3C 40");
    // The length is passed because the literal holds zero bytes; built from the pointer alone, the
    // string would end after the first four characters.
    writeFile("nameless", std::string("MThd\0\0\0\6", 8));  // a MIDI file by its first bytes
    writeFile("A.tux", "");
    // The expected input, tunings and report flag for one line of words. The flag shows whether
    // options are still read after the file that ended the list.
    struct Case {
        std::vector<const char*> words;
        const char* input;
        std::vector<std::string> tunings;
        bool report;
    };
    // Of the tunings only A.tux exists, so B.tux shows that a missing name does not end the list.
    // In the row with two dashes the second A.tux is the input although it is named like a tuning
    // and is there.
    const Case cases[] = {
        {{"--tunings", "A.tux", "B.tux", "input.mid"}, "input.mid", {"A.tux", "B.tux"}, false},
        {{"--tunings", "A.tux", "input.mid", "--report"}, "input.mid", {"A.tux"}, true},
        {{"--tunings", "take.hp", "--report"}, "take.hp", {}, true},
        {{"--tunings", "A.tux", "nameless"}, "nameless", {"A.tux"}, false},
        {{"--tunings", "A.tux", "--", "A.tux"}, "A.tux", {"A.tux"}, false},
        {{"--tunings", "A.tux", "gone.mid"}, "gone.mid", {"A.tux"}, false},  // not there: the last word
        {{"input.mid", "--tunings", "A.tux", "B.tux"}, "input.mid", {"A.tux", "B.tux"}, false},
    };
    for (const Case& c : cases) {
        ReplayOptions o;
        std::string error;
        ASSERT_EQ(parse(c.words, o, error), 0) << error;
        EXPECT_EQ(o.input, c.input);
        ASSERT_TRUE(o.tunings.has_value());
        EXPECT_EQ(o.tunings, c.tunings) << c.input;
        EXPECT_EQ(o.report, c.report);
    }
    // Both recordings exist. The list ends at input.mid, which leaves take.hp as a second input,
    // and the message has to name the two in the order given.
    ReplayOptions two;
    std::string error;
    EXPECT_EQ(parse({"--tunings", "A.tux", "input.mid", "take.hp"}, two, error), -1);
    EXPECT_NE(error.find("more than one INPUT: input.mid and take.hp"), std::string::npos) << error;
}

// One faulty command line. The test body reads only words and message, and message need only be a
// part of the error text, so the rest of the wording can change without touching the table.
struct BadLine {
    const char* what;
    std::vector<const char*> words;
    const char* message;
};

class ReplayOptionErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ReplayOptionErrors, AreNamed) {
    ReplayOptions o;
    std::string error;
    EXPECT_EQ(parse(GetParam().words, o, error), -1);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// The values sit just past what is allowed: 128 for a patch of 0..127, 2 and -1 for switches. 12ms
// and 12st begin with digits, so a number has to be checked up to the end of its word. In the
// missing value case -o is the last word, with nothing after it to take.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayOptionErrors,
    ::testing::Values(BadLine{"no input", {"--report"}, "no INPUT"},
                      BadLine{"two inputs", {"a.hp", "b.hp"}, "more than one INPUT"},
                      BadLine{"patch out of range", {"--patch", "128", "a.hp"}, "0..127"},
                      BadLine{"switch not 0 or 1", {"--center", "2", "a.hp"}, "0 or 1"},
                      BadLine{"sustain not 0 or 1", {"--sustain", "-1", "a.hp"}, "--sustain must be 0 or 1, not -1"},
                      BadLine{"drums not 0 or 1", {"--drums-through", "2", "a.hp"}, "--drums-through must be 0 or 1"},
                      BadLine{"wheel not 0 or 1", {"--pitch-wheel", "7", "a.hp"}, "--pitch-wheel must be 0 or 1"},
                      BadLine{"bend range not a number", {"--bend-range", "12st", "a.hp"}, "not a whole number"},
                      BadLine{"steady not 0 or 1", {"--steady", "-1", "a.hp"}, "--steady must be 0 or 1, not -1"},
                      BadLine{"not a number", {"--retune-ms", "12ms", "a.hp"}, "not a whole number"},
                      BadLine{"missing value", {"a.hp", "-o"}, "needs a value"},
                      BadLine{"unknown option", {"--fast", "a.hp"}, "unknown option --fast"}),
    test::CaseName());

class ReplaySettingsFile : public InTempFolder {};

TEST_F(ReplaySettingsFile, ReadsTheDialogsKeysAndTheCommandLineOverridesThem) {
    // The text mixes the forms a line may take: padded and unpadded, a key in capitals, a carriage
    // return before the line end, a value in quotes. in_port, tune_file and the line without an
    // equals sign give no replay setting here, and must not cause a warning either.
    writeFile("settings.txt",
              "gm_patch      =   12\nin_port       =    3\nmsec_retune   =  500\nMSEC_SLICE = 20\r\n"
              "ctr_tune      =    1\ntune_file     = just5.tux\nnonsense\nsilent_tune = \"1\"\n"
              "bend_range    =   12\nsustain       =    1\ndrums_through =    1\npitch_wheel   =    1\n"
              "STEADY = 1\n");
    ReplaySettings fromFile;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_EQ(readReplaySettings("settings.txt", fromFile, warnings, error), 0) << error;
    EXPECT_TRUE(warnings.empty());
    // Only the transition time is set on this side, so overlay has to replace 500 by 100 and take
    // the other settings from the file.
    ReplaySettings line;
    line[&RelaySettings::transitionMs] = 100;
    const ReplaySettings s = overlay(fromFile, line);
    EXPECT_EQ(s[&RelaySettings::gmPatch], 12);
    EXPECT_EQ(s[&RelaySettings::transitionMs], 100);
    EXPECT_EQ(s[&RelaySettings::stepIntervalMs], 20);
    EXPECT_EQ(s[&RelaySettings::centerTuning], 1);
    EXPECT_EQ(s[&RelaySettings::silentRetuning], 1);  // in quotes, as the dialog takes it
    EXPECT_EQ(s[&RelaySettings::bendRangeSemitones], 12);
    EXPECT_EQ(s[&RelaySettings::sustainPedal], 1);
    EXPECT_EQ(s[&RelaySettings::percussionThrough], 1);
    EXPECT_EQ(s[&RelaySettings::pitchWheel], 1);
    EXPECT_EQ(s[&RelaySettings::steadyTuning], 1);
    // Neither side gave this setting, so it must come out empty and not as a default value; the
    // relay's own value can then stand.
    EXPECT_FALSE(s[&RelaySettings::eatChannelPressure].has_value());
}

TEST_F(ReplaySettingsFile, TakesTheTuneFileLinesAndTheSoundfont) {
    // A repeated tune_file key adds to the list, in file order and with its letter case kept,
    // while the quotes around the soundfont are dropped and the space inside them stays.
    writeFile("settings.txt", "tune_file = meantone.tux\nsoundfont = \"my gm.sf2\"\ntune_file = JUST5.tux\n");
    SettingsForReplay file;
    std::string error;
    ASSERT_EQ(readSettingsForReplay("settings.txt", file, error), 0) << error;
    EXPECT_EQ(file.tuneFiles, (std::vector<std::string>{"meantone.tux", "JUST5.tux"}));
    EXPECT_EQ(file.soundfont, "my gm.sf2");
}

// The dialog's reader, so a value out of range is brought in with a warning, as in the dialog.
TEST_F(ReplaySettingsFile, BringsAValueOutOfRangeInWithAWarningAndNamesAFileItCannotRead) {
    writeFile("settings.txt", "msec_retune = 500\nsilent_tune = 7\n");
    ReplaySettings s;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_EQ(readReplaySettings("settings.txt", s, warnings, error), 0) << error;
    EXPECT_EQ(s[&RelaySettings::silentRetuning], 1);
    // The warning counts lines from 1: silent_tune stands on the second line, hence
    // settings.txt:2. The 7 is brought to the nearer limit, 1, and the read still returns 0.
    EXPECT_EQ(warnings, std::vector<std::string>{"settings.txt:2: silent_tune = 7: outside 0 or 1; taken as 1"});
    EXPECT_EQ(readReplaySettings("missing.txt", s, warnings, error), -1);
    EXPECT_NE(error.find("missing.txt: cannot open"), std::string::npos) << error;
    // A folder needs its own case because on Linux a directory can be opened for reading with
    // fopen, and the error then shows only at the first read.
    std::filesystem::create_directory("folder.txt");
    EXPECT_EQ(readReplaySettings("folder.txt", s, warnings, error), -1);
    EXPECT_NE(error.find("folder.txt: cannot open: Is a directory"), std::string::npos) << error;
}

// One reader for both: the same text gives the dialog and the replay the same values, whatever
// the text (the hostile texts of the settings rules among them).
TEST_F(ReplaySettingsFile, GivesTheValuesTheDialogReadsFromTheSameText) {
    // Each text strains other rules: a byte order mark before the first key, a lone carriage
    // return inside a value, a number of 300 digits, a word that is no whole number, negative
    // values, a fraction, and keys without spaces around the equals sign.
    const std::string texts[] = {
        "\xEF\xBB\xBFmsec_retune = 300\n",
        "msec_slice = 1\r2\nmsec_backon = " + std::string(300, '9') + "\n",
        "ctr_tune = nan\nsilent_tune = -3\neat_chnpres = 7\ngm_patch = 200\n",
        "MSEC_SLICE=5\nmsec_retune = 1.5\nmsec_backon = -40\n",
    };
    for (const std::string& text : texts) {
        writeFile("settings.txt", text);
        ReplaySettings replay;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_EQ(readReplaySettings("settings.txt", replay, warnings, error), 0) << error;
        // A new host and dialog for each text, so that neither values nor message boxes carry over
        // from the text before.
        HeadlessHost host;
        TembrixDlgCore dialog(host);
        // Taken before the dialog reads the file. The dialog has a value for every setting while
        // the replay may leave one empty; for an empty one the comparison below uses this earlier
        // value, so it demands that the dialog left the setting alone too.
        const RelaySettings before = dialog.settings();
        dialog.readSettings();
        for (int32_t RelaySettings::*field :
             {&RelaySettings::transitionMs, &RelaySettings::stepIntervalMs, &RelaySettings::rebendWithinMs,
              &RelaySettings::centerTuning, &RelaySettings::silentRetuning, &RelaySettings::eatChannelPressure,
              &RelaySettings::gmPatch})
            EXPECT_EQ(replay[field].value_or(before.*field), dialog.settings().*field) << text;
        // The dialog shows its warnings together in one box, one to a line, so the replay's list
        // is joined the same way: two warnings a and b make one box with a, a line break and b.
        // Without warnings there must be no box, not an empty one.
        std::string shown;
        for (const std::string& w : warnings) shown += (shown.empty() ? "" : "\n") + w;
        EXPECT_EQ(host.messageBoxes, shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{shown})
            << "the same warnings";
    }
}

}  // namespace
}  // namespace tembrix::testing
