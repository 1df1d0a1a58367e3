// The built-in synth, fed the pitch bends the tuning engine plans for a C major triad with the
// shipped tunings, must sound a just major third and fifth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "events/mev_chan.h"
#include "peak_frequency.h"
#include "platform/synth/offline_render.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix::synth {
namespace {

namespace fs = std::filesystem;
using testing::centsBetween;
using testing::peakFrequency;

constexpr int kSquareLead = 80;          // General MIDI program 81, Lead 1 (square)
constexpr int kNotes[3] = {60, 64, 67};  // C4 E4 G4, each on its pitch-class channel 0, 4, 7

std::vector<std::string> shippedTuningFiles() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings", ec))
        if (entry.is_regular_file() && entry.path().extension() == ".tux") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The 14-bit bend of each pitch class once the planned retune for C, E and G has run.
std::vector<int> plannedBends14() {
    TuningEngine engine;
    for (const std::string& path : shippedTuningFiles()) EXPECT_EQ(engine.tunings.addTunFile(path.c_str()), 0) << path;
    for (int note : kNotes) engine.liveState.vols[note % 12] = 100;
    RetuneQueue queue;
    EXPECT_EQ(engine.planRetune(queue, 256, 64, 0, 0), 0);
    std::vector<int> bends14;
    for (int pc = 0; pc < 12; ++pc) {
        MevPchBend bend(0xE0 | pc, 3);
        EXPECT_EQ(bend.setBend(queue.bends[pc], 2), 0);
        bends14.push_back(bend.byteAt(1) | (bend.byteAt(2) << 7));
    }
    return bends14;
}

// Program, bend and note on each channel of the triad, rendered without reverb tails mattering.
RenderedAudio renderTriad(const std::vector<int>& bends14) {
    std::vector<TimedMidi> midi;
    for (int note : kNotes) {
        const uint8_t ch = static_cast<uint8_t>(note % 12);
        const int b = bends14[static_cast<std::size_t>(note % 12)];
        midi.push_back({0, {static_cast<uint8_t>(0xC0 | ch), kSquareLead}});
        midi.push_back(
            {0, {static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(b & 0x7F), static_cast<uint8_t>(b >> 7)}});
        midi.push_back({20, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(note), 100}});
    }
    RenderedAudio audio;
    std::string why;
    EXPECT_EQ(renderOffline(midi, 2.2, SynthOptions{}, audio, why), midisys::kOk) << why;
    return audio;
}

struct Intervals {
    double third;  // cents C-E
    double fifth;  // cents C-G
};

Intervals measure(const RenderedAudio& audio) {
    std::vector<float> mono(audio.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = audio.left[i] + audio.right[i];
    const std::size_t start = static_cast<std::size_t>(0.5 * audio.sampleRate);
    const std::size_t length = 65536;  // about 1.5 s, well inside the held notes
    double hz[3];
    for (int i = 0; i < 3; ++i) {
        // Search 60 cents either side of the equal-tempered pitch: never a neighbour's peak.
        const double et = 440.0 * std::exp2((kNotes[i] - 69) / 12.0);
        hz[i] = peakFrequency(mono, start, length, audio.sampleRate, et * std::exp2(-0.05), et * std::exp2(0.05));
    }
    return {centsBetween(hz[0], hz[1]), centsBetween(hz[0], hz[2])};
}

TEST(RenderTriad, TheShippedJustTuningSoundsAJustMajorThirdAndFifth) {
    ASSERT_FALSE(shippedTuningFiles().empty()) << "no tunings/*.tux";
    const RenderedAudio audio = renderTriad(plannedBends14());
    ASSERT_FALSE(audio.left.empty());
    const Intervals got = measure(audio);
    EXPECT_NEAR(got.third, 386.3, 2.0);
    EXPECT_NEAR(got.fifth, 702.0, 2.0);
    if (const char* dir = std::getenv("TEMBRIX_RENDER_DIR")) {  // to listen to it
        std::string why;
        EXPECT_EQ(writeWav(std::string(dir) + "/just_triad.wav", audio, why), midisys::kOk) << why;
    }
}

TEST(RenderTriad, CentredBendsSoundEqualTemperament) {
    const Intervals got = measure(renderTriad(std::vector<int>(12, 8192)));
    EXPECT_NEAR(got.third, 400.0, 2.0);
    EXPECT_NEAR(got.fifth, 700.0, 2.0);
}

}  // namespace
}  // namespace tembrix::synth
