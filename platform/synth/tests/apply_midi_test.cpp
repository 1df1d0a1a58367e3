#include "platform/synth/apply_midi.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/synth/gm_synth.h"

namespace tembrix::synth {
namespace {

using Bytes = std::vector<uint8_t>;

class ApplyMidiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gm.open(SynthOptions{}, why), midisys::kOk) << why; }

    Applied play(const Bytes& m) { return applyMidi(gm.raw(), m.data(), m.size()); }
    int bendOf(int ch) {
        int value = -1;
        fluid_synth_get_pitch_bend(gm.raw(), ch, &value);
        return value;
    }
    int rangeOf(int ch) {
        int value = -1;
        fluid_synth_get_pitch_wheel_sens(gm.raw(), ch, &value);
        return value;
    }
    int programOf(int ch) {
        int sfont = 0, bank = 0, preset = -1;
        fluid_synth_get_program(gm.raw(), ch, &sfont, &bank, &preset);
        return preset;
    }
    // RPN 0 (pitch bend sensitivity) set to 12 semitones on every channel.
    void widenBendRanges() {
        for (uint8_t ch = 0; ch < 16; ++ch) {
            const uint8_t cc = static_cast<uint8_t>(0xB0 | ch);
            for (const Bytes& m : {Bytes{cc, 101, 0}, Bytes{cc, 100, 0}, Bytes{cc, 6, 12}})
                ASSERT_EQ(play(m), Applied::kPlayed);
        }
        ASSERT_EQ(rangeOf(5), 12);
    }

    GmSynth gm;
    std::string why;
};

TEST_F(ApplyMidiTest, PitchBendsReachTheSynthAsFull14BitValues) {
    struct Case {
        Bytes message;
        int bend14;
    };
    const Case cases[] = {
        {{0xE0, 0x00, 0x00}, 0},      // lowest
        {{0xE4, 0x7F, 0x7F}, 16383},  // highest
        {{0xE7, 0x01, 0x40}, 8193},   // one step above centre: the low byte counts
        {{0xE9, 0x50, 0x3B}, 7632},   // a just major third below centre's channel, LSB 0x50
        {{0xEF, 0x7F, 0x00}, 127},    // low byte only
    };
    for (const Case& c : cases) {
        ASSERT_EQ(play(c.message), Applied::kPlayed);
        EXPECT_EQ(bendOf(c.message[0] & 0x0F), c.bend14) << "status " << int(c.message[0]);
    }
}

TEST_F(ApplyMidiTest, EveryChannelBendsTwoSemitonesFromOpenAndAfterEveryKindOfReset) {
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(rangeOf(ch), 2) << "channel " << ch;
    const Bytes resets[] = {
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},                                // GM System On
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},  // GS reset
        {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},              // XG System On
        {0xFF},                                                              // system reset
    };
    for (const Bytes& reset : resets) {
        widenBendRanges();
        ASSERT_EQ(play(reset), Applied::kPlayed);
        for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(rangeOf(ch), 2) << "after " << int(reset[1]);
    }
}

TEST_F(ApplyMidiTest, TheRelaysBendRangeStaysThroughEverythingButAReset) {
    // What the relay's patch broadcast sends on each channel: parameter 0/0 set, then deselected.
    for (uint8_t ch = 0; ch < 16; ++ch) {
        const uint8_t cc = static_cast<uint8_t>(0xB0 | ch);
        for (const Bytes& m : {Bytes{cc, 101, 0}, Bytes{cc, 100, 0}, Bytes{cc, 6, 12}, Bytes{cc, 38, 0},
                               Bytes{cc, 101, 127}, Bytes{cc, 100, 127}})
            ASSERT_EQ(play(m), Applied::kPlayed);
    }
    const Bytes others[] = {
        {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},                                // identity request
        {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7},                    // master volume
        {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x7F, 0x3D, 0xF7},  // GS master volume
        {0xB5, 121, 0},                                                      // reset all controllers
        {0xB5, 6, 5},                                                        // data entry with nothing selected
        {0xC5, 40},
        {0xE5, 0x00, 0x60},
    };
    for (const Bytes& m : others) {
        ASSERT_EQ(play(m), Applied::kPlayed);
        EXPECT_EQ(rangeOf(5), 12) << "after a message of " << m.size() << " bytes, status " << int(m[0]);
    }
    ASSERT_EQ(play({0xF0, 0x7E, 0x10, 0x09, 0x03, 0xF7}), Applied::kPlayed);  // GM2 System On, device 16
    for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(rangeOf(ch), 2) << "channel " << ch;
}

TEST_F(ApplyMidiTest, SystemExclusiveReachesTheSynthWithOrWithoutItsEndByte) {
    const Bytes gmOn[] = {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {0xF0, 0x7E, 0x7F, 0x09, 0x01}};
    for (const Bytes& sysex : gmOn) {
        ASSERT_EQ(play({0xC3, 80}), Applied::kPlayed);
        ASSERT_EQ(programOf(3), 80);
        ASSERT_EQ(play(sysex), Applied::kPlayed);
        EXPECT_EQ(programOf(3), 0) << "GM System On of " << sysex.size() << " bytes";
    }
}

TEST_F(ApplyMidiTest, MalformedMessagesAreDroppedAndChangeNothing) {
    const Bytes bad[] = {
        {},                        // nothing
        {0x3C, 100},               // no status byte
        {0x90, 60},                // note-on one byte short
        {0x90, 60, 100, 1},        // note-on one byte long
        {0x90, 0x80, 100},         // a status byte where the key belongs
        {0xC0, 0x85},              // program above 127
        {0xE0, 0x00, 0x90},        // bend MSB above 127
        {0xF0, 0x7E, 0x90, 0xF7},  // a status byte inside system exclusive
        {0xFF, 0x00},              // system reset with a data byte
    };
    ASSERT_EQ(play({0xC0, 80}), Applied::kPlayed);
    for (const Bytes& m : bad) {
        EXPECT_EQ(applyMidi(gm.raw(), m.empty() ? nullptr : m.data(), m.size()), Applied::kMalformed)
            << m.size() << " bytes";
    }
    EXPECT_EQ(gm.activeVoices(), 0);
    EXPECT_EQ(programOf(0), 80);
    EXPECT_EQ(bendOf(0), 8192);
}

TEST_F(ApplyMidiTest, RealTimeAndCommonMessagesAreIgnored) {
    const Bytes ignored[] = {
        {0xF8},              // timing clock
        {0xFA},              // start
        {0xFE},              // active sensing
        {0xF2, 0x10, 0x00},  // song position
        {0xF0, 0xF7},        // empty system exclusive
    };
    for (const Bytes& m : ignored) EXPECT_EQ(play(m), Applied::kIgnored) << int(m[0]);
}

}  // namespace
}  // namespace tembrix::synth
