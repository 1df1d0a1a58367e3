/*
 * Turns lists of timed MIDI events into Standard MIDI File bytes and checks the result in two
 * ways: against a byte table written out by hand, and by reading the bytes back and comparing
 * timelines. A timeline holds absolute times, so it does not matter which event of a list carried
 * a delta. The same parameter lists also go through the stream writer, which must agree with the
 * whole-list writer byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "events/meta_event.h"
#include "events/smf_read.h"
#include "events/smf_write.h"
#include "events/tests/hex_test_support.h"
#include "events/tests/smf_test_support.h"

namespace tembrix::testing {
namespace {

// A failed read gives a text that starts with "error: ", which no timeline does, so the comparison
// fails and shows the reason.
std::string readBack(const Bytes& file) {
    MevAnch list;
    SmfError error;
    if (readSmf(file.data(), file.size(), list, error) != 0) return "error: " + describeSmfError(error);
    return timeline(list);
}

TEST(SmfWrite, WritesOneTrackAtOneTickPerMillisecond) {
    MevAnch list;
    appendTimed(list, {{0, {0x90, 0x3C, 0x40}}, {300, {0x80, 0x3C, 0x40}}, {20, {}}});
    // 500 ticks per quarter at 500000 us per quarter make one tick 1000 us. The delta 300 is 2 *
    // 128 + 44, hence 82 2C. The track length 20 is 7 bytes of tempo, 4 of note-on, 5 of note-off
    // and 4 of track end.
    const Bytes expected = {
        'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,
        0,    0,    1,    0x01, 0xF4,  // format 0, 1 track, division 500
        'M',  'T',  'r',  'k',  0,    0,    0,    20,   0x00,
        0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                    // 500000 us per quarter
        0x00, 0x90, 0x3C, 0x40, 0x82, 0x2C, 0x80, 0x3C, 0x40,  // 300 ms
        0x14, 0xFF, 0x2F, 0x00,                                // the trailing 20 ms, then the end of the track
    };
    EXPECT_EQ(smfBytes(list), expected);
}

struct RoundTrip {
    const char* what;
    std::vector<Timed> messages;
};

class SmfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SmfRoundTrip, ReadsBackTheSameMessagesAtTheSameTimes) {
    MevAnch list;
    appendTimed(list, GetParam().messages);
    EXPECT_EQ(readBack(smfBytes(list)), timeline(list));
}

// tembrix-replay writes its MIDI file as the recording is made, holding no more than a chunk.
TEST_P(SmfRoundTrip, StreamedEventByEventGivesTheBytesOfTheWholeList) {
    MevAnch list;
    appendTimed(list, GetParam().messages);
    TempFolder folder;
    std::FILE* out = std::fopen(folder.file("s.mid").c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    SmfFileStream stream(out);
    for (const MevBase* e = list.first(); e != &list; e = e->next) stream.add(*e);
    // finish() needs the file still open, and the file is closed before it is read back so that
    // nothing stays in the stdio buffer.
    EXPECT_EQ(stream.finish(), 0);
    std::fclose(out);
    const std::string text = readFile(folder.file("s.mid"));
    EXPECT_EQ(Bytes(text.begin(), text.end()), smfBytes(list));
}

// The gap of 300000000 ms is more than the 268435455 that a four-byte delta can hold, so the
// writer has to split it. Both gaps together make 2100000000, still within a signed 32-bit
// integer.
INSTANTIATE_TEST_SUITE_P(
    Lists, SmfRoundTrip,
    ::testing::Values(
        RoundTrip{"empty", {}},
        RoundTrip{"channel messages of every kind",
                  {{0, {0xC0, 0x05}},
                   {0, {0x90, 0x3C, 0x40}},
                   {5, {0xE0, 0x00, 0x40}},
                   {7, {0xA0, 0x3C, 0x10}},
                   {9, {0xB3, 0x07, 0x64}},
                   {9000, {0xD3, 0x20}},
                   {1, {0x80, 0x3C, 0x40}}}},
        RoundTrip{"system exclusive whole and unterminated",
                  {{0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {3, {0xF0, 0x43, 0x10}}, {4, {0xF8}}, {0, {0xF0}}}},
        RoundTrip{"system common and real time",
                  {{2, {0xF2, 0x10, 0x20}}, {0, {0xF3, 0x01}}, {1, {0xF6}}, {1, {0xFA}}, {1, {0xFC}}}},
        RoundTrip{"gaps beyond one delta", {{300000000, {0x90, 0x3C, 0x40}}, {1800000000, {}}}},
        RoundTrip{"only trailing time", {{1234, {}}}}),
    test::CaseName());

TEST(SmfWrite, PassesOnTheTimeOfCommentsAndOfMessagesItCannotWrite) {
    MevAnch list;
    appendTimed(list, {{10, {0x90, 0x3C, 0x40}}, {5, {0x90, 0x3E}}, {6, {0x90, 0x40, 0x90}}});
    auto comment = std::make_unique<MetaKip>(-1, -1);
    comment->delta = 7;
    list.linkAtEnd(std::move(comment));
    appendTimed(list, {{1, {0x80, 0x3C, 0x40}}});
    int skipped = 0;
    const Bytes file = smfBytes(list, &skipped);
    EXPECT_EQ(skipped, 2);  // the cut note-on and the one holding a status byte
    // The deltas of the two skipped messages and of the comment move on to the note-off: 10 + 5 +
    // 6 + 7 + 1 = 29. The comment is not counted as skipped.
    EXPECT_EQ(readBack(file), "@10: 90 3C 40\n@29: 80 3C 40\nend@29\n");
}

TEST(SmfWriteFile, WritesTheBytesOrLeavesNothingBehind) {
    TempFolder folder;
    MevAnch list;
    appendTimed(list, {{0, {0x90, 0x3C, 0x40}}});
    ASSERT_EQ(writeSmfFile(folder.file("a.mid").c_str(), list), 0);
    const std::string text = readFile(folder.file("a.mid"));
    EXPECT_EQ(Bytes(text.begin(), text.end()), smfBytes(list));
    // The parent folder does not exist, so the write must fail, and it must not create the folder
    // on the way.
    EXPECT_EQ(writeSmfFile(folder.file("missing/a.mid").c_str(), list), -1);
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

}  // namespace
}  // namespace tembrix::testing
