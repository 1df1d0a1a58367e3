/*
 * Takes characters straight from the stream's buffer and stops at the first one that would exceed
 * the limit.
 */
#include "tuning/bounded_lines.h"

namespace tembrix {

BoundedLines::Result BoundedLines::next(std::string& line) {
    line.clear();
    if (tooLong_) return kTooLong;
    std::streambuf* buffer = in_.rdbuf();
    if (buffer == nullptr) return kEnd;
    bool any = false;
    for (;;) {
        const auto c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (!any) return kEnd;
            break;
        }
        // Counted at a line's first character, so meeting the end of the text does not raise the
        // number.
        if (!any) ++lineNumber_;
        any = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        // With a limit of 3, "abc\r\n" still passes: the carriage return is skipped before this
        // test.
        if (line.size() == maxLength_) {
            tooLong_ = true;
            line.clear();
            return kTooLong;
        }
        line.push_back(static_cast<char>(c));
    }
    return kLine;
}

}  // namespace tembrix
