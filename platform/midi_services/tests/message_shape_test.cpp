#include "platform/midi_services/message_shape.h"

#include <gtest/gtest.h>

#include <vector>

namespace tembrix::midisys {
namespace {

struct ShapeCase {
    std::vector<uint8_t> bytes;
    bool wellFormed;
};

TEST(MessageShape, OnlyMessagesOfTheLengthTheirStatusImpliesAreWellFormed) {
    const ShapeCase cases[] = {
        {{0x90, 0x3C, 0x40}, true},         // note-on
        {{0x90, 0x3C}, false},              // note-on short of its velocity
        {{0x90, 0x3C, 0x40, 0x00}, false},  // one byte too many
        {{0xC5, 0x10}, true},               // program change
        {{0xD0, 0x10, 0x10}, false},        // channel pressure takes one data byte
        {{0xE0, 0x00, 0x40}, true},         // pitch bend
        {{0xB0, 0x80, 0x00}, false},        // a status byte where data belongs
        {{0x3C, 0x40}, false},              // no status byte (running status)
        {{0xF1, 0x12}, true},               // time code quarter frame
        {{0xF2, 0x01, 0x02}, true},         // song position
        {{0xF3, 0x05}, true},               // song select
        {{0xF6}, true},                     // tune request
        {{0xF7}, false},                    // end of exclusive on its own
        {{0xF8}, true},                     // timing clock
        {{0xFE}, true},                     // active sensing
        {{0xFF}, true},                     // reset
        {{0xF8, 0x00}, false},              // real-time takes no data
        {{}, false},                        // nothing
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(isWellFormedShort(c.bytes.data(), c.bytes.size()), c.wellFormed)
            << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0]) << ", " << c.bytes.size() << " bytes";
    }
}

TEST(MessageShape, PackingPutsTheStatusByteLowest) {
    const uint8_t noteOn[] = {0x93, 0x3C, 0x7F};
    EXPECT_EQ(packShort(noteOn, 3), 0x7F3C93u);
    const uint8_t clock[] = {0xF8};
    EXPECT_EQ(packShort(clock, 1), 0xF8u);
}

}  // namespace
}  // namespace tembrix::midisys
