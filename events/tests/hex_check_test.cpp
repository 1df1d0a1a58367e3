/*
 * Runs the hex text checker over faulty and sound input and holds its faults to their place and
 * wording. A table of texts with one expected fault each drives the parameterized test. The tests
 * after it cover accepted texts, the order and limit of several faults, the messages decoded along
 * the way, and raw bytes, whose faults carry offsets instead of lines. The last test requires a
 * stream to give the same faults as the same text in memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "events/hex_check.h"
#include "events/tests/hex_test_support.h"

namespace tembrix {
namespace {

using testing::readFile;

// Line and column count from 1, and a column is a character, not a byte: in the UTF-8 case the 7
// is at column 8 although ten bytes lead up to and include it. The message is only a part of the
// expected wording, looked up with find.
struct FaultCase {
    const char* what;
    const char* text;
    int line;
    int column;
    const char* message;
};

class HexCheckFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HexCheckFaults, AreFoundAtTheirLineAndColumn) {
    const FaultCase& c = GetParam();
    HexFault fault;
    // The check returns false and describes one fault, even where the text goes on to cause
    // others.
    EXPECT_FALSE(checkHexText(c.text, fault));
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_NE(fault.what.find(c.message), std::string::npos) << fault.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexCheckFaults,
    ::testing::Values(FaultCase{"lone digit before a newline", "90 3C 40\n 9\n", 2, 2, "single hex digit"},
                      FaultCase{"lone digit before a comment", "90 3C 4(x)0", 1, 7, "single hex digit"},
                      FaultCase{"lone digit at the end", "90 3C 40 8", 1, 10, "end of the file"},
                      FaultCase{"lone digit after a comment in UTF-8", "(Gr\xC3\xBC\xC3\x9F) 7", 1, 8,
                                "single hex digit"},
                      FaultCase{"comment never closed", "90 3C 40\n  (held [on\n", 2, 3, "never closed"},
                      FaultCase{"data byte first", "(start) 3C 40", 1, 9, "data byte 3C with no status byte"},
                      FaultCase{"status byte inside a message", "90 3C\n   90 3C 40", 2, 4,
                                "status byte 90 inside the message begun at line 1, column 1"},
                      FaultCase{"message cut at the end", "C0 05\r\n90 3C", 2, 1, "cut short"},
                      FaultCase{"stray F7", "F7", 1, 1, "F7 with no system exclusive"},
                      FaultCase{"sysex without its end", "F0 7E 01", 1, 1, "without F7"},
                      FaultCase{"status byte inside a sysex", "F0 7E 90 F7", 1, 7, "inside the system exclusive"},
                      FaultCase{"delta record cut", "90 3C 40 F1 10", 1, 10, "cut short"},
                      FaultCase{"digits apart", "90 3C 40\n9G 3C 50", 2, 1, "the digits of the byte 93 stand apart"},
                      FaultCase{"digits across a blank", "9 0 3C 40", 1, 1,
                                "the digits of the byte 90 stand apart (the 0 is at column 3)"},
                      FaultCase{"hex written the C way", "0x90 3C 40", 1, 1, "stand apart"}),
    test::CaseName());

TEST(HexCheck, AcceptsRunningStatusRealTimeInsideMessagesCommentsAndEmptyMetaEvents) {
    HexFault fault;
    // The pair 3E 40 runs on the status 90 and has the clock byte F8 between its two bytes. 5:0 is
    // octave notation for 3C, FF stands alone as an empty meta event, and C0 05 06 is two program
    // changes.
    EXPECT_TRUE(checkHexText("(a) 90 3C 40 3E F8 40 [b {c}] F1 05 00 FF 80 5:0 40 F0 7E F8 F7 C0 05 06", fault))
        << fault.what;
    EXPECT_TRUE(checkHexText("", fault));
    // A tune request takes one data byte, as the reader reads it and the recording writes it.
    EXPECT_TRUE(checkHexText("90 3C 40 F6 00 80 3C 40", fault)) << fault.what;
}

TEST(HexCheck, AcceptsWhatTheWriterWrites) {
    HexFault fault;
    const std::string example = readFile(std::string(TEMBRIX_SOURCE_DIR) + "/tools/examples/scale.hp");
    // An empty text passes the check, so without this line an unreadable example file would count
    // as a success.
    ASSERT_FALSE(example.empty());
    EXPECT_TRUE(checkHexText(example, fault)) << fault.line << ":" << fault.column << " " << fault.what;
}

TEST(HexCheck, NamesEveryFaultInTextOrderNotJustTheFirst) {
    const std::vector<HexFault> faults = hexTextFaults("90 3C 40\n 9\n8 0 3C\n3 (never", 100);
    std::vector<std::string> named;
    named.reserve(faults.size());
    for (const HexFault& f : faults) named.push_back(describeHexFault("x.hp", f));
    EXPECT_EQ(named,
              (std::vector<std::string>{
                  "x.hp:2:2: a single hex digit, which the reader drops",
                  "x.hp:3:1: the digits of the byte 80 stand apart (the 0 is at column 3); the reader joins them",
                  "x.hp:3:1: message cut short by the end of the file",
                  "x.hp:4:1: a single hex digit, which the reader drops",
                  "x.hp:4:3: comment never closed",
              }));
    // Twelve separated digits make six bytes 99, each with its digits apart, so there are more
    // faults than the three asked for.
    EXPECT_EQ(hexTextFaults("9 9 9 9 9 9 9 9 9 9 9 9", 3).size(), 3u) << "the check stops at the number asked";
    EXPECT_TRUE(hexTextFaults("90 3C 40", 100).empty());
}

// The checker reads as the reader does: its messages are the reader's (hexTextFaults is held
// against the reader by the hex text fuzz target on any text).
TEST(HexCheck, GivesTheMessagesAsTheReaderMakesThemWithTheirTimes) {
    // A delta record F1 carries its low seven bits first: 0A 00 is 10 ms, 7F 3F is 127 + 63 * 128
    // = 8191, and 01 00 is 1. Times are sums from the start, hence 10 and then 10 + 8191 + 1 =
    // 8202.
    std::vector<CheckedMessage> messages;
    ASSERT_TRUE(
        hexTextFaults("90 3C 40 F1 0A 00 3C 00 3E 40 (c) F1 7F 3F F1 01 00 C0 F8 05 FF F0 7E F7", 100, &messages)
            .empty());
    EXPECT_EQ(messages, (std::vector<CheckedMessage>{
                            {0, {0x90, 0x3C, 0x40}},
                            {10, {0x80, 0x3C, 0x40}},  // a note-on of velocity 0 becomes a note-off ...
                            {10, {0x80, 0x3E, 0x40}},  // ... whose status runs on
                            {8202, {0xF8}},            // a real-time byte inside a message comes first
                            {8202, {0xC0, 0x05}},
                            {8202, {0xF0, 0x7E, 0xF7}},
                        }));
}

TEST(MidiBytes, AreCheckedForTheFaultsOfTheirMessagesAtTheirOffsets) {
    // The pair 3E 40 at offset 4 is no fault, as it runs on the 90 at offset 1. The 3C at offset 0
    // has no status to run on.
    const unsigned char bytes[] = {0x3C, 0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF7, 0x90, 0x3C};
    std::vector<std::string> named;
    for (const HexFault& f : midiByteFaults(bytes, sizeof bytes, 100)) named.push_back(describeHexFault("x.bytes", f));
    EXPECT_EQ(named, (std::vector<std::string>{
                         "x.bytes: byte offset 0: data byte 3C with no status byte before it",
                         "x.bytes: byte offset 6: F7 with no system exclusive begun before it",
                         "x.bytes: byte offset 7: message cut short by the end of the file",
                     }));
}

TEST(HexCheck, RefusesASysexLongerThanTheReadersBuffer) {
    std::string text = "F0 ";
    // With F0 and F7 the message has 67002 bytes, just over the limit of 67000.
    for (int i = 0; i < 67000; ++i) text += "01 ";
    text += "F7";
    HexFault fault;
    EXPECT_FALSE(checkHexText(text, fault));
    EXPECT_NE(fault.what.find("longer than 67000"), std::string::npos);
}

// A stream is checked as the same text in memory is, holding a byte of it at a time: a file of
// any length. The summary counts the messages and adds up their time.
TEST(HexCheck, AStreamGivesTheFaultsOfItsTextAndCountsItsMessages) {
    // The second text is the one free of faults among those that are not empty; it ends in a delta
    // record with no message after it.
    const std::string texts[] = {
        "90 3C 40\n 9\n8 0 3C\n3 (never",
        "90 3C 40 F1 0A 00 3C 00 3E 40 (c) F1 7F 3F F1 01 00 C0 F8 05 FF F0 7E F7 F1 05 00",
        "9" + std::string(100000, 'x') + "0 3C 40",  // the digits of a byte far apart
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::vector<CheckedMessage> messages;
        const std::vector<HexFault> inMemory = hexTextFaults(text, 100, &messages);
        // fmemopen may refuse a size of 0, so the empty text is read from /dev/null. The
        // const_cast writes nothing, because the mode is read only.
        std::FILE* stream =
            text.empty() ? std::fopen("/dev/null", "rb") : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        ASSERT_NE(stream, nullptr);
        HexSummary summary;
        const std::vector<HexFault> streamed = hexStreamFaults(stream, 100, &summary);
        std::fclose(stream);
        ASSERT_EQ(streamed.size(), inMemory.size());
        for (std::size_t i = 0; i < streamed.size(); ++i)
            EXPECT_EQ(describeHexFault("x", streamed[i]), describeHexFault("x", inMemory[i]));
        EXPECT_EQ(summary.messages, messages.size());
        // The trailing F1 05 00 counts towards the end time although no message follows it: 8202 +
        // 5 = 8207.
        if (inMemory.empty() && !text.empty()) {
            EXPECT_EQ(summary.endMs, 8207);
        }
    }
    const unsigned char bytes[] = {0x3C, 0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF7, 0x90, 0x3C};
    std::FILE* raw = fmemopen(const_cast<unsigned char*>(bytes), sizeof bytes, "rb");
    // These are the nine bytes of the in-memory test above, so the third fault must again be the
    // message begun at offset 7.
    const std::vector<HexFault> streamed = midiStreamFaults(raw, 100);
    std::fclose(raw);
    ASSERT_EQ(streamed.size(), 3u);
    EXPECT_EQ(describeHexFault("x.bytes", streamed[2]),
              "x.bytes: byte offset 7: message cut short by the end of the file");
}

}  // namespace
}  // namespace tembrix
