// The plugin in-process on lilv, as a host runs it: performances in blocks of every size a host
// uses, at 48000 and 44100 Hz, give what tembrix-replay gives for the same arrivals (the same
// bytes at the same milliseconds); its controls are the settings; its tunings come through the
// worker and take over between two blocks; its state, saved and restored in a new instance, gives
// the same output again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/lv2/tests/plugin_test_support.h"
#include "testing/case_name.h"
#include "testing/temp_folder.h"
#include "testing/wait_for.h"
#include "tools/replay/performance_generator.h"

namespace tembrix::lv2test {
namespace {

namespace fs = std::filesystem;
using Settings = std::vector<std::pair<int32_t RelaySettings::*, int32_t>>;

// Every switch turned the other way, and the times, the range and the patch away from their
// start values.
const Settings kSwitchesOn = {
    {&RelaySettings::transitionMs, 400},      {&RelaySettings::stepIntervalMs, 24},
    {&RelaySettings::rebendWithinMs, 200},    {&RelaySettings::eatChannelPressure, 0},
    {&RelaySettings::centerTuning, 1},        {&RelaySettings::silentRetuning, 1},
    {&RelaySettings::bendRangeSemitones, 12}, {&RelaySettings::sustainPedal, 1},
    {&RelaySettings::percussionThrough, 1},   {&RelaySettings::pitchWheel, 1},
    {&RelaySettings::steadyTuning, 1},        {&RelaySettings::gmPatch, 5},
};

// The output layouts, with new notes in tune.
const Settings kMpe = {{&RelaySettings::outputLayout, 1}, {&RelaySettings::newNotesInTune, 1}};
const Settings kTuningStandard = {{&RelaySettings::outputLayout, 2}, {&RelaySettings::sustainPedal, 1}};

struct BlockCase {
    const char* what;
    uint32_t rate;
    std::vector<uint32_t> sizes;  // taken in turn
    const Settings* settings;     // none: the start values
};

class PluginMatchesReplay : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PluginMatchesReplay, SendsTheReplaysBytesAtTheReplaysMilliseconds) {
    const BlockCase& c = GetParam();
    const Settings settings = c.settings != nullptr ? *c.settings : Settings{};
    const bool drums = c.settings == &kSwitchesOn;  // percussion through: drum pads and parameters too
    const Performance performance = generatePianoPerformance({4000, c.settings != nullptr ? 7u : 3u, true, drums});
    ASSERT_GT(performance.messages.size(), 50u);
    const uint32_t before = performance.endMs;

    World world;
    PluginHost host(world, c.rate);
    ASSERT_TRUE(host.ok());
    setControls(host, settings);
    const std::vector<AtMs> plugin = inMilliseconds(playInBlocks(host, performance, c.rate, c.sizes), c.rate, before);
    const std::vector<AtMs> replay = replayed(performance, {sourceTuning("just5.tux")}, settings, before);
    ASSERT_GT(replay.size(), performance.messages.size() / 2);
    ASSERT_EQ(plugin.size(), replay.size());
    for (std::size_t i = 0; i < replay.size(); ++i) {
        ASSERT_EQ(plugin[i].ms, replay[i].ms) << "message " << i;
        ASSERT_EQ(plugin[i].bytes, replay[i].bytes) << "message " << i << " at " << replay[i].ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, PluginMatchesReplay,
    ::testing::Values(
        BlockCase{"one frame at 48000", 48000, {1}, nullptr},
        BlockCase{"one frame at 44100, switches on", 44100, {1}, &kSwitchesOn},
        BlockCase{"64 frames at 48000", 48000, {64}, nullptr},
        BlockCase{"64 frames at 44100, switches on", 44100, {64}, &kSwitchesOn},
        BlockCase{"256 frames at 44100", 44100, {256}, nullptr},
        BlockCase{"256 frames at 48000, switches on", 48000, {256}, &kSwitchesOn},
        BlockCase{"1024 frames at 48000", 48000, {1024}, nullptr},
        BlockCase{"1024 frames at 44100, switches on", 44100, {1024}, &kSwitchesOn},
        BlockCase{"sizes changing as a host's at 44100", 44100, {64, 1, 333, 1024, 7, 256, 48}, nullptr},
        BlockCase{
            "sizes changing as a host's at 48000, switches on", 48000, {1000, 3, 64, 441, 0, 1024, 17}, &kSwitchesOn},
        BlockCase{"an MPE zone, new notes in tune, 64 frames at 48000", 48000, {64}, &kMpe},
        BlockCase{
            "the MIDI Tuning Standard, sizes changing at 44100", 44100, {128, 1, 1024, 5, 300}, &kTuningStandard}),
    test::CaseName());

// A note at frame f comes out at frame f, retuned, wherever f lies in its millisecond.
TEST(PluginTiming, ANoteComesOutAtItsOwnFrame) {
    World world;
    PluginHost host(world, 48000);
    ASSERT_TRUE(host.ok());
    const std::vector<Timed> chord = {{5, {0x90, 60, 90}}, {29, {0x90, 64, 90}}, {47, {0x90, 67, 90}}};
    host.run(256);
    const std::vector<Timed> out = host.run(64, chord);
    for (const Timed& note : chord) {
        bool found = false;
        for (const Timed& sent : out)
            if ((sent.bytes[0] & 0xF0) == 0x90 && sent.bytes[1] == note.bytes[1]) {
                EXPECT_EQ(sent.frame, note.frame) << "key " << int(note.bytes[1]);
                found = true;
            }
        EXPECT_TRUE(found) << "key " << int(note.bytes[1]) << " did not come out";
    }
}

// A host may hand over sequences that are only 4-byte aligned (jalv 1.6 does): the plugin reads
// and writes them by their bytes (a sanitizer build catches a misaligned read), with the same
// output as aligned ones.
TEST(PluginTiming, SequencesAlignedToFourBytesAreReadAndWrittenAsAlignedOnes) {
    World world;
    PluginHost aligned(world, 48000), misaligned(world, 48000, WorkerMode::kBetweenBlocks, true);
    ASSERT_TRUE(aligned.ok() && misaligned.ok());
    const Performance performance = generatePianoPerformance({2000, 4, true, false});
    misaligned.setParameter(kTuningFilesUri, "just5.tux, young.tux", false);
    aligned.setParameter(kTuningFilesUri, "just5.tux, young.tux", false);
    const std::vector<Timed> expected = playInBlocks(aligned, performance, 48000, {64});
    EXPECT_EQ(playInBlocks(misaligned, performance, 48000, {64}), expected);
    EXPECT_EQ(misaligned.parameters[kTuningFilesUri], "just5.tux, young.tux");
}

// The tuning parameters through patch:Set: the worker loads the files, the new set takes over at
// the start of the next block, and the plugin says what it took (patch:Set back).
TEST(PluginTunings, AChoiceOfFilesLoadsOnTheWorkerAndTakesOverInTheNextBlock) {
    for (const WorkerMode mode : {WorkerMode::kBetweenBlocks, WorkerMode::kAtOnce}) {
        World world;
        PluginHost host(world, 48000, mode);
        ASSERT_TRUE(host.ok());
        const Performance performance = generatePianoPerformance({3000, 5, false, false});
        // The choice goes in with an empty block; the performance then starts.
        host.setParameter(kTuningFilesUri, "meantone.tux, pythag.tux,\nequal.tux", false);
        host.run(0);
        const std::vector<AtMs> plugin =
            inMilliseconds(playInBlocks(host, performance, 48000, {128}), 48000, performance.endMs);
        const std::vector<AtMs> replay =
            replayed(performance, {sourceTuning("equal.tux"), sourceTuning("meantone.tux"), sourceTuning("pythag.tux")},
                     {}, performance.endMs);
        EXPECT_EQ(plugin, replay);
        EXPECT_EQ(host.parameters[kTuningFilesUri], "meantone.tux, pythag.tux,\nequal.tux");
        EXPECT_EQ(host.parameters[kTuningFolderUri], fs::path(TEMBRIX_SOURCE_DIR) / "tunings");
    }
}

TEST(PluginTunings, ADefaultInstanceRelaysWithJust5OfTheShippedFolderAndSaysSo) {
    World world;
    PluginHost host(world, 44100);
    ASSERT_TRUE(host.ok());
    host.getParameters();
    host.run(64);
    EXPECT_EQ(host.parameters[kTuningFilesUri], "just5.tux");
    EXPECT_EQ(host.parameters[kTuningFolderUri], fs::path(TEMBRIX_SOURCE_DIR) / "tunings");
}

// Run by the install test (installed_bundle_test.sh) on the installed bundle.
TEST(PluginInstalled, StartsWithJust5OfTheInstallationsShippedFolder) {
    const char* installed = std::getenv("TEMBRIX_TEST_LV2_PATH");
    if (installed == nullptr) GTEST_SKIP() << "SKIPPED: no installation given (TEMBRIX_TEST_LV2_PATH)";
    World world;
    PluginHost host(world, 48000);
    ASSERT_TRUE(host.ok());
    host.run(64);
    EXPECT_EQ(host.parameters[kTuningFolderUri],
              (fs::path(installed) / ".." / ".." / "share" / "tembrix").lexically_normal());
    EXPECT_EQ(host.parameters[kTuningFilesUri], "just5.tux");
}

TEST(PluginTunings, AFileThatIsNotThereIsLoggedThroughTheHostAndTheOthersLoad) {
    World world;
    PluginHost host(world, 48000);
    ASSERT_TRUE(host.ok());
    host.setParameter(kTuningFilesUri, "nosuch.tux, JUST7.TUX", false);
    host.run(64);
    host.run(64);
    EXPECT_TRUE(host.logged("tuning file nosuch.tux is not in"));
    EXPECT_TRUE(host.logged("just7.tux")) << "JUST7.TUX names just7.tux, ignoring the case of A-Z";
}

// A line that run() logs waits in the log's queue; the service thread hands it to the host.
TEST(PluginLog, ALineOfRunReachesTheHostsLogFromTheServiceThread) {
    World world;
    PluginHost host(world, 48000);
    ASSERT_TRUE(host.ok());
    host.run(64, {{3, {0x90, 60}}});  // a note-on without its velocity
    EXPECT_TRUE(test::waitFor([&] { return host.logged("GLITCH: malformed MIDI message of 2 bytes dropped"); },
                              std::chrono::seconds(5)));
}

class PluginState : public test::InTempFolder {};

// Saved from one instance in the middle of a session, restored into a new one: the same controls
// and tunings, so the same output for the same playing.
TEST_F(PluginState, AStateRestoredIntoANewInstanceGivesTheSameOutput) {
    // A folder of the session's own, with two tunings of its own names.
    fs::create_directory("session");
    fs::copy_file(sourceTuning("just7.tux"), "session/mine.tux");
    fs::copy_file(sourceTuning("young.tux"), "session/other.tux");
    const std::string folder = fs::absolute("session").string();
    const Performance performance = generatePianoPerformance({3000, 9, true, false});

    World world;
    std::string state;
    std::vector<AtMs> first;
    {
        PluginHost host(world, 48000);
        ASSERT_TRUE(host.ok());
        setControls(host, {{&RelaySettings::transitionMs, 700}, {&RelaySettings::steadyTuning, 1}});
        host.setParameter(kTuningFolderUri, folder, true);
        host.setParameter(kTuningFilesUri, "other.tux, mine.tux", false);
        host.run(0);
        state = host.saveState(fs::absolute("saved").string());
        first = inMilliseconds(playInBlocks(host, performance, 48000, {256}), 48000, performance.endMs);
    }
    ASSERT_FALSE(state.empty());
    EXPECT_NE(state.find("other.tux, mine.tux"), std::string::npos) << state;

    PluginHost restored(world, 48000);
    ASSERT_TRUE(restored.ok());
    ASSERT_TRUE(restored.restoreState(state));
    EXPECT_EQ(restored.control("retune_ms"), 700.0f);
    const std::vector<AtMs> again =
        inMilliseconds(playInBlocks(restored, performance, 48000, {256}), 48000, performance.endMs);
    EXPECT_EQ(again, first);
    const std::vector<AtMs> replay =
        replayed(performance, {folder + "/mine.tux", folder + "/other.tux"},
                 {{&RelaySettings::transitionMs, 700}, {&RelaySettings::steadyTuning, 1}}, performance.endMs);
    EXPECT_EQ(again, replay);
}

}  // namespace
}  // namespace tembrix::lv2test
