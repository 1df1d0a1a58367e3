/*
 * Opens the software synth as an output port and checks what its caller sees: an error code with
 * readable text when opening fails, and messages reaching the synth when it succeeds. Sending only
 * queues a message and the audio thread applies it later, so the playing tests poll the synth's
 * counters with waitUntil instead of reading them straight after a send. They use the silent
 * driver, which needs no sound hardware, but a soundfont must still be found.
 */
#include "platform/synth/synth_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "wait_until.h"

namespace tembrix::synth {
namespace {

using testing::waitUntil;

SynthOptions silentOptions() {
    SynthOptions options;
    options.drivers = {kSilentDriver};
    return options;
}

// Also checks that the lookup of the text itself succeeds, so an empty result means an empty text
// and not a failed call.
std::string errorTextOf(midisys::Result code) {
    char text[midisys::kErrorTextSize];
    EXPECT_EQ(midisys::outErrorText(code, text, sizeof text), midisys::kOk);
    return text;
}

// The synth on the silent audio thread; none (and why) when it does not open.
std::unique_ptr<SynthOutputPort> openSilent(std::string& why) {
    midisys::Result error = midisys::kOk;
    return SynthOutputPort::open(silentOptions(), error, why);
}

bool send(SynthOutputPort& port, std::vector<uint8_t> bytes) { return port.send(bytes.data(), bytes.size()); }

TEST(SynthPortOpen, FailsWithNoDriverAndItsTextWhenNoAudioDriverOpens) {
    SynthOptions options;
    options.drivers = {"no-such-driver", "pipewire-that-is-not-there"};
    midisys::Result error = midisys::kOk;
    std::string why;
    EXPECT_EQ(SynthOutputPort::open(options, error, why), nullptr);
    EXPECT_EQ(error, midisys::kNoDriver);
    // The reason has to name a driver that was tried, so a user can tell which setting is wrong.
    EXPECT_NE(why.find("no-such-driver"), std::string::npos) << why;
    EXPECT_FALSE(errorTextOf(error).empty());
}

TEST(SynthPortOpen, FailsWithAnErrorAndItsTextWhenNoSoundfontExists) {
    SynthOptions options = silentOptions();
    // The silent driver would open, so the missing soundfont is what decides the error code here.
    options.fallbackSoundfonts.clear();
    midisys::Result error = midisys::kOk;
    std::string why;
    EXPECT_EQ(SynthOutputPort::open(options, error, why), nullptr);
    EXPECT_EQ(error, midisys::kNoSoundfont);
    EXPECT_FALSE(errorTextOf(error).empty());
}

TEST(SynthPortOpen, TheSystemAudioDriversEitherOpenOrFailCleanly) {
    midisys::Result error = midisys::kOk;
    std::string why;
    auto port = SynthOutputPort::open(SynthOptions{}, error, why);
    if (port == nullptr) {
        EXPECT_EQ(error, midisys::kNoDriver) << why;
        return;
    }
    EXPECT_EQ(error, midisys::kOk);
    // Velocity 1 keeps the note barely audible when the machine has real speakers.
    EXPECT_TRUE(send(*port, {0x90, 60, 1}));
    EXPECT_TRUE(send(*port, {0x80, 60, 64}));
}

TEST(SynthPort, TheAudioThreadPlaysWhatIsSentAndSystemExclusiveToo) {
    std::string why;
    auto port = openSilent(why);
    ASSERT_NE(port, nullptr) << why;
    const GmSynth& synth = port->synth();
    ASSERT_TRUE(send(*port, {0xC0, 80}));
    ASSERT_TRUE(send(*port, {0x90, 60, 100}));
    // The program change and the note on make two applied messages; the system exclusive message
    // below makes the third.
    ASSERT_TRUE(waitUntil([&] { return synth.appliedCount() >= 2; }));
    EXPECT_GT(synth.activeVoices(), 0);
    ASSERT_TRUE(send(*port, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));  // GM System On
    EXPECT_TRUE(waitUntil([&] { return synth.appliedCount() >= 3; }));
}

TEST(SynthPort, ClosingWithNotesSoundingAndReopeningWorks) {
    for (int run = 0; run < 3; ++run) {
        std::string why;
        auto port = openSilent(why);
        ASSERT_NE(port, nullptr) << "run " << run << ": " << why;
        for (uint8_t ch = 0; ch < 13; ++ch) {
            // Controller 64 is the sustain pedal: with it down on 13 channels, the port closes
            // while voices are still held.
            ASSERT_TRUE(send(*port, {static_cast<uint8_t>(0xB0 | ch), 64, 127}));
            ASSERT_TRUE(send(*port, {static_cast<uint8_t>(0x90 | ch), 60, 100}));
        }
        ASSERT_TRUE(waitUntil([&] { return port->synth().activeVoices() > 0; }));
        port.reset();  // must not hang or leave the audio thread running
    }
}

TEST(SynthPort, AMessageTooLongForTheQueueIsDroppedAndTheDeviceStays) {
    std::string why;
    auto port = openSilent(why);
    ASSERT_NE(port, nullptr) << why;
    std::vector<uint8_t> huge(rt::MessageRing::kMaxMessage + 1, 0x10);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    // The send reports success although the message is dropped: a false here would read as a lost
    // device. The note that follows must then be the one message counted.
    EXPECT_TRUE(port->send(huge.data(), huge.size()));
    ASSERT_TRUE(send(*port, {0x90, 60, 100}));
    ASSERT_TRUE(waitUntil([&] { return port->synth().appliedCount() >= 1; }));
    EXPECT_EQ(port->synth().appliedCount(), 1u);
}

}  // namespace
}  // namespace tembrix::synth
