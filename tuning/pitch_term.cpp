/*
 * Turns the text of a pitch into a number, with one function for ratio expressions and one for
 * plain decimals. Ratios go through RatioParser, where expression, factor, base and exponent call
 * one another from the loosest binding to the tightest and share the read position at_. A failing
 * method returns -1 at once and leaves at_ where it stopped; run then builds the message from the
 * recorded error or from that position.
 */
#include "tuning/pitch_term.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tembrix {

namespace {

// A recursive-descent reader of ratio expressions, holding each value as its base-2 logarithm,
// so that powers are products and no intermediate value overflows.
class RatioParser {
public:
    explicit RatioParser(std::string_view text) : text_(text) {}

    int run(double& log2Value, std::string& what) {
        if (!text_.empty() && text_[0] == '-') return fail("a ratio cannot be negative", what);
        // Text left over is a failure too: "3/2x" parses as 3/2 and then gives: unexpected "x" at
        // character 4. When the text has run out, a recorded error is preferred to "ends too
        // soon".
        if (expression(log2Value) != 0 || !atEnd())
            return fail(at_ < text_.size() ? unexpected() : error_.empty() ? "ends too soon" : error_, what);
        return 0;
    }

private:
    static constexpr int kMaxDepth = 32;  // parentheses within parentheses

    int fail(const std::string& why, std::string& what) {
        what = why.empty() ? "not a ratio" : why;
        return -1;
    }
    std::string unexpected() const {
        if (!error_.empty()) return error_;
        return std::string("unexpected \"") + text_[at_] + "\" at character " + std::to_string(at_ + 1);
    }
    int error(const std::string& why) {
        if (error_.empty()) error_ = why;
        return -1;
    }
    bool atEnd() const { return at_ == text_.size(); }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    int expression(double& value) {
        if (factor(value) != 0) return -1;
        for (;;) {
            const bool times = take('*');
            if (!times && !take('/')) return 0;
            double next = 0;
            if (factor(next) != 0) return -1;
            // In logarithms a quotient is a difference: "3/2" gives about 1.585 - 1 = 0.585, which
            // ratioCents turns into about 702 cents.
            value = times ? value + next : value - next;
        }
    }

    int factor(double& value) {
        if (base(value) != 0) return -1;
        // Only one power is taken per base: in "2^3^2" the second "^" is left over and reported at
        // character 4. "(2^3)^2" is accepted.
        if (!take('^')) return 0;
        double power = 0;
        if (exponent(power) != 0) return -1;
        value *= power;
        return 0;
    }

    int base(double& value) {
        if (take('(')) {
            if (++depth_ > kMaxDepth) return error("parentheses nested too deep");
            if (expression(value) != 0) return -1;
            --depth_;
            return take(')') ? 0 : error("\")\" missing");
        }
        uint64_t n = 0;
        if (whole(n) != 0) return -1;
        // The logarithm of zero would be minus infinity, so zero is stopped here, as a divisor as
        // well.
        if (n == 0) return error("a ratio of zero");
        value = std::log2(static_cast<double>(n));
        return 0;
    }

    // ^N, or ^(P), ^(P/Q) with an optional sign on P.
    int exponent(double& power) {
        uint64_t p = 0, q = 1;
        if (!take('(')) {
            if (whole(p) != 0) return -1;
            power = static_cast<double>(p);
            return 0;
        }
        const bool negative = take('-');
        if (!negative) take('+');
        if (whole(p) != 0) return -1;
        if (take('/')) {
            if (whole(q) != 0) return -1;
            if (q == 0) return error("a power divided by zero");
        }
        if (!take(')')) return error("\")\" missing after the power");
        // "2^(-7/12)" gives about -0.5833 here, which factor multiplies by log2(2) = 1, so the
        // result is -700 cents.
        power = static_cast<double>(p) / static_cast<double>(q) * (negative ? -1 : 1);
        return 0;
    }

    int whole(uint64_t& n) {
        const std::size_t start = at_;
        n = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_) {
            const uint64_t digit = static_cast<uint64_t>(text_[at_] - '0');
            // Tests before multiplying, since unsigned arithmetic would wrap without notice. After
            // 1844674407370955161 a further digit 5 just fits, giving UINT64_MAX, and a 6 is
            // refused.
            if (n > (UINT64_MAX - digit) / 10) return error("a number too large");
            n = n * 10 + digit;
        }
        return at_ > start ? 0 : -1;  // the caller names the character out of place
    }

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace

int ratioCents(std::string_view text, double& cents, std::string& what) {
    if (text.empty()) {
        what = "no ratio";
        return -1;
    }
    double log2Value = 0;
    if (RatioParser(text).run(log2Value, what) != 0) return -1;
    cents = 1200.0 * log2Value;
    // Powers nested through parentheses multiply the logarithm again and again and can pass the
    // range of a double.
    if (!std::isfinite(cents)) {
        what = "a ratio too large";
        return -1;
    }
    return 0;
}

int decimalCents(std::string_view text, double& cents, std::string& what) {
    // The syntax is checked here, so that std::from_chars (locale-independent and correctly
    // rounded) never meets an exponent, "inf" or "nan".
    std::size_t i = 0;
    // std::from_chars refuses a leading "+", so either sign is skipped here and a minus is applied
    // to the finished value.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const std::size_t numberStart = i;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            what = std::string("unexpected \"") + c + "\" at character " + std::to_string(i + 1);
            return -1;
        }
    }
    // Catches the empty text, a lone sign and a lone point; past this test text[0] is sure to
    // exist.
    if (digits == 0) {
        what = "no digits";
        return -1;
    }
    double value = 0;
    const char* first = text.data() + numberStart;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        what = "a number too large";
        return -1;
    }
    cents = text[0] == '-' ? -value : value;
    return 0;
}

}  // namespace tembrix
