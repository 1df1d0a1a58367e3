// Scala scales and keyboard mappings: what reads, what is refused with which line and why, and
// which scale-and-mapping pairs give twelve pitch classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

#include "tuning/kbm_read.h"
#include "tuning/scala_map.h"
#include "tuning/scl_read.h"

namespace tembrix {
namespace {

// One row for the tests of malformed input, used for scales and mappings alike.
struct BadFile {
    const char* what;
    // A std::string and not a pointer, so that a row can hold a nul byte; such a row passes its
    // length, since construction from a bare literal would stop at the nul.
    std::string text;
    int line;
    const char* message;  // a part of the fault's text
};

// Reads text that is meant to be good. EXPECT is used because ASSERT needs a function returning
// void, so after a failure the test goes on with whatever was read.
Scale sclOf(const std::string& text) {
    std::istringstream in(text);
    Scale scale;
    ScalaFault fault;
    EXPECT_EQ(readScl(in, scale, fault), 0) << fault.line << ": " << fault.what;
    return scale;
}

// The counterpart of sclOf for mappings, with the same behaviour on failure.
KeyboardMap kbmOf(const std::string& text) {
    std::istringstream in(text);
    KeyboardMap map;
    ScalaFault fault;
    EXPECT_EQ(readKbm(in, map, fault), 0) << fault.line << ": " << fault.what;
    return map;
}

const std::string kJust12 = "just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";

TEST(ReadScl, RefusesAMalformedScaleNamingTheLineAndWhy) {
    const BadFile cases[] = {
        {"empty file", "", 0, "no description line"},
        {"only comments", "! a.scl\n!\n", 2, "no description line"},
        {"missing count", "! a.scl\nA scale\n", 2, "note count is missing"},
        {"count of junk", "A scale\ntwelve\n100.0\n", 2, "note count expected, found \"twelve\""},
        {"negative count", "A scale\n-1\n100.0\n", 2, "note count expected"},
        {"count of zero", "A scale\n0\n", 2, "a scale of 0 notes"},
        {"count above the bound", "A scale\n5000\n2/1\n", 2, "a scale of 5000 notes"},
        {"fewer pitches than counted", "A scale\n3\n9/8\n5/4\n", 2, "says 3 notes, but the file holds 2"},
        {"more pitches than counted", "A scale\n1\n9/8\n2/1\n", 4, "the 2nd pitch, but the count on line 2 says 1"},
        {"negative ratio", "A scale\n1\n-2/1\n", 3, "\"-2/1\" is a negative ratio"},
        {"zero ratio", "A scale\n1\n0/1\n", 3, "zero ratio"},
        {"zero denominator", "A scale\n1\n3/0\n", 3, "divides by zero"},
        {"ratio of junk", "A scale\n2\n5/4\nfive/four\n", 4, "neither a ratio"},
        {"ratio cut short", "A scale\n1\n5/\n", 3, "neither a ratio"},
        {"cents of junk", "A scale\n1\n100.0.0\n", 3, "no number of cents"},
        {"number too large", "A scale\n1\n99999999999999999999/1\n", 3, "too large"},
        {"binary bytes", std::string("A scale\n1\n\x01\x02\xff\n", 13), 3, "neither a ratio"},
        {"nul byte in a pitch", std::string("A scale\n1\n2\0/1\n", 14), 3, "neither a ratio"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        Scale scale;
        ScalaFault fault;
        // An ASSERT, since line and reason mean nothing if the file was accepted; it ends the
        // whole test, and the trace above names the row.
        ASSERT_EQ(readScl(in, scale, fault), -1);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.what.find(c.message), std::string::npos) << fault.what;
    }
}

TEST(ReadScl, ReadsCrlfCommentsTextAfterValuesAndAnEmptyDescription) {
    // The byte order mark must be dropped before the first "!" is looked for, or that comment
    // would be taken for the description. The blank line among the pitches is skipped.
    const Scale crlf = sclOf("\xEF\xBB\xBF! a.scl\r\n!\r\nTwo notes\r\n 2\r\n!\r\n 100.0 a semitone\r\n\r\n 2/1\r\n");
    EXPECT_EQ(crlf.description, "Two notes");
    ASSERT_EQ(crlf.pitches.size(), 2u);
    EXPECT_DOUBLE_EQ(crlf.pitches[0].cents, 100.0);
    // Comments count as lines: two of them, the description, the count and a third comment come
    // before this pitch.
    EXPECT_EQ(crlf.pitches[0].line, 6);
    EXPECT_NEAR(crlf.pitches[1].cents, 1200.0, 1e-9);
    EXPECT_EQ(crlf.pitches[1].text, "2/1");

    // A blank first line is the description and not something to skip; skipping it would make "1"
    // the description and 3 the count.
    const Scale plain = sclOf("\n1\n3\n");  // an empty description, and 3 for 3/1
    EXPECT_EQ(plain.description, "");
    ASSERT_EQ(plain.pitches.size(), 1u);
    EXPECT_NEAR(plain.pitches[0].cents, 1901.955, 1e-3);
}

// The lines of prefix, then a line of a gigabyte of one character, made as it is read: nothing
// of it is stored.
class EndlessLine : public std::streambuf {
public:
    // The stream reads from the object's own copy of prefix first, and underflow() is called once
    // that is used up. With an empty prefix this happens on the very first read.
    EndlessLine(const std::string& prefix, int64_t bytes) : prefix_(prefix), left_(bytes) {
        setg(prefix_.data(), prefix_.data(), prefix_.data() + prefix_.size());
    }
    // Grows by whole chunks as the reader asks for more, which shows how far it went before giving
    // up.
    int64_t served = 0;  // of the long line

protected:
    int_type underflow() override {
        if (left_ == 0) return traits_type::eof();
        // The explicit int64_t brings the signed count and the unsigned sizeof to one type; the
        // last chunk may be shorter than the buffer.
        const auto n = static_cast<std::streamsize>(std::min<int64_t>(left_, sizeof chunk_));
        // A digit, so the line starts like a number where a count, a pitch or a note is expected,
        // and no newline ever ends it.
        std::fill(chunk_, chunk_ + n, '7');
        setg(chunk_, chunk_, chunk_ + n);
        left_ -= n;
        served += n;
        // underflow() returns the current character without consuming it; the stream then takes it
        // from the area set above.
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string prefix_;
    int64_t left_;
    char chunk_[4096];
};

TEST(ReadScl, StopsAtALineOfAGigabyteWithinItsBoundAndSaysSo) {
    const struct {
        const char* prefix;
        int line;
    } cases[] = {{"", 1}, {"A scale\n", 2}, {"A scale\n12\n", 3}};  // description, count, pitch
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EndlessLine source(c.prefix, int64_t{1} << 30);
        std::istream in(&source);
        Scale scale;
        ScalaFault fault;
        ASSERT_EQ(readScl(in, scale, fault), -1);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.what.find("longer than 65536 characters"), std::string::npos) << fault.what;
        // One chunk of slack is needed: 65536 characters fill exactly 16 chunks of 4096, and
        // seeing that the line goes on takes a 17th.
        EXPECT_LE(source.served, static_cast<int64_t>(kScalaLineLength) + 4096) << "read on past its bound";
    }
}

TEST(ReadKbm, StopsAtALineOfAGigabyteWithinItsBound) {
    // Two good lines come first, so the long one stands where the last note belongs.
    EndlessLine source("12\n0\n", int64_t{1} << 30);
    std::istream in(&source);
    KeyboardMap map;
    ScalaFault fault;
    ASSERT_EQ(readKbm(in, map, fault), -1);
    EXPECT_EQ(fault.line, 3);
    EXPECT_LE(source.served, static_cast<int64_t>(kScalaLineLength) + 4096);
}

TEST(ReadKbm, RefusesAMalformedMappingNamingTheLineAndWhy) {
    const BadFile cases[] = {
        {"empty file", "", 0, "ends before the map size"},
        {"size of junk", "twelve\n", 1, "the map size"},
        {"cut short", "12\n0\n127\n60\n69\n", 5, "ends before the reference frequency"},
        {"note out of range", "12\n0\n128\n", 3, "the last note (a whole number from 0 to 127)"},
        {"frequency of zero", "12\n0\n127\n60\n69\n0.0\n12\n", 6, "reference frequency"},
        {"frequency of junk", "12\n0\n127\n60\n69\nA440\n12\n", 6, "reference frequency"},
        {"negative octave degree", "12\n0\n127\n60\n69\n440.0\n-12\n", 7, "octave degree"},
        {"entry of junk", "2\n0\n127\n60\n69\n440.0\n12\n0\ny\n", 9, "a scale degree (0 or more) or \"x\""},
        {"more entries than the size", "2\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n", 10,
         "the 3rd entry, but the map size on line 1 says 2"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        KeyboardMap map;
        ScalaFault fault;
        ASSERT_EQ(readKbm(in, map, fault), -1);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.what.find(c.message), std::string::npos) << fault.what;
    }
}

TEST(ReadKbm, ReadsAMappingWithCrlfAndUnmappedKeys) {
    // The size says 3 but only two entries follow. Reading accepts this; whether a key without an
    // entry is a fault is left to scaleRecipe, which refuses it in a map of twelve.
    const KeyboardMap map = kbmOf("! a.kbm\r\n3\r\n0\r\n127\r\n62\r\n69\r\n 415.3 Hz\r\n12\r\n0\r\nx\r\n");
    EXPECT_EQ(map.size, 3);
    EXPECT_EQ(map.middleNote, 62);
    EXPECT_DOUBLE_EQ(map.referenceHz, 415.3);
    ASSERT_EQ(map.degrees.size(), 2u);  // the third is left out, so unmapped
    EXPECT_EQ(map.degrees[1], KeyboardMap::kUnmapped);
    EXPECT_EQ(map.lines[1], 10);
}

std::string kbm12(const std::string& middle, const std::string& octave, const std::string& entries) {
    return "12\n0\n127\n" + middle + "\n69\n440.0\n" + octave + "\n" + entries;
}

TEST(ScaleRecipe, RefusesWhatGivesNoTwelvePitchClassesNamingTheFileLineAndWhy) {
    const std::string edo19 = [] {
        std::string s = "19-tone equal\n19\n";
        // std::to_string writes six decimals, so each pitch has a dot and reads as cents, not as a
        // ratio: degree 1 becomes 63.157895 and degree 19 becomes 1200.000000.
        for (int d = 1; d <= 19; ++d) s += std::to_string(1200.0 * d / 19) + "\n";
        return s;
    }();
    // Each file here reads well by itself; the fault appears only when scale and mapping are put
    // together. With octave degree 12, the 19-tone scale would repeat after 12 * 1200 / 19 =
    // 757.89 cents. A pitch of 300 without a dot is the ratio 300/1, or 9874.58 cents, which is
    // 9574.58 above the 300 of an equal D#.
    const struct {
        const char* what;
        std::string scl, kbm;  // no mapping when kbm is empty
        // Tells which of the two files the line number belongs to.
        bool inMap;
        int line;
        const char* message;
    } cases[] = {
        {"seven notes without a mapping", "major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n", "", false, 2,
         "without a keyboard mapping (--kbm) it must have 12"},
        {"a period of 3/1", "tritave\n12\n9/8\n5/4\n6/5\n4/3\n7/5\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n3/1\n", "", false, 14,
         "not an octave (2/1)"},
        {"a map of seven keys", kJust12, "7\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n", true, 1,
         "a map of 7 keys"},
        {"an x on a pitch class", kJust12, kbm12("60", "12", "0\n1\n2\n3\nx\n5\n6\n7\n8\n9\n10\n11\n"), true, 12,
         "key 4 of the map (pitch class E) is unmapped (\"x\")"},
        {"a map ending early", kJust12, kbm12("60", "12", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"), true, 18,
         "key 11 of the map (pitch class B) is unmapped (the map ends before it)"},
        {"a mapping whose 12 keys span no octave", edo19,
         kbm12("60", "12", "0\n2\n3\n5\n6\n8\n9\n11\n12\n14\n16\n17\n"), true, 7, "not an octave"},
        {"a pitch beyond the bend's reach",
         "far\n12\n350.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n", "", false, 3,
         "C# (350.0) would lie 250.00 cents"},
        {"a whole number meant as cents",
         "cents\n12\n100.0\n200.0\n300\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n", "", false, 5,
         "D# (300) would lie 9574.58 cents from its equal-tempered pitch; the pitch bend reaches -200.00 to +199.98 "
         "(\"300\" has no dot, so it is the ratio 300/1; for 300 cents write \"300.0\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Scale scale = sclOf(c.scl);
        // Without a mapping the map is only a placeholder: the call below passes null, which
        // scaleRecipe treats differently from a map of size 0.
        const KeyboardMap map = c.kbm.empty() ? KeyboardMap{} : kbmOf(c.kbm);
        TuningRecipe recipe;
        ScalaMapFault fault;
        ASSERT_EQ(scaleRecipe(scale, c.kbm.empty() ? nullptr : &map, 0, recipe, fault), -1);
        EXPECT_EQ(fault.inMap, c.inMap);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(fault.what.find(c.message), std::string::npos) << fault.what;
    }
}

// Cents of each pitch class away from equal temperament.
std::array<double, 12> offsets(const TuningRecipe& r) {
    std::array<double, 12> out{};
    // r.cents counts from C, so equal temperament puts pitch class p at 100 * p. A D at 200 cents
    // gives 0.
    for (int p = 0; p < 12; ++p) out[static_cast<std::size_t>(p)] = r.cents[static_cast<std::size_t>(p)] - 100.0 * p;
    return out;
}

TEST(ScaleRecipe, PlacesOneOnTheRootOrTheMiddleNoteAndMapsEachKeysDegree) {
    const Scale just = sclOf(kJust12);
    const double nineEighths = 1200 * std::log2(9.0 / 8);
    TuningRecipe rooted;
    ScalaMapFault fault;
    // The third argument is the pitch class that gets 1/1 when there is no mapping. E then lies at
    // 200 + 203.91 = 403.91 cents, an offset of 3.91.
    ASSERT_EQ(scaleRecipe(just, nullptr, 2, rooted, fault), 0);  // 1/1 on D: E is 9/8 above it
    EXPECT_NEAR(offsets(rooted)[2], 0, 1e-9);
    EXPECT_NEAR(offsets(rooted)[4], nineEighths - 200, 1e-9);
    EXPECT_EQ(rooted.terms[4], "9/8");
    // The scale file does not list 1/1, so this term has to be supplied for the root.
    EXPECT_EQ(rooted.terms[2], "1/1");

    const KeyboardMap linear = kbmOf("0\n0\n127\n62\n69\n440.0\n0\n");  // size 0: successive degrees
    TuningRecipe fromMiddle;
    // Middle note 62 is a D (62 = 5 * 12 + 2), and it wins over the root 0 passed here. The result
    // must therefore equal the one rooted on D.
    ASSERT_EQ(scaleRecipe(just, &linear, 0, fromMiddle, fault), 0);
    EXPECT_EQ(offsets(fromMiddle), offsets(rooted));

    std::string edo19 = "19-tone equal\n19\n";
    for (int d = 1; d <= 19; ++d) edo19 += std::to_string(1200.0 * d / 19) + "\n";
    const int degrees[12] = {0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 16, 17};  // the meantone-like choice
    std::string entries;
    for (int d : degrees) entries += std::to_string(d) + "\n";
    // Octave degree 19 makes the twelve keys span the full 1200 cents; with 12 the same entries
    // are refused in the test above.
    const KeyboardMap map = kbmOf(kbm12("60", "19", entries));
    TuningRecipe mapped;
    ASSERT_EQ(scaleRecipe(sclOf(edo19), &map, 0, mapped, fault), 0) << fault.what;
    // For G, pitch class 7, degree 11 lies at 1200 * 11 / 19 = 694.74 cents, an offset of -5.26.
    // The wider tolerance allows for the six decimals written into the scale text.
    for (int p = 0; p < 12; ++p)
        EXPECT_NEAR(offsets(mapped)[static_cast<std::size_t>(p)], 1200.0 * degrees[p] / 19 - 100.0 * p, 1e-4) << p;
}

}  // namespace
}  // namespace tembrix
