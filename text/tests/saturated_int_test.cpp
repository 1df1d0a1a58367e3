/*
 * Checks reading a signed decimal number from the start of a text: which white space is skipped,
 * where the digits end and what happens beyond the int32 range. One table of cases runs twice, the
 * second time under a German locale, so that the result cannot depend on the locale. The last test
 * looks at the details readSaturated reports and holds parseSaturated to the same value.
 */
#include "text/saturated_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "testing/thread_locale.h"

namespace tembrix {
namespace {

struct Case {
    const char* text;
    int32_t value;
};

// Some literals are split after the escape because a hexadecimal escape would take the 5 that
// follows as one more of its digits.
const Case kCases[] = {
    {" \t\n\v\f\r42", 42},  // the C locale's six white-space characters
    {"\xA0"
     "5",
     0},  // no-break space (Latin-1) is no white space
    {"\xC2\xA0"
     "5",
     0},  // nor in UTF-8
    {"\x1C"
     "5",
     0},  // nor the separator controls
    {"-0", 0},
    {"+-5", 0},
    {"12 34", 12},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MIN},
    {"000000000000000000000000000007", 7},  // leading zeros never saturate
};

TEST(ParseSaturated, SkipsOnlyTheCLocalesWhiteSpaceAndSaturatesAtTheInt32Ends) {
    for (const Case& c : kCases) EXPECT_EQ(parseSaturated(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseSaturated, ReadsTheSameUnderADecimalCommaLocale) {
    const test::ThreadLocale german(LC_ALL_MASK, "de_DE.UTF-8");
    if (!german.installed()) GTEST_SKIP() << "no de_DE locale";
    for (const Case& c : kCases) EXPECT_EQ(parseSaturated(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parseSaturated("1,5"), 1);
}

TEST(ReadSaturated, SaysWhetherThereWereDigitsWhereTheyEndAndWhetherTheNumberWasTooLarge) {
    struct Read {
        const char* text;
        bool hasDigits;
        bool saturated;
        const char* rest;  // what follows the digits
    };
    // Far more digits than an int64_t holds: the value is clamped after every digit, so it never
    // overflows. The table keeps a pointer into this string, which must outlive it.
    const std::string nines(300, '9');
    const Read reads[] = {
        {"300 ms", true, false, " ms"},   {"nan", false, false, "nan"},    {"  -", false, false, "  -"},
        {"1.5", true, false, ".5"},       {"2147483647", true, false, ""}, {"2147483648", true, true, ""},
        {"-2147483648", true, false, ""}, {"-2147483649", true, true, ""}, {nines.c_str(), true, true, ""},
    };
    for (const Read& r : reads) {
        const SaturatedNumber n = readSaturated(r.text);
        EXPECT_EQ(n.hasDigits, r.hasDigits) << r.text;
        EXPECT_EQ(n.saturated, r.saturated) << r.text;
        EXPECT_STREQ(n.end, r.rest) << r.text;
        EXPECT_EQ(n.value, parseSaturated(r.text)) << r.text;
    }
}

}  // namespace
}  // namespace tembrix
