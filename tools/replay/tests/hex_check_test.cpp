/*
 * Checks which hex texts checkHexText accepts and, for those it refuses, the line, column and
 * message it leaves in HexFault. The faults form a table run through one parameterized test; the
 * accepted texts and the length limit have tests of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/replay/hex_check.h"
#include "tools/replay/tests/replay_test_support.h"

namespace tembrix::testing {
namespace {

// Line and column count from 1. The message is only a fragment to be found in the fault's text, so
// the wording around it may change.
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
    EXPECT_FALSE(checkHexText(c.text, fault));
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_NE(fault.what.find(c.message), std::string::npos) << fault.what;
}

// A misplaced byte is reported where it stands, a message or system exclusive cut short where it
// begins. Columns count characters, not bytes: in the UTF-8 case the 7 is the tenth byte but
// stands in column 8. A CR LF pair ends one line, not two.
INSTANTIATE_TEST_SUITE_P(Cases, HexCheckFaults, ::testing::Values(
    FaultCase{"lone digit before a newline", "90 3C 40\n 9\n", 2, 2, "single hex digit"},
    FaultCase{"lone digit before a comment", "90 3C 4(x)0", 1, 7, "single hex digit"},
    FaultCase{"lone digit at the end", "90 3C 40 8", 1, 10, "end of the file"},
    FaultCase{"lone digit after a comment in UTF-8", "(Gr\xC3\xBC\xC3\x9F) 7", 1, 8, "single hex digit"},
    FaultCase{"comment never closed", "90 3C 40\n  (held [on\n", 2, 3, "never closed"},
    FaultCase{"data byte first", "(start) 3C 40", 1, 9, "data byte 3C with no status byte"},
    FaultCase{"status byte inside a message", "90 3C\n   90 3C 40", 2, 4, "status byte 90 inside the message begun at line 1, column 1"},
    FaultCase{"message cut at the end", "C0 05\r\n90 3C", 2, 1, "cut short"},
    FaultCase{"stray F7", "F7", 1, 1, "F7 with no system exclusive"},
    FaultCase{"sysex without its end", "F0 7E 01", 1, 1, "without F7"},
    FaultCase{"status byte inside a sysex", "F0 7E 90 F7", 1, 7, "inside the system exclusive"},
    FaultCase{"delta record cut", "90 3C 40 F1 10", 1, 10, "cut short"}),
    NameFromWhat());

TEST(HexCheck, AcceptsRunningStatusRealTimeInsideMessagesCommentsAndEmptyMetaEvents) {
    HexFault fault;
    // 3E F8 40 is a second note under the running status 90, with a real-time byte between its
    // data bytes. C0 05 06 likewise holds two program changes.
    EXPECT_TRUE(checkHexText("(a) 90 3C 40 3E F8 40 [b {c}] F1 05 00 FF 80 5:0 40 F0 7E F8 F7 C0 05 06", fault))
        << fault.what;
    EXPECT_TRUE(checkHexText("", fault));
    // A tune request takes one data byte, as the reader reads it and the recording writes it.
    EXPECT_TRUE(checkHexText("90 3C 40 F6 00 80 3C 40", fault)) << fault.what;
}

TEST(HexCheck, AcceptsWhatTheWriterWrites) {
    HexFault fault;
    const std::string example = readFile(std::string(TEMBRIX_SOURCE_DIR) + "/tools/examples/scale.hp");
    // An empty text passes the check, as the test above shows, so an example that could not be
    // read would otherwise go unnoticed.
    ASSERT_FALSE(example.empty());
    EXPECT_TRUE(checkHexText(example, fault)) << fault.line << ":" << fault.column << " " << fault.what;
}

TEST(HexCheck, RefusesASysexLongerThanTheReadersBuffer) {
    std::string text = "F0 ";
    // With F0 and F7 around them, 67000 data bytes make 67002, just past the limit.
    for (int i = 0; i < 67000; ++i) text += "01 ";
    text += "F7";
    HexFault fault;
    EXPECT_FALSE(checkHexText(text, fault));
    EXPECT_NE(fault.what.find("longer than 67000"), std::string::npos);
}

}  // namespace
}  // namespace tembrix::testing
