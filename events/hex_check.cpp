#include "events/hex_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "events/hex_brackets.h"
#include "events/mev_sys.h"

namespace tembrix {

namespace {

// One byte of the input, at the position of its first digit (of the byte itself in a stream).
struct Token {
    int value = 0;
    int line = 0;
    long column = 0;
};

// Faults as they are found, up to a number.
class Faults {
public:
    Faults(std::vector<HexFault>& out, std::size_t max) : out_(out), max_(max) {}
    void add(int line, long column, std::string what) {
        if (!full()) out_.push_back({line, column, std::move(what)});
    }
    void add(const Token& at, std::string what) { add(at.line, at.column, std::move(what)); }
    bool full() const { return out_.size() >= max_; }

private:
    std::vector<HexFault>& out_;
    std::size_t max_;
};

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string hex2(int b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

std::string place(const Token& t) {
    if (t.line == 0) return "byte offset " + std::to_string(t.column);
    return "line " + std::to_string(t.line) + ", column " + std::to_string(t.column);
}

// The characters or bytes of a text in memory, one at a time; -1 at its end.
class TextSource {
public:
    TextSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    int next() { return at_ < size_ ? data_[at_++] : -1; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The same from a stream, read unlocked: it belongs to the check while it runs.
class StreamSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {}
    int next() {
        const int c = getc_unlocked(stream_);
        return c == EOF ? -1 : c;
    }

private:
    std::FILE* stream_;
};

// The bytes of hex event text as the reader's tokenizer forms them, one at a time. It holds
// nothing of the text but its place in it.
template <class Source>
class HexTokens {
public:
    HexTokens(Source& source, Faults& faults) : source_(source), faults_(faults) {}

    bool next(Token& token) {
        for (int c = source_.next(); c >= 0; c = source_.next()) {
            if (c == '\r') continue;  // the reader skips it as if it were not there
            const bool inComment = depths_.any();
            const bool bracket = depths_.take(c);
            if (!inComment && depths_.any()) {
                commentLine_ = line_;
                commentColumn_ = column_;
            }
            const bool lineBreak = bracket || depths_.any() || c == '\n';
            const int d = hexValue(c);
            if (lineBreak) {
                if (digits_ == 1) faults_.add(digit_, "a single hex digit, which the reader drops");
                digits_ = 0;
            } else if (d >= 0) {
                if (digits_ == 0) {
                    digit_ = {d * 16, line_, column_};
                    between_ = 0;
                    betweenColon_ = false;
                } else {
                    digit_.value += d;
                    if (between_ > 0 && !(between_ == 1 && betweenColon_)) apart(d);
                }
                ++digits_;
            } else {
                if (c == ':') digit_.value = digit_.value * 12 / 16;
                if (digits_ == 1) {
                    if (between_ == 0) betweenColon_ = c == ':';
                    if (between_ < 2) ++between_;  // whether one ":" alone stands there is all that counts
                }
            }
            advance(c);
            if (digits_ == 2) {
                digits_ = 0;
                token = digit_;
                return true;
            }
        }
        if (!ended_) {
            ended_ = true;
            if (depths_.any()) faults_.add(commentLine_, commentColumn_, "comment never closed");
            if (digits_ == 1) faults_.add(digit_, "a single hex digit at the end of the file");
        }
        return false;
    }

private:
    // The reader pairs any two digits that no line end or comment parts: "9G 3C" is the byte 93.
    void apart(int second) {
        faults_.add(digit_, "the digits of the byte " + hex2(digit_.value) + " stand apart (the " +
                                hex2(second).substr(1) + " is at column " + std::to_string(column_) +
                                "); the reader joins them");
    }

    void advance(int c) {
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {  // a UTF-8 character's later bytes take no column
            ++column_;
        }
    }

    Source& source_;
    Faults& faults_;
    int line_ = 1;
    long column_ = 1;
    int digits_ = 0;
    Token digit_;
    int between_ = 0;            // characters between the first digit of a byte and the second (0, 1, 2: more)
    bool betweenColon_ = false;  // the first of them is ":"
    BracketDepths depths_;
    int commentLine_ = 0;
    long commentColumn_ = 0;
    bool ended_ = false;
};

// The bytes of a raw stream, each at its offset.
template <class Source>
class ByteTokens {
public:
    explicit ByteTokens(Source& source) : source_(source) {}
    bool next(Token& token) {
        const int b = source_.next();
        if (b < 0) return false;
        token = {b, 0, at_};
        ++at_;
        return true;
    }

private:
    Source& source_;
    long at_ = 0;
};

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

// Messages from a token source as the feed protocol forms them (Part of the event factory's
// rules: running status, real-time bytes as messages of their own, F1 records as time).
template <class Tokens>
class MessageChecker {
public:
    MessageChecker(Tokens& tokens, Faults& faults, std::vector<CheckedMessage>* messages, HexSummary* summary)
        : tokens_(tokens), faults_(faults), messages_(messages), summary_(summary) {}

    void run() {
        while (!faults_.full() && peek() != nullptr) message();
        if (summary_ != nullptr) summary_->endMs = timeMs_;
    }

private:
    const Token* peek() {
        if (!peeked_) {
            Token t;
            if (tokens_.next(t)) peeked_ = t;
        }
        return peeked_ ? &*peeked_ : nullptr;
    }
    Token take() {
        Token t = *peek();
        peeked_.reset();
        return t;
    }

    void message() {
        const Token start = *peek();
        int status = start.value;
        if (isRealTime(status)) {
            take();
            realTime(status);
            return;
        }
        if (status < 0x80) {
            if (running_ < 0) {
                take();
                faults_.add(start, "data byte " + hex2(status) + " with no status byte before it");
                return;
            }
            status = running_;  // this byte is the first data byte
        } else {
            take();
        }
        if (status < 0xF0) running_ = status;
        if (status == 0xF7) {
            faults_.add(start, "F7 with no system exclusive begun before it");
            return;
        }
        const int n = dataBytesOf(status);
        if (n < 0)
            systemExclusive(start);
        else
            dataBytes(start, status, n);
    }

    void dataBytes(const Token& start, int status, int n) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(status)};
        while (static_cast<int>(bytes.size()) <= n) {
            const Token* t = peek();
            if (t == nullptr) {
                faults_.add(start, "message cut short by the end of the file");
                return;
            }
            if (isRealTime(t->value)) {  // a message of its own
                realTime(take().value);
                continue;
            }
            if (t->value >= 0x80) {  // left for the next message
                faults_.add(*t, "status byte " + hex2(t->value) + " inside the message begun at " + place(start));
                return;
            }
            bytes.push_back(static_cast<uint8_t>(take().value));
        }
        complete(std::move(bytes));
    }

    void systemExclusive(const Token& start) {
        std::vector<uint8_t> bytes{0xF0};
        bool tooLong = false;
        for (;;) {
            const Token* t = peek();
            if (t == nullptr) {
                faults_.add(start, "system exclusive without F7 at its end");
                return;
            }
            if (isRealTime(t->value)) {
                realTime(take().value);
                continue;
            }
            if (t->value != 0xF7 && t->value >= 0x80) {  // left for the next message
                faults_.add(*t,
                            "status byte " + hex2(t->value) + " inside the system exclusive begun at " + place(start));
                return;
            }
            const int b = take().value;
            if (!tooLong && bytes.size() >= static_cast<std::size_t>(MevSysExcl::kOpenCapacity)) {
                tooLong = true;  // the reader refuses it whole, up to its F7
                faults_.add(start,
                            "system exclusive longer than " + std::to_string(MevSysExcl::kOpenCapacity) + " bytes");
            }
            if (!tooLong) bytes.push_back(static_cast<uint8_t>(b));
            if (b == 0xF7) break;
        }
        if (!tooLong) complete(std::move(bytes));
    }

    void realTime(int status) {
        if (status != 0xFF) emit({static_cast<uint8_t>(status)});  // FF makes an empty meta event
    }

    void complete(std::vector<uint8_t> bytes) {
        if (bytes[0] == 0xF1) {  // a delta-time record: time for what follows, no message
            timeMs_ += bytes[1] + 128 * bytes[2];
            return;
        }
        if ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0) {
            // As the reader makes it; the note-off it makes sets the running status.
            bytes = {static_cast<uint8_t>(0x80 | (bytes[0] & 0x0F)), bytes[1], 0x40};
            running_ = bytes[0];
        }
        emit(std::move(bytes));
    }

    void emit(std::vector<uint8_t> bytes) {
        if (summary_ != nullptr) ++summary_->messages;
        if (messages_ != nullptr) messages_->push_back({timeMs_, std::move(bytes)});
    }

    Tokens& tokens_;
    Faults& faults_;
    std::vector<CheckedMessage>* messages_;
    HexSummary* summary_;
    std::optional<Token> peeked_;
    int running_ = -1;
    int64_t timeMs_ = 0;
};

template <class Source>
std::vector<HexFault> hexFaultsOf(Source& source, std::size_t maxFaults, std::vector<CheckedMessage>* messages,
                                  HexSummary* summary) {
    std::vector<HexFault> found;
    Faults faults(found, maxFaults);
    HexTokens<Source> tokens(source, faults);
    MessageChecker<HexTokens<Source>>(tokens, faults, messages, summary).run();
    if (!faults.full()) {
        Token rest;
        while (tokens.next(rest)) {}  // the end's own faults, when the messages ended first
    }
    // A message's fault is found at its end but named at its start.
    std::stable_sort(found.begin(), found.end(), [](const HexFault& a, const HexFault& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return found;
}

template <class Source>
std::vector<HexFault> byteFaultsOf(Source& source, std::size_t maxFaults, HexSummary* summary) {
    std::vector<HexFault> found;
    Faults faults(found, maxFaults);
    ByteTokens<Source> tokens(source);
    MessageChecker<ByteTokens<Source>>(tokens, faults, nullptr, summary).run();
    return found;
}

}  // namespace

std::vector<HexFault> hexTextFaults(std::string_view text, std::size_t maxFaults,
                                    std::vector<CheckedMessage>* messages) {
    TextSource source(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return hexFaultsOf(source, maxFaults, messages, nullptr);
}

std::vector<HexFault> hexStreamFaults(std::FILE* stream, std::size_t maxFaults, HexSummary* summary) {
    StreamSource source(stream);
    return hexFaultsOf(source, maxFaults, nullptr, summary);
}

std::vector<HexFault> midiByteFaults(const unsigned char* data, std::size_t size, std::size_t maxFaults) {
    TextSource source(data, size);
    return byteFaultsOf(source, maxFaults, nullptr);
}

std::vector<HexFault> midiStreamFaults(std::FILE* stream, std::size_t maxFaults) {
    StreamSource source(stream);
    return byteFaultsOf(source, maxFaults, nullptr);
}

bool checkHexText(std::string_view text, HexFault& fault) {
    const std::vector<HexFault> faults = hexTextFaults(text, 1);
    fault = faults.empty() ? HexFault{} : faults.front();
    return faults.empty();
}

std::string describeHexFault(const std::string& path, const HexFault& fault) {
    if (fault.line == 0) return path + ": byte offset " + std::to_string(fault.column) + ": " + fault.what;
    return path + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.what;
}

}  // namespace tembrix
