#include "text/saturated_int.h"

#include <limits>

namespace tembrix {
namespace {

// The C locale's white space; std::isspace would follow the program's locale.
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

SaturatedNumber readSaturated(const char* text) {
    SaturatedNumber n;
    n.end = text;
    const char* p = text;
    while (isWhiteSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Counted towards the negative end, which holds one more value than the positive.
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n.hasDigits = true;
        value = value * 10 - (*p - '0');
        if (value < kMin) {
            value = kMin;
            n.saturated = true;
        }
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (!negative) {
        if (value < -kMax) n.saturated = true;  // 2147483648 and up
        value = value < -kMax ? kMax : -value;
    }
    n.value = static_cast<int32_t>(value);
    if (n.hasDigits) n.end = p;
    return n;
}

int32_t parseSaturated(const char* text) { return readSaturated(text).value; }

}  // namespace tembrix
