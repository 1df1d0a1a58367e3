/*
 * Checks the two readers of pitch terms, one for ratio expressions and one for plain decimal
 * cents. Both return 0 and store the cents, or return -1, with ratioCents also giving the reason
 * in its last argument. Each test runs through a table of texts, and the expected cents come from
 * floating-point arithmetic done here, apart from the parser.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "testing/thread_locale.h"
#include "tuning/pitch_term.h"

namespace tembrix {
namespace {

// An octave, the ratio 2, is 1200 cents, so 2^3 gives 3600.
double cents(double ratio) { return 1200 * std::log2(ratio); }

TEST(RatioCents, ReadsFractionsPowersAndProducts) {
    const struct {
        const char* text;
        double cents;
    } cases[] = {
        {"1", 0},
        {"16/15", cents(16.0 / 15)},
        {"3", cents(3)},
        {"5^(1/4)", cents(5) / 4},
        {"4/5^(3/4)", cents(4) - cents(5) * 3 / 4},  // "^" before "/"
        {"5^(7/4)/16", cents(5) * 7 / 4 - cents(16)},
        {"3/2*(81/80)^(-1/6)", cents(1.5) - cents(81.0 / 80) / 6},
        {"64/81*2^(1/2)", cents(64.0 / 81) + 600},
        {"2^3", 3600},
        {"2/3/5", cents(2.0 / 15)},  // left to right
        {"((3/2))^(+2)", 2 * cents(1.5)},
        {"18446744073709551615", cents(18446744073709551615.0)},
    };
    // Grouping decides several rows: 2/3/5 is 2/15, not 10/3. The longest number is 2^64 - 1, the
    // largest an unsigned 64-bit integer holds; one more is refused in the next test.
    for (const auto& c : cases) {
        double got = 0;
        std::string what;
        ASSERT_EQ(ratioCents(c.text, got, what), 0) << c.text << ": " << what;
        EXPECT_NEAR(got, c.cents, 1e-9) << c.text;
    }
}

TEST(RatioCents, RefusesWhatIsNoPositiveRatioSayingWhy) {
    const struct {
        const char* text;
        const char* what;
    } cases[] = {
        {"", "no ratio"},
        {"0", "a ratio of zero"},
        {"3/0", "a ratio of zero"},
        {"-5/4", "cannot be negative"},
        {"3/2x", "unexpected \"x\" at character 4"},
        {"3/", "ends too soon"},
        {"(3/2", "\")\" missing"},
        {"2^(1/0)", "divided by zero"},
        {"2^(1", "\")\" missing after the power"},
        {"18446744073709551616", "too large"},
        {"1.5", "unexpected \".\""},
        {"((((((((((((((((((((((((((((((((((2))))))))))))))))))))))))))))))))))", "nested too deep"},
    };
    for (const auto& c : cases) {
        double got = 0;
        std::string what;
        EXPECT_EQ(ratioCents(c.text, got, what), -1) << c.text;
        // Only a part of the reason is compared, so its wording may grow around that part.
        EXPECT_NE(what.find(c.what), std::string::npos) << c.text << ": " << what;
    }
}

TEST(DecimalCents, ReadsSignedDecimalsAlsoUnderADecimalCommaLocale) {
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const test::ThreadLocale numeric(LC_NUMERIC_MASK, locale);
        // A machine without the German locale skips that round instead of failing.
        if (!numeric.installed()) continue;
        const struct {
            const char* text;
            double cents;
        } cases[] = {{"111.73", 111.73}, {"-5", -5}, {"+0.5", 0.5}, {".5", 0.5}, {"1200.", 1200}, {"0", 0}};
        for (const auto& c : cases) {
            double got = 0;
            std::string what;
            ASSERT_EQ(decimalCents(c.text, got, what), 0) << locale << " " << c.text << ": " << what;
            // Exact equality: the reader must give the very double the compiler makes of the same
            // digits.
            EXPECT_EQ(got, c.cents) << locale << " " << c.text;
        }
        // "1,5" must fail in both locales, including the one where the comma is the decimal sign.
        for (const char* bad : {"", "-", ".", "1,5", "1e3", "inf", "1.2.3", "12c"}) {
            double got = 0;
            std::string what;
            EXPECT_EQ(decimalCents(bad, got, what), -1) << locale << " " << bad;
        }
    }
}

}  // namespace
}  // namespace tembrix
