/*
 * Checks the list of just ratios and the weights drawn from it. The list tests start from the
 * shipped ratios and compare a whole size as text, so order and inversions count as well. The
 * weight tests first pass deviations in cents straight to the rule, then let it find them from
 * bends by way of the nearest ratio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tuning/weight_rule.h"

namespace tembrix {
namespace {

std::string names(const JustRatios& r, int j) {
    std::string out;
    for (const JustRatio& x : r.ofSize(j)) out += x.text + "(" + x.inverse + ") ";
    return out;
}

TEST(JustRatios, TheShippedOnesAreTheHeadersListWithTheirInversions) {
    const JustRatios r = JustRatios::shipped();
    EXPECT_EQ(names(r, 1), "16/15(15/8) ");
    EXPECT_EQ(names(r, 2), "9/8(16/9) 10/9(9/5) ");
    EXPECT_EQ(names(r, 5), "4/3(3/2) ");
    EXPECT_EQ(names(r, 6), "45/32(64/45) 64/45(45/32) ");
}

TEST(JustRatios, AnAddedRatioGoesUnderItsSizeOrItsInversionsAndATritoneBringsItsInversion) {
    const struct {
        const char* ratio;
        int size;
        const char* listed;  // the list of that size afterwards
    } cases[] = {
        {"7/6", 3, "6/5(5/3) 7/6(12/7) "},
        {"7/4", 2, "9/8(16/9) 10/9(9/5) 8/7(7/4) "},
        {"7/2", 2, "9/8(16/9) 10/9(9/5) 8/7(7/4) "},  // an octave up is the same pitch class
        {"7/5", 6, "45/32(64/45) 64/45(45/32) 7/5(10/7) 10/7(7/5) "},
        {"9/8", 2, "9/8(16/9) 10/9(9/5) "},  // named already
        {"5^(1/4)", 5, "4/3(3/2) 2/(5^(1/4))(5^(1/4)) "},
    };
    // Each case starts from a new shipped list, so no addition shows in a later one. 7/4 is about
    // 969 cents, nearest 10 semitones, and is therefore listed by its inversion 8/7 under size 2.
    for (const auto& c : cases) {
        JustRatios r = JustRatios::shipped();
        std::string what;
        ASSERT_EQ(r.add(c.ratio, what), 0) << c.ratio << ": " << what;
        EXPECT_EQ(names(r, c.size), c.listed) << c.ratio;
    }
    JustRatios r = JustRatios::shipped();
    std::string what;
    EXPECT_EQ(r.add("81/80", what), -1);
    EXPECT_NE(what.find("unison or an octave"), std::string::npos) << what;
    EXPECT_EQ(r.add("3/0", what), -1);
    EXPECT_TRUE(r == JustRatios::shipped()) << "a refused ratio adds nothing";
}

TEST(RuleWeight, GivesTheImportanceWhenPureNothingAtTwelveCentsAndFitsSixColumns) {
    EXPECT_EQ(ruleWeight(5, 0), 1000);
    EXPECT_EQ(ruleWeight(4, 12), 0);
    EXPECT_EQ(ruleWeight(3, 15.641287), -280);  // the equal-tempered minor third
    EXPECT_EQ(ruleWeight(5, 1.955), 973);
    // The values follow importance x (1 - (cents / 12)^2): 1000 x (1 - (50 / 12)^2) = -16361.
    EXPECT_EQ(ruleWeight(5, 50), -16361);
    EXPECT_EQ(ruleWeight(5, 500), kLeastWeight);  // far beyond: held where 6 columns hold it
}

TEST(RuleWeight, JudgesAPairByTheNearestRatioOfItsSize) {
    std::array<int32_t, 12> bends{};
    // 10/9 is 182.40 cents, so D is bent 17.60 cents flat of its tempered 200.
    bends[2] = static_cast<int32_t>(std::lround((1200 * std::log2(10.0 / 9) - 200) * kBendsPerCent));  // D at 10/9
    const JustRatios r = JustRatios::shipped();
    // 9/8 stands first in the list but lies 21.5 cents away, so this shows that distance decides,
    // not order.
    EXPECT_EQ(nearestJust(r, 2, intervalCents(bends, 0, 2)).text, "10/9");
    EXPECT_EQ(ruleWeightOf(bends, 0, 2, r), 100);
    EXPECT_EQ(ruleWeightOf(bends, 2, 5, r), -1653) << "D-G, 517.60 cents, 19.55 sharp of 4/3";
}

}  // namespace
}  // namespace tembrix
