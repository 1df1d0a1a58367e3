// The tuning files we ship: they load, tune a plain C major triad justly, and leave chords
// that no just or meantone key fits in equal temperament.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "events/mev_chan.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

fs::path tuningsFolder() { return fs::path(TEMBRIX_SOURCE_DIR) / "tunings"; }

// Every shipped file, in name order.
std::vector<std::string> shippedTuningFiles() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tuningsFolder(), ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".tux") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Cents away from equal temperament of the pitch bend the relay would send for an engine bend.
double sentCents(double engineBend) {
    MevPchBend bend(0xE0, 3);
    EXPECT_EQ(bend.setBend(engineBend, 2), 0);
    const int bend14 = bend.byteAt(1) | (bend.byteAt(2) << 7);
    return (bend14 - 8192) / 4096.0 * 100;
}

struct ShippedFile {
    const char* name;
    int tunings;
    int32_t bendE;  // pitch class 4 in key 0
    int32_t bendG;  // pitch class 7 in key 0
};

TEST(ShippedTunings, LoadWithTheirKeysAndBends) {
    const ShippedFile files[] = {
        {"equal.tux", 1, 0, 0},
        {"just5.tux", 12, -1121, 160},      // 5/4 and 3/2
        {"just5mm.tux", 12, -1121, 160},    // 5/4 and 3/2
        {"just7.tux", 12, -1121, 160},      // 5/4 and 3/2
        {"kirnb3.tux", 12, -1121, -280},    // 5/4 and a fifth a quarter comma (5.38 cents) flat
        {"mean6.tux", 12, -534, -133},      // 7.17 cents sharp of 5/4, a fifth 3.58 cents flat
        {"meantone.tux", 12, -1121, -280},  // 5/4 and a fifth 3.42 cents flat
        {"pythag.tux", 12, 641, 160},       // 81/64 and 3/2
        {"vallotti.tux", 12, -641, -160},   // 392.18 cents, a fifth a sixth comma (3.91 cents) flat
        {"werck3.tux", 12, -801, -320},     // 390.22 cents, a fifth a quarter comma (5.87 cents) flat
        {"young.tux", 12, -641, -160},      // as Vallotti in the key of C
    };
    EXPECT_EQ(shippedTuningFiles().size(), std::size(files)) << "a shipped file missing from this table";
    for (const ShippedFile& f : files) {
        const std::string path = (tuningsFolder() / f.name).string();
        TuningList list;
        ASSERT_EQ(list.addTunFile(path.c_str()), 0) << f.name;
        EXPECT_EQ(list.count(), f.tunings) << f.name;
        EXPECT_EQ(list.begin()->bends[4], f.bendE) << f.name;
        EXPECT_EQ(list.begin()->bends[7], f.bendG) << f.name;
        EXPECT_GT(list.begin()->weight(0, 7), 0) << f.name << ": C-G is no wolf";
    }
}

TEST(ShippedTunings, ACMajorTriadGetsAJustThirdAndFifthInTheKeyOfC) {
    const auto paths = shippedTuningFiles();
    ASSERT_FALSE(paths.empty()) << "no *.tux in " << TEMBRIX_SOURCE_DIR << "/tunings";
    TuningEngine engine;
    for (const auto& path : paths) EXPECT_EQ(engine.tunings.addTunFile(path.c_str()), 0) << path;

    for (int pc : {0, 4, 7}) engine.liveState.vols[pc] = 100;  // C, E, G at velocity 100
    const Tuning* chosen = engine.checkOneVol(engine.liveState);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->key(), 0) << chosen->name();

    for (int center = 0; center < 2; ++center) {
        RetuneQueue queue;
        ASSERT_EQ(engine.planRetune(queue, 256, 64, center, 0), 0);
        const PitchState& last = *queue.last();
        const double c = sentCents(last.bends[0]);
        EXPECT_NEAR(sentCents(last.bends[4]) - c, -13.7, 0.1) << chosen->name();
        EXPECT_NEAR(sentCents(last.bends[7]) - c, 2.0, 0.1) << chosen->name();
    }
}

// The file chosen for each chord with the files given loaded.
struct ChordChoice {
    const char* what;
    std::vector<int> pitchClasses;
    const char* file;
};

void expectChoices(const std::vector<std::string>& paths, const std::vector<ChordChoice>& chords) {
    TuningEngine engine;
    for (const auto& path : paths) EXPECT_EQ(engine.tunings.addTunFile(path.c_str()), 0) << path;
    for (const auto& chord : chords) {
        PitchStateNode state;
        for (int pc : chord.pitchClasses) state.vols[pc] = 100;
        const Tuning* chosen = engine.checkOneVol(state);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(fs::path(chosen->name()).filename(), chord.file) << chord.what;
    }
}

TEST(ShippedTunings, ChordsThatNoJustOrMeantoneKeyFitsStayInEqualTemperament) {
    std::vector<std::string> paths;
    for (const char* name : {"equal.tux", "just5.tux", "just5mm.tux", "mean6.tux", "meantone.tux", "pythag.tux"})
        paths.push_back((tuningsFolder() / name).string());
    expectChoices(paths, {
                             {"augmented triad C E G#", {0, 4, 8}, "equal.tux"},
                             {"diminished seventh C Eb F# A", {0, 3, 6, 9}, "equal.tux"},
                             {"cluster C C# D", {0, 1, 2}, "equal.tux"},
                         });
}

// What equal.tux's header says of them: with every shipped file loaded, the 7-limit file's 7/6
// and 8/7 take the diminished seventh (as B D F G#: 6/5, 32/27, 6/5, 75/64 near 7/6) and the
// cluster (as Bb B C: 15/14, 16/15, 8/7) from equal temperament, whose minor thirds are all
// 15.64 cents off; an augmented triad stays equal, its even thirds being the nearest to 5/4.
TEST(ShippedTunings, WithEveryShippedFileTheSeventhLimitFileTakesTheChordsItsSevenFits) {
    expectChoices(shippedTuningFiles(), {
                                            {"augmented triad C E G#", {0, 4, 8}, "equal.tux"},
                                            {"harmonic seventh C E G Bb", {0, 4, 7, 10}, "just7.tux"},
                                            {"diminished seventh C Eb F# A", {0, 3, 6, 9}, "just7.tux"},
                                            {"cluster C C# D", {0, 1, 2}, "just7.tux"},
                                        });
}

}  // namespace
}  // namespace tembrix
