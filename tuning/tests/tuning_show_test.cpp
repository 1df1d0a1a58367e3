/*
 * Loads tuning files from the source tree and compares parts of the report showText makes of them
 * with expected text. Each test reads a file through shipped, renders it for a key number, a set
 * of just ratios and a spelling of the accidentals, then looks at the heading, a table row, the
 * wolf summary or one interval's line. Interval lines go through intervalLine, which evens out the
 * spacing, while direct searches of the text depend on exact spaces and newlines.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tuning/tuning_show.h"
#include "tuning/tux_read.h"

namespace tembrix {
namespace {

// A failed read is recorded with EXPECT, since gtest's ASSERT macros can't be used in a function
// that returns a value; the test then goes on with whatever t holds.
Tuning shipped(const char* name) {
    Tuning t;
    TuxFault fault;
    EXPECT_EQ(readTuxFile(std::string(TEMBRIX_SOURCE_DIR) + "/tunings/" + name, t, fault), 0) << fault.what;
    return t;
}

// The interval's line of the text, its words separated by single spaces.
std::string intervalLine(const std::string& text, const std::string& pair) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, joined;
        words >> word;
        // A blank line leaves word empty, so it is passed over like any other line that doesn't
        // start with the pair.
        if (word != pair) continue;
        joined = word;
        while (words >> word) joined += " " + word;
        return joined;
    }
    // Returned rather than raised as a failure, so the caller's comparison fails and its message
    // names the absent pair.
    return "(no line for " + pair + ")";
}

TEST(ShowText, GivesEachIntervalItsCentsNearestJustRatioErrorWolfMarkAndWeight) {
    const std::string text = showText(shipped("just5.tux"), 0, JustRatios::shipped(), "just5.tux");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "just5.tux: the key of C as written; it loads in all 12 keys (--key 0-11 shows each)");
    // The last column is the equal-tempered 400 cents plus the offset: 400 - 13.68 = 386.32.
    EXPECT_NE(text.find("\nE       -1121    -13.68    386.32\n"), std::string::npos) << text;
    const struct {
        const char* pair;
        const char* line;
    } cases[] = {
        {"C-G", "C-G 701.95 3/2 +0.00 1000"},
        {"D-A", "D-A 680.46 3/2 -21.50 wolf -2210"},  // a fifth, judged as the fourth A-D
        {"D-F", "D-F 294.14 6/5 -21.50 wolf -884"},
        {"D-E", "D-E 182.41 10/9 +0.01 100"},  // the nearer of 9/8 and 10/9
        {"C-F#", "C-F# 590.22 45/32 +0.00 30"},
    };
    for (const auto& c : cases) EXPECT_EQ(intervalLine(text, c.pair), c.line);
    // The 36 are 12 fifths, 12 major thirds and 12 minor thirds. The match ends at a comma, so
    // only the first two wolves listed are pinned.
    EXPECT_NE(text.find("\n12 wolves of the 36 fifths and thirds more than 20 cents from just: C#-E -41.06, "
                        "D-F -21.50,"),
              std::string::npos)
        << text;
}

// A wolf is a fifth or a third far from just: never a second or a tritone, however far, and not
// equal temperament's thirds.
TEST(ShowText, MarksOnlyFifthsAndThirdsMoreThanTwentyCentsOffAsWolves) {
    const std::string meantone = showText(shipped("meantone.tux"), 0, JustRatios::shipped(), "meantone.tux");
    EXPECT_EQ(intervalLine(meantone, "C-C#"), "C-C# 76.05 16/15 -35.68 -392");  // a chromatic semitone
    EXPECT_EQ(intervalLine(meantone, "G#-D#"), "G#-D# 737.63 3/2 +35.68 wolf -7840");
    EXPECT_EQ(intervalLine(meantone, "C#-F"), "C#-F 427.37 5/4 +41.05 wolf -5352");  // a diminished fourth
    // One fifth, four major thirds and three minor thirds: those that span the break in the chain
    // of fifths.
    EXPECT_NE(meantone.find("\n8 wolves of the 36 fifths and thirds"), std::string::npos) << meantone;
    const std::string equal = showText(shipped("equal.tux"), 0, JustRatios::shipped(), "equal.tux");
    EXPECT_EQ(intervalLine(equal, "C-D#"), "C-D# 300.00 6/5 -15.64 -280");
    // The newline straight after "just" checks that no list follows when there are no wolves.
    EXPECT_NE(equal.find("\n0 wolves of the 36 fifths and thirds more than 20 cents from just\n"), std::string::npos)
        << equal;
}

TEST(ShowText, NamesThePitchClassesWithSharpsOrWithFlats) {
    const Tuning just5 = shipped("just5.tux");
    const std::string sharps = showText(just5, 3, JustRatios::shipped(), "just5.tux");
    EXPECT_EQ(sharps.substr(0, sharps.find('\n')), "just5.tux: key D#, the file's C moved up to D#");
    // The spaces after the name tell the pitch's own row from interval lines such as "A#-C".
    EXPECT_NE(sharps.find("\nA#   "), std::string::npos);
    const std::string flats = showText(just5, 3, JustRatios::shipped(), "just5.tux", Accidentals::kFlats);
    EXPECT_EQ(flats.substr(0, flats.find('\n')), "just5.tux: key Eb, the file's C moved up to Eb");
    EXPECT_NE(flats.find("\nBb   "), std::string::npos);
    // Both names are five characters long, so swapping them leaves cents, ratio, error and weight
    // to match exactly.
    EXPECT_EQ(intervalLine(flats, "Gb-Bb"), intervalLine(sharps, "F#-A#").replace(0, 5, "Gb-Bb"));
}

TEST(ShowText, MovesTheFileToTheKeyAsLoadingDoes) {
    const std::string text = showText(shipped("just5.tux"), 2, JustRatios::shipped(), "just5.tux");
    EXPECT_EQ(text.substr(0, text.find('\n')), "just5.tux: key D, the file's C moved up to D");
    // Two semitones up, the file's narrow D-A lands on E-B, and D-A takes over the pure C-G.
    EXPECT_EQ(intervalLine(text, "E-B"), "E-B 680.46 3/2 -21.50 wolf -2210");
    EXPECT_EQ(intervalLine(text, "D-A"), "D-A 701.95 3/2 +0.00 1000");
}

TEST(ShowText, JudgesByTheRatiosGivenAndShowsTheRulesWeightWhereTheFilesDiffers) {
    const Tuning just7 = shipped("just7.tux");
    EXPECT_EQ(intervalLine(showText(just7, 0, JustRatios::shipped(), "just7.tux"), "G-A#"),
              "G-A# 266.87 6/5 -48.77 wolf 400 (the rule gives -6207)");
    JustRatios seven = JustRatios::shipped();
    std::string what;
    ASSERT_EQ(seven.add("7/4", what), 0);
    ASSERT_EQ(seven.add("7/6", what), 0);
    const std::string text = showText(just7, 0, seven, "just7.tux");
    // With 7/6 available the error falls from -48.77 to nothing, so the wolf mark goes too.
    EXPECT_EQ(intervalLine(text, "G-A#"), "G-A# 266.87 7/6 +0.00 400");
    EXPECT_EQ(intervalLine(text, "A#-C"), "A#-C 231.18 8/7 +0.00 100") << "C-A#, 7/4, seen from A#";
    EXPECT_EQ(text.find("the rule gives"), std::string::npos);

    // Key 5 is passed on purpose: with every bend 0 a move changes nothing, and the heading names
    // no key.
    const std::string equal = showText(shipped("equal.tux"), 5, JustRatios::shipped(), "equal.tux");
    EXPECT_EQ(equal.substr(0, equal.find('\n')),
              "equal.tux: every bend 0, equal temperament; it loads as one tuning without a key");
    EXPECT_EQ(intervalLine(equal, "C-E"), "C-E 400.00 5/4 +13.69 -150");
}

}  // namespace
}  // namespace tembrix
