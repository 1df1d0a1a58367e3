// Known scales, written in tests/data as Scala files from their published ratios and cents, made
// into tunings: the bends each pitch class gets, and the weights the rule gives a few intervals.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "tuning/scala_map.h"
#include "tuning/scl_read.h"
#include "tuning/tuning_recipe.h"

namespace tembrix {
namespace {

struct PairWeight {
    int a, b;
    int32_t weight;
};

struct KnownScale {
    const char* file;
    std::array<int32_t, 12> bends;  // round((cents - 100 p) x 81.92)
    std::vector<PairWeight> weights;
};

const KnownScale kKnownScales[] = {
    {"equal.scl",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{0, 7, 973},   // fifth 1.96 cents flat of 3/2
      {0, 4, -150},  // major third 13.69 sharp of 5/4
      {0, 3, -280},  // minor third 15.64 flat of 6/5
      {0, 2, 89}}},  // 3.91 flat of 9/8
    {"just5.scl",
     {0, 961, 320, 1281, -1121, -160, -801, 160, 1121, -1281, 1441, -961},
     {{0, 7, 1000},
      {0, 4, 500},
      {2, 9, -2210},    // the wolf fifth D-A, 40/27
      {4, 8, -5352}}},  // E-Ab, 32/25, 41.06 sharp
    {"pythag.scl",
     {0, 1121, 320, -480, 641, -160, 961, 160, 1281, 480, -320, 801},
     {{0, 7, 1000},
      {0, 4, -1107},    // 81/64
      {11, 3, 487},     // B-Eb, 8192/6561, 1.95 flat of 5/4
      {8, 3, -2819}}},  // the wolf G#-Eb, 23.46 flat
    {"meantone.scl",
     {0, -1962, -561, 841, -1121, 280, -1682, -280, -2242, -841, 561, -1401},
     {{0, 4, 500},
      {0, 7, 800},      // 5/4, and a fifth 5.38 cents flat
      {8, 3, -7840},    // the wolf G#-Eb, 35.68 sharp
      {1, 5, -5352}}},  // C#-F, a diminished fourth 41.06 sharp of 5/4
    {"werck3.scl",
     {0, -801, -641, -480, -801, -160, -961, -320, -641, -961, -320, -641},
     {{0, 4, 447},      // 390.22 cents, 3.91 sharp of 5/4
      {0, 7, 761},      // a quarter of the Pythagorean comma flat
      {5, 0, 1000},     // F-C pure
      {1, 5, -1107}}},  // C#-F 407.82, the Pythagorean third
};

TEST(KnownScales, GiveTheirPublishedBendsAndTheRulesWeights) {
    for (const KnownScale& known : kKnownScales) {
        SCOPED_TRACE(known.file);
        std::ifstream in(std::string(TEMBRIX_TEST_DATA) + "/" + known.file, std::ios::binary);
        Scale scale;
        ScalaFault fault;
        ASSERT_EQ(readScl(in, scale, fault), 0) << fault.line << ": " << fault.what;
        TuningRecipe recipe;
        ScalaMapFault mapFault;
        ASSERT_EQ(scaleRecipe(scale, nullptr, 0, recipe, mapFault), 0) << mapFault.what;
        Tuning t;
        std::string what;
        ASSERT_EQ(makeTuning(recipe, t, what), 0) << what;
        EXPECT_EQ(t.bends, known.bends);
        for (const PairWeight& w : known.weights)
            EXPECT_EQ(t.weight(w.a, w.b), w.weight) << "pitch classes " << w.a << " and " << w.b;
    }
}

}  // namespace
}  // namespace tembrix
