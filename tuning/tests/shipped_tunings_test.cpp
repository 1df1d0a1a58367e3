// The tuning files we ship must tune a plain C major triad justly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "events/mev_chan.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> shippedTuningFiles() {
    std::vector<std::string> paths;
    const fs::path dir = fs::path(TEMBRIX_SOURCE_DIR) / "tunings";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".tux")
            paths.push_back(entry.path().string());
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

}  // namespace
}  // namespace tembrix
