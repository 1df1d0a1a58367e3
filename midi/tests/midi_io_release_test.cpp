#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "midi/tests/midi_test_support.h"

namespace tembrix {
namespace {

using Bytes = std::vector<uint8_t>;
using MidiIoReleaseTest = MidiIoTest;

TEST_F(MidiIoReleaseTest, ClosingTheOutputEndsEveryNoteStillSoundingAndNothingElse) {
    {
        MidiIo io(-2, synthIndex());
        ASSERT_EQ(io.outputOpen, 1);
        const uint32_t sent[] = {
            0x403C90,  // C4 on, channel 0
            0x403C80,  // ... and off again
            0x6407B0,  // a controller: not a note
            0x504592,  // A4 on, channel 2
            0x604592,  // struck again before its release: two voices
            0x404792,  // B4 on, channel 2
            0x004792,  // velocity-0 note-on ends it
            0x7F7F9F,  // key 127 on, channel 15
        };
        for (uint32_t packed : sent) ASSERT_EQ(io.sendShort(packed), 0);
        synth->clear();
        EXPECT_EQ(io.closeOutput(), 0);
        EXPECT_EQ(io.closeOutput(), -1);  // nothing sounds any more; nothing to send
    }
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{
                                     {0x82, 0x45, 0x40},  // A4 on channel 2, once per strike
                                     {0x82, 0x45, 0x40},
                                     {0x8F, 0x7F, 0x40},  // key 127 on channel 15
                                 }));
    EXPECT_EQ(countOf(logText(), "Sent 3 note-offs for notes still sounding.\n"), 1);
}

TEST_F(MidiIoReleaseTest, ReopeningTheOutputForgetsTheNotesOfTheOldDevice) {
    MidiIo io(-2, synthIndex());
    ASSERT_EQ(io.sendShort(0x403C90), 0);
    ASSERT_EQ(io.openOutput(synthIndex()), 0);  // the old device got its note-off on close
    synth->clear();
    EXPECT_EQ(io.closeOutput(), 0);
    EXPECT_TRUE(synth->received().empty());
}

TEST_F(MidiIoReleaseTest, EveryAppendedInputEventWakesTheReaderAndDroppedOnesDoNot) {
    std::atomic<int> wakes{0};
    MidiIo io(-2, -2);
    io.onInputEvent = [&wakes] { wakes.fetch_add(1); };
    ASSERT_EQ(io.openInput(keyboardIndex()), 0);
    ASSERT_TRUE(keyboard->send({0xFE}));              // active sensing: dropped
    ASSERT_TRUE(keyboard->send({0xD0, 0x20}));        // channel pressure: filtered out
    ASSERT_TRUE(keyboard->send({0x90, 0x3C, 0x40}));  // note-on
    ASSERT_TRUE(keyboard->send({0xF0, 0x01, 0xF7}));  // system exclusive
    ASSERT_TRUE(waitForEvents(io, 2));
    EXPECT_EQ(io.closeInput(), 0);  // the buffer handed back empty wakes nobody
    EXPECT_EQ(wakes.load(), 2);
}

}  // namespace
}  // namespace tembrix
