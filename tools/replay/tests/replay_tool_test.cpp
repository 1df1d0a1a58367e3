/*
 * Runs the replay as a program and through runReplay, and checks its recordings, reports, sent
 * messages and errors. The program is started through the shell in a temporary current folder, and
 * its exit code, its two output streams and the files it leaves are compared with what is
 * expected. For whole recordings the measure is liveRecording, which relays the same performance
 * through the dialog's own loop. Tests that need the single retunes or the messages sent call
 * runReplay in this process and ask for them with the keep flags of the request.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "events/smf_write.h"
#include "relay/core/tuning_files_here.h"
#include "tools/replay/performance_generator.h"
#include "tools/replay/replay_outputs.h"
#include "tools/replay/replay_run.h"
#include "tools/replay/retune_report.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

// What one run of the tool left behind. An exitCode of -1 stands for a run that did not end by a
// normal exit; a normal exit gives 0 to 255.
struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

// The tool in the current folder; arguments as one shell line.
ToolRun runTool(const std::string& arguments) {
    // The tool's path is quoted against spaces, while the arguments reach the shell as they are,
    // so a caller quotes its own paths. Each run overwrites tool.out and tool.err, which is why
    // both are read into the result before returning.
    const std::string line = std::string("'") + TEMBRIX_REPLAY_TOOL + "' " + arguments + " > tool.out 2> tool.err";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile("tool.out"), readFile("tool.err")};
}

// Callers put these words at the end of the line, after the input: a list of tunings takes the
// words that follow it, up to an option or a recording that exists.
std::string tuningArguments() {
    std::string words = "--tunings";
    for (const std::string& t : shippedTunings()) words += " '" + t + "'";
    return words;
}

class ReplayTool : public InTempFolder {};

TEST_F(ReplayTool, WritesTheLiveRecordingAsHexTextAndMidiFileTheSameOnEveryRun) {
    const Performance performance = generatePianoPerformance({6000, 11, true});
    writeFile("song.hp", hexTextOf(*listOf(performance)));
    const std::string live = liveRecording(performance, shippedTunings(), {});
    // This must come after liveRecording, which writes blahq.hp itself. The marker text then shows
    // at the end of the test whether the tool touched the file.
    writeFile("blahq.hp", "the user's own");

    std::string wav;
    // Where sound output is not available, the option is left out and the sound checks below are
    // skipped; the hex and MIDI checks run all the same.
    if (std::string why; wavAvailable(why) == 0) wav = " --wav a.wav";
    ASSERT_EQ(runTool("song.hp -o a.hp --mid a.mid" + wav + " " + tuningArguments()).exitCode, 0);
    EXPECT_EQ(readFile("a.hp"), live);
    MevAnch recording;
    ASSERT_EQ(HexEventFile("a.hp", &recording).read(nullptr), 0);
    // The expected MIDI file is built from the hex text the tool just wrote, so the two outputs of
    // one run must hold the same events.
    const std::vector<unsigned char> mid = smfBytes(recording);
    EXPECT_EQ(readFile("a.mid"), std::string(mid.begin(), mid.end()));

    ASSERT_EQ(runTool("song.hp -o b.hp --mid b.mid" + std::string(wav.empty() ? "" : " --wav b.wav") + " " +
                      tuningArguments())
                  .exitCode,
              0);
    EXPECT_EQ(readFile("b.hp"), readFile("a.hp"));
    EXPECT_EQ(readFile("b.mid"), readFile("a.mid"));
    if (!wav.empty()) {
        // Two empty files would also be equal, so the size is checked first: the file has to be
        // larger than 44000 bytes.
        EXPECT_GT(readFile("a.wav").size(), 44u * 1000);
        EXPECT_EQ(readFile("b.wav"), readFile("a.wav"));
    }
    EXPECT_EQ(readFile("blahq.hp"), "the user's own");  // the tool's stops write elsewhere
}

TEST_F(ReplayTool, GivesTheSameRecordingForAMidiFileAndTheHexTextOfOnePerformance) {
    const Performance performance = generatePianoPerformance({4000, 12, true});
    const auto list = listOf(performance);
    writeFile("song.hp", hexTextOf(*list));
    // Both inputs are made from one event list, so a difference between the two recordings can
    // only come from the way each format is written or read.
    const std::vector<unsigned char> mid = smfBytes(*list);
    writeFile("song.mid", std::string(mid.begin(), mid.end()));
    ASSERT_EQ(runTool("song.hp -o from_hex.hp " + tuningArguments()).exitCode, 0);
    ASSERT_EQ(runTool("song.mid -o from_mid.hp " + tuningArguments()).exitCode, 0);
    EXPECT_EQ(readFile("from_mid.hp"), readFile("from_hex.hp"));
}

// One failing run. fileName is empty when the case needs no file of its own. content is a
// std::string because the MIDI case holds zero bytes and gives its length.
struct BadRun {
    const char* what;
    const char* fileName;
    std::string content;
    const char* arguments;
    const char* message;
};

// InTempFolder is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base class.
class ReplayToolErrors : public InTempFolder, public ::testing::WithParamInterface<BadRun> {};

TEST_P(ReplayToolErrors, NameTheFileAndPlaceExitNonZeroAndLeaveTheOutputAsItWas) {
    const BadRun& c = GetParam();
    writeFile("a.hp", "90 3C 40");  // an input for the cases about other files
    if (c.fileName[0] != '\0') writeFile(c.fileName, c.content);
    // An earlier output is put in place so that a failed run can be seen to leave it alone: it may
    // be neither emptied nor replaced before the run has succeeded.
    writeFile("out.hp", "old");
    const ToolRun run = runTool("-o out.hp " + std::string(c.arguments));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(readFile("out.hp"), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayToolErrors,
    ::testing::Values(
        BadRun{"hex text fault", "bad.hp", "90 3C 40\n  3", "bad.hp --tunings", "bad.hp:2:3: a single hex digit"},
        BadRun{"midi file fault", "bad.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\3\0\x3C\x40", 25),
               "bad.mid --tunings", "bad.mid: track 1, byte offset 23: data byte 0x3C without a running status"},
        BadRun{"midi file name without a midi file", "song.MID", "RIFF....RMIDdata", "song.MID --tunings",
               "song.MID: byte offset 0: not a Standard MIDI File"},
        BadRun{"missing input", "", "", "none.hp --tunings", "none.hp: cannot open"},
        BadRun{"missing tuning file", "a.hp", "90 3C 40", "a.hp --tunings none.tux", "none.tux: cannot open"},
        BadRun{"not a tuning file", "x.tux", "hello\n", "a.hp --tunings x.tux", "x.tux: not a tuning file"},
        BadRun{"tuning folder", "a.hp", "90 3C 40", "a.hp --tunings .", ".: cannot open: Is a directory"},
        BadRun{"settings folder", "a.hp", "90 3C 40", "a.hp --tunings --settings .", ".: cannot open: Is a directory"},
        BadRun{"bad option value", "a.hp", "90 3C 40", "a.hp --tunings --slice-ms ten", "--slice-ms"}),
    test::CaseName());

TEST_F(ReplayTool, ReplaysTheTuneRequestOfARecordingAsTheKeyboardSentIt) {
    // The recording holds a tune request with the data byte the input callback gave it; on the
    // wire it is the status byte alone.
    writeFile("a.hp", "90 3C 40 F6 00 80 3C 40");
    const ToolRun run = runTool("a.hp --tunings -o out.hp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The note-off after the request must survive as well: a misread data byte would shift the
    // messages behind it. Key 3C is 60, or 5 * 12 + 0, and is written 5:0.
    const std::string out = readFile("out.hp");
    EXPECT_NE(out.find("\nF6 00 "), std::string::npos) << out;
    EXPECT_NE(out.find("80 5:0 40"), std::string::npos) << out;
}

TEST_F(ReplayTool, ReportsAnOutputItCannotWriteAndAnswersHelp) {
    writeFile("a.hp", "90 3C 40");
    const ToolRun run = runTool("a.hp --tunings --mid missing/a.mid");
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("missing/a.mid: cannot write"), std::string::npos) << run.err;
    // Help needs no input, though a line without one is otherwise an error, and it goes to
    // standard output with exit code 0.
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tembrix-replay"), std::string::npos);
}

TEST_F(ReplayTool, ReportsEachRetuneWithItsTuningKeyAndCents) {
    // A C major triad, then its release.
    Performance performance;
    performance.messages = {
        {0, {0x90, 0x3C, 0x50}}, {0, {0x90, 0x40, 0x50}}, {0, {0x90, 0x43, 0x50}}, {100, {0x80, 0x3C, 0x40}}};
    performance.endMs = 500;
    ReplayRequest request;
    request.tuningFiles = {tuningPath("just5.tux")};
    request.keepRetunes = true;
    ReplayResult result;
    std::string error;
    ASSERT_EQ(runReplay(performance, request, result, error), 0) << error;
    ASSERT_EQ(result.retunes.size(), 4u);  // each note-on, and the note-off within 128 ms
    EXPECT_EQ(result.retunes[3].atMs, 100u);
    EXPECT_EQ(result.retunes[2].key, 0);
    // After the release of key 60, pitch class 0 no longer sounds, while E and G are still held.
    EXPECT_FALSE(result.retunes[3].sounding[0]);

    char* text = nullptr;
    std::size_t size = 0;
    // The stream sets text and size only when it is flushed or closed, so they are read after
    // fclose. The buffer then belongs to the caller, who frees it.
    std::FILE* stream = open_memstream(&text, &size);
    printRetuneReport(stream, result.retunes);
    std::fclose(stream);
    const std::string table(text, size);
    std::free(text);
    // Just intonation: E 13.7 cents flat, G 2 cents sharp (to the nearest 14-bit step).
    const std::string row2 = "        0  " + tuningPath("just5.tux") + "  C     +0.00       .       .       .  -13.67";
    // The columns are the twelve pitch classes from C, with a dot for a silent one: three dots lie
    // between C and E, two between E and G. At 40.96 bend steps per cent, 560 steps down print as
    // -13.67 and 80 up as +1.95.
    EXPECT_NE(table.find(row2), std::string::npos) << table;
    EXPECT_NE(table.find("-13.67       .       .   +1.95"), std::string::npos) << table;
}

TEST_F(ReplayTool, ReportsFewerKeyChangesAndLessMovementWithSteadyTuning) {
    // D F# A, then G and B join the held D: the plain choice goes from key C# back to C.
    writeFile("song.hp",
              "92 5:2 50 F1 2C 02 96 5:6 50 F1 2C 02 9A 5:9 50 F1 2C 02 86 5:6 40 8A 5:9 40\n"
              "F1 2C 02 97 4:7 50 F1 2C 02 9C 4:B 50 F1 2C 02 82 5:2 40 87 4:7 40 8C 4:B 40\n");
    // The two lines differ only in --steady, so any difference between the reports comes from that
    // option.
    const ToolRun plain = runTool("song.hp --retune-ms 0 --report " + tuningArguments());
    const ToolRun steady = runTool("song.hp --retune-ms 0 --steady 1 --report " + tuningArguments());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(steady.exitCode, 0) << steady.err;
    EXPECT_NE(plain.out.find("# 5 retunes, 3 changes of tuning file or key while notes sound\n"), std::string::npos)
        << plain.out;
    EXPECT_NE(steady.out.find("# 5 retunes, 2 changes of tuning file or key while notes sound\n"), std::string::npos)
        << steady.out;
    // The moves, from the 14-bit bends (40.96 per cent): plain 160 + 400, then 320 + 320 + 560,
    // 320 + 80, 480; steady 160 + 400, 80 + 80 + 160, 0, 560.
    EXPECT_NE(plain.out.find(
                  "# the notes sounding moved 64.45 cents in all (12.89 per retune), 6 times by more than 5 cents"),
              std::string::npos)
        << plain.out;
    // Added up, the plain moves are 2640 steps, or 64.45 cents, and the steady ones 1440, or
    // 35.16; divided by 5 retunes that gives 12.89 and 7.03. Five cents are 204.8 steps, which six
    // of the plain moves exceed but only two of the steady ones, 400 and 560.
    EXPECT_NE(steady.out.find(
                  "# the notes sounding moved 35.16 cents in all (7.03 per retune), 2 times by more than 5 cents"),
              std::string::npos)
        << steady.out;
}

TEST_F(ReplayTool, TakesTheFoldersTuningFilesInTheDialogsOrder) {
    // The names are created out of order, and one has its extension in capitals, which still
    // counts. The hidden file, the other extension and the folder named like a tuning must not be
    // listed.
    for (const char* name : {"b.tux", "A.tux", "c.TUX", ".hidden.tux", "d.txt"}) writeFile(name, "");
    std::filesystem::create_directory("e.tux");
    EXPECT_EQ(listTuningFilesHere(), (std::vector<std::string>{"A.tux", "b.tux", "c.TUX"}));
}

}  // namespace
}  // namespace tembrix::testing

namespace tembrix::testing {
namespace {

// A piece for two instruments, each on a channel of its own: piano on channel 1, violin on 2.
Performance twoInstruments() {
    Performance p;
    p.messages = {{0, {0xC0, 0}}, {0, {0xC1, 40}}, {10, {0x90, 60, 90}}, {10, {0x91, 64, 90}}, {20, {0xB1, 7, 100}}};
    p.endMs = 500;
    return p;
}

// What the replay sent after its start-up broadcast (broadcast messages in all).
std::vector<std::vector<uint8_t>> sentAfter(const Performance& performance, int32_t layout, std::size_t broadcast) {
    // The count to skip depends on the layout, so the caller passes both; a wrong count would
    // shift every index the caller uses. The result of the run is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ReplayRequest request;
    request.tuningFiles = shippedTunings();
    request.settings[&RelaySettings::outputLayout] = layout;
    request.keepSent = true;
    ReplayResult result;
    std::string error;
    EXPECT_EQ(runReplay(performance, request, result, error), 0) << error;
    std::vector<std::vector<uint8_t>> sent;
    for (std::size_t i = broadcast; i < result.sent.size(); ++i) sent.push_back(result.sent[i].bytes);
    return sent;
}

// Whether message went out on its own channel alone: no copy of it on any other.
bool onlyOnChannel(const std::vector<std::vector<uint8_t>>& sent, const std::vector<uint8_t>& message) {
    // A copy has the same length, message type and data but another channel: {0xC2, 40} is a copy
    // of {0xC1, 40}, {0xC0, 0} is not. A message that was not sent at all has no copies either, so
    // the callers check separately that it went out.
    return std::none_of(sent.begin(), sent.end(), [&](const auto& m) {
        return m.size() == message.size() && m[0] != message[0] && (m[0] & 0xF0) == (message[0] & 0xF0) &&
               std::equal(m.begin() + 1, m.end(), message.begin() + 1);
    });
}

TEST_F(ReplayTool, UnderTheTuningStandardAPieceKeepsItsInstrumentsOnTheirChannels) {
    const std::vector<std::vector<uint8_t>> mts = sentAfter(twoInstruments(), 2, 16);  // 15 programs, 1 tuning
    // Stops the test before the fixed indexes below if fewer messages came out than the piece
    // holds.
    ASSERT_GE(mts.size(), 5u);
    EXPECT_EQ(mts[0], (std::vector<uint8_t>{0xC0, 0}));
    EXPECT_EQ(mts[1], (std::vector<uint8_t>{0xC1, 40})) << "the violin's program on its own channel alone";
    EXPECT_EQ(std::count(mts.begin(), mts.end(), std::vector<uint8_t>{0x90, 60, 90}), 1);
    EXPECT_EQ(std::count(mts.begin(), mts.end(), std::vector<uint8_t>{0x91, 64, 90}), 1) << "the violin's note";
    EXPECT_EQ(std::count(mts.begin(), mts.end(), std::vector<uint8_t>{0xB1, 7, 100}), 1);
    EXPECT_TRUE(onlyOnChannel(mts, {0xC1, 40}) && onlyOnChannel(mts, {0xB1, 7, 100})) << "nothing copied";
    // On the pitch-class channels the same piece loses its violin: its program is copied to the 12.
    const std::vector<std::vector<uint8_t>> channels = sentAfter(twoInstruments(), 0, 12 + 72 + 12);
    EXPECT_FALSE(onlyOnChannel(channels, {0xC1, 40}));
}

}  // namespace
}  // namespace tembrix::testing
