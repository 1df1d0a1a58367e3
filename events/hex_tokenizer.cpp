// The tokenizer of hex event text: hex digit pairs become bytes, bracketed text becomes comment
// events, everything else is skipped.
#include <climits>
#include <cstdio>
#include <memory>

#include "events/hex_brackets.h"
#include "events/hex_event_file.h"
#include "events/meta_event.h"
#include "events/mev_anch.h"

namespace tembrix {

namespace {

constexpr int kCommentCapacity = 67000;

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

MetaKip* startComment(MevAnch* commentList, int linePosition) {
    auto kip = std::make_unique<MetaKip>(-1, -1);
    kip->setBytes(kCommentCapacity, nullptr);
    kip->column = linePosition;
    kip->linkAfter(commentList->last());
    return kip.release();  // the comment list owns it now
}

// Comment text is kept byte for byte: stored directly rather than fed, so that a byte 0xF8-0xFF
// in a comment stays text instead of turning into a real-time message. Beyond the buffer the text
// is lost.
void appendCommentByte(MetaKip* kip, int c) {
    if (kip->count >= 0 && kip->count < kip->capacity) {
        kip->bytes[static_cast<size_t>(kip->count)] = static_cast<unsigned char>(c);
        ++kip->count;
    }
}

void closeComment(MetaKip* kip) {
    if (kip->wantsMore()) kip->doFeed(-1);
}

void advanceLinePosition(int c, int& position) {
    if (c == '\n') {
        position = 0;
    } else if (position < INT_MAX) {
        ++position;
    }
}

}  // namespace

int readHexByte(std::FILE* stream, MevAnch* commentList, int& linePosition) {
    if (stream == nullptr) return -1;
    int digits = 0;
    int value = 0;
    BracketDepths depths;
    MetaKip* comment = nullptr;
    for (;;) {
        const int c = getc_unlocked(stream);
        if (c == EOF) return -1;
        if (c == '\r') continue;  // either line end reads the same
        const bool bracket = depths.take(c);
        const bool commentText = bracket || depths.any();
        const bool lineBreak = commentText || c == '\n';
        if (commentText && commentList != nullptr) {
            if (comment == nullptr) comment = startComment(commentList, linePosition);
            appendCommentByte(comment, c);
        }
        const int d = hexValue(c);
        if (lineBreak) {
            digits = 0;
            value = 0;
        } else if (d >= 0) {
            if (comment != nullptr) {
                closeComment(comment);
                comment = nullptr;
            }
            value = digits == 0 ? d * 16 : value + d;
            ++digits;
        } else if (c == ':') {
            value = value * 12 / 16;
        }
        advanceLinePosition(c, linePosition);
        if (digits == 2) return value;
    }
}

}  // namespace tembrix
