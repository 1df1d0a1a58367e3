/*
 * Checks hex event text in two passes: the characters are first formed into bytes that remember
 * their line and column, then a checker walks those bytes message by message. Each pass stops at
 * its first fault and writes it to the caller's HexFault, and the second runs only when the first
 * found none. The checker keeps one position in the bytes and the running status, and its helpers
 * move that position past what they accept.
 */
#include "tools/replay/hex_check.h"

#include <cstdio>
#include <vector>

#include "events/hex_brackets.h"
#include "events/mev_sys.h"

namespace tembrix {

namespace {

// One byte of the text, at the position of its first digit.
struct HexToken {
    int value;
    int line;
    int column;
};

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The result is false so that a check can record its fault and give up in one statement.
bool fail(HexFault& fault, int line, int column, const std::string& what) {
    fault.line = line;
    fault.column = column;
    fault.what = what;
    return false;
}

std::string hex2(int b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

std::string at(const HexToken& t) { return "line " + std::to_string(t.line) + ", column " + std::to_string(t.column); }

// The bytes of the text as the hex reader's tokenizer forms them.
bool tokenize(const std::string& text, std::vector<HexToken>& tokens, HexFault& fault) {
    int line = 1, column = 1;
    int digits = 0, value = 0, digitLine = 0, digitColumn = 0;
    int commentLine = 0, commentColumn = 0;
    BracketDepths depths;
    for (const char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        if (c == '\r') continue;  // the reader skips it as if it were not there
        const bool inComment = depths.any();
        const bool bracket = depths.take(c);
        // Set only when the outermost comment opens, so an unclosed comment is reported where it
        // began, not at a bracket nested in it.
        if (!inComment && depths.any()) {
            commentLine = line;
            commentColumn = column;
        }
        // These end a byte begun before them; a space does not, so "9 0" forms 90 just as "90"
        // does.
        const bool lineBreak = bracket || depths.any() || c == '\n';
        const int d = hexValue(c);
        if (lineBreak) {
            if (digits == 1) return fail(fault, digitLine, digitColumn, "a single hex digit, which the reader drops");
            digits = 0;
            value = 0;
        } else if (d >= 0) {
            if (digits == 0) {
                digitLine = line;
                digitColumn = column;
            }
            value = digits == 0 ? d * 16 : value + d;
            ++digits;
        } else if (c == ':') {
            // After the first digit, a colon changes that digit's weight from 16 to 12: "5:4" goes
            // 80, 60, 64, which is hex 40.
            value = value * 12 / 16;
        }
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {  // a UTF-8 character's later bytes take no column
            ++column;
        }
        if (digits == 2) {
            tokens.push_back({value, digitLine, digitColumn});
            digits = 0;
            value = 0;
        }
    }
    if (depths.any()) return fail(fault, commentLine, commentColumn, "comment never closed");
    if (digits == 1) return fail(fault, digitLine, digitColumn, "a single hex digit at the end of the file");
    return true;
}

// Real-time bytes may stand between the bytes of another message, so both readers below step over
// them without counting them.
bool isRealTime(int b) { return b >= 0xF8; }

// Data bytes a status byte takes; -1: system exclusive, up to F7.
int dataBytesOf(int status) {
    if (status < 0xF0) return (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
    switch (status) {
    case 0xF0: return -1;
    case 0xF1:
    case 0xF2: return 2;
    case 0xF3:
    case 0xF6: return 1;  // the reader's tune request takes a data byte
    default: return 0;
    }
}

class MessageChecker {
public:
    MessageChecker(const std::vector<HexToken>& tokens, HexFault& fault) : tokens_(tokens), fault_(fault) {}

    bool run() {
        while (i_ < tokens_.size()) {
            if (!message()) return false;
        }
        return true;
    }

private:
    // Each successful call moves i_ forward, which is what ends run(): a status byte is stepped
    // over here, and a running status is below F0, so it takes at least one data byte.
    bool message() {
        const HexToken& start = tokens_[i_];
        int status = start.value;
        if (status < 0x80) {
            if (running_ < 0)
                return fail(fault_, start.line, start.column, "data byte " + hex2(status) + " with no status byte before it");
            // i_ stays on this byte for dataBytes to count: in 90 3C 40 3E 40 the second message
            // starts at 3E with status 90.
            status = running_;  // this byte is the first data byte
        } else {
            ++i_;
        }
        // System messages leave the running status as it was.
        if (status < 0xF0) running_ = status;
        if (status == 0xF7)
            return fail(fault_, start.line, start.column, "F7 with no system exclusive begun before it");
        const int n = dataBytesOf(status);
        return n < 0 ? systemExclusive(start) : dataBytes(start, n);
    }

    bool dataBytes(const HexToken& start, int n) {
        // The loop's step also runs on continue, so i_ passes a real-time byte while got stays the
        // same.
        for (int got = 0; got < n; ++i_) {
            if (i_ >= tokens_.size())
                return fail(fault_, start.line, start.column, "message cut short by the end of the file");
            const HexToken& t = tokens_[i_];
            if (isRealTime(t.value)) continue;  // a message of its own
            if (t.value >= 0x80)
                return fail(fault_, t.line, t.column,
                            "status byte " + hex2(t.value) + " inside the message begun at " + at(start));
            ++got;
        }
        return true;
    }

    bool systemExclusive(const HexToken& start) {
        // Starts at 1 for the F0 already passed; the closing F7 counts towards the limit too.
        long bytes = 1;
        for (;; ++i_) {
            if (i_ >= tokens_.size())
                return fail(fault_, start.line, start.column, "system exclusive without F7 at its end");
            const HexToken& t = tokens_[i_];
            if (isRealTime(t.value)) continue;
            if (++bytes > MevSysExcl::kOpenCapacity)
                return fail(fault_, start.line, start.column,
                            "system exclusive longer than " + std::to_string(MevSysExcl::kOpenCapacity) + " bytes");
            if (t.value == 0xF7) {
                // Returning skips the loop's own step, so F7 is passed here; left in place, it
                // would be reported as a stray one.
                ++i_;
                return true;
            }
            if (t.value >= 0x80)
                return fail(fault_, t.line, t.column,
                            "status byte " + hex2(t.value) + " inside the system exclusive begun at " + at(start));
        }
    }

    const std::vector<HexToken>& tokens_;
    HexFault& fault_;
    std::size_t i_ = 0;
    int running_ = -1;
};

}  // namespace

bool checkHexText(const std::string& text, HexFault& fault) {
    // Clears what an earlier call left, so line stays 0 when no fault is found.
    fault = HexFault{};
    std::vector<HexToken> tokens;
    if (!tokenize(text, tokens, fault)) return false;
    return MessageChecker(tokens, fault).run();
}

}  // namespace tembrix
