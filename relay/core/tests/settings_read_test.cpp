// The one settings reader: the rules for text that the dialog's writer never writes, and the kinds
// of file "settings.txt" may be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "relay/core/settings_read.h"
#include "relay/core/tests/relay_fixture.h"
#include "testing/file_kinds.h"
#include "testing/tool_run.h"
#include "text/input_file.h"

namespace tembrix {
namespace {

// One case: the whole text of a file, the one field to look at and what must come of it. The other
// fields go unchecked, so a case that touches two settings shows only one of them.
struct SettingsText {
    const char* what;
    std::string text;
    // A pointer to member lets the single test body serve whichever setting a case names; it also
    // picks the matching entry in SettingsFile.
    int32_t RelaySettings::*field;
    std::optional<int32_t> value;  // none: the field is not set by the file
    // Compared as a whole list and in order, so a case with an empty list also proves that the
    // text is accepted without complaint.
    std::vector<std::string> warnings;
};

class SettingsRules : public RelayTest, public ::testing::WithParamInterface<SettingsText> {};

TEST_P(SettingsRules, GiveTheseValuesAndWarnings) {
    const SettingsText& c = GetParam();
    ASSERT_TRUE(test::writeFile("settings.txt", c.text));
    SettingsFile file;
    std::string error;
    // Stops the case here on a failed read, since the values and warnings below mean something
    // only after a return of 0.
    ASSERT_EQ(readSettingsFile("settings.txt", file, error), 0) << error;
    EXPECT_EQ(file[c.field], c.value);
    EXPECT_EQ(file.warnings, c.warnings);
}

// Longer than the 255 characters the reader keeps of a value, and beyond int32_t before and after
// that cut.
const std::string kDigits300(300, '7');

// Saturating and range checking are separate steps with a warning each. For msec_slice the 300
// sevens are cut to 255, read as 2147483647 and then lowered to 1023, which gives two warnings;
// in_port has no range, so it stops after the first. Warnings name the key in lower case with even
// spacing, however the line was typed: MSEC_SLICE=5 is reported as msec_slice = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRules,
    ::testing::Values(
        SettingsText{"a byte order mark before the first key",
                     "\xEF\xBB\xBFgm_patch = 12\nin_port = 3\n",
                     &RelaySettings::gmPatch,
                     12,
                     {}},
        // A carriage return is dropped wherever it stands, as in every text file the program reads.
        SettingsText{"a carriage return inside a value", "msec_slice = 1\r2\n", &RelaySettings::stepIntervalMs, 12, {}},
        SettingsText{"a unit after the number", "msec_retune = 300 ms\n", &RelaySettings::transitionMs, 300, {}},
        SettingsText{"300 digits",
                     "msec_slice = " + kDigits300 + "\n",
                     &RelaySettings::stepIntervalMs,
                     1023,
                     {"settings.txt:1: msec_slice = " + std::string(255, '7') +
                          ": beyond the range of numbers; read as 2147483647",
                      "settings.txt:1: msec_slice = " + std::string(255, '7') + ": outside 10..1023; taken as 1023"}},
        SettingsText{"300 digits for a device",
                     "in_port = " + kDigits300 + "\n",
                     &RelaySettings::inPort,
                     INT32_MAX,
                     {"settings.txt:1: in_port = " + std::string(255, '7') +
                      ": beyond the range of numbers; read as 2147483647"}},
        SettingsText{"nan",
                     "ctr_tune = 1\nctr_tune = nan\n",
                     &RelaySettings::centerTuning,
                     1,
                     {"settings.txt:2: ctr_tune = nan: not a number; ctr_tune keeps its value"}},
        SettingsText{"a fraction",
                     "msec_backon = 1.5\n",
                     &RelaySettings::rebendWithinMs,
                     1,
                     {"settings.txt:1: msec_backon = 1.5: not a whole number; read as 1"}},
        SettingsText{"a quoted number", "silent_tune = \"1\"\n", &RelaySettings::silentRetuning, 1, {}},
        SettingsText{"a patch beyond the list",
                     "gm_patch = 200\n",
                     &RelaySettings::gmPatch,
                     127,
                     {"settings.txt:1: gm_patch = 200: outside 0..127; taken as 127"}},
        SettingsText{"a switch of -3",
                     "eat_chnpres = -3\n",
                     &RelaySettings::eatChannelPressure,
                     1,
                     {"settings.txt:1: eat_chnpres = -3: outside 0 or 1; taken as 1"}},
        SettingsText{"a step interval below its range",
                     "MSEC_SLICE=5\n",
                     &RelaySettings::stepIntervalMs,
                     10,
                     {"settings.txt:1: msec_slice = 5: outside 10..1023; taken as 10"}},
        SettingsText{"a negative transition",
                     "msec_retune = -40\n",
                     &RelaySettings::transitionMs,
                     0,
                     {"settings.txt:1: msec_retune = -40: outside 0..65535; taken as 0"}},
        SettingsText{"a device of -5", "out_port = -5\n", &RelaySettings::outPort, -5, {}}),
    test::CaseName());

TEST_F(RelayTest, AnUnclosedQuoteLosesOnlyItselfAndAQuotedLongNameReadsBackWhole) {
    // 255 is the longest value kept. The file holds a quote, a space, 254 letters and a quote, 257
    // characters, so the length must be measured without the quotes or the end of the name would
    // be lost.
    const std::string name(255, 'n');
    // The first quote is left open on purpose: if it ran on past the line break, it would swallow
    // the soundfont line.
    ASSERT_TRUE(test::writeFile("settings.txt", "tune_file = \"open.tux\nsoundfont = \" " + name.substr(1) + "\"\n"));
    SettingsFile file;
    std::string error;
    ASSERT_EQ(readSettingsFile("settings.txt", file, error), 0);
    EXPECT_EQ(file.tuneFiles, std::vector<std::string>{"open.tux"});
    EXPECT_EQ(file.soundfont, " " + name.substr(1)) << "quoted, 257 characters stand in the file";
    EXPECT_EQ(file.warnings,
              std::vector<std::string>{
                  "settings.txt:1: tune_file = \"open.tux: the quote is never closed; taken as open.tux"});
}

// One kind of thing that can stand under the name settings.txt, and the complaint it must cause.
struct SettingsKind {
    const char* what;
    // Puts the file in place and returns false where the system does not allow it, which skips the
    // case instead of failing it. The lambdas below capture nothing, so they convert to this plain
    // pointer.
    bool (*make)();
    const char* message;  // the message box (its first line); none for a missing file
};

class SettingsKinds : public RelayTest, public ::testing::WithParamInterface<SettingsKind> {};

// A file that cannot be read leaves every field as it was; only a missing one goes unmentioned.
TEST_P(SettingsKinds, LeaveTheSettingsAsTheyWereAndSaySo) {
    const SettingsKind& c = GetParam();
    if (!c.make()) GTEST_SKIP() << "cannot make " << c.what << " here (a device node needs the superuser)";
    // Neither the initial 256 nor the 300 that some of the files hold, so both a reset to the
    // initial values and a partly applied file would show.
    core->settings().transitionMs = 777;
    EXPECT_EQ(core->readSettings(), -1);
    EXPECT_EQ(core->settings().transitionMs, 777);
    // An empty message marks the missing file, the one kind that must not raise a box.
    if (c.message[0] == '\0') {
        EXPECT_TRUE(host.messageBoxes.empty());
        return;
    }
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    // rfind with position 0 matches only at the very start, so this is a test for a prefix; the
    // box goes on after the message.
    EXPECT_EQ(host.messageBoxes[0].rfind(c.message, 0), 0u) << host.messageBoxes[0];
    EXPECT_NE(host.messageBoxes[0].find("The settings stay as they were."), std::string::npos);
    EXPECT_NE(logText().find(std::string("ERROR: ") + c.message), std::string::npos);
}

// Opening a FIFO for reading normally waits for a writer, and a device of zeros never ends, so
// these two cases would hang or run on if the kind of file were not looked at before reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsKinds,
    ::testing::Values(SettingsKind{"missing", [] { return true; }, ""},
                      SettingsKind{"folder", [] { return std::filesystem::create_directory("settings.txt"); },
                                   "settings.txt: cannot open: Is a directory"},
                      SettingsKind{"fifo without a writer", [] { return test::makeFifo("settings.txt"); },
                                   "settings.txt: cannot open: a pipe or FIFO, not a regular file"},
                      SettingsKind{"device reading zeros", [] { return test::makeZeroDevice("settings.txt"); },
                                   "settings.txt: cannot open: a character device, not a regular file"},
                      SettingsKind{"beyond 1 MB",
                                   [] {
                                       // The first line is valid and 18 bytes long, which puts the
                                       // file 18 bytes over the limit. A reader that took only the
                                       // part within the limit would set 300.
                                       return test::writeFile(
                                           "settings.txt", "msec_retune = 300\n" + std::string(kMaxTextFileBytes, '#'));
                                   },
                                   "settings.txt: larger than 1 MB"},
                      SettingsKind{"control characters",
                                   [] {
                                       // The length is given because the text holds a zero byte,
                                       // where a plain C string would end. 18 bytes of the first
                                       // line, two control bytes and the 7 of "garbage" make 27;
                                       // the zero byte opens the second line, hence :2: in the
                                       // message.
                                       return test::writeFile("settings.txt",
                                                              std::string("msec_retune = 300\n\0\x01garbage\n", 27));
                                   },
                                   "settings.txt:2: a control character: not a text file"}),
    test::CaseName());

}  // namespace
}  // namespace tembrix
