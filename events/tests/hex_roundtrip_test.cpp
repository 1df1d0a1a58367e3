// A list written as hex event text reads back into the same messages with the same timing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/hex_event_file.h"
#include "events/hex_text_stream.h"
#include "events/meta_event.h"
#include "events/mev_anch.h"
#include "events/tests/hex_test_support.h"

namespace tembrix {
namespace {

using testing::appendTimed;
using testing::describe;
using testing::TempFolder;

// Each message is a delta in milliseconds with its bytes. An entry without bytes, such as {20000,
// {}}, is time at the end of the list that no message follows.
struct RoundTrip {
    const char* what;
    std::vector<testing::Timed> messages;
};

// Both parameterized tests below run on each list of the table, so a new case is checked for
// reading back and for writing in pieces.
class HexRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(HexRoundTrip, ReadsBackTheMessagesAndTimingThatWereWritten) {
    MevAnch original;
    appendTimed(original, GetParam().messages);
    TempFolder folder;
    const std::string path = folder.file("blahq.hp");
    HexEventFile out(path.c_str(), &original);
    ASSERT_EQ(out.write(nullptr), 0);

    // The file is read into a list of its own, so events of the original cannot stand in for
    // events that were lost. The lists are compared by their descriptions, and the file's text is
    // printed on a mismatch.
    MevAnch back;
    HexEventFile in(path.c_str(), &back);
    ASSERT_EQ(in.read(nullptr), 0);
    EXPECT_EQ(describe(back), describe(original)) << testing::readFile(path);
}

// The journal of a recording writes its hex text a few events at a time, as they come.
TEST_P(HexRoundTrip, WrittenInPiecesGivesTheSameTextAsWrittenWhole) {
    MevAnch list;
    appendTimed(list, GetParam().messages);
    std::string whole;
    // The text written in one go is the reference for each piece size below.
    ASSERT_EQ(HexEventFile("", &list).writeToText(whole), 0);
    for (int piece = 1; piece <= 3; ++piece) {
        char* data = nullptr;
        std::size_t size = 0;
        // open_memstream sets data and size when the stream is flushed or closed, so they are read
        // only after fclose. The buffer then belongs to the test and must be released with free.
        std::FILE* stream = open_memstream(&data, &size);
        HexTextStream text(stream);
        MevBase* from = list.first();
        while (from != &list) {
            MevBase* to = from;
            // A piece runs from from up to but not including to, and the list itself is the end
            // mark. With five events and a piece size of 2, the writes take 2, 2 and 1 events.
            for (int n = 0; n < piece && to != &list; ++n) to = to->next;
            text.write(from, to);
            from = to;
        }
        // The writer is flushed before the stream is closed, as anything it still holds could no
        // longer be written afterwards.
        ASSERT_EQ(text.flush(), 0);
        std::fclose(stream);
        EXPECT_EQ(std::string(data, size), whole) << piece << " at a time";
        std::free(data);
    }
}

std::vector<unsigned char> longSysex() {
    std::vector<unsigned char> bytes{0xF0};
    // The mask keeps the values below 80, so none can be taken for a status byte or for the
    // closing F7: after 127 the count starts again at 0. The message has 202 bytes in all.
    for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<unsigned char>(i & 0x7F));
    bytes.push_back(0xF7);
    return bytes;
}

// A delta record has two data bytes with the low seven bits first, so 8191 is F1 7F 3F. The two
// bytes can hold at most 16383, which means that 1000000 has to be split over several records and
// add up again when read. F6 is given with the one data byte the reader expects after it. The
// unfinished B0 07 has to stand last, because bytes of a following message would come where its
// missing byte belongs.
INSTANTIATE_TEST_SUITE_P(Lists, HexRoundTrip,
                         ::testing::Values(RoundTrip{"the worked example",
                                                     {{0, {0xC0, 0x00}},
                                                      {0, {0x90, 0x3C, 0x40}},
                                                      {5, {0xE0, 0x00, 0x40}},
                                                      {500, {0x80, 0x3C, 0x40}},
                                                      {9000, {0x91, 0x40, 0x50}},
                                                      {20000, {}}}},
                                           RoundTrip{"every channel class on several channels",
                                                     {{1, {0x8F, 0x00, 0x7F}},
                                                      {2, {0x9A, 0x7F, 0x01}},
                                                      {3, {0xA2, 0x3C, 0x10}},
                                                      {4, {0xB5, 0x40, 0x7F}},
                                                      {5, {0xC9, 0x7F}},
                                                      {6, {0xD3, 0x22}},
                                                      {7, {0xEC, 0x7F, 0x7F}}}},
                                           RoundTrip{"system common and real-time messages",
                                                     {{0, {0xF2, 0x10, 0x20}},
                                                      {10, {0xF3, 0x05}},
                                                      {0, {0xF6, 0x00}},
                                                      {1, {0xF4}},
                                                      {2, {0xF8}},
                                                      {3, {0xFA}},
                                                      {4, {0xFB}},
                                                      {5, {0xFC}},
                                                      {6, {0xFE}},
                                                      {7, {0xF9}}}},
                                           RoundTrip{"deltas at and around the record limit",
                                                     {{8191, {0xC0, 0x01}},
                                                      {8192, {0xC0, 0x02}},
                                                      {16383, {0xC0, 0x03}},
                                                      {16384, {0xC0, 0x04}},
                                                      {1000000, {0xC0, 0x05}},
                                                      {1, {}}}},
                                           RoundTrip{"a long system exclusive message wrapped over lines",
                                                     {{12, longSysex()}, {3, {0xC0, 0x01}}}},
                                           RoundTrip{"an unfinished message at the end",
                                                     {{0, {0x90, 0x3C, 0x40}}, {40, {0xB0, 0x07}}}},
                                           RoundTrip{"a dense chord",
                                                     {{0, {0x90, 0x3C, 0x40}},
                                                      {0, {0x90, 0x40, 0x40}},
                                                      {0, {0x90, 0x43, 0x40}},
                                                      {300, {0x80, 0x3C, 0x40}},
                                                      {0, {0x80, 0x40, 0x40}},
                                                      {0, {0x80, 0x43, 0x40}}}}),
                         test::CaseName());

TEST(HexRoundTripComments, KeepsCommentsTheirTextAndColumnBeforeTheirMessage) {
    TempFolder folder;
    const std::string path = folder.file("notes.hp");
    // The column of {soft} counts from 0: 9 characters of the note-on, 6 blanks, 8 characters of
    // the delta record and 3 blanks make 26.
    testing::writeFile(path, "(take one)\n90 5:0 40      F1 64 00   {soft} 80 5:0 40 ");
    MevAnch first;
    HexEventFile in(path.c_str(), &first);
    ASSERT_EQ(in.read(nullptr), 0);
    const std::string rewritten = folder.file("again.hp");
    // A name passed to write takes the place of the constructor's path, so the input file is left
    // alone and the two texts can differ.
    ASSERT_EQ(in.write(rewritten.c_str()), 0);
    MevAnch second;
    HexEventFile again(rewritten.c_str(), &second);
    ASSERT_EQ(again.read(nullptr), 0);
    EXPECT_EQ(describe(second), describe(first));
    EXPECT_EQ(describe(first),
              "MetaKip @0: 28 74 61 6B 65 20 6F 6E 65 29\n"
              "MevNoteOn @0: 90 3C 40\n"
              "MetaKip @100: 7B 73 6F 66 74 7D\n"
              "MevNoteOff @0: 80 3C 40\n");
    // The soft comment is the third event, after the first comment and the note-on, which is what
    // makes the cast to MetaKip valid.
    const auto* soft = static_cast<const MetaKip*>(second.first()->next->next);
    EXPECT_EQ(soft->column, 26);
    // The delta record stays in front of the comment, which takes the 100 ms, and the note-off
    // moves to a line of its own.
    EXPECT_EQ(testing::readFile(rewritten),
              "(take one)\n90 5:0 40      F1 64 00   {soft}\n" + std::string(30, ' ') + "80 5:0 40 ");
}

TEST(HexRoundTripComments, ClosesACommentCutAtItsSizeLimitSoThatTheNextMessageSurvives) {
    TempFolder folder;
    const std::string path = folder.file("long.hp");
    // The comment is longer than the 67000 bytes kept, so its own closing brackets are lost in the
    // first read. Written back without closing ones, it would swallow the note-on as comment text.
    testing::writeFile(path, "([" + std::string(70000, 'x') + "]) 90 3C 40");
    MevAnch first;
    HexEventFile in(path.c_str(), &first);
    ASSERT_EQ(in.read(nullptr), 0);
    // With a null name, write goes to the constructor's path, so this replaces the file just read.
    ASSERT_EQ(in.write(nullptr), 0);
    MevAnch second;
    HexEventFile again(path.c_str(), &second);
    ASSERT_EQ(again.read(nullptr), 0);
    // An empty list returns itself from first(), so the byte count below needs a real event.
    ASSERT_NE(second.first(), &second);
    EXPECT_EQ(second.first()->byteCount(), 67000);  // cut again, but closed by the added "])"
    // The description gives the comment a single line, however long. Cutting up to the first line
    // feed leaves just what follows the comment.
    EXPECT_EQ(describe(second).substr(describe(second).find('\n') + 1), "MevNoteOn @0: 90 3C 40\n");
}

}  // namespace
}  // namespace tembrix
