// The built-in synth's default level, measured offline on the General MIDI piano of the soundfont
// we install: a three-note chord at a medium touch is clearly heard (near -12 dBFS) and the
// loudest ten-finger chord does not clip. Each note on its pitch-class channel, as the relay
// sends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/synth/offline_render.h"
#include "platform/synth/peak_limiter.h"

namespace tembrix::synth {
namespace {

constexpr const char* kSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

int pcChannel(int note) {
    const int p = note % 12;
    return p < 9 ? p : p + 1;
}

// The peak of either channel, in dB below full scale, of a chord struck at time 0 and held.
double chordPeakDbfs(const std::vector<int>& notes, int velocity, double gain) {
    std::vector<TimedMidi> midi;
    midi.reserve(notes.size());
    for (int note : notes)
        midi.push_back({0,
                        {static_cast<uint8_t>(0x90 | pcChannel(note)), static_cast<uint8_t>(note),
                         static_cast<uint8_t>(velocity)}});
    SynthOptions options;
    options.soundfont = kSoundfont;
    options.fallbackSoundfonts.clear();
    options.gain = gain;
    RenderedAudio audio;
    std::string why;
    EXPECT_EQ(renderOffline(midi, 3.0, options, audio, why), midisys::kOk) << why;
    float peak = 0;
    for (const std::vector<float>* side : {&audio.left, &audio.right})
        for (float sample : *side) peak = std::max(peak, std::fabs(sample));
    return 20.0 * std::log10(std::max(peak, 1e-9f));
}

const std::vector<int> kTriad = {60, 64, 67};                                   // C4 E4 G4
const std::vector<int> kTenFingers = {36, 43, 48, 52, 55, 60, 64, 67, 72, 76};  // C2 ... E5

class SynthLevel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kSoundfont)) GTEST_SKIP() << "SKIPPED: " << kSoundfont << " is not installed";
    }
};

TEST_F(SynthLevel, AChordAtVelocity64PeaksNearMinus12DbfsAtTheDefaultGain) {
    const double peak = chordPeakDbfs(kTriad, 64, kDefaultGain);
    RecordProperty("triad_v64_dbfs", std::to_string(peak));
    EXPECT_GT(peak, -15.0);
    EXPECT_LT(peak, -9.0);
}

// Some 16 dB above the medium chord: the gain alone would clip it (by about 3.6 dB), the
// limiter holds it at its ceiling.
TEST_F(SynthLevel, TenFingersAtVelocity127DoNotClipAtTheDefaultGain) {
    const double peak = chordPeakDbfs(kTenFingers, 127, kDefaultGain);
    RecordProperty("ten_v127_dbfs", std::to_string(peak));
    EXPECT_LE(peak, 20.0 * std::log10(PeakLimiter::kCeiling) + 0.01);
    EXPECT_GT(peak, -3.0);  // limited, not made quiet
}

// FluidSynth's own gain left the chord some 16 dB quieter: the setting is what moves it.
TEST_F(SynthLevel, TheLevelFollowsTheGainInDecibels) {
    const double low = chordPeakDbfs(kTriad, 64, 0.2);
    const double high = chordPeakDbfs(kTriad, 64, 2.0);
    EXPECT_NEAR(high - low, 20.0, 0.5);
}

}  // namespace
}  // namespace tembrix::synth
