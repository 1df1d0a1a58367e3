/*
 * Follows the settings from text to the dialog and back: numbers and strings are parsed, lines of
 * settings.txt land in the core's settings and in the host's controls, and writeSettings puts them
 * out again. The tests share one settings.txt in the current directory, which must be in place
 * before readSettings or initDialog runs. A second HeadlessHost and TembrixDlgCore often read what
 * the first core wrote, so that a value found there can only have come through the file. The later
 * tests drive the same settings from edit boxes, sliders and check boxes. Complaints are checked
 * in two places: the host's message boxes and the log.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "relay/core/settings_text.h"
#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"
#include "text/saturated_int.h"

namespace tembrix {
namespace {

// The parser skips leading blanks, takes a sign that touches its digits and stops at the first
// other character. Without digits the result is 0, so the parser alone cannot tell "ms300" from
// "0".
TEST(SettingsText, NumbersAreReadAsTheDialogReadsThemAndSaturate) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // The limits are tried on both sides: 2147483647 still fits and 2147483648 is the first to
    // saturate, while -2147483648 is itself the lowest value.
    const Case cases[] = {
        {"300 ms", 300},
        {"  \t42", 42},
        {"-5", -5},
        {"+7", 7},
        {"ms300", 0},
        {"", 0},
        {"- 5", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSaturated(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsText, TrimSpacesRemovesOnlySpacesAtTheEndsAndCopyPrefixCutsBeforeN) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only the space character is trimmed. In the second case the last space goes, and the tab
    // before it then ends the trimming.
    const Case cases[] = {{"  a b  ", "a b"}, {"\tx\t ", "\tx\t"}, {"    ", ""}, {"", ""}, {"x", "x"}};
    for (const Case& c : cases) {
        // Room for the longest case, 7 characters, and its terminator.
        char buffer[16];
        std::strcpy(buffer, c.in);
        // Source and destination are the same buffer, so trimming has to work in place.
        EXPECT_STREQ(trimSpaces(buffer, buffer), c.out) << '"' << c.in << '"';
    }
    // Filled beforehand so that a buffer left alone can be told from one that was emptied.
    char dest[8] = "zzzzzzz";
    // With a length of 0 there is no room even for a terminator: the result is null and dest keeps
    // its old text.
    EXPECT_EQ(copyPrefix(dest, "token=value", 0), nullptr);
    EXPECT_STREQ(dest, "zzzzzzz");
    // The length counts the terminator: 6 gives the five letters of "token" and stops before the
    // equals sign. A shorter source, as in the next check, is copied whole.
    EXPECT_STREQ(copyPrefix(dest, "token=value", 6), "token");
    EXPECT_STREQ(copyPrefix(dest, "ab", 6), "ab");
}

// Adds to the common fixture a short way to put a text into settings.txt.
class SettingsTest : public RelayTest {
protected:
    void writeFile(const std::string& text) { test::writeFile("settings.txt", text); }
};

// The order is that of the lines in the written file, and the test of the initial values matches
// its list to it by position. A new numeric setting has to be added here too, or the loops below
// pass it by.
constexpr int32_t RelaySettings::*kNumericFields[] = {
    &RelaySettings::gmPatch,
    &RelaySettings::inPort,
    &RelaySettings::outPort,
    &RelaySettings::transitionMs,
    &RelaySettings::stepIntervalMs,
    &RelaySettings::rebendWithinMs,
    &RelaySettings::eatChannelPressure,
    &RelaySettings::centerTuning,
    &RelaySettings::silentRetuning,
    &RelaySettings::synthGainPercent,
    &RelaySettings::bendRangeSemitones,
    &RelaySettings::sustainPedal,
    &RelaySettings::percussionThrough,
    &RelaySettings::pitchWheel,
    &RelaySettings::steadyTuning,
    &RelaySettings::newNotesInTune,
    &RelaySettings::outputLayout,
};

TEST_F(SettingsTest, TheDialogStartsWithTheInitialValues) {
    // A core of its own, on which neither readSettings nor initDialog has run, so these are the
    // values from construction alone.
    HeadlessHost otherHost;
    TembrixDlgCore fresh(otherHost);
    std::vector<int32_t> values;
    for (auto field : kNumericFields) values.push_back(fresh.settings().*field);
    // patch, in, out, retune, slice, backon, filter, centre, silent, synth level, bend range,
    // sustain, drums, wheel, steady, attack, layout
    EXPECT_EQ(values, (std::vector<int32_t>{0, 0, 0, 256, 64, 128, 1, 0, 0, 240, 2, 0, 0, 0, 0, 0, 0}));
    // -1 lies outside the patches 0..127, so it cannot be confused with patch 0, which is the
    // initial setting.
    EXPECT_EQ(fresh.sentPatch(), -1);
}

TEST_F(SettingsTest, AMissingOrEmptyFileOrAFolderChangesNoField) {
    int32_t value = 3;
    // The fields get 3 to 19, each a different number and none its field's initial value, so a
    // reset or a swap of two fields would be noticed. Writing to the struct directly applies no
    // range: the step interval becomes 7 although a file could not bring it below 10.
    for (auto field : kNumericFields) core->settings().*field = value++;
    EXPECT_EQ(core->readSettings(), -1);
    writeFile("");
    // An empty file counts as a failed read, with the same -1 as a missing one.
    EXPECT_EQ(core->readSettings(), -1);
    // The file has to go first, because a folder cannot be created under a name that is taken.
    std::filesystem::remove("settings.txt");
    std::filesystem::create_directory("settings.txt");  // opens, but reads nothing
    EXPECT_EQ(core->readSettings(), -1);
    // Starts the count again so that the loop expects the same 3 to 19 in the same order.
    value = 3;
    for (auto field : kNumericFields) EXPECT_EQ(core->settings().*field, value++);
}

TEST_F(SettingsTest, LinesAreReadLeniently) {
    writeFile(
        "MSEC_SLICE=5\r\n"       // capitals, no spaces, CRLF; raised into range
        "# msec_retune = 300\n"  // no comment: an unknown token
        "no equals sign here\n"
        "\n"
        "msec_backon = 300 ms\n"
        "msec_backon = 200\n"  // the last one counts
        "gm_patch = x12\n"     // not a number: kept as it was
        "  in_port   =   3  \n"
        "out_port = -1\n"
        "eat_chnpres = 0\n"
        "ctr_tune = 1\n"
        "silent_tune = 1\n"
        "Steady = 1\n"
        "msec_retune = 99999999999\n");  // saturates, then stands at the range's end
    // Different from the initial 0 and from the 0 that parsing x12 would give, so only a value
    // truly left alone passes.
    core->settings().gmPatch = 9;
    EXPECT_EQ(core->readSettings(), 0);
    EXPECT_EQ(core->settings().stepIntervalMs, 10);
    EXPECT_EQ(core->settings().rebendWithinMs, 200);
    EXPECT_EQ(core->settings().gmPatch, 9);
    EXPECT_EQ(core->settings().inPort, 3);
    EXPECT_EQ(core->settings().outPort, -1);
    EXPECT_EQ(core->settings().eatChannelPressure, 0);
    EXPECT_EQ(core->settings().centerTuning, 1);
    EXPECT_EQ(core->settings().silentRetuning, 1);
    EXPECT_EQ(core->settings().steadyTuning, 1);
    EXPECT_EQ(core->settings().transitionMs, 65535);
    // An unknown key goes to the log alone; it adds no line to the message box and does not change
    // the return value of 0.
    EXPECT_NE(logText().find("Unrecognized token & val: # msec_retune = 300\n"), std::string::npos);
    ASSERT_EQ(host.messageBoxes.size(), 1u);  // the warnings, in one box
    // Equality also shows what is not warned about: the unit in "300 ms" and the second
    // msec_backon, which silently replaces the first.
    EXPECT_EQ(host.messageBoxes[0],
              "settings.txt:1: msec_slice = 5: outside 10..1023; taken as 10\n"
              "settings.txt:7: gm_patch = x12: not a number; gm_patch keeps its value\n"
              "settings.txt:14: msec_retune = 99999999999: beyond the range of numbers; read as 2147483647\n"
              "settings.txt:14: msec_retune = 99999999999: outside 0..65535; taken as 65535");
    EXPECT_NE(logText().find("WARNING: settings.txt:1: msec_slice = 5: outside 10..1023; taken as 10\n"),
              std::string::npos);
    // The setters ignore a negative value and keep the present one, whereas a negative value in
    // the file is brought up to the lower end of the range.
    core->setMsecSlice(-1);
    core->setMsecRetune(-1);
    EXPECT_EQ(core->settings().stepIntervalMs, 10);
    EXPECT_EQ(core->settings().transitionMs, 65535);
}

TEST_F(SettingsTest, IndexesAtTheEndOfTheInt32RangeSelectNothingAndFailToOpen) {
    // The patch has a range and becomes 127; the ports have none, so both reach the dialog as
    // 2147483647.
    writeFile("gm_patch = 99999999999\nin_port = 99999999999\nout_port = 2147483647\n");
    // With a single patch in the list, even the corrected 127 points past its end and nothing is
    // selected.
    std::ofstream("gm.lis") << "Acoustic Grand Piano\n";
    HeadlessHost otherHost;
    TembrixDlgCore logic(otherHost);
    otherHost.attach(&logic);
    logic.initDialog();
    EXPECT_EQ(otherHost.comboSelection(dlg::kComboPatch), -1);
    EXPECT_EQ(otherHost.comboSelection(dlg::kComboPortIn), -1);
    // The mapper stands first in this list, so the entry is the port plus one. For 2147483647 that
    // sum does not fit into int32_t, which makes this the value most likely to go wrong.
    EXPECT_EQ(otherHost.comboSelection(dlg::kComboPortOut), -1);
    otherHost.selectComboEntry(dlg::kComboPortOut, 0);  // the MIDI mapper chosen now
    logic.OnSelchangePortOut();
    // The first entry, 0, stands for port -1, the mapper.
    EXPECT_EQ(logic.settings().outPort, -1);
    // The choice above replaced the port from the file, so the extreme value is put back before
    // the start is tried.
    logic.settings().outPort = INT32_MAX;
    EXPECT_FALSE(logic.beginRelay());
    ASSERT_EQ(otherHost.messageBoxes.size(), 2u);  // the settings' warnings, then the failed start
    EXPECT_NE(otherHost.messageBoxes[0].find("gm_patch = 99999999999: outside 0..127; taken as 127"),
              std::string::npos);
    // The failure names input and output together, since both still stand at the top of the range.
    EXPECT_EQ(splitOpenFailure(otherHost.messageBoxes[1]).part,
              " Input on 2147483647 Output on 2147483647 Not found!!");
}

TEST_F(SettingsTest, ANegativeRebendWindowReadFromTheFileBecomes0) {
    writeFile("msec_backon = -40\n");
    EXPECT_EQ(core->readSettings(), 0);
    EXPECT_EQ(core->settings().rebendWithinMs, 0);  // brought into range as it is read
    EXPECT_EQ(host.messageBoxes,
              std::vector<std::string>{"settings.txt:1: msec_backon = -40: outside 0..1023; taken as 0"});
    // The setter is a second way to the same field and must not let a negative window through
    // either.
    core->setMsecBackon(-1);
    EXPECT_EQ(core->settings().rebendWithinMs, 0);
    // The number is padded to four places, which gives three spaces before the 0.
    EXPECT_EQ(host.itemText(dlg::kEditRebend), "   0 msec");
}

TEST_F(SettingsTest, OverlongTokensAndValuesAreCutAndLaterLinesStillRead) {
    const std::string longToken(300, 'k');
    // Both overlong lines must be used up to their line breaks. If the rest of a cut line were
    // taken for a new line, msec_backon on the third line could be lost or the line numbers would
    // shift.
    writeFile(longToken + " = 1\n" + "msec_retune = " + std::string(400, '7') + "\nmsec_backon = 33\n");
    EXPECT_EQ(core->readSettings(), 0);
    // What is left of the 400 sevens after the cut is still far beyond int32_t, so it saturates
    // and then drops to the end of the range.
    EXPECT_EQ(core->settings().transitionMs, 65535);
    EXPECT_EQ(core->settings().rebendWithinMs, 33);
    // 255 of the 300 letters remain, and the value after the equals sign is still found.
    EXPECT_NE(logText().find("Unrecognized token & val: " + std::string(255, 'k') + " = 1\n"), std::string::npos);
}

TEST_F(SettingsTest, AFileThatIsNotTextLeavesTheDefaults) {
    // The explicit length keeps the zero byte and what follows it in the string. The line before
    // it is valid, so the 256 expected below shows that nothing is applied from a file that fails
    // further down.
    writeFile(std::string("msec_retune = 300\n\0\x01\x02garbage\n", 28));
    EXPECT_EQ(core->readSettings(), -1);
    EXPECT_EQ(core->settings().transitionMs, 256);
}

TEST_F(SettingsTest, TheSoundfontIsReadAsTextWithQuotesAsForTuningFiles) {
    struct Case {
        const char* line;
        const char* soundfont;
    };
    // Spaces at the ends survive only inside quotes, and spaces within a name need none.
    const Case cases[] = {
        {"soundfont = /usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
        {"SoundFont=  My Font.sf2  ", "My Font.sf2"},  // any case; spaces at the ends trimmed
        {"soundfont = \" spaced .sf2 \"", " spaced .sf2 "},
        {"soundfont = \"unclosed.sf2", "unclosed.sf2"},  // the opening quote alone goes, with a warning
        {"soundfont =", ""},
    };
    for (const Case& c : cases) {
        // Set anew for each case so that "soundfont =" has to clear the name; a reader that
        // skipped empty values would leave "before" standing.
        core->settings().soundfont = "before";
        writeFile(std::string(c.line) + "\n");
        // An unclosed quote is worth a warning but does not make the read fail.
        EXPECT_EQ(core->readSettings(), 0);
        EXPECT_EQ(core->soundfont(), c.soundfont) << c.line;
    }
    EXPECT_EQ(logText().find("Unrecognized"), std::string::npos);
}

TEST_F(SettingsTest, TheSoundfontIsWrittenOnlyWhenSetAndReadsBack) {
    ASSERT_EQ(core->writeSettings(), 0);
    // An empty name means no soundfont is set, and its line is left out rather than written with
    // nothing after the equals sign.
    EXPECT_EQ(fileText("settings.txt").find("soundfont"), std::string::npos);

    core->settings().soundfont = "/home/me/sf2/Grand Piano.sf2";
    ASSERT_EQ(core->writeSettings(), 0);
    const std::string text = fileText("settings.txt");
    // The line has its fixed place between the numbers and the tuning files. The space inside the
    // path needs no quotes, since the reader trims only the ends.
    EXPECT_NE(text.find("layout        =    0\n"
                        "soundfont     = /home/me/sf2/Grand Piano.sf2\n"
                        "tune_file     = third.tux\n"),
              std::string::npos);
    HeadlessHost otherHost;
    TembrixDlgCore reread(otherHost);
    EXPECT_EQ(reread.readSettings(), 0);
    EXPECT_EQ(reread.soundfont(), "/home/me/sf2/Grand Piano.sf2");
}

// Our JACK client's name (tembrix takes it at its start): written only when set, read back, and
// the command line's --name is what OK saves.
TEST_F(SettingsTest, TheJackNameIsWrittenOnlyWhenSetAndTheCommandLinesNameIsSaved) {
    ASSERT_EQ(core->writeSettings(), 0);
    EXPECT_EQ(fileText("settings.txt").find("jack_name"), std::string::npos);

    // Takes the place of the file just written, so the name can reach the settings only by being
    // read.
    writeFile("jack_name = Tembrix Live\n");
    EXPECT_EQ(core->readSettings(), 0);
    EXPECT_EQ(core->settings().jackName, "Tembrix Live");
    ASSERT_EQ(core->writeSettings(), 0);
    // The line break before the key makes sure that it starts a line of its own and is not found
    // inside another one.
    EXPECT_NE(fileText("settings.txt").find("\njack_name     = Tembrix Live\n"), std::string::npos)
        << fileText("settings.txt");

    HeadlessHost otherHost;
    TembrixDlgCore second(otherHost);
    otherHost.attach(&second);
    // Has to be set before initDialog, where the file's "Tembrix Live" and this name meet and the
    // command line wins.
    second.commandLine.jackName = "Second";
    second.initDialog();
    EXPECT_EQ(second.settings().jackName, "Second");
    ASSERT_EQ(second.writeSettings(), 0);
    EXPECT_NE(fileText("settings.txt").find("\njack_name     = Second\n"), std::string::npos)
        << fileText("settings.txt");
    EXPECT_EQ(logText().find("Unrecognized"), std::string::npos);
}

// Whether a session manager's window is shown: a switch outside the relay's numbers, written only
// once a session manager has shown or hidden the window.
TEST_F(SettingsTest, GuiShownIsASwitchWrittenOnlyWhenSet) {
    struct Case {
        const char* line = nullptr;
        // Three states are needed: shown, hidden and never said. A plain bool could not keep the
        // last one apart from hidden, and the file would then always get the line.
        std::optional<bool> shown;
        bool warned = false;
    };
    // 2 counts as shown and raises no warning, unlike the relay's own switches, where a number
    // other than 0 or 1 is reported. A word is no number, so the setting stays unset and a warning
    // appears.
    const Case cases[] = {
        {"gui_shown = 0\n", false, false},
        {"GUI_SHOWN = 2\n", true, false},
        {"gui_shown = yes\n", std::nullopt, true},
        {"msec_slice = 64\n", std::nullopt, false},
    };
    for (const Case& c : cases) {
        writeFile(c.line);
        // A new core for each case, because a value left from the case before would hide that a
        // file without the key leaves it unset.
        HeadlessHost otherHost;
        TembrixDlgCore reader(otherHost);
        reader.readSettings();
        EXPECT_EQ(reader.settings().guiShown, c.shown) << c.line;
        EXPECT_EQ(otherHost.messageBoxes.size(), c.warned ? 1u : 0u) << c.line;
        ASSERT_EQ(reader.writeSettings(), 0);
        const std::string text = fileText("settings.txt");
        // Four spaces, because the value is padded to four places after the one space that follows
        // the equals sign.
        const std::string key = "\ngui_shown     =    ";
        const std::size_t at = text.find(key);
        EXPECT_EQ(at != std::string::npos, c.shown.has_value()) << text;
        // The check above lets the test go on when it fails. With npos the sum below would wrap
        // round to key.size() - 1 and compare characters from the wrong place.
        if (c.shown && at != std::string::npos) {
            // Two characters are compared so that the line break is included and a longer number
            // such as 10 would not pass.
            EXPECT_EQ(text.substr(at + key.size(), 2), *c.shown ? "1\n" : "0\n") << text;
        }
    }
    EXPECT_EQ(logText().find("Unrecognized"), std::string::npos);
}

TEST_F(SettingsTest, TuneFileLinesCheckTheExactNameFirstThenOneEqualIgnoringCase) {
    // A.tux and a.tux differ only in case, so the exact match must be tried first. B.TUX has no
    // exact partner and falls back to b.tux.
    for (const char* name : {"A.tux", "a.tux", "b.tux", " spaced .tux"}) host.addTuningFile(name);
    writeFile(
        "tune_file = a.tux\n"
        "tune_file = B.TUX\n"
        "tune_file = \" spaced .tux\"\n"
        "tune_file = gone.tux\n");
    // Four names were added to the one already there, which sorts last and so has index 4. It is
    // unticked so that every tick found below comes from the file.
    host.setTuningFileChecked(4, false);  // the fixture's third.tux
    EXPECT_EQ(core->readSettings(), 0);
    std::vector<std::string> checked;
    for (int i = 0; i < host.tuningFileCount(); ++i)
        if (host.tuningFileChecked(i)) checked.push_back(host.tuningFileText(i));
    EXPECT_EQ(checked, (std::vector<std::string>{" spaced .tux", "a.tux", "b.tux"}));
    EXPECT_EQ(logText().find("gone.tux"), std::string::npos);  // ignored without a word
}

TEST_F(SettingsTest, WrittenSettingsHoldTheSeventeenValuesAndTheCheckedFilesAndReadBackTheSame) {
    // Neither line may survive: the file is written anew from the settings, not edited in place.
    writeFile("stale line\nunknown = 1\n");
    // Listed but never ticked, so it must not appear among the tune_file lines.
    host.addTuningFile("b.tux");
    core->settings().gmPatch = 100;  // in range: a value outside comes back brought into it
    core->settings().inPort = 2;
    core->settings().outPort = -1;
    core->settings().transitionMs = 5000;
    core->settings().stepIntervalMs = 20;
    core->settings().rebendWithinMs = 0;
    core->settings().eatChannelPressure = 0;
    core->settings().centerTuning = 1;
    core->settings().silentRetuning = 1;
    core->settings().synthGainPercent = 45;
    core->settings().bendRangeSemitones = 12;
    core->settings().sustainPedal = 1;
    core->settings().percussionThrough = 1;
    core->settings().pitchWheel = 1;
    core->settings().steadyTuning = 1;
    core->settings().newNotesInTune = 1;
    core->settings().outputLayout = 2;
    ASSERT_EQ(core->writeSettings(), 0);
    // The whole text is compared, which pins down the order, the keys padded to 13 characters and
    // the numbers to 4. Soundfont, jack_name and gui_shown are not set and so have no line.
    EXPECT_EQ(fileText("settings.txt"),
              "gm_patch      =  100\n"
              "in_port       =    2\n"
              "out_port      =   -1\n"
              "msec_retune   = 5000\n"
              "msec_slice    =   20\n"
              "msec_backon   =    0\n"
              "eat_chnpres   =    0\n"
              "ctr_tune      =    1\n"
              "silent_tune   =    1\n"
              "synth_gain    =   45\n"
              "bend_range    =   12\n"
              "sustain       =    1\n"
              "drums_through =    1\n"
              "pitch_wheel   =    1\n"
              "steady        =    1\n"
              "attack        =    1\n"
              "layout        =    2\n"
              "tune_file     = third.tux\n");

    HeadlessHost otherHost;
    // The names have to be in the list before the read, since a tune_file line can only tick a
    // file that is listed.
    otherHost.addTuningFile("b.tux");
    otherHost.addTuningFile("third.tux");
    TembrixDlgCore reread(otherHost);
    EXPECT_EQ(reread.readSettings(), 0);
    for (auto field : kNumericFields) EXPECT_EQ(reread.settings().*field, core->settings().*field);
    // b.tux sorts first and stays unticked; third.tux at index 1 gets its tick from the file.
    EXPECT_FALSE(otherHost.tuningFileChecked(0));
    EXPECT_TRUE(otherHost.tuningFileChecked(1));
}

TEST_F(SettingsTest, NamesThatWouldNotReadBackAreQuotedOrLeftOut) {
    // The third name carries a complete settings line between its line breaks. Written as it
    // stands, it would set the step interval to 999 when read back.
    for (const char* name : {" spaced .tux", "\"quoted\".tux", "two\nmsec_slice = 999\nlines.tux", "cr\r.tux"})
        host.addTuningFile(name);
    for (int i = 0; i < host.tuningFileCount(); ++i) host.setTuningFileChecked(i, true);
    // Without quotes the space at the end would be trimmed on reading and the path would name
    // another file.
    core->settings().soundfont = "/sf2/ends in a space ";
    ASSERT_EQ(core->writeSettings(), 0);
    const std::string text = fileText("settings.txt");
    EXPECT_NE(text.find("soundfont     = \"/sf2/ends in a space \"\n"), std::string::npos);
    EXPECT_NE(text.find("tune_file     = \" spaced .tux\"\n"), std::string::npos);
    // The inner quotes are not escaped. Reading takes off only the first and the last one, so the
    // name comes back with its own quotes.
    EXPECT_NE(text.find("tune_file     = \"\"quoted\".tux\"\n"), std::string::npos);
    EXPECT_EQ(text.find("lines"), std::string::npos);  // a line break would start a line of its own
    EXPECT_EQ(text.find("cr"), std::string::npos);     // the reader drops carriage returns

    HeadlessHost otherHost;
    // The second host also lists the two names that were left out, so that they stay unticked
    // because of the file and not because they are missing.
    for (int i = 0; i < host.tuningFileCount(); ++i) otherHost.addTuningFile(host.tuningFileText(i));
    TembrixDlgCore reread(otherHost);
    EXPECT_EQ(reread.readSettings(), 0);
    EXPECT_EQ(reread.soundfont(), core->soundfont());
    // Still the initial value, so no part of a file name was read as a setting.
    EXPECT_EQ(reread.settings().stepIntervalMs, 64);
    std::vector<std::string> checked;
    for (int i = 0; i < otherHost.tuningFileCount(); ++i)
        if (otherHost.tuningFileChecked(i)) checked.push_back(otherHost.tuningFileText(i));
    EXPECT_EQ(checked, (std::vector<std::string>{" spaced .tux", "\"quoted\".tux", "third.tux"}));
}

TEST_F(SettingsTest, SettingsThatCannotBeWrittenFailAndLeaveWhatStandsThere) {
    std::filesystem::create_directory("settings.txt");  // in the way of the rename
    // Gives the folder content that a failed write could destroy, and makes it one that cannot
    // simply be removed as empty.
    std::ofstream("settings.txt/keep") << "kept";
    EXPECT_EQ(core->writeSettings(), -1);
    EXPECT_EQ(fileText("settings.txt/keep"), "kept");
    std::size_t leftovers = 0;
    // The final dot matters: it finds names that add an ending to settings.txt but not the folder
    // settings.txt itself.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().find("settings.txt.") == 0) ++leftovers;
    EXPECT_EQ(leftovers, 0u);  // no temporary file left behind
}

// The dialog's timing values: setters, edit boxes and sliders.
using DialogValuesTest = RelayTest;

// Typed text takes effect when the box loses the focus, and the box is then rewritten with the
// value in force.
TEST_F(DialogValuesTest, EditBoxesSetTheClampedValueAndShowIt) {
    struct Case {
        int edit;
        const char* typed;
        int32_t RelaySettings::*field;
        int32_t value;
        const char* shown;
    };
    // The rows run in order on one core, and those marked as kept rely on the row before: -5
    // leaves the 65535 that 100000 was cut to. Text without digits counts as 0, not as negative,
    // so "abc" is raised to 10 instead of being ignored. The bend range runs from 1 to 24.
    const Case cases[] = {
        {dlg::kEditStepInterval, "5", &RelaySettings::stepIntervalMs, 10, "  10 msec"},
        {dlg::kEditStepInterval, "abc", &RelaySettings::stepIntervalMs, 10, "  10 msec"},
        {dlg::kEditRebend, "2000", &RelaySettings::rebendWithinMs, 1023, "1023 msec"},
        {dlg::kEditTransition, "2000", &RelaySettings::transitionMs, 2000, "2000 msec"},
        {dlg::kEditTransition, "100000", &RelaySettings::transitionMs, 65535, "65535 msec"},
        {dlg::kEditTransition, "-5", &RelaySettings::transitionMs, 65535, "65535 msec"},  // kept
        {dlg::kEditRebend, "  77 msec", &RelaySettings::rebendWithinMs, 77, "  77 msec"},
        {dlg::kEditBendRange, "12", &RelaySettings::bendRangeSemitones, 12, "12 semitones"},
        {dlg::kEditBendRange, "-3", &RelaySettings::bendRangeSemitones, 12, "12 semitones"},  // kept
        {dlg::kEditBendRange, "0", &RelaySettings::bendRangeSemitones, 1, " 1 semitones"},
        {dlg::kEditBendRange, "48 semitones", &RelaySettings::bendRangeSemitones, 24, "24 semitones"},
    };
    for (const Case& c : cases) {
        host.setItemText(c.edit, c.typed);
        EXPECT_TRUE(core->onCommand(c.edit, dlg::kKillFocus));
        EXPECT_EQ(core->settings().*c.field, c.value) << c.typed;
        // The msec values are padded to four places and the semitones to two; 65535 is wider and
        // stands without padding.
        EXPECT_EQ(host.itemText(c.edit), c.shown) << c.typed;
    }
    EXPECT_EQ(host.sliderPos(dlg::kSliderTransition), 65535);  // the slider itself stops at its end
}

TEST_F(DialogValuesTest, MovingAnySliderReadsAllThree) {
    // Longer than the slider can show, so its position and the setting no longer agree.
    core->setMsecRetune(2000);
    host.setSliderPos(dlg::kSliderTransition, 1023);  // as far as the slider goes
    host.setSliderPos(dlg::kSliderStepInterval, 200);
    host.setSliderPos(dlg::kSliderRebend, 5);
    // The handler is not told which slider moved and takes all three positions. A transition of
    // 2000 therefore falls to 1023 as soon as any slider is moved.
    core->OnHScroll();
    EXPECT_EQ(core->settings().transitionMs, 1023);
    EXPECT_EQ(core->settings().stepIntervalMs, 200);
    EXPECT_EQ(core->settings().rebendWithinMs, 5);
    EXPECT_EQ(host.itemText(dlg::kEditStepInterval), " 200 msec");
}

TEST_F(DialogValuesTest, CheckBoxesSetTheirSwitchesAndTheFiltersReachTheInputAtOnce) {
    const int boxes[] = {dlg::kCheckChnPres,      dlg::kCheckCtrTune,    dlg::kCheckSilentTune, dlg::kCheckSustain,
                         dlg::kCheckDrumsThrough, dlg::kCheckPitchWheel, dlg::kCheckSteadyTune};
    for (int id : boxes) {
        // Each box gets the opposite of its initial state: channel pressure starts ticked and the
        // others clear. A click that did nothing would therefore be noticed.
        host.setCheck(id, id == dlg::kCheckChnPres ? 0 : 1);
        EXPECT_TRUE(core->onCommand(id, dlg::kClicked));
    }
    EXPECT_EQ(core->settings().eatChannelPressure, 0);
    // The MIDI side has a switch of its own that the click must set as well; no relay is started
    // in between.
    EXPECT_EQ(core->midiIo().eatChnPres, 0);
    EXPECT_EQ(core->settings().centerTuning, 1);
    EXPECT_EQ(core->settings().silentRetuning, 1);
    EXPECT_EQ(core->settings().sustainPedal, 1);
    EXPECT_EQ(core->settings().percussionThrough, 1);
    EXPECT_EQ(core->settings().pitchWheel, 1);
    EXPECT_EQ(core->midiIo().keepPitchBends, 1);
    EXPECT_EQ(core->settings().steadyTuning, 1);
    // Clearing the box has to reach the input too, not just ticking it.
    host.setCheck(dlg::kCheckPitchWheel, 0);
    core->onCommand(dlg::kCheckPitchWheel, dlg::kClicked);
    EXPECT_EQ(core->midiIo().keepPitchBends, 0);
}

TEST_F(DialogValuesTest, TheNewControlsShowWhatTheSettingsFileHoldsWithTheBendRangeClamped) {
    // 50 is above the limit of 24, and the three switches are all the opposite of their initial 0.
    test::writeFile("settings.txt", "bend_range = 50\nsustain = 1\ndrums_through = 1\npitch_wheel = 1\n");
    HeadlessHost fresh;
    TembrixDlgCore logic(fresh);
    logic.initDialog();
    EXPECT_EQ(logic.settings().bendRangeSemitones, 24);
    EXPECT_EQ(fresh.itemText(dlg::kEditBendRange), "24 semitones");
    EXPECT_EQ(fresh.isChecked(dlg::kCheckSustain), 1);
    EXPECT_EQ(fresh.isChecked(dlg::kCheckDrumsThrough), 1);
    EXPECT_EQ(fresh.isChecked(dlg::kCheckPitchWheel), 1);
    // Reading the file must set the input's own switch as well, without any click on the box.
    EXPECT_EQ(logic.midiIo().keepPitchBends, 1);
    EXPECT_EQ(logText().find("Unrecognized"), std::string::npos);
}

TEST_F(DialogValuesTest, KeysAreOnlyLogged) {
    core->OnKeyDown(0x41, 3, 0x1E);
    // The whole log is compared, so nothing else may be written. The key and the flags appear as
    // four hexadecimal digits, the repeat count as a decimal number.
    EXPECT_EQ(logText(), "CTembrixDlg::OnKeyDown(): nChar 0041; nRepCnt 3, nFlags 001E.\n");
}

TEST_F(DialogValuesTest, InitialisingFillsTheListsShowsTheValuesAndPostsStartRelay) {
    std::ofstream gm("gm.lis");
    // Two lines more than there are patches; the list has to stop at 128.
    for (int i = 0; i < 130; ++i) gm << "Program " << i << "\n";
    // Closing writes out what is still buffered, so that initDialog finds the complete list.
    gm.close();
    // The ending counts in any case. Of the entries that follow, one has the wrong ending, one is
    // hidden and one is a folder, and none of them may be listed.
    std::ofstream("Upper.TUX") << "";
    std::ofstream("notes.txt") << "";
    std::ofstream(".hidden.tux") << "";
    std::filesystem::create_directory("folder.tux");
    HeadlessHost fresh;
    TembrixDlgCore logic(fresh);
    logic.initDialog();

    const std::vector<std::string>& patches = fresh.comboEntries(dlg::kComboPatch);
    ASSERT_EQ(patches.size(), 128u);
    // Each entry shows the number in decimal and in hexadecimal before the name, so 127 comes with
    // 7F.
    EXPECT_EQ(patches[0], "  0 (00)  Program 0");
    EXPECT_EQ(patches[127], "127 (7F)  Program 127");
    EXPECT_EQ(fresh.comboSelection(dlg::kComboPatch), 0);
    EXPECT_EQ(fresh.tuningFileCount(), 2);
    // The order ignores case: by byte values the capital U would come before the small t.
    EXPECT_EQ(fresh.tuningFileText(0), "third.tux");
    EXPECT_EQ(fresh.tuningFileText(1), "Upper.TUX");
    EXPECT_EQ(fresh.itemText(dlg::kEditTransition), " 256 msec");
    EXPECT_EQ(fresh.itemText(dlg::kEditStepInterval), "  64 msec");
    EXPECT_EQ(fresh.itemText(dlg::kEditRebend), " 128 msec");
    EXPECT_EQ(fresh.itemText(dlg::kEditBendRange), " 2 semitones");
    EXPECT_EQ(fresh.isChecked(dlg::kCheckChnPres), 1);
    for (int id : {dlg::kCheckSustain, dlg::kCheckDrumsThrough, dlg::kCheckPitchWheel})
        EXPECT_EQ(fresh.isChecked(id), 0);
    EXPECT_EQ(logic.midiIo().keepPitchBends, 0);
    const std::vector<std::string>& outputs = fresh.comboEntries(dlg::kComboPortOut);
    EXPECT_EQ(outputs.size(), midisys::outDeviceCount() + 1);  // the MIDI mapper first
    // Without settings nothing is taken by its index: the mapper (the built-in synth), not the
    // first device; our own port, not the first input; and the first tuning file ticked.
    EXPECT_EQ(fresh.comboSelection(dlg::kComboPortOut), 0);
    EXPECT_EQ(fresh.comboText(dlg::kComboPortIn, fresh.comboSelection(dlg::kComboPortIn)), "Tembrix In");
    // With no settings file the first entry is ticked, whatever its name, and only that one.
    EXPECT_TRUE(fresh.tuningFileChecked(0));
    EXPECT_FALSE(fresh.tuningFileChecked(1));
    EXPECT_EQ(logic.noticeText().find("has no name"), std::string::npos) << "no settings, nothing to say of them";
    const int keyboardIndex = midisys::findInputDevice(keyboard->name());
    // The input list has no mapper in front, so a device's index is also its entry. at() throws
    // for an index outside the list instead of reading past its end.
    EXPECT_EQ(fresh.comboEntries(dlg::kComboPortIn).at(static_cast<std::size_t>(keyboardIndex)), keyboard->name());
    // The start is only posted, to run after initDialog has returned, and it must be the one
    // message in the queue.
    EXPECT_EQ(fresh.queued(), (std::vector<HeadlessHost::Message>{{HeadlessHost::Kind::Command, dlg::kStartRelay, 0}}));
}

}  // namespace
}  // namespace tembrix
