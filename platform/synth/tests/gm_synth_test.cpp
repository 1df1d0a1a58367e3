/*
 * Tests GmSynth without an audio driver: the test's own thread renders, so a posted message takes
 * effect only when the test calls render or applyQueued. The first group covers open, with its
 * reasons for failing and its fallback to Debian's soundfonts. The fixture then opens a synth with
 * default options for each test and judges playing, releasing, silencing and reopening by voice
 * counts and sample peaks. It needs a Debian soundfont installed, and the tests that cut a file
 * short need TimGM6mb itself.
 */
#include "platform/synth/gm_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tembrix::synth {
namespace {

SynthOptions withoutAnySoundfont() {
    // The default options list Debian's soundfonts as fallbacks, which would turn an expected
    // failure into a successful open.
    SynthOptions options;
    options.fallbackSoundfonts.clear();
    return options;
}

// The loudest sample of frames rendered now.
float renderPeak(GmSynth& gm, int frames) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
    gm.render(frames, left.data(), right.data());
    float peak = 0;
    for (std::size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    return peak;
}

bool post(GmSynth& gm, std::initializer_list<uint8_t> bytes) { return gm.post(bytes.begin(), bytes.size()); }

float renderPeakAfterNote(GmSynth& gm) {
    // 4410 frames are a tenth of a second at the default 44100 Hz, time enough for the attack to
    // pass the 0.001 that callers ask for.
    post(gm, {0x90, 60, 100});
    return renderPeak(gm, 4410);
}

TEST(GmSynthOpen, FailsWithAReasonWhenNoSoundfontExists) {
    GmSynth gm;
    std::string why;
    SynthOptions options = withoutAnySoundfont();
    options.soundfont = "/nonexistent/missing.sf2";
    EXPECT_EQ(gm.open(options, why), midisys::kNoSoundfont);
    EXPECT_NE(why.find("no soundfont"), std::string::npos) << why;
    // The reason must name the path, so that a user can tell which setting is wrong.
    EXPECT_NE(why.find("/nonexistent/missing.sf2"), std::string::npos) << why;
    EXPECT_FALSE(gm.isOpen());
}

TEST(GmSynthOpen, FailsWithAReasonWhenTheSoundfontIsNotOneOrIsCutShort) {
    std::ifstream real("/usr/share/sounds/sf2/TimGM6mb.sf2", std::ios::binary);
    std::string head(4096, '\0');
    real.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Checks the test's own premise: were the file missing, head would still be 4096 zero bytes
    // and no longer the start of a real soundfont.
    ASSERT_EQ(head.compare(0, 4, "RIFF"), 0);
    const std::string contents[] = {
        "RIFF garbage, not a soundfont at all",
        head,  // a real soundfont's first 4 KiB: the header promises megabytes more
    };
    const std::string path = (std::filesystem::temp_directory_path() / "tembrix_bad_soundfont.sf2").string();
    for (const std::string& bytes : contents) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before open reads them.
        std::ofstream(path, std::ios::binary) << bytes;
        GmSynth gm;
        std::string why;
        SynthOptions options = withoutAnySoundfont();
        options.soundfont = path;
        EXPECT_EQ(gm.open(options, why), midisys::kNoSoundfont) << bytes.size() << " bytes";
        EXPECT_NE(why.find("did not load"), std::string::npos) << why;
        EXPECT_FALSE(gm.isOpen());
    }
    std::remove(path.c_str());
}

TEST(GmSynthOpen, AMissingSoundfontFromTheSettingsFallsBackToDebians) {
    GmSynth gm;
    std::string why;
    SynthOptions options;
    options.soundfont = "/nonexistent/missing.sf2";
    ASSERT_EQ(gm.open(options, why), midisys::kOk) << why;
    // FluidR3 when it is installed (the better one), else TimGM6mb.
    const char* expected = std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")
                               ? "/usr/share/sounds/sf2/FluidR3_GM.sf2"
                               : "/usr/share/sounds/sf2/TimGM6mb.sf2";
    EXPECT_EQ(gm.soundfont(), expected);
}

// A soundfont of the settings that does not load gives way to Debian's, as a missing one does:
// one that is no soundfont at all, one cut short, an empty file.
TEST(GmSynthOpen, ASoundfontFromTheSettingsThatDoesNotLoadFallsBackToDebians) {
    std::ifstream real("/usr/share/sounds/sf2/TimGM6mb.sf2", std::ios::binary);
    std::string head(4096, '\0');
    real.read(head.data(), static_cast<std::streamsize>(head.size()));
    const std::string contents[] = {"RIFF garbage, not a soundfont at all", head, ""};
    // The name differs from that in the test above, so the two can run at the same time without
    // overwriting each other's file.
    const std::string path = (std::filesystem::temp_directory_path() / "tembrix_faulty_soundfont.sf2").string();
    const char* expected = std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")
                               ? "/usr/share/sounds/sf2/FluidR3_GM.sf2"
                               : "/usr/share/sounds/sf2/TimGM6mb.sf2";
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        GmSynth gm;
        std::string why;
        SynthOptions options;
        options.soundfont = path;
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(gm.open(options, why), midisys::kOk) << why;
        // The capture ends before anything is rendered, so err holds what was written while
        // opening.
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gm.soundfont(), expected);
        // open succeeds here, so the replacement is looked for in the log, which must name both
        // the file that failed and the one now in use.
        EXPECT_NE(err.find("Tembrix GM Synth: soundfont " + path + " did not load"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string(", using ") + expected + ".\n"), std::string::npos) << err;
        EXPECT_GT(renderPeakAfterNote(gm), 0.001f) << "the fallback sounds";
    }
    std::remove(path.c_str());
}

class GmSynthTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gm.open(SynthOptions{}, why), midisys::kOk) << why; }
    GmSynth gm;
    std::string why;
};

TEST_F(GmSynthTest, PostedMessagesPlayOnlyWhenTheRendererTakesThem) {
    ASSERT_TRUE(post(gm, {0x90, 60, 100}));
    // Nothing has been rendered yet: a post that called the synth directly would already show a
    // voice here.
    EXPECT_EQ(gm.activeVoices(), 0);
    EXPECT_EQ(gm.appliedCount(), 0u);
    EXPECT_GT(renderPeak(gm, 4410), 0.001f);
    EXPECT_GT(gm.activeVoices(), 0);
    EXPECT_EQ(gm.appliedCount(), 1u);
}

TEST_F(GmSynthTest, ReleaseAllFadesEveryNoteEvenUnderTheSustainPedal) {
    // A few channels stand for the rest; 9 is left out because General MIDI plays drums on it,
    // where key 60 is no sustained note.
    for (int ch : {0, 4, 7, 12}) {
        ASSERT_TRUE(post(gm, {static_cast<uint8_t>(0xB0 | ch), 64, 127}));  // pedal down
        ASSERT_TRUE(post(gm, {static_cast<uint8_t>(0x90 | ch), 60, 100}));
        ASSERT_TRUE(post(gm, {static_cast<uint8_t>(0x80 | ch), 60, 64}));  // held by the pedal
    }
    renderPeak(gm, 4410);
    // A voice must still sound after its key is up, or finding none later would prove nothing
    // about the release.
    ASSERT_GT(gm.activeVoices(), 0);
    gm.releaseAll();
    // Five seconds give the releases time to run out, as the notes are to fade and not be cut.
    renderPeak(gm, 5 * 44100);
    EXPECT_EQ(gm.activeVoices(), 0);
    // The limit is -80 dBFS and not zero, since an effect such as reverb may ring on after the
    // last voice has ended.
    EXPECT_LT(renderPeak(gm, 4410), 1e-4f);
}

TEST_F(GmSynthTest, SilenceAllStopsEveryVoiceAtOnce) {
    ASSERT_TRUE(post(gm, {0x90, 60, 100}));
    ASSERT_TRUE(post(gm, {0x94, 64, 100}));
    renderPeak(gm, 4410);
    gm.silenceAll();
    // 64 frames are about 1.5 ms, too short for an ordinary release to fade, which tells
    // silenceAll from releaseAll.
    renderPeak(gm, 64);
    EXPECT_EQ(gm.activeVoices(), 0);
}

TEST_F(GmSynthTest, ClosingDropsWhatIsQueuedAndReopeningPlaysAgain) {
    ASSERT_TRUE(post(gm, {0x90, 60, 100}));
    renderPeak(gm, 441);
    ASSERT_TRUE(post(gm, {0x90, 62, 100}));  // never rendered
    gm.close();
    EXPECT_FALSE(gm.isOpen());
    // The count can be asked of a closed synth too, and is then 0.
    EXPECT_EQ(gm.activeVoices(), 0);
    ASSERT_EQ(gm.open(SynthOptions{}, why), midisys::kOk) << why;
    // Had close left the queue as it was, the note-on for key 62 would be counted here and sound
    // in the new synth.
    EXPECT_EQ(gm.applyQueued(), 0u);
    ASSERT_TRUE(post(gm, {0x90, 64, 100}));
    EXPECT_GT(renderPeak(gm, 4410), 0.001f);
}

TEST_F(GmSynthTest, AMalformedMessageIsDroppedAndTheNextOnePlays) {
    ASSERT_TRUE(post(gm, {0x90, 0x80, 100}));
    ASSERT_TRUE(post(gm, {0x90, 60, 100}));
    // The count is of messages taken from the queue, played or not: the first has 0x80 where a key
    // of at most 127 belongs, yet makes it 2.
    EXPECT_EQ(gm.applyQueued(), 2u);
    EXPECT_GT(gm.activeVoices(), 0);
}

}  // namespace
}  // namespace tembrix::synth
