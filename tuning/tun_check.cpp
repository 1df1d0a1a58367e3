#include "tuning/tun_check.h"

#include <cstring>

#include "events/mev_chan.h"
#include "tuning/tuning.h"

namespace tembrix {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The columns as the message shows them: control characters as "?".
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    return out;
}

// Characters that carry a number on past its columns: more digits, or a fraction.
bool continuesNumber(char c) { return isDigit(c) || c == '.' || c == ','; }

}  // namespace

std::string numberFieldFault(const char* line, int first, int last, bool lastOfLine) {
    const std::string columns = "columns " + std::to_string(first) + "-" + std::to_string(last);
    std::string field;
    int column = 1;
    const char* c = line;
    for (; *c != '\0' && column <= last; ++c, ++column)
        if (column >= first) field += *c;
    // A field the line does not reach reads 0: nothing but spaces stands from its first column on.
    if (field.find_first_not_of(' ') == std::string::npos && std::strspn(c, " ") == std::strlen(c)) return "";
    if (field.find('\t') != std::string::npos) return "a tab in " + columns + " (numbers are lined up with spaces)";
    const std::size_t begin = field.find_first_not_of(' ');
    if (begin == std::string::npos) return "no number in " + columns;
    const std::size_t end = field.find_last_not_of(' ') + 1;
    const std::string number = field.substr(begin, end - begin);
    std::size_t digits = number[0] == '+' || number[0] == '-' ? 1 : 0;
    const std::size_t signLength = digits;
    while (digits < number.size() && isDigit(number[digits])) ++digits;
    if (digits == signLength || digits != number.size())
        return "\"" + shown(number) + "\" in " + columns + " is not a whole number";
    const int width = last - first + 1;
    const bool reachesLast = end == static_cast<std::size_t>(width);
    if (lastOfLine && reachesLast && column == last + 1 && continuesNumber(line[last]))
        return "the number in " + columns + " runs on into column " + std::to_string(last + 1);
    return "";
}

bool tuningBendWithinRange(int32_t fileBend, int rangeSemitones) {
    return bendWithinRange(fileBend * kFileBendToEngine, rangeSemitones);
}

}  // namespace tembrix
