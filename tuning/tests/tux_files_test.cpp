// Tuning files written and read back, and the shipped files through a Scala scale and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/thread_locale.h"
#include "tuning/scala_map.h"
#include "tuning/scl_read.h"
#include "tuning/scl_text.h"
#include "tuning/tests/log_folder.h"
#include "tuning/tuning_show.h"
#include "tuning/tux_read.h"
#include "tuning/tux_text.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// Weights are compared through weight() for all 144 ordered pairs, so both halves of the symmetric
// table are checked. Name and key are not compared. The ASSERT leaves only this helper at the
// first differing weight; the calling test goes on.
void expectSameTuning(const Tuning& a, const Tuning& b) {
    EXPECT_EQ(a.bends, b.bends);
    for (int p = 0; p < 12; ++p)
        for (int q = 0; q < 12; ++q) ASSERT_EQ(a.weight(p, q), b.weight(p, q)) << p << "," << q;
}

std::vector<fs::path> shippedFiles() {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
        if (e.path().extension() == ".tux") paths.push_back(e.path());
    // directory_iterator gives entries in no set order; sorting makes the test visit the files in
    // the same order on each run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(TuxRoundTrip, EveryShippedFileGoesToAScaleAndBackWithItsBendsWeightsAndName) {
    // With no files the loop below would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(shippedFiles().empty());
    for (const fs::path& path : shippedFiles()) {
        SCOPED_TRACE(path.filename().string());
        Tuning shipped;
        TuxFault fault;
        std::vector<TuxFault> notes;
        std::string title;
        ASSERT_EQ(readTuxFile(path.string(), shipped, fault, &notes, &title), 0) << fault.what;
        // The streamed operands are evaluated only when the expectation fails, so front() is never
        // called on an empty list.
        EXPECT_TRUE(notes.empty()) << notes.front().line << ": " << notes.front().what;

        std::istringstream scl(sclText(shipped, nameInTitle(title), path.filename().string()));
        Scale scale;
        ScalaFault sclFault;
        ASSERT_EQ(readScl(scl, scale, sclFault), 0) << sclFault.line << ": " << sclFault.what;
        TuningRecipe recipe;
        ScalaMapFault mapFault;
        ASSERT_EQ(scaleRecipe(scale, nullptr, 0, recipe, mapFault), 0) << mapFault.what;
        std::string what;
        if (path.filename() == "just7.tux") {  // its weights count these as just too
            // The ratios have to be in the recipe before makeTuning gets it. The scale carries
            // pitches, not the choice of ratios that count as just.
            for (const char* r : {"7/4", "7/6"}) ASSERT_EQ(recipe.just.add(r, what), 0);
        }
        // The name went out through sclText and comes back as the description, so the title check
        // at the end covers that trip too.
        recipe.name = scale.description;
        Tuning back;
        ASSERT_EQ(makeTuning(recipe, back, what), 0) << what;
        expectSameTuning(back, shipped);

        std::string text;
        ASSERT_EQ(tuxText(recipe, back, text, what), 0) << what;
        // The + 1 takes in the line break. Were there none, npos + 1 would wrap to 0 and the empty
        // substring would fail the comparison.
        EXPECT_EQ("# " + title + "\n", text.substr(0, text.find('\n') + 1));
    }
}

class TuxText : public LogFolderTest {};

TEST_F(TuxText, ReadsBackAsTheSameTuningUpToTheWidestValuesItsColumnsHold) {
    Tuning t;
    for (int p = 0; p < 12; ++p) {
        // Both values take exactly 8 characters: eight digits, or a sign and seven digits.
        t.bends[static_cast<std::size_t>(p)] = p % 2 ? -9999999 : 99999999;
        // The weights take 6 characters each. setWeight stores both orders, so the later visit of
        // a pair decides: C-C# gets 999998 at p = 0, q = 1, then -99999 at p = 1, q = 0.
        for (int q = 0; q < 12; ++q) t.setWeight(p, q, (p * 12 + q) % 3 == 0 ? -99999 : 999999 - p - q);
    }
    TuningRecipe recipe;
    recipe.name = "Widest";
    std::string text, what;
    ASSERT_EQ(tuxText(recipe, t, text, what), 0) << what;
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before the file is read.
    std::ofstream("widest.tux") << text;
    Tuning back;
    TuxFault fault;
    std::vector<TuxFault> notes;
    ASSERT_EQ(readTuxFile("widest.tux", back, fault, &notes), 0) << fault.what;
    EXPECT_TRUE(notes.empty());
    expectSameTuning(back, t);

    // Each value lies one step past the widest that fits: 99999999 + 1 has nine digits, and
    // -9999999 - 1 needs a sign and eight digits.
    const struct {
        const char* what;
        int bend;
        int weight;
        const char* message;
    } tooWide[] = {
        {"a bend of 9 digits", 100000000, 0, "the bend 100000000 of C does not fit 8 columns"},
        {"a bend of 8 digits and a sign", -10000000, 0, "does not fit 8 columns"},
        {"a weight of 7 digits", 0, 1000000, "the weight 1000000 of C-C# does not fit 6 columns"},
        {"a weight of 5 digits and a sign", 0, -100000, "does not fit 6 columns"},
    };
    for (const auto& c : tooWide) {
        // A fresh tuning is 0 throughout, so the one value set here is the only cause for refusal.
        Tuning wide;
        wide.bends[0] = c.bend;
        wide.setWeight(0, 1, c.weight);
        EXPECT_EQ(tuxText(recipe, wide, text, what), -1) << c.what;
        EXPECT_NE(what.find(c.message), std::string::npos) << c.what << ": " << what;
    }
}

TEST(WrittenNumbers, HaveDecimalPointsUnderADecimalCommaLocale) {
    // Held by pointer so that the locale can be ended in the middle of the test, once the texts
    // are written.
    auto numeric = std::make_unique<test::ThreadLocale>(LC_NUMERIC_MASK, "de_DE.UTF-8");
    if (!numeric->installed()) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    TuningRecipe recipe;
    std::string what, text;
    ASSERT_EQ(readPitchTerms("1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8", TuningRecipe::Source::kRatios,
                             recipe, what),
              0);
    Tuning t;
    ASSERT_EQ(makeTuning(recipe, t, what), 0);
    ASSERT_EQ(tuxText(recipe, t, text, what), 0);
    // Both texts have to be made while the comma locale is installed; made after the reset they
    // would prove nothing.
    const std::string scl = sclText(t, "just", "just.tux");
    const std::string shown = showText(t, 0, recipe.just, "just.tux");
    numeric.reset();
    EXPECT_NE(text.find("C#  16/15     +11.73\n"), std::string::npos);
    // The scale is written from the rounded bend, not from the ratio: 16/15 lies 11.7313 cents
    // above 100, which is 961 bend units of 1/8192 semitone, and 961 / 81.92 = 11.73096.
    EXPECT_NE(scl.find(" 111.73096 C#\n"), std::string::npos) << scl;
    EXPECT_NE(shown.find("C#        961    +11.73    111.73\n"), std::string::npos) << shown;
}

TEST(CommentLines, KeepsLineBreaksAndWrapsLongLinesAtSpaces) {
    const std::string word10 = "abcdefghi ";
    std::string longLine;
    for (int i = 0; i < 12; ++i) longLine += word10;  // 120 characters
    const std::string text = commentLines("first\n\n" + longLine);
    // The empty line becomes a bare "#" without a trailing space; the two lines with their breaks
    // make 10 characters.
    EXPECT_EQ(text.substr(0, 10), "# first\n#\n");
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), kHeaderWidth) << line;
        EXPECT_EQ(line[0], '#');
        ++count;
    }
    // One line for "first", one for the empty line and two for the wrapped 120 characters.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(commentLines(std::string(200, 'x')), "# " + std::string(200, 'x') + "\n") << "a word longer than a line";
}

}  // namespace
}  // namespace tembrix
