/*
 * Renders short timed MIDI lists to sample buffers and checks them by frame position, with no
 * audio device involved. The tests cover when notes start and stop, which requests are refused,
 * and whether a WAV file gives back the rendered samples. Failures must return a result code and
 * also put a reason in the caller's string. Frame numbers are written for 44100 Hz, so 100 ms is
 * frame 4410.
 */
#include "platform/synth/offline_render.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tembrix::synth {
namespace {

float peakOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float peak = 0;
    // The range is cut at the end of the buffer, and an empty one gives 0.
    for (std::size_t i = from; i < to && i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// The first frame louder than a whisper.
std::size_t firstSound(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 1e-3f) return i;
    // Silence gives the size, which is past the last frame, so the caller's upper bound on the
    // onset fails.
    return samples.size();
}

TEST(OfflineRender, MessagesStartOnTheirOwnMillisecondWhateverTheirOrderInTheList) {
    const std::vector<TimedMidi> midi = {
        {300, {0x80, 60, 64}},  // listed before the note-on it ends
        {100, {0xC0, 80}},
        {100, {0x90, 60, 100}},  // after the program change listed before it at the same time
    };
    RenderedAudio audio;
    std::string why;
    ASSERT_EQ(renderOffline(midi, 1.0, SynthOptions{}, audio, why), midisys::kOk) << why;
    ASSERT_EQ(audio.left.size(), static_cast<std::size_t>(audio.sampleRate));
    ASSERT_EQ(audio.right.size(), audio.left.size());
    const std::size_t onset = firstSound(audio.left);
    EXPECT_GE(onset, 4410u);                             // nothing before 100 ms
    EXPECT_LT(onset, 4410u + 441);                       // and the note within 10 ms of it
    EXPECT_GT(peakOf(audio.left, 8820, 13230), 0.01f);   // 200-300 ms: sounding
    // Frame 40000 is at about 907 ms, which leaves the release some 600 ms after the note-off at
    // 300 ms.
    EXPECT_LT(peakOf(audio.left, 40000, 44100), 1e-3f);  // long after the note-off: quiet
}

TEST(OfflineRender, FailsWithAReasonWithoutASoundfont) {
    SynthOptions options;
    options.fallbackSoundfonts.clear();
    RenderedAudio audio;
    std::string why;
    EXPECT_EQ(renderOffline({{0, {0x90, 60, 100}}}, 0.1, options, audio, why), midisys::kNoSoundfont);
    EXPECT_NE(why.find("no soundfont"), std::string::npos) << why;
}

// A length from a damaged recording (a gap of weeks) must not be tried: the buffers would not fit.
TEST(OfflineRender, ALengthThatIsNoNumberOrLongerThanAWavFileHoldsFailsWithAReason) {
    // At 44100 Hz, 30000 s of 16-bit stereo is about 5.3e9 bytes, more than the 32-bit sizes in a
    // WAV header can state. NaN is its own case because it compares false with every limit.
    for (double seconds :
         {1e9, 30000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        RenderedAudio audio;
        std::string why;
        EXPECT_EQ(renderOffline({{0, {0x90, 60, 100}}}, seconds, SynthOptions{}, audio, why), midisys::kError)
            << seconds;
        EXPECT_NE(why.find("seconds"), std::string::npos) << why;
        EXPECT_TRUE(audio.left.empty());
    }
}

TEST(OfflineRender, AWavFileHoldsTheRenderedFramesAtTheirRate) {
    RenderedAudio audio;
    std::string why;
    ASSERT_EQ(renderOffline({{0, {0x90, 69, 100}}}, 0.25, SynthOptions{}, audio, why), midisys::kOk);
    const std::string path = (std::filesystem::temp_directory_path() / "tembrix_render.wav").string();
    ASSERT_EQ(writeWav(path, audio, why), midisys::kOk) << why;

    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(audio.left.size()));
    // Frames are interleaved, left then right, so 11025 frames (0.25 s) need 22050 floats.
    // sf_readf_float counts frames, not floats.
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, frames.data(), info.frames), info.frames);
    sf_close(file);
    // The samples are in memory by now, so the file can go before the comparison.
    std::remove(path.c_str());
    float worst = 0;
    for (std::size_t i = 0; i < audio.left.size(); ++i)
        worst =
            std::max({worst, std::fabs(frames[2 * i] - audio.left[i]), std::fabs(frames[2 * i + 1] - audio.right[i])});
    // Two steps of a 16-bit sample, about 0.00006. Swapped channels or a shift by one frame would
    // generally differ by far more.
    EXPECT_LT(worst, 2.0f / 32768);  // 16-bit rounding only
}

TEST(OfflineRender, WritingToAPlaceThatCannotBeWrittenFailsWithAReason) {
    RenderedAudio audio;
    audio.sampleRate = 44100;
    audio.left.assign(10, 0.0f);
    audio.right.assign(10, 0.0f);
    std::string why;
    EXPECT_EQ(writeWav("/nonexistent/dir/out.wav", audio, why), midisys::kError);
    EXPECT_NE(why.find("/nonexistent/dir/out.wav"), std::string::npos) << why;
    // Now left has 10 samples and right 9, and channels of unequal length must be refused.
    audio.right.pop_back();
    EXPECT_EQ(writeWav("/tmp/never.wav", audio, why), midisys::kError);
}

}  // namespace
}  // namespace tembrix::synth
