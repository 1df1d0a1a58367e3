// The built-in synth on a JACK server (dummy driver, started here): it renders in Tembrix's own
// client, on the audio ports "left" and "right".
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/synth/synth_port.h"
#include "platform/synth/tests/wait_until.h"
#include "testing/jack_server.h"

namespace tembrix::synth {
namespace {

using jacktest::JackServer;
using testing::waitUntil;

// A client with one audio input that keeps the loudest sample it has heard.
class AudioProbe {
public:
    AudioProbe() {
        jack_status_t status;
        // JackNoStartServer makes the open fail when no server is running, so the probe can't
        // launch one of its own. client_ then stays null, which SetUp checks.
        client_ = jack_client_open("ear", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &AudioProbe::process, this);
        // Activation comes last: from here on JACK may call process(), which reads in_.
        jack_activate(client_);
    }
    ~AudioProbe() {
        // Closing the client ends the callbacks before the members they use are destroyed.
        if (client_ != nullptr) jack_client_close(client_);
    }
    jack_client_t* client() const { return client_; }
    float peak() const { return peak_.load(); }
    bool connected(const char* port, const char* other) const {
        // The port is looked up by its full name on each call, so ports registered anew after a
        // reopen are found too. An unknown name counts as not connected.
        jack_port_t* p = jack_port_by_name(client_, port);
        return p != nullptr && jack_port_connected_to(p, other) != 0;
    }

private:
    // Runs on JACK's own thread while the test polls peak(), hence the atomic. This callback is
    // the sole writer, so a separate load and store lose no update.
    static int process(jack_nframes_t frames, void* self) {
        const jacktest::TestCycle cycle;
        auto* probe = static_cast<AudioProbe*>(self);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(probe->in_, frames));
        float peak = probe->peak_.load();
        // The peak never falls, so a poll that comes after a short sound still sees it.
        for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(samples[i]));
        probe->peak_.store(peak);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::atomic<float> peak_{0};
};

class SynthOnJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        // The process id keeps the server names of test runs going on at the same time apart.
        server = std::make_unique<JackServer>("tembrix-synth-" + std::to_string(::getpid()));
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        ear = std::make_unique<AudioProbe>();
        ASSERT_NE(ear->client(), nullptr);
    }
    void TearDown() override {
        // The client closes while its server still runs. Both pointers may be null here, as after
        // a skip.
        ear.reset();
        server.reset();
    }
    std::unique_ptr<SynthOutputPort> open() {
        midisys::Result error = midisys::kOk;
        std::string why;
        auto port = SynthOutputPort::open(SynthOptions{}, error, why);
        // An ASSERT can't be used in a function that returns a value, so callers check for null
        // themselves.
        EXPECT_NE(port, nullptr) << why;
        return port;
    }
    std::unique_ptr<JackServer> server;
    std::unique_ptr<AudioProbe> ear;
};

TEST_F(SynthOnJackTest, ItSoundsOnLeftAndRightOfOurClientConnectedToThePlaybackPortsAtFirstStart) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->driver(), "jack");
    EXPECT_TRUE(ear->connected("Tembrix:left", "system:playback_1"));
    EXPECT_TRUE(ear->connected("Tembrix:right", "system:playback_2"));
    ASSERT_EQ(jack_connect(ear->client(), "Tembrix:left", "ear:in"), 0);
    const uint8_t noteOn[] = {0x90, 69, 110};
    ASSERT_TRUE(port->send(noteOn, sizeof noteOn));
    EXPECT_TRUE(waitUntil([&] { return ear->peak() > 0.01f; })) << "peak " << ear->peak();
}

TEST_F(SynthOnJackTest, AfterTheFirstStartTheAudioConnectionsAreLeftToTheUser) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(jack_disconnect(ear->client(), "Tembrix:left", "system:playback_1"), 0);
    ASSERT_EQ(jack_connect(ear->client(), "Tembrix:left", "ear:in"), 0);
    // The first port must be gone before the second opens. With the assignment alone, open() would
    // run while the old client still held its name and ports.
    port.reset();
    port = open();
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(ear->connected("Tembrix:left", "system:playback_1"));
    EXPECT_TRUE(ear->connected("Tembrix:left", "ear:in"));
    EXPECT_TRUE(ear->connected("Tembrix:right", "system:playback_2"));
}

TEST_F(SynthOnJackTest, WithTheServerGoneThePortIsDeadAndClosesCleanly) {
    auto port = open();
    ASSERT_NE(port, nullptr);
    // The probe leaves first, so the synth is the client that loses its server. TearDown's reset
    // of ear then does nothing.
    ear.reset();
    server->stop();
    EXPECT_TRUE(waitUntil([&] { return !port->alive(); }));
    port.reset();
}

}  // namespace
}  // namespace tembrix::synth
