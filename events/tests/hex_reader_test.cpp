// The hex event text reader and its tokenizer: bytes, octave notation, comments, bad input.
#include <climits>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/byte_feed.h"
#include "events/hex_event_file.h"
#include "events/meta_event.h"
#include "events/mev_anch.h"
#include "events/tests/hex_test_support.h"
#include "testing/thread_locale.h"

namespace tembrix {
namespace {

using testing::appendTimed;
using testing::describe;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The list that text reads into, described one event a line.
std::string readText(const std::string& text) {
    // fmemopen may refuse a buffer of size 0, so empty text is read from /dev/null instead.
    std::FILE* stream =
        text.empty() ? std::fopen("/dev/null", "rb") : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    MevAnch list;
    HexEventFile file("unused", &list);
    // Reading returns 0 whatever the text holds: bad input shows in the events, not in the result.
    // The stream stays open after the read and is closed here.
    EXPECT_EQ(file.readFrom(stream), 0);
    std::fclose(stream);
    return describe(list);
}

// The text is a std::string, not a char pointer, because the binary junk case has a zero byte at
// its start and would otherwise end there.
struct ReadCase {
    const char* what;
    std::string text;
    const char* events;
};

class HexReader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HexReader, ReadsTextIntoEvents) { EXPECT_EQ(readText(GetParam().text), GetParam().events); }

// Octave notation is octave * 12 + note in hex digits, so 5:0 is 60 = 3C and A:7 is 127 = 7F.
// Delta records add up: F1 7F 3F is 8191, F1 29 06 is 41 + 6 * 128 = 809, together 9000. In "9(x)0
// 3C 40" the comment drops the 9, and the remaining digits pair up as 03 and C4 with a lone 0 left
// over: a data byte without status, then a program change without its data.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexReader,
    ::testing::Values(
        ReadCase{"plain hex pairs", "90 3C 40", "MevNoteOn @0: 90 3C 40\n"},
        ReadCase{"octave notation", "90 5:0 40", "MevNoteOn @0: 90 3C 40\n"},
        ReadCase{"lower case, digits apart, letters ignored", "9 0x3c   4zz0", "MevNoteOn @0: 90 3C 40\n"},
        ReadCase{"the highest octave notation", "90 A:7 01", "MevNoteOn @0: 90 7F 01\n"},
        ReadCase{"a line feed drops a lone digit", "9\n90 3C 40", "MevNoteOn @0: 90 3C 40\n"},
        ReadCase{"carriage returns are dropped", "90 3C\r\n 40\r\n", "MevNoteOn @0: 90 3C 40\n"},
        ReadCase{"running status makes a second note-on", "90 3C 40 3E 41",
                 "MevNoteOn @0: 90 3C 40\nMevNoteOn @0: 90 3E 41\n"},
        ReadCase{"a velocity-0 note-on becomes a note-off and the running status follows it", "90 3C 00 3E 40",
                 "MevNoteOff @0: 80 3C 40\nMevNoteOff @0: 80 3E 40\n"},
        ReadCase{"delta records add up and go to the next message", "F1 7F 3F F1 29 06 C0 05",
                 "MevProgChg @9000: C0 05\n"},
        ReadCase{"trailing records leave one delta-time event", "C0 05 F1 64 00 F1 64 00",
                 "MevProgChg @0: C0 05\nMevDT @200:\n"},
        ReadCase{"a real-time byte inside a message goes before it", "90 F8 3C 40",
                 "MevRTClock @0: F8\nMevNoteOn @0: 90 3C 40\n"},
        ReadCase{"a file beginning with a data byte gives an empty meta event", "3C C0 05",
                 "MetaEvent @0:\nMevProgChg @0: C0 05\n"},
        ReadCase{"comments side by side become one comment without the blank", "(one) (two) 90 3C 40",
                 "MetaKip @0: 28 6F 6E 65 29 28 74 77 6F 29\nMevNoteOn @0: 90 3C 40\n"},
        ReadCase{"a comment between two digits drops the first one", "9(x)0 3C 40",
                 "MetaKip @0: 28 78 29\nMetaEvent @0:\nMevProgChg @0: C4\n"},
        ReadCase{"a comment inside a message goes before the message", "90 3C [v] 40",
                 "MetaKip @0: 5B 76 5D\nMevNoteOn @0: 90 3C 40\n"},
        ReadCase{"a comment takes the delta before it", "F1 64 00 (c) 90 3C 40",
                 "MetaKip @100: 28 63 29\nMevNoteOn @0: 90 3C 40\n"},
        ReadCase{"bracket kinds nest apart and digits inside are text", "[a(1]2) C0 05",
                 "MetaKip @0: 5B 61 28 31 5D 32 29\nMevProgChg @0: C0 05\n"},
        ReadCase{"a stray closing bracket is a comment of its own", ")} C0 05",
                 "MetaKip @0: 29 7D\nMevProgChg @0: C0 05\n"},
        ReadCase{"a comment after the last byte is not kept", "C0 05 (end)", "MevProgChg @0: C0 05\n"},
        ReadCase{"an unclosed comment swallows the rest", "C0 05 (( 90 3C 40", "MevProgChg @0: C0 05\n"},
        ReadCase{"a byte of 0xF8 or more in a comment stays text", std::string("(\xF8\xFF) C0 05"),
                 "MetaKip @0: 28 F8 FF 29\nMevProgChg @0: C0 05\n"},
        ReadCase{"an incomplete message at the end is kept as far as it got", "C0 05 90 3C",
                 "MevProgChg @0: C0 05\nMevNoteOn @0: 90 3C\n"},
        ReadCase{"a system exclusive message takes every byte up to F7", "F0 43 90 F8 F7 C0 05",
                 "MevRTClock @0: F8\nMevSysExcl @0: F0 43 90 F7\nMevProgChg @0: C0 05\n"},
        ReadCase{"binary junk yields what pairs of digits it holds",
                 std::string("\x00\x01\x9C\xFF"
                             "c0\x80"
                             "05",
                             9),
                 "MevProgChg @0: C0 05\n"},
        ReadCase{"empty text", "", ""},
        ReadCase{"a system exclusive beyond its buffer is refused whole, never cut, and what follows reads",
                 [] {
                     // The 67000 data bytes with F0 and F7 exceed the buffer. The F8 before F7
                     // must still come out as an event of its own, and C0 05 must not be taken for
                     // part of the refused message.
                     std::string text = "F0 ";
                     for (int i = 0; i < 67000; ++i) text += "01 ";
                     return text + "F8 F7 C0 05";
                 }(),
                 "MevRTClock @0: F8\nMevProgChg @0: C0 05\n"}),
    test::CaseName());

// A system exclusive of n bytes (F0 ... F7), then a note-on.
std::vector<unsigned char> sysexThenNote(std::size_t n) {
    // Bytes 0 to n - 1 are the system exclusive and the last three are the note-on. The fill value
    // 01 is a data byte, so nothing ends the message before F7. n must be at least 2 to hold both
    // F0 and F7.
    std::vector<unsigned char> bytes(n + 3, 0x01);
    bytes[0] = 0xF0;
    bytes[n - 1] = 0xF7;
    bytes[n] = 0x90;
    bytes[n + 1] = 0x3C;
    bytes[n + 2] = 0x40;
    return bytes;
}

TEST(RawBytes, ASystemExclusiveBeyondItsBufferIsRefusedWholeAndWhatFollowsIsRead) {
    // The limit includes F0 and F7: 67001 bytes in all are refused, while 67000, tested below,
    // still fit.
    const std::vector<unsigned char> tooLong = sysexThenNote(67001);
    // Both calls share this running status. The second stream opens with a status byte of its own,
    // F0, so its result does not depend on what the first one left here.
    RunningStatus running;
    MevAnch list;
    appendEventsFromBytes(list, tooLong.data(), tooLong.size(), running);
    EXPECT_EQ(describe(list), "MevNoteOn @0: 90 3C 40\n");
    const std::vector<unsigned char> fitting = sysexThenNote(67000);
    MevAnch fits;
    appendEventsFromBytes(fits, fitting.data(), fitting.size(), running);
    // In an empty list first() is the list itself, so the byte count below would be asked of the
    // anchor instead of a message.
    ASSERT_NE(fits.first(), &fits);
    EXPECT_EQ(fits.first()->byteCount(), 67000);
}

TEST(HexTokenizer, GivesACommentTheLinePositionOfItsFirstBracket) {
    // Both comments stand between 05 and 90, so one call collects them into a single event. Its
    // column is that of "(a)", with three blanks before it, and not the 2 of "(b)"; columns here
    // count from 0.
    std::string text = "C0 05\n   (a)\n  (b) 90";
    std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
    MevAnch comments;
    int position = 0;
    EXPECT_EQ(readHexByte(stream, &comments, position), 0xC0);
    EXPECT_EQ(readHexByte(stream, &comments, position), 0x05);
    EXPECT_EQ(readHexByte(stream, &comments, position), 0x90);
    // At the end of the stream the result is -1, which no byte can be.
    EXPECT_EQ(readHexByte(stream, &comments, position), -1);
    std::fclose(stream);
    ASSERT_NE(comments.first(), &comments);
    auto* kip = static_cast<MetaKip*>(comments.first());
    EXPECT_EQ(kip->column, 3);
    EXPECT_EQ(kip->byteCount(), 6);  // "(a)" and "(b)": the line feed between is outside both
    EXPECT_FALSE(kip->wantsMore());
}

TEST(HexTokenizer, KeepsTheFirst67000BytesOfAnOverlongComment) {
    // The opening bracket is byte 0 and the x's fill 1 to 66999. The rest is skipped, but still
    // read as comment up to the closing bracket, so that 90 is the next byte.
    std::string text = "(" + std::string(70000, 'x') + ") 90";
    std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
    MevAnch comments;
    int position = 0;
    EXPECT_EQ(readHexByte(stream, &comments, position), 0x90);
    std::fclose(stream);
    EXPECT_EQ(comments.first()->byteCount(), 67000);
    EXPECT_EQ(comments.first()->byteAt(66999), 'x');
}

TEST(HexTokenizer, HoldsTheLinePositionAtItsLimitOnAnEndlessLine) {
    std::string text = "xxxxxxxxxx";
    std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
    // Ten letters from here would pass INT_MAX after the fourth, and overflow of a signed int is
    // undefined. The call also shows that a null comment list is accepted.
    int position = INT_MAX - 4;
    EXPECT_EQ(readHexByte(stream, nullptr, position), -1);
    std::fclose(stream);
    EXPECT_EQ(position, INT_MAX);
}

TEST(HexTokenizer, SurvivesMillionsOfOpeningBracketsAndNoStream) {
    // Each bracket opens a further level, so depth must not cost stack space per level. The
    // comment never closes, which makes the result -1, but its first 67000 bytes are still in the
    // list.
    std::string text(3'000'000, '(');
    std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
    MevAnch comments;
    int position = 0;
    EXPECT_EQ(readHexByte(stream, &comments, position), -1);
    std::fclose(stream);
    EXPECT_EQ(comments.first()->byteCount(), 67000);
    EXPECT_EQ(readHexByte(nullptr, &comments, position), -1);
}

// --- Reading a file ------------------------------------------------------------------------

class HexFileRead : public ::testing::Test {
protected:
    // The list starts with one program change, so each test can tell a replaced list from one left
    // as it was.
    void SetUp() override { appendTimed(list, {{0, {0xC0, 0x01}}}); }

    TempFolder folder;
    MevAnch list;
};

TEST_F(HexFileRead, ReplacesTheListWithTheFilesEvents) {
    const std::string path = folder.file("take.hp");
    writeFile(path, "90 3C 40 F1 0A 00 80 3C 40");
    HexEventFile file(path.c_str(), &list);
    // With a null name, read uses the path given to the constructor. The program change from SetUp
    // must be gone afterwards.
    EXPECT_EQ(file.read(nullptr), 0);
    EXPECT_EQ(describe(list), "MevNoteOn @0: 90 3C 40\nMevNoteOff @10: 80 3C 40\n");
}

TEST_F(HexFileRead, FailsAndKeepsTheListWhenTheFileCannotBeRead) {
    // On Linux a directory can be opened for reading and fails only at the first read. That covers
    // a failure after opening, when the list must still be untouched.
    std::filesystem::create_directory(folder.file("dir"));
    for (const std::string& path : {folder.file("missing.hp"), folder.file("dir")}) {
        HexEventFile file(path.c_str(), &list);
        EXPECT_EQ(file.read(nullptr), -1) << path;
        EXPECT_EQ(describe(list), "MevProgChg @0: C0 01\n") << path;
    }
    HexEventFile noList(folder.file("missing.hp").c_str(), nullptr);
    EXPECT_EQ(noList.read(nullptr), -1);
}

TEST_F(HexFileRead, ReadsTheSameUnderADecimalCommaLocale) {
    // The name of the locale differs between systems, so both spellings are tried and the test is
    // skipped if neither is installed.
    auto german = std::make_unique<test::ThreadLocale>(LC_ALL_MASK, "de_DE.UTF-8");
    if (!german->installed()) german = std::make_unique<test::ThreadLocale>(LC_ALL_MASK, "de_DE");
    if (!german->installed()) GTEST_SKIP() << "no decimal-comma locale installed";
    // Reading and writing both happen while the locale is set, and the results are compared only
    // after it is removed. F1 05 00 gives the pitch bend its 5 ms, and the comma in the comment
    // stays the plain byte 2C.
    const std::string events = readText("(1,5) 90 5:0 40 F1 05 00 E0 00 40");
    MevAnch written;
    appendTimed(written, {{0, {0x90, 0x3C, 0x40}}});
    const std::string path = folder.file("de.hp");
    HexEventFile file(path.c_str(), &written);
    EXPECT_EQ(file.write(nullptr), 0);
    const std::string text = readFile(path);
    german.reset();
    EXPECT_EQ(events, "MetaKip @0: 28 31 2C 35 29\nMevNoteOn @0: 90 3C 40\nMevPchBend @5: E0 00 40\n");
    EXPECT_EQ(text, "90 5:0 40 ");
}

TEST(EventFileBase, ReadsAndWritesNothingAndClonesKeepTheirName) {
    MevAnch list;
    // The base class fails both ways with -1; reading and writing come from a derived class such
    // as HexEventFile.
    EventFile plain("x.hp", &list);
    EXPECT_EQ(plain.read(nullptr), -1);
    EXPECT_EQ(plain.write(nullptr), -1);
    TempFolder folder;
    const std::string path = folder.file("clone.hp");
    writeFile(path, "C0 07");
    HexEventFile original(path.c_str(), &list);
    // The copy must keep the derived type as well as the name and the list pointer: a plain
    // EventFile would return -1 here.
    auto copy = original.clone();
    EXPECT_EQ(copy->read(nullptr), 0);  // a hex file, reading its own name into the same list
    EXPECT_EQ(describe(list), "MevProgChg @0: C0 07\n");
}

}  // namespace
}  // namespace tembrix
