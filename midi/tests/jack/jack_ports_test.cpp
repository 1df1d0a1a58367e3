// Tembrix's MIDI ports on a real MIDI system: a JACK server with the dummy driver, started here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <jack/metadata.h>

#include "midi/tests/midi_test_support.h"
#include "platform/midi_services/jack_client.h"
#include "testing/jack_server.h"

namespace tembrix {
namespace {

using Bytes = std::vector<uint8_t>;
using jacktest::JackServer;
using jacktest::ProbeClient;

// Fixture that gives each test a jackd of its own and a probe client on it; the test itself makes
// io. The process cycles of JACK run in real time, so the tests wait with deadlines instead of
// advancing a clock.
class JackPortsTest : public MidiIoTest {
protected:
    bool useManualClock() const override { return false; }
    virtual bool needsProbePorts() const { return false; }
    void SetUp() override {
        MidiIoTest::SetUp();
        // Skipping leaves SetUp before server and probe exist. TearDown still runs after that, and
        // resetting the empty pointers does nothing.
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        // The process id keeps test processes running side by side apart, and the counter does the
        // same for the tests within one process: the third server of process 4711 is
        // "tembrix-test-4711-2". The constructor also puts the name into JACK_DEFAULT_SERVER, so
        // clients opened from here on reach this server.
        static std::atomic<int> serial{0};
        server =
            std::make_unique<JackServer>("tembrix-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        // The probe opens its client with JackNoStartServer and gets none if the server is not up,
        // so this wait has to come before it.
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        probe = std::make_unique<ProbeClient>(needsProbePorts());
        ASSERT_TRUE(probe->ok());
    }
    // The two clients of the server, io and the probe, go before the server they are connected to
    // is stopped.
    void TearDown() override {
        io.reset();
        probe.reset();
        server.reset();
        MidiIoTest::TearDown();
    }
    // Note-ons and note-offs on every channel, none with velocity 0.
    static std::vector<Bytes> notes(int n) {
        std::vector<Bytes> result;
        result.reserve(static_cast<std::size_t>(n));
        // Even i gives a note-on and odd i a note-off, and i / 2 moves to the next channel after
        // each such pair. For example i = 0 gives 90 00 01, i = 1 gives 80 01 02 and i = 33 gives
        // 80 21 22. Velocities run from 1 to 127, because a note-on with velocity 0 would come
        // back as a note-off and differ from what was sent.
        for (int i = 0; i < n; ++i)
            result.push_back({static_cast<uint8_t>((i % 2 == 0 ? 0x90 : 0x80) | (i / 2 % 16)),
                              static_cast<uint8_t>(i % 128), static_cast<uint8_t>(1 + i % 127)});
        return result;
    }
    // Drops class name, delta and pending flag and narrows the bytes of each event to uint8_t, so
    // that a received list compares directly with a list of sent messages.
    static std::vector<Bytes> bytesOf(const std::vector<EventView>& events) {
        std::vector<Bytes> result;
        result.reserve(events.size());
        for (const EventView& e : events) result.emplace_back(e.bytes.begin(), e.bytes.end());
        return result;
    }
    // A new connection takes effect in a later period: send a marker until one comes through,
    // then let the rest drain. Returns how many events stand in the list before the real test.
    std::size_t warmUp() {
        // If nothing gets through within 20 seconds the result is 0, which the callers check for.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (viewOf(*io).empty() && std::chrono::steady_clock::now() < end) {
            // Packed with the status in the low byte, this is 8F 7F 01: a note-off, so a marker
            // that reaches an instrument sounds nothing.
            EXPECT_EQ(io->sendShort(0x017F8F), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Several markers may be under way when the first is seen. One period is 64 frames at
        // 48000 Hz, about 1.3 ms, so 200 ms gives them about 150 periods to arrive before they are
        // counted. A marker arriving later would be taken for a test message.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return viewOf(*io).size();
    }
    std::vector<Bytes> after(std::size_t skip) {
        std::vector<Bytes> all = bytesOf(viewOf(*io));
        // The clamp makes a list shorter than skip give an empty result instead of an iterator
        // past its end.
        return std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end());
    }
    // Every port of the server but the driver's and the probe's.
    std::vector<std::string> portsOfOthers() {
        std::vector<std::string> names;
        // JACK returns a null pointer when no port matches, and otherwise an array that ends in a
        // null and must be released with jack_free.
        const char** ports = jack_get_ports(probe->client(), nullptr, nullptr, 0);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            const std::string name = *p;
            if (name.rfind("system:", 0) != 0 && name.rfind("probe:", 0) != 0) names.push_back(name);
        }
        if (ports != nullptr) jack_free(ports);
        // Sorted so that the tests can compare with a fixed list, whatever order the server
        // reports.
        std::sort(names.begin(), names.end());
        return names;
    }
    bool connected(const std::string& port, const std::string& other) {
        jack_port_t* p = jack_port_by_name(probe->client(), port.c_str());
        // A port that no longer exists counts as not connected, so a true result also proves that
        // the port is still registered.
        return p != nullptr && jack_port_connected_to(p, other.c_str()) != 0;
    }
    void sendAll(const std::vector<Bytes>& messages) {
        // A failing ASSERT leaves only this helper, not the test that called it; the messages
        // after the failed one are not sent.
        for (const Bytes& m : messages) ASSERT_EQ(io->sendBytes(m.data(), static_cast<int32_t>(m.size())), 0);
    }

    // Members are destroyed in reverse order, so io and the probe go before the server here too,
    // as in TearDown.
    std::unique_ptr<JackServer> server;
    std::unique_ptr<ProbeClient> probe;
    std::unique_ptr<MidiIo> io;
};

// Connects our output to our own input, so each message travels through the server and back into
// the input list of the same MidiIo.
TEST_F(JackPortsTest, NotesSentThroughTembrixOutComeBackThroughTembrixInWhole) {
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    ASSERT_EQ(io->inputOpen, 1);
    ASSERT_EQ(io->outputOpen, 1);
    // Directions are JACK's: the port we send from is an output to the server. jack_connect below
    // therefore takes it first, as the source, and our input second.
    const std::string out = probe->findPort("Tembrix:out", JackPortIsOutput);
    const std::string in = probe->findPort("Tembrix:in", JackPortIsInput);
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(in.empty());
    ASSERT_EQ(jack_connect(probe->client(), out.c_str(), in.c_str()), 0);
    const std::size_t before = warmUp();
    ASSERT_GT(before, 0u) << "nothing came through the connection";

    std::vector<Bytes> sent = notes(400);
    // A complete system exclusive message of 1000 bytes, F0 and F7 included. It goes out by
    // sendLong after the 400 short messages, so the comparison also shows that long and short
    // messages keep their order.
    Bytes sysex(1000, 0x33);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    sendAll(sent);
    ASSERT_EQ(io->sendLong(sysex.data(), static_cast<int32_t>(sysex.size())), 0);
    sent.push_back(sysex);
    // Waits for the markers and 401 messages together; the comparison then leaves the markers out.
    ASSERT_TRUE(waitForEvents(*io, before + sent.size())) << viewOf(*io).size() - before << " of " << sent.size();
    EXPECT_EQ(after(before), sent);
}

class JackSystemPortsTest : public JackPortsTest {
protected:
    bool needsProbePorts() const override { return true; }
};

// The probe stands for a foreign instrument. Messages go from Tembrix:out to probe:in, are echoed
// at probe:out and come back at Tembrix:in, so both the probe and our input list see them.
TEST_F(JackSystemPortsTest, PortsOfOtherClientsAreListedOpenedAndRead) {
    ASSERT_TRUE(probe->hasPorts());
    // Must be on before warmUp, whose markers come back only through the echo.
    probe->setEcho(true);
    // An input device of ours reads what another client puts out, hence the probe's output name
    // here and its input name for the output device.
    const int input = midisys::findInputDevice(probe->outName());
    const int output = midisys::findOutputDevice(probe->inName());
    ASSERT_GE(input, 0) << "probe:out is not listed\n" << logText();
    ASSERT_GE(output, 0) << "probe:in is not listed";
    EXPECT_LT(input, midisys::findInputDevice("Tembrix In"));  // system ports come first
    io = std::make_unique<MidiIo>(input, output);
    ASSERT_EQ(io->inputOpen, 1);
    ASSERT_EQ(io->outputOpen, 1);
    const std::size_t before = warmUp();
    ASSERT_GT(before, 0u) << "nothing came through the connection";
    // The probe has recorded the markers too. Its count may differ from ours, since markers sent
    // before the connection back took effect reached only the probe, so it needs a start of its
    // own.
    const std::size_t probeBefore = probe->received().size();
    const std::vector<Bytes> sent = notes(200);
    sendAll(sent);
    ASSERT_TRUE(waitForEvents(*io, before + sent.size())) << viewOf(*io).size() - before << " of " << sent.size();
    EXPECT_EQ(after(before), sent);
    // received() returns a new copy at each call, so begin and end must come from this one. No
    // further wait is needed: the probe records a message before it echoes it, so all that came
    // back is already here.
    std::vector<Bytes> heard = probe->received();
    EXPECT_EQ(std::vector<Bytes>(heard.begin() + static_cast<std::ptrdiff_t>(probeBefore), heard.end()), sent);
}

// One client of ours, whose ports keep their names from one open to the next (a saved
// patchbay finds them again): no second client such as "Tembrix-01".
TEST_F(JackPortsTest, OurPortsAreTwoPortsOfOneClientNamedTembrixWithTheSameNamesEveryTime) {
    for (int run = 0; run < 3; ++run) {
        io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
        ASSERT_EQ(io->inputOpen, 1) << "run " << run;
        ASSERT_EQ(io->outputOpen, 1) << "run " << run;
        // The exact list rules out a second client of ours, and audio ports as well, since no
        // renderer is attached.
        EXPECT_EQ(portsOfOthers(), (std::vector<std::string>{"Tembrix:in", "Tembrix:out"})) << "run " << run;
        // Closing inside the loop makes every run after the first a real reopening.
        io.reset();
    }
}

class JackConnectionsTest : public JackPortsTest {
protected:
    bool needsProbePorts() const override { return true; }
};

// Opening a foreign port connects one of our own ports to it, and closing must undo just that.
// Only the connections are checked, so no message is sent and no warm-up is needed.
TEST_F(JackConnectionsTest, AnotherClientsPortIsConnectedWhileOpenAndDisconnectedAfter) {
    io = std::make_unique<MidiIo>(midisys::findInputDevice(probe->outName()),
                                  midisys::findOutputDevice(probe->inName()));
    ASSERT_EQ(io->inputOpen, 1);
    ASSERT_EQ(io->outputOpen, 1);
    EXPECT_TRUE(connected("Tembrix:in", probe->outName()));
    EXPECT_TRUE(connected("Tembrix:out", probe->inName()));
    io.reset();
    EXPECT_FALSE(connected("Tembrix:in", probe->outName()));
    EXPECT_FALSE(connected("Tembrix:out", probe->inName()));
}

// Choosing our own ports leaves the connections to the user (a patchbay): none is made, and
// one the user made stays when the devices close and open again.
TEST_F(JackConnectionsTest, TheUsersConnectionsToOurOwnPortsStayAcrossCloseAndOpen) {
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    ASSERT_EQ(io->inputOpen, 1);
    // Counts the connections of our input right after opening, before the test makes any itself.
    EXPECT_EQ(jack_port_connected(jack_port_by_name(probe->client(), "Tembrix:in")), 0);
    // The probe's client plays the patchbay here: both connections are made from outside, without
    // MidiIo.
    ASSERT_EQ(jack_connect(probe->client(), probe->outName().c_str(), "Tembrix:in"), 0);
    ASSERT_EQ(jack_connect(probe->client(), "Tembrix:out", probe->inName().c_str()), 0);
    io.reset();
    // The connections have to survive a close, a second open and a second close. The checks below
    // run with the devices closed, so our ports must still be registered then.
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    io.reset();
    EXPECT_TRUE(connected("Tembrix:in", probe->outName()));
    EXPECT_TRUE(connected("Tembrix:out", probe->inName()));
}

// A taken name is said plainly, with what to do (the server runs: nothing about starting one),
// once; the ports open under another name.
TEST_F(JackPortsTest, AClientNameTakenByAnotherProgramIsReportedAndOurPortsOpenUnderAnotherName) {
    jack_status_t status;
    // JackUseExactName makes the call fail instead of yielding a changed name, so a client that is
    // not null really holds "Tembrix".
    jack_client_t* impostor =
        jack_client_open("Tembrix", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    ASSERT_NE(impostor, nullptr);
    ::testing::internal::CaptureStderr();
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(io->inputOpen, 0);
    EXPECT_EQ(io->outputOpen, 0);
    EXPECT_TRUE(midisys::jackClientNameTaken());
    const std::string message = "another JACK client is already named Tembrix; start this one with --name NAME.\n";
    // One line although two devices, input and output, failed to open.
    EXPECT_EQ(countOf(logText(), message), 1) << logText();
    EXPECT_NE(stderrText.find(message), std::string::npos) << stderrText;
    EXPECT_EQ(logText().find("no MIDI system"), std::string::npos) << logText();
    char text[midisys::kErrorTextSize];
    ASSERT_EQ(midisys::inErrorText(midisys::kNameTaken, text, sizeof text), midisys::kOk);
    EXPECT_STREQ(text, "Another JACK client is already named Tembrix.");
    io.reset();

    // The new name is set while the impostor still holds the old one. The next open must use it
    // and clear the flag of the taken name.
    midisys::setJackClientName("Tembrix 2");
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    EXPECT_EQ(io->inputOpen, 1);
    EXPECT_EQ(io->outputOpen, 1);
    EXPECT_FALSE(midisys::jackClientNameTaken());
    // The impostor registered no ports, so the list holds ours alone.
    EXPECT_EQ(portsOfOthers(), (std::vector<std::string>{"Tembrix 2:in", "Tembrix 2:out"}));
    io.reset();
    jack_client_close(impostor);
}

// A renderer that sounds nothing: it only makes our client register its audio ports.
class SilentRenderer final : public midisys::CycleRenderer {
public:
    void beginCycle(uint32_t) override {}
    void render(uint32_t frames, float* left, float* right) override {
        // Left alone, the buffers would play whatever they happened to hold.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
};

// What a patchbay shows of our four ports (JACK's metadata, read back as another client reads it),
// under the default name and under another one, whose ports are still listed as ours.
TEST_F(JackPortsTest, OurPortsCarryPrettyNamesOfTheClientsName) {
    // A missing port or property gives a text in brackets, so a failed comparison shows which of
    // the two was lacking.
    const auto prettyName = [this](const std::string& port) {
        jack_port_t* p = jack_port_by_name(probe->client(), port.c_str());
        if (p == nullptr) return std::string("(no port ") + port + ")";
        char* value = nullptr;
        char* type = nullptr;
        if (jack_get_property(jack_port_uuid(p), JACK_METADATA_PRETTY_NAME, &value, &type) != 0)
            return std::string("(no pretty name)");
        const std::string text = value;
        // JACK allocates both strings for the caller. The type is optional and may be null.
        jack_free(value);
        if (type != nullptr) jack_free(type);
        return text;
    };
    for (const std::string name : {"Tembrix", "Other Tembrix"}) {
        // Set before the devices open, since the client takes its name when it is opened.
        midisys::setJackClientName(name);
        io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
        ASSERT_EQ(io->inputOpen, 1) << name;
        ASSERT_EQ(io->outputOpen, 1) << name;
        std::shared_ptr<midisys::JackClient> client = midisys::jackClient();
        ASSERT_TRUE(client);
        SilentRenderer renderer;
        ASSERT_TRUE(client->attachRenderer(renderer));
        // In sorted order the audio ports left and right fall between and after the MIDI ports.
        EXPECT_EQ(portsOfOthers(),
                  (std::vector<std::string>{name + ":in", name + ":left", name + ":out", name + ":right"}));
        EXPECT_EQ(prettyName(name + ":in"), name + " MIDI in");
        EXPECT_EQ(prettyName(name + ":out"), name + " MIDI out");
        EXPECT_EQ(prettyName(name + ":left"), name + " synth left");
        EXPECT_EQ(prettyName(name + ":right"), name + " synth right");
        // The renderer is declared after client and so is destroyed first at the end of the pass.
        // It has to be detached before that, or the client could call into an object that is gone.
        client->detachRenderer();
        io.reset();
    }
}

// A tool beside a running Tembrix (tembrix-ports) opens a client of its own, under the name JACK
// makes of its name when another tool has it, and lists the other clients' ports without the
// running Tembrix's, as that Tembrix's own list has them.
TEST_F(JackSystemPortsTest, AToolClientListsTheOtherPortsWithoutTheRunningTembrixs) {
    jack_status_t status;
    // Plays the running Tembrix: a client of exactly that name with the same two MIDI ports.
    jack_client_t* relay =
        jack_client_open("Tembrix", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    ASSERT_NE(relay, nullptr);
    ASSERT_NE(jack_port_register(relay, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0), nullptr);
    ASSERT_NE(jack_port_register(relay, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0), nullptr);
    // Holds the tool's name already, so JACK has to make up another one for the client that is
    // opened below.
    jack_client_t* otherTool = jack_client_open("tembrix-ports", JackNoStartServer, &status);
    ASSERT_NE(otherTool, nullptr);

    // The first name is for the tool's own client, the second tells whose ports to leave out of
    // the lists.
    midisys::setJackToolClient("tembrix-ports", "Tembrix");
    const auto listed = [](bool input) {
        std::vector<std::string> names;
        std::string name;
        const int count = static_cast<int>(input ? midisys::inDeviceCount() : midisys::outDeviceCount());
        for (int i = 0; i < count; ++i)
            if ((input ? midisys::inDeviceName(i, name) : midisys::outDeviceName(i, name)) == midisys::kOk)
                names.push_back(name);
        return names;
    };
    const std::vector<std::string> inputs = listed(true);
    const std::vector<std::string> outputs = listed(false);
    // System ports come before our own, so a listed Tembrix:out of the relay would stand among the
    // first two entries. Expected there are just the probe's port and then our own.
    EXPECT_EQ(std::vector<std::string>(inputs.begin(), inputs.begin() + 2),
              (std::vector<std::string>{probe->outName(), "Tembrix In"}));
    EXPECT_EQ(std::vector<std::string>(outputs.begin(), outputs.begin() + 2),
              (std::vector<std::string>{probe->inName(), "Tembrix Out"}));
    // Monitoring our own port opens our ports on the tool's client, under the name JACK gave it.
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), -2);
    ASSERT_EQ(io->inputOpen, 1);
    std::vector<std::string> toolPorts;
    // portsOfOthers() leaves out only the driver and the probe, so the relay's ports are removed
    // here.
    for (const std::string& port : portsOfOthers())
        if (port.rfind("Tembrix:", 0) != 0) toolPorts.push_back(port);
    const std::string opened = midisys::jackClient()->inPortName();
    // The full port name is client:port; a name such as "tembrix-ports-01:in" gives
    // "tembrix-ports-01".
    const std::string client = opened.substr(0, opened.find(':'));
    EXPECT_NE(client, "tembrix-ports");
    EXPECT_EQ(client.rfind("tembrix-ports", 0), 0u) << client;
    // Both ports are there although only the input was opened.
    EXPECT_EQ(toolPorts, (std::vector<std::string>{client + ":in", client + ":out"}));
    io.reset();
    jack_client_close(otherTool);
    jack_client_close(relay);
}

TEST_F(JackPortsTest, StoppingTheServerWhileThePortsAreOpenIsSurvived) {
    io = std::make_unique<MidiIo>(midisys::findInputDevice("Tembrix In"), midisys::findOutputDevice("Tembrix Out"));
    ASSERT_EQ(io->inputOpen, 1);
    ASSERT_EQ(io->outputOpen, 1);
    probe.reset();
    // Returns once the process has ended. The second stop() at tear-down then finds no process id
    // and does nothing.
    server->stop();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loss is noticed on another thread some time later, so the log is polled. The deadline is
    // shared with the send loop below.
    while (countOf(logText(), " Msg: MIM_ERROR: 965.\n") == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(countOf(logText(), " Msg: MIM_ERROR: 965.\n"), 1) << logText();
    int sent = 0;
    // Sends return 0 until the output has noticed the loss; the first other result ends the loop
    // and must be -1.
    while (sent == 0 && std::chrono::steady_clock::now() < end) {
        sent = io->sendShort(0x403C90);  // fails once the output has noticed
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sent, -1);
    // Both devices must close with success although their server is gone.
    EXPECT_EQ(io->closeOutput(), 0);
    EXPECT_EQ(io->closeInput(), 0);
    EXPECT_EQ(countOf(logText(), "midiInClose() results: 0.\n"), 1);
    EXPECT_EQ(midisys::findInputDevice("Tembrix In") >= 0, true);  // listed again for a later run
}

}  // namespace
}  // namespace tembrix
