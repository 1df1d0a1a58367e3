/*
 * Formats doubles through std::to_chars and answers "?" when that reports an error.
 */
#include "tuning/decimal_text.h"

#include <charconv>

namespace tembrix {

std::string decimalText(double x, int decimals, bool sign) {
    char text[400];  // the longest double in fixed notation, and its decimals
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "?";
    std::string out(text, end);
    // -0.004 to 2 decimals arrives as "-0.00"; dropping the minus before the sign step lets it
    // become "+0.00" when a sign is wanted.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    if (sign && out[0] != '-') out.insert(out.begin(), '+');
    return out;
}

std::string shortestText(double x) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
    return ec == std::errc() ? std::string(text, end) : "?";
}

}  // namespace tembrix
