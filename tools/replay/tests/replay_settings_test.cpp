// A replay from a live run's settings file relays as that run did: its values, and the tuning
// files its tune_file lines check in the dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/tool_run.h"
#include "tools/replay/performance_generator.h"
#include "tools/replay/tests/replay_test_support.h"
#include "tools/replay/tuning_files.h"

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

class ReplayFromSettings : public InTempFolder {
protected:
    void SetUp() override {
        InTempFolder::SetUp();
        for (const std::string& t : shippedTunings()) fs::copy_file(t, fs::path(t).filename());
    }
    static ShippedFiles shipped() {
        ShippedFiles files;
        for (const std::string& t : shippedTunings()) files.tunings.emplace_back(t);
        return files;
    }
    static test::ToolRun replay(const std::string& arguments) { return test::runTool(TEMBRIX_REPLAY_TOOL, arguments); }
};

TEST_F(ReplayFromSettings, LoadsTheTuningFilesTheDialogChecksAndOptionsWin) {
    const std::vector<std::string> lines = {"meantone.tux", "JUST5.TUX", "gone.tux", "meantone.tux"};
    // As the dialog's list orders and matches them; a line that names nothing is said.
    TuningChoice fromSettings = tuningFilesToLoad(std::nullopt, "settings.txt", lines, shipped());
    EXPECT_EQ(fromSettings.files, (std::vector<std::string>{"just5.tux", "meantone.tux"}));
    ASSERT_EQ(fromSettings.warnings.size(), 1u);
    EXPECT_EQ(fromSettings.warnings[0].rfind("settings.txt: tune_file gone.tux: no such tuning file in", 0), 0u)
        << fromSettings.warnings[0];
    // None checked, none loaded: equal temperament, as in the dialog.
    EXPECT_TRUE(tuningFilesToLoad(std::nullopt, "settings.txt", {}, shipped()).files.empty());
    // --tunings wins over the settings.
    EXPECT_EQ(tuningFilesToLoad(std::vector<std::string>{"pythag.tux"}, "settings.txt", lines, shipped()).files,
              std::vector<std::string>{"pythag.tux"});
    // Without a settings file: every file of the folder.
    EXPECT_EQ(tuningFilesToLoad(std::nullopt, "", {}, shipped()).files,
              (std::vector<std::string>{"equal.tux", "just5.tux", "meantone.tux", "pythag.tux"}));
    // A settings file elsewhere: the files of its folder, by their paths there; the shipped ones
    // when it has none, as the dialog's folder would get them.
    fs::create_directory("other");
    fs::copy_file("pythag.tux", "other/pythag.tux");
    EXPECT_EQ(tuningFilesToLoad(std::nullopt, "other/settings.txt", {"pythag.tux"}, shipped()).files,
              std::vector<std::string>{"other/pythag.tux"});
    fs::create_directory("empty");
    EXPECT_EQ(tuningFilesToLoad(std::nullopt, "empty/settings.txt", {"just5.tux"}, shipped()).files,
              std::vector<std::string>{tuningPath("just5.tux")});
}

TEST_F(ReplayFromSettings, RecordsWhatTheLiveRunOfTheSettingsRecordedAndTheManPagesExampleWorks) {
    writeFile("settings.txt",
              "msec_retune = 100\ntune_file = meantone.tux\nctr_tune = 1\ntune_file = just5.tux\nsteady = 1\n");
    const Performance performance = generatePianoPerformance({5000, 21, true});
    writeFile("song.hp", hexTextOf(*listOf(performance)));
    ReplaySettings settings;
    settings[&RelaySettings::transitionMs] = 100;
    settings[&RelaySettings::centerTuning] = 1;
    settings[&RelaySettings::steadyTuning] = 1;
    const std::string live = liveRecording(performance, {"just5.tux", "meantone.tux"}, settings);

    const test::ToolRun run = replay("--settings settings.txt -o replayed.hp song.hp");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile("replayed.hp"), live);
    EXPECT_EQ(run.err, "");

    // Options given win over the file: here the tuning and the transition time.
    const std::string pythagorean = liveRecording(performance, {"pythag.tux"}, [&] {
        ReplaySettings s = settings;
        s[&RelaySettings::transitionMs] = 300;
        return s;
    }());
    ASSERT_EQ(replay("--settings settings.txt --retune-ms 300 --tunings pythag.tux -o over.hp song.hp").exitCode, 0);
    EXPECT_EQ(readFile("over.hp"), pythagorean);

    // tembrix-replay(1): "tembrix-replay --settings settings.txt --report blahq.hp", in the live
    // run's folder, names only the tunings that run had.
    writeFile("blahq.hp", live);
    const test::ToolRun example = replay("--settings settings.txt --report blahq.hp");
    ASSERT_EQ(example.exitCode, 0) << example.err;
    EXPECT_NE(example.out.find("just5.tux"), std::string::npos) << example.out.substr(0, 400);
    EXPECT_EQ(example.out.find("pythag.tux"), std::string::npos);
    EXPECT_EQ(example.out.find("equal.tux"), std::string::npos);
}

}  // namespace
}  // namespace tembrix::testing
