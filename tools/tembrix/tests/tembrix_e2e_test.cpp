// The tembrix program from end to end: started offscreen in a folder of its own with a JACK
// server (dummy driver), it relays a short performance from "Tembrix In" to "Tembrix Out",
// retuned, and a SIGTERM ends it like "Cancel": the recording and the log are complete. The
// same without a window (--no-gui) and with every stopping signal, and one Tembrix per folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/tembrix/tests/program_test.h"

namespace tembrix {
namespace {

using namespace e2e;

TEST_F(TembrixProgramTest, ItRelaysAChordRetunedAndASigtermEndsItLikeCancel) {
    Program program(folder);
    ASSERT_TRUE(connectProbe());

    // C major: C4, E4, G4 struck together, held, released.
    for (const Bytes& m : {Bytes{0x90, 60, 80}, Bytes{0x90, 64, 80}, Bytes{0x90, 67, 80}}) probe->queue(m);
    // The glide of 256 ms in steps of 64 ms is over after this.
    ASSERT_TRUE(hears({0x97, 67, 80}, 10s)) << "no G on channel 7" << programLog();
    std::this_thread::sleep_for(400ms);
    for (const Bytes& m : {Bytes{0x80, 60, 64}, Bytes{0x80, 64, 64}, Bytes{0x80, 67, 64}}) probe->queue(m);
    ASSERT_TRUE(hears({0x87, 67, 64}, 5s)) << "no note-off of G" << programLog();
    std::this_thread::sleep_for(100ms);

    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");

    // Each note on the channel of its pitch class, in the order played.
    const std::vector<Bytes> got = probe->received();
    std::vector<Bytes> notes;
    for (const Bytes& m : got)
        if ((m[0] & 0xE0) == 0x80) notes.push_back(m);
    EXPECT_EQ(notes,
              (std::vector<Bytes>{
                  {0x90, 60, 80}, {0x94, 64, 80}, {0x97, 67, 80}, {0x80, 60, 64}, {0x84, 64, 64}, {0x87, 67, 64}}));
    // The just major third lies about 14 cents below the tempered one: E's channel bends down.
    int lastBendE = -1;
    for (const Bytes& m : got)
        if (m[0] == 0xE4 && m.size() == 3) lastBendE = m[1] | (m[2] << 7);
    EXPECT_GE(lastBendE, 0) << "no bend on E's channel";
    EXPECT_LT(lastBendE, 8192);
    for (const Bytes& m : got) EXPECT_NE(m[0] & 0x0F, 9) << "something went out on the percussion channel";

    const std::string recording = readFile(folder / "blahq.hp");
    for (const char* text : {"90 5:0 50", "94 5:4 50", "97 5:7 50"})
        EXPECT_NE(recording.find(text), std::string::npos) << text << " is not in blahq.hp:\n" << recording;

    const auto log = linesOf(readFile(folder / "blah.dbg"));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Greetings from CTembrixApp::InitInstance()...");
    int at =
        static_cast<int>(std::find(log.begin(), log.end(), "CTembrixDlg::OnCancel() with m_bPumping 1.") - log.begin());
    ASSERT_LT(at, static_cast<int>(log.size())) << "the SIGTERM was not taken as Cancel";
    for (const char* line : {"Leaving watchNPump()...", "CTembrixDlg::OnCancel() with m_bPumping 0.",
                             "After dlg.DoModal()...", "Almost goodbye from from CTembrixApp::ExitInstance()...",
                             "Goodbye from from CTembrixApp::~CTembrixApp()..."}) {
        const auto next = std::find(log.begin() + at + 1, log.end(), line);
        ASSERT_NE(next, log.end()) << line << " is missing or out of order";
        at = static_cast<int>(next - log.begin());
    }
    EXPECT_EQ(at, static_cast<int>(log.size()) - 1) << "lines after the last goodbye";
}

// A run killed outright (a crash, kill -9) leaves its journal; the next start makes it a take of its
// own. Closing the terminal (SIGHUP) ends the program as Cancel does, the recording written.
TEST_F(TembrixProgramTest, AKilledRunIsRecoveredAtTheNextStartAndASighupKeepsTheRecording) {
    {
        Program program(folder);
        ASSERT_TRUE(connectProbe());
        probe->queue({0x90, 64, 80});
        ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E" << programLog();
        // The journal is on disk once the relay has nothing to do: well within a second.
        ASSERT_TRUE(waitFor(
            [&] {
                const auto takes = takesIn(folder);
                return takes.size() == 1 &&
                       readFile(folder / "takes" / takes[0]).find("94 5:4 50") != std::string::npos;
            },
            5s))
            << "the journal does not hold the note";
        program.signal(SIGKILL);
        EXPECT_EQ(program.waitExit(10s), 128 + SIGKILL);
    }
    const std::vector<std::string> left = takesIn(folder);
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(left[0].ends_with(".journal")) << left[0];
    const std::string stamp = left[0].substr(0, left[0].size() - std::string(".journal").size());
    EXPECT_FALSE(fs::exists(folder / "blahq.hp"));

    Program program(folder);
    ASSERT_TRUE(connectProbe());
    const fs::path recovered = folder / "takes" / (stamp + "-recovered.hp");
    EXPECT_TRUE(fs::exists(recovered));
    EXPECT_NE(readFile(folder / "stderr.txt")
                  .find("tembrix: The recording of a run that did not end (the program was "
                        "stopped by force) is kept as takes/" +
                        stamp + "-recovered.hp."),
              std::string::npos)
        << "said on standard error too, by its name:\n"
        << readFile(folder / "stderr.txt");
    EXPECT_NE(readFile(recovered).find("94 5:4 50"), std::string::npos) << readFile(recovered);
    probe->queue({0x90, 67, 80});
    ASSERT_TRUE(hears({0x97, 67, 80}, 10s)) << "no G" << programLog();
    program.signal(SIGHUP);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    const std::string recording = readFile(folder / "blahq.hp");
    EXPECT_NE(recording.find("97 5:7 50"), std::string::npos) << recording;
    EXPECT_NE(recording.find("87 5:7 40"), std::string::npos) << "the held G is released at the stop";
    EXPECT_EQ(takesIn(folder).size(), 2u);
    for (const std::string& take : takesIn(folder)) {
        fs::path midi = folder / "takes" / take;
        EXPECT_EQ(readFile(midi.replace_extension(".mid")).substr(0, 4), "MThd") << take << " has its MIDI file";
    }
}

// tembrix --no-gui, the relay for a box without a screen: with the ports named on the command
// line (over settings that name others) it relays a note retuned, and each of the three signals
// ends it with the recording written and exit code 0.
class NoGuiSignalTest : public TembrixProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoGuiSignalTest, ItRelaysWithoutAWindowAndTheSignalEndsItWithTheRecordingWritten) {
    std::ofstream(folder / "settings.txt", std::ios::trunc) << "in_port = 7\nout_port = -1\ntune_file = just5.tux\n";
    Program program(folder, {"--no-gui", "--in", "tembrix in", "--out", "Tembrix Out"});
    ASSERT_TRUE(connectProbe());

    probe->queue({0x90, 64, 80});  // E4
    ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E on channel 4" << programLog();
    probe->queue({0x80, 64, 64});
    ASSERT_TRUE(hears({0x84, 64, 64}, 5s)) << "no note-off of E" << programLog();
    std::this_thread::sleep_for(100ms);

    program.signal(GetParam());
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    const std::string recording = readFile(folder / "blahq.hp");
    for (const char* text : {"94 5:4 50", "84 5:4 40"})
        EXPECT_NE(recording.find(text), std::string::npos) << text << " is not in blahq.hp:\n" << recording;
    const std::string log = readFile(folder / "blah.dbg");
    EXPECT_EQ(log.rfind("Greetings from tembrix --no-gui...\n", 0), 0u) << log;
    for (const char* line : {"CTembrixDlg::OnCancel() with m_bPumping 1.\n", "Leaving watchNPump()...\n",
                             "CTembrixDlg::OnCancel() with m_bPumping 0.\n", "Goodbye from tembrix --no-gui...\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " is not in the log:\n" << log;
    EXPECT_EQ(fs::exists(folder / "settings.txt") ? readFile(folder / "settings.txt") : "",
              "in_port = 7\nout_port = -1\ntune_file = just5.tux\n")
        << "Cancel writes no settings";
}

INSTANTIATE_TEST_SUITE_P(Signals, NoGuiSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "SIG" + std::string(sigabbrev_np(p.param));
                         });

// Without a window, what would be a message box that stops nothing (here a settings value out
// of its range) is told on standard error and the relay goes on; only a failure that stops the
// relay ends the run.
TEST_F(TembrixProgramTest, WithoutAWindowAWarningIsToldAndTheRelayGoesOn) {
    std::ofstream(folder / "settings.txt", std::ios::trunc) << "msec_slice = 5\ntune_file = just5.tux\n";
    Program program(folder, {"--no-gui", "--in", "tembrix in", "--out", "Tembrix Out"});
    ASSERT_TRUE(connectProbe());
    probe->queue({0x90, 64, 80});
    ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E on channel 4" << programLog();
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    EXPECT_NE(readFile(folder / "stderr.txt")
                  .find("tembrix: settings.txt:1: msec_slice = 5: outside 10..1023; taken as 10\n"),
              std::string::npos)
        << readFile(folder / "stderr.txt");
}

// The JACK connections of a port: the ports it is connected to.
std::vector<std::string> connectionsOf(jack_client_t* client, const std::string& port) {
    std::vector<std::string> names;
    const char** ports = jack_port_get_all_connections(client, jack_port_by_name(client, port.c_str()));
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) names.emplace_back(ports[i]);
    if (ports != nullptr) jack_free(ports);
    return names;
}

// The fault that made this: in a folder with the user's own tuning and no settings.txt, the
// input went to the first JACK client listed and the output to another client's port, and no
// tuning was ticked. Now the starter settings are written, by name: our own input port, the
// built-in synth, the folder's tuning; nothing of the other clients is connected.
TEST_F(TembrixProgramTest, AFirstRunInAFolderWithTuningsTakesOurOwnPortAndTheSynthAndConnectsNothingElse) {
    fs::remove(folder / "settings.txt");
    fs::rename(folder / "just5.tux", folder / "mine.tux");
    probe = std::make_unique<ProbeClient>();  // another program's client, there before us: probe:out, probe:in
    ASSERT_TRUE(probe->ok());
    Program program(folder);
    const bool relaying = waitFor(
        [&] {
            const std::string log = readFile(folder / "blah.dbg");
            return log.find("midiInOpen() results: 0.") != std::string::npos &&
                   log.find("midiOutOpen() results: 0.") != std::string::npos;
        },
        20s);
    ASSERT_TRUE(relaying) << readFile(folder / "stderr.txt") << programLog();
    const std::string settings = readFile(folder / "settings.txt");
    EXPECT_TRUE(settings.starts_with("out_port      =   -1\n")) << settings;
    EXPECT_TRUE(settings.ends_with("\nin_port_name  = Tembrix In\ntune_file     = mine.tux\n")) << settings;
    EXPECT_NE(readFile(folder / "stderr.txt").find("Wrote settings.txt for a first start"), std::string::npos)
        << readFile(folder / "stderr.txt");
    EXPECT_TRUE(connectionsOf(probe->client(), probe->outName()).empty()) << "the other client's output";
    EXPECT_TRUE(connectionsOf(probe->client(), probe->inName()).empty()) << "the other client's input";
    EXPECT_TRUE(connectionsOf(probe->client(), "Tembrix:in").empty());
    EXPECT_NE(programLog().find("Going to load tuning file mine.tux"), std::string::npos) << programLog();
    EXPECT_NE(programLog().find(", m_selOutPort -1."), std::string::npos) << "out to the MIDI mapper, the synth";
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
}

// Started before the JACK server, the program says so once (no box) and relays by itself as soon
// as a server is there; with a window and without.
class StartBeforeTheServerTest : public TembrixProgramTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartBeforeTheServerTest, ItWaitsForTheServerAndRelaysOnceItIsThere) {
    const std::string name = "tembrix-e2e-" + std::to_string(::getpid());
    server.reset();
    Program program(folder, GetParam() ? std::vector<std::string>{"--no-gui"} : std::vector<std::string>{});
    // The general words, or PipeWire's where its JACK library is installed.
    const char* waiting = "elaying starts by itself as soon as";
    ASSERT_TRUE(waitFor([&] { return readFile(folder / "stderr.txt").find(waiting) != std::string::npos; }, 20s))
        << readFile(folder / "stderr.txt");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program.running()) << "it waits, and does not end";
    const std::string said = readFile(folder / "stderr.txt");
    EXPECT_EQ(countOf(said, waiting), 1u) << "said once:\n" << said;
    EXPECT_NE(said.find("tembrix: No JACK server is running"), std::string::npos) << said;

    server = std::make_unique<JackServer>(name, jacktest::kLongPeriodFrames);
    ASSERT_TRUE(server->waitReady());
    ASSERT_TRUE(connectProbe());
    probe->queue({0x90, 64, 80});
    ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E on channel 4" << programLog();
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    EXPECT_NE(programLog().find("The MIDI ports are back: relaying starts again."), std::string::npos) << programLog();
}

INSTANTIATE_TEST_SUITE_P(Windows, StartBeforeTheServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("WithoutAWindow") : std::string("WithTheDialog");
                         });

// Without a window, a keyboard's JACK client that goes away while relaying stops the run (its
// take kept) and is told; the program waits, and relays again by itself once the client is back.
TEST_F(TembrixProgramTest, WithoutAWindowAPortThatGoesAndComesBackIsWaitedForAndRelayedAgain) {
    probe = std::make_unique<ProbeClient>();
    ASSERT_TRUE(probe->ok());
    Program program(folder, {"--no-gui", "--in", probe->outName(), "--out", probe->inName()});
    auto starts = [this] { return countOf(readFile(folder / "stderr.txt"), "tembrix: relaying input "); };
    ASSERT_TRUE(waitFor([&] { return starts() == 1; }, 20s)) << readFile(folder / "stderr.txt");
    probe->queue({0x90, 64, 80});
    ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E on channel 4" << programLog();

    probe.reset();  // the keyboard's client goes
    ASSERT_TRUE(waitFor(
        [&] { return readFile(folder / "stderr.txt").find("is gone. Relaying has stopped") != std::string::npos; },
        10s))
        << readFile(folder / "stderr.txt");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program.running()) << "it waits instead of ending";
    EXPECT_EQ(takesIn(folder).size(), 1u) << "the run's take is kept";

    probe = std::make_unique<ProbeClient>();  // back, under the same names
    ASSERT_TRUE(probe->ok());
    ASSERT_TRUE(waitFor([&] { return starts() == 2; }, 20s)) << readFile(folder / "stderr.txt") << programLog();
    probe->queue({0x90, 67, 80});
    ASSERT_TRUE(hears({0x97, 67, 80}, 10s)) << "no G after the port came back" << programLog();
    program.signal(SIGINT);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    EXPECT_EQ(takesIn(folder).size(), 2u);
}

// While one Tembrix relays in a folder, a second one started there is refused and leaves the
// first one's files alone; once the first has ended, the folder is free again.
TEST_F(TembrixProgramTest, ASecondTembrixInTheSameFolderIsRefusedWithAClearMessage) {
    Program first(folder, {"--no-gui"});
    ASSERT_FALSE(waitForProgramPorts().in.empty()) << readFile(folder / "stderr.txt");
    const std::string logBefore = readFile(folder / "blah.dbg");

    Program second(folder, {"--no-gui"}, "second-stderr.txt");
    EXPECT_EQ(second.waitExit(20s), 1);
    const std::string refusal = readFile(folder / "second-stderr.txt");
    EXPECT_NE(refusal.find("tembrix: another Tembrix (process "), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("is already working in " + folder.string()), std::string::npos) << refusal;
    EXPECT_TRUE(first.running());
    EXPECT_EQ(readFile(folder / "blah.dbg").substr(0, logBefore.size()), logBefore) << "the log was started anew";

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    Program third(folder, {"--no-gui"}, "third-stderr.txt");
    EXPECT_FALSE(waitForProgramPorts().in.empty()) << readFile(folder / "third-stderr.txt");
    third.signal(SIGINT);
    EXPECT_EQ(third.waitExit(10s), 0) << readFile(folder / "third-stderr.txt");
}

// A second Tembrix on the same server (in a folder of its own) is refused the JACK name and says
// so plainly, without advice about starting JACK, which runs; under the name its settings give
// it (jack_name), or --name over them, it relays through ports of that name.
TEST_F(TembrixProgramTest, ASecondTembrixOnTheServerIsToldToTakeAnotherNameAndRelaysUnderIt) {
    Program first(folder, {"--no-gui"});
    ASSERT_FALSE(waitForProgramPorts().in.empty()) << readFile(folder / "stderr.txt");

    const fs::path other = folder / "other";
    fs::create_directories(other);
    fs::copy_file(folder / "just5.tux", other / "just5.tux");
    {
        Program second(other, {"--no-gui", "--in", "Tembrix In", "--out", "Tembrix Out"});
        EXPECT_EQ(second.waitExit(20s), 1);
    }
    const std::string refusal = readFile(other / "stderr.txt");
    EXPECT_NE(refusal.find("another JACK client is already named Tembrix; start this one with --name NAME"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("Another JACK client is already named Tembrix.\ntembrix: Start this one with --name NAME"),
              std::string::npos)
        << refusal;
    for (const char* advice : {"Start JACK", "jackd", "pw-jack"})
        EXPECT_EQ(refusal.find(advice), std::string::npos) << advice << " in:\n" << refusal;

    std::ofstream(other / "settings.txt") << "jack_name = Second\ntune_file = just5.tux\n";
    for (const char* name : {"Second", "Third"}) {
        std::vector<std::string> args = {"--no-gui", "--in", "Tembrix In", "--out", "Tembrix Out"};
        if (std::string(name) == "Third") args.insert(args.end(), {"--name", "Third"});
        Program named(other, args);
        ASSERT_TRUE(connectProbe(name)) << name;
        probe->queue({0x90, 64, 80});
        ASSERT_TRUE(hears({0x94, 64, 80}, 10s)) << "no E through " << name << ":out" << programLog();
        named.signal(SIGTERM);
        EXPECT_EQ(named.waitExit(10s), 0) << readFile(other / "stderr.txt");
        EXPECT_TRUE(first.running());
    }
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitExit(10s), 0) << readFile(folder / "stderr.txt");
}

// The names of the devices a listing gives, in its order: the indented lines after `from`, in
// tembrix-ports' form ("    N  name", the MIDI mapper left out) or the program's message of a
// port that is not there ("tembrix:   name", each line of its standard error named so).
std::vector<std::string> listedNames(const std::string& text, const std::string& from) {
    std::vector<std::string> names;
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos) return names;
    for (std::string line : linesOf(text.substr(begin + from.size()))) {
        if (line.rfind("tembrix: ", 0) == 0) line.erase(0, 9);
        if (line.rfind("  ", 0) != 0) break;
        if (line.find("MIDI mapper") != std::string::npos) continue;
        std::size_t at = line.find_first_not_of(' ');
        const std::size_t number = line.find_first_not_of("-0123456789", at);
        if (number != at) at = line.find_first_not_of(' ', number);  // tembrix-ports: the index first
        names.push_back(line.substr(at));
    }
    return names;
}

std::string outputOf(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// tembrix-ports, run while Tembrix relays, opens a JACK client of its own and lists the ports
// Tembrix's dialog lists, in the same order: the other clients' JACK ports without Tembrix's own.
TEST_F(TembrixProgramTest, TembrixPortsListsWhatTheRunningTembrixListsInTheSameOrder) {
    Program program(folder, {"--no-gui"});
    ASSERT_TRUE(connectProbe());  // the probe's ports are there now, listed before ours
    const std::string ports = outputOf(std::string(TEMBRIX_PORTS_BINARY) + " 2>&1");
    const std::vector<std::string> inputs = listedNames(ports, "MIDI input devices:\n");
    const std::vector<std::string> outputs = listedNames(ports, "MIDI output devices:\n");
    ASSERT_FALSE(inputs.empty()) << ports;
    EXPECT_EQ(inputs.front(), probe->outName()) << ports;
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "Tembrix:out"), 0) << ports;
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");

    // The program's own lists, as its message of a port that is not there gives them (its JACK
    // client is open then, so the same ports are others' ports as while it relays).
    Program lister(folder, {"--no-gui", "--in", "No Such Keys"}, "in-stderr.txt");
    EXPECT_EQ(lister.waitExit(20s), 1);
    const std::string inText = readFile(folder / "in-stderr.txt");
    EXPECT_EQ(listedNames(inText, "The input ports are:\n"), inputs) << inText << "\n" << ports;
    Program outLister(folder, {"--no-gui", "--out", "No Such Synth"}, "out-stderr.txt");
    EXPECT_EQ(outLister.waitExit(20s), 1);
    const std::string outText = readFile(folder / "out-stderr.txt");
    EXPECT_EQ(listedNames(outText, "The output ports are:\n"), outputs) << outText << "\n" << ports;
}

// A FIFO where the debug log goes once held the start for ever (opening it waited for a reader);
// now it is refused with a line on standard error, and the program relays without its log.
TEST_F(TembrixProgramTest, ADebugLogThatIsAFifoIsRefusedAndTheRelayGoesOn) {
    ASSERT_EQ(::mkfifo((folder / "blah.dbg").c_str(), 0644), 0);
    Program program(folder, {"--no-gui"});
    ASSERT_FALSE(waitForProgramPorts().in.empty()) << readFile(folder / "stderr.txt");
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    const std::string err = readFile(folder / "stderr.txt");
    EXPECT_NE(err.find("blah.dbg: cannot write: a FIFO, not a regular file; going on without the debug log.\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::is_fifo(folder / "blah.dbg"));
}

// The built-in synth (the MIDI mapper's device) loads the soundfont that "settings.txt" names,
// here a copy of a Debian one under a name of our own.
TEST_F(TembrixProgramTest, TheSynthLoadsTheSoundfontOfTheSettings) {
    const fs::path debianFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!fs::exists(debianFont)) GTEST_SKIP() << "SKIPPED: " << debianFont << " is not installed";
    fs::copy_file(debianFont, folder / "mine.sf2");
    std::ofstream(folder / "settings.txt", std::ios::trunc) << "out_port = -1\nsoundfont = mine.sf2\n";

    Program program(folder);
    std::string sounding;
    const bool opened = waitFor(
        [&] {
            for (const std::string& line : linesOf(readFile(folder / "blah.dbg")))
                if (line.find("Tembrix GM Synth: sounding through") == 0) sounding = line;
            return !sounding.empty();
        },
        20s);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    ASSERT_TRUE(opened) << "the synth did not open; the log:\n" << readFile(folder / "blah.dbg");
    const std::string tail = "with soundfont mine.sf2.";
    EXPECT_EQ(sounding.substr(sounding.size() - std::min(sounding.size(), tail.size())), tail) << sounding;
}

// A soundfont in the settings that does not load (here no soundfont at all) gives way to the
// installed one, with a line on standard error, as a missing one does; once it ended the run
// without a window (" Output on -1 Not found!!").
TEST_F(TembrixProgramTest, ASoundfontThatDoesNotLoadGivesWayToTheInstalledOne) {
    std::ofstream(folder / "broken.sf2") << "RIFF garbage, not a soundfont at all";
    std::ofstream(folder / "settings.txt", std::ios::trunc) << "out_port = -1\nsoundfont = broken.sf2\n";
    Program program(folder, {"--no-gui"});
    const bool sounding = waitFor(
        [&] { return readFile(folder / "blah.dbg").find("Tembrix GM Synth: sounding through") != std::string::npos; },
        20s);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(10s), 0) << readFile(folder / "stderr.txt");
    EXPECT_TRUE(sounding) << "the synth did not open; the log:\n" << readFile(folder / "blah.dbg");
    const std::string err = readFile(folder / "stderr.txt");
    EXPECT_NE(err.find("Tembrix GM Synth: soundfont broken.sf2 did not load: it is not a SoundFont 2 file, using "),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace tembrix
