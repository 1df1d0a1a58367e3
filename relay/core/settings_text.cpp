/*
 * Stateless text helpers for settings lines and number displays. The settings reader trims, copies
 * and compares keys with them, and takes off the quotes that settingsValueText adds for writing.
 * Buffers belong to the caller, who must make them large enough.
 */
#include "relay/core/settings_text.h"

#include <cstdio>
#include <cstring>

namespace tembrix {

char* trimSpaces(const char* source, char* dest) {
    const char* begin = source;
    while (*begin == ' ') ++begin;
    // For a source of spaces only, begin already stands at the terminator, so the result is empty.
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ') --end;
    const std::size_t n = static_cast<std::size_t>(end - begin);
    // memmove, because the ranges overlap when dest is source.
    std::memmove(dest, begin, n);
    dest[n] = '\0';
    return dest;
}

char* copyPrefix(char* dest, const char* source, std::size_t n) {
    if (n == 0) return nullptr;
    std::size_t i = 0;
    for (; i + 1 < n && source[i] != '\0'; ++i) dest[i] = source[i];
    dest[i] = '\0';
    return dest;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool settingsValueText(const std::string& value, std::string& text) {
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    text = value.substr(0, kSettingsTextMax);
    // Quotes inside need no escape, as the reader removes just the outer pair. They come after the
    // cut, so 255 characters may become 257 in the file.
    if (!text.empty() && (text.front() == '"' || text.front() == ' ' || text.back() == ' ')) text = '"' + text + '"';
    return true;
}

std::string msecText(int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%4d msec", static_cast<int>(value));
    return text;
}

std::string semitonesText(int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%2d semitones", static_cast<int>(value));
    return text;
}

}  // namespace tembrix
