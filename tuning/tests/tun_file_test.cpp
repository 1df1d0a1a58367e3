/*
 * Loads tuning files from the test data folder through the list's addTunFile and checks the
 * tunings, the report and the log. Two small functions compute the bends and weights that the
 * interleaved file should give, so the tests compare against a rule and not a table. A file with a
 * nonzero bend gives twelve tunings, keys 0 to 11, each a rotation of the file; one with zero
 * bends gives a single tuning without a key. A refused file must leave the list as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tuning/tests/log_folder.h"
#include "tuning/tuning_list.h"

namespace tembrix {
namespace {

// The fixture's "interleaved.tux" gives pitch class l the bend 100 (l + 1), negative for odd l,
// and field f of interval line j the weight 100 j + f.
int32_t fileBend(int l) { return 100 * (l + 1) * (l % 2 ? -1 : 1); }

// The weight the file gives to the pair (a, b), pitch classes of the file's own key.
int32_t fileWeight(int a, int b) {
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // for (7, 0), -7 becomes 5.
    int j = ((b - a) % 12 + 12) % 12;
    int f = a;
    // The file has lines for intervals 0 to 6 alone. For (0, 7) the interval 7 turns into 5
    // counted from pitch class 7, so the weight is 500 + 7 = 507.
    if (j > 6) {  // the pair seen from its other end
        j = 12 - j;
        f = b;
    }
    // The tritone pairs (0, 6) and (6, 0) are the same pair, yet the line has a field for each
    // end. For (0, 6), f = 0 becomes 6 and the weight is 606, the later field.
    if (j == 6 && f < 6) f += 6;  // fields 7-12 of the tritone line overwrite fields 1-6
    return 100 * j + f;
}

class AddTunFile : public LogFolderTest {
protected:
    static std::string data(const char* name) { return std::string(TEMBRIX_TEST_DATA) + "/" + name; }
    TuningList list;
};

TEST_F(AddTunFile, LoadsTwelveKeysFromAFileWithCommentsBetweenItsDataLines) {
    std::string path = data("interleaved.tux");
    ASSERT_EQ(list.addTunFile(path.c_str()), 0);
    ASSERT_EQ(list.count(), 12);
    int k = 0;
    for (const Tuning& t : list) {
        // The tunings must come in the order of their keys, starting at 0.
        EXPECT_EQ(t.key(), k++);
        EXPECT_EQ(std::string(t.name()), path);
    }
    const Tuning& key0 = *list.begin();
    for (int a = 0; a < 12; ++a) {
        EXPECT_EQ(key0.bends[static_cast<std::size_t>(a)], fileBend(a)) << a;
        for (int b = 0; b < 12; ++b) EXPECT_EQ(key0.weight(a, b), fileWeight(a, b)) << a << "," << b;
    }
    EXPECT_EQ(takeLog(), "this is addTunFile() with fileName " + path + "\n");
}

TEST_F(AddTunFile, KeyKMovesTheFilesPitchClassZeroToK) {
    ASSERT_EQ(list.addTunFile(data("interleaved.tux").c_str()), 0);
    for (const Tuning& t : list) {
        int k = t.key();
        for (int l = 0; l < 12; ++l) {
            // In key k the file's class l moves to (k + l) % 12. The weights below are asked for
            // with sums up to 22, so weight has to reduce its arguments itself.
            EXPECT_EQ(t.bends[static_cast<std::size_t>((k + l) % 12)], fileBend(l)) << "key " << k << " pc " << l;
            for (int m = 0; m < 12; ++m) EXPECT_EQ(t.weight(k + l, k + m), fileWeight(l, m)) << "key " << k;
        }
    }
    // In key 3 the file's pitch classes 10 and 11 are pitch classes 1 and 2.
    auto key3 = list.begin();
    for (int i = 0; i < 3; ++i) ++key3;
    EXPECT_EQ(key3->bends[3], 100);
    // From the file's pair (10, 11): interval 1, field 10, so 100 * 1 + 10 = 110.
    EXPECT_EQ(key3->weight(1, 2), 110);
}

TEST_F(AddTunFile, TritoneFieldsSevenToTwelveOverwriteOneToSix) {
    ASSERT_EQ(list.addTunFile(data("tritone.tux").c_str()), 0);
    ASSERT_EQ(list.count(), 1);
    // Both orders of the pair must give the value of the later field.
    EXPECT_EQ(list.begin()->weight(0, 6), 9);
    EXPECT_EQ(list.begin()->weight(6, 0), 9);
}

TEST_F(AddTunFile, AllZeroBendsGiveOneKeylessTuningWithTheWeightsRead) {
    std::string path = data("all_zero.tux");
    ASSERT_EQ(list.addTunFile(path.c_str()), 0);
    ASSERT_EQ(list.count(), 1);
    const Tuning& t = *list.begin();
    // A key of -1 marks a tuning that is the same in every key, for which twelve rotations would
    // be equal.
    EXPECT_EQ(t.key(), -1);
    EXPECT_EQ(std::string(t.name()), path);
    for (int a = 0; a < 12; ++a) {
        EXPECT_EQ(t.bends[static_cast<std::size_t>(a)], 0);
        for (int b = 0; b < 12; ++b) EXPECT_EQ(t.weight(a, b), fileWeight(a, b));
    }
}

TEST_F(AddTunFile, OneNonZeroBendGivesTwelveKeys) {
    ASSERT_EQ(list.addTunFile(data("one_bend.tux").c_str()), 0);
    ASSERT_EQ(list.count(), 12);
    // The file's one bend, 160 at pitch class 7, moves with the key: in key 5 it lands on (5 + 7)
    // % 12 = 0.
    for (const Tuning& t : list)
        for (int p = 0; p < 12; ++p)
            EXPECT_EQ(t.bends[static_cast<std::size_t>(p)], p == (t.key() + 7) % 12 ? 160 : 0) << "key " << t.key();
}

// Such lines are data lines, and so hold no bend where a bend belongs: the file is refused at the
// first of them, named with its line.
TEST_F(AddTunFile, SpaceHashAndTabsOnlyLinesAreDataLinesThatHoldNoNumber) {
    const std::string path = data("space_hash.tux");
    TunFileReport report;
    EXPECT_EQ(list.addTunFile(path.c_str(), &report), -1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(report.error, path + ": not a tuning file: line 1: \"# not a\" in columns 1-8 is not a whole number");
}

TEST_F(AddTunFile, LoadingTwiceAppendsTheTuningsTwice) {
    ASSERT_EQ(list.addTunFile(data("all_zero.tux").c_str()), 0);
    ASSERT_EQ(list.addTunFile(data("one_bend.tux").c_str()), 0);
    ASSERT_EQ(list.addTunFile(data("all_zero.tux").c_str()), 0);
    // 1 + 12 + 1 tunings, in the order of loading.
    ASSERT_EQ(list.count(), 14);
    EXPECT_EQ(list.begin()->key(), -1);
    // The list is a ring closed by the list object itself, so after three appends the last tuning
    // must still lead back to it. That is also why prev() needs the cast below before it can be
    // used as a Tuning.
    EXPECT_EQ(list.prev()->next(), &list);
    EXPECT_EQ(static_cast<Tuning*>(list.prev())->key(), -1);
}

TEST_F(AddTunFile, TooFewDataLinesFailAndLeaveTheListUnchanged) {
    ASSERT_EQ(list.addTunFile(data("tritone.tux").c_str()), 0);
    std::string path = data("missing_interval.tux");
    // Drops what the first, successful load logged, so that the comparison below sees the second
    // load alone.
    takeLog();
    EXPECT_EQ(list.addTunFile(path.c_str()), -1);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(takeLog(), "this is addTunFile() with fileName " + path + "\nERROR: " + path +
                             ": not a tuning file: line 32: the file ends after 18 data lines, in the interval "
                             "weights; a tuning file has 12 bend lines and then 7 interval lines\n");  // one line
}

TEST_F(AddTunFile, EmptyAndMissingFilesAreReportedAsUnableToOpen) {
    const auto unableToOpen = [](const std::string& path) {
        return "this is addTunFile() with fileName " + path + "\nUnable to open file " + path + ".\n";
    };
    // An empty file exists and can be opened, yet this log message is the same as for a missing
    // one. The log is emptied before each load so the texts do not add up.
    for (const std::string& path : {data("empty.tux"), data("no_such_file.tux")}) {
        takeLog();
        EXPECT_EQ(list.addTunFile(path.c_str()), -1) << path;
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(takeLog(), unableToOpen(path));
    }
    EXPECT_EQ(list.addTunFile(nullptr), -1);
}

TEST_F(AddTunFile, GarbageBytesNeverCrashTheLoader) {
    // A fixed seed makes a failing file come back on the next run; the unsigned arithmetic wraps
    // without overflow trouble.
    unsigned seed = 12345;
    for (int n = 0; n < 50; ++n) {
        std::string bytes;
        // Lengths run from 1 to 1 + 49 * 97 = 4754 bytes.
        int length = 1 + n * 97;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            int c = static_cast<int>((seed >> 16) & 0xFF);
            // Multiples of 7, zero among them, become newlines, so about one byte in seven ends a
            // line and the text has enough lines to get past a mere count.
            bytes += static_cast<char>(c % 7 == 0 ? '\n' : c);  // some lines, any bytes
        }
        std::string path = "garbage.tux";
        std::ofstream(path, std::ios::binary) << bytes;
        // A new list for each file, so that the count tells what this file alone added: nothing on
        // failure, 1 or 12 on success.
        TuningList garbage;
        int result = garbage.addTunFile(path.c_str());
        EXPECT_TRUE((result == 0 && (garbage.count() == 1 || garbage.count() == 12)) ||
                    (result == -1 && garbage.count() == 0))
            << "file " << n << ": result " << result << ", " << garbage.count() << " tunings";
    }
}

}  // namespace
}  // namespace tembrix
