// The shipped tuning files are what tembrix-tune makes of the pitches tunings/make.sh gives for
// each: regenerated here, they must come out byte for byte as shipped, headers included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tune/tests/tune_test_support.h"

namespace tembrix::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> tuxNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tux") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ShippedTunings : public InTempFolder {};

TEST_F(ShippedTunings, AreRegeneratedByTheToolByteForByte) {
    const fs::path shipped = fs::path(TEMBRIX_SOURCE_DIR) / "tunings";
    fs::create_directory("made");
    const ToolRun run = runShell("'" + (shipped / "make.sh").string() + "' '" + TEMBRIX_TUNE_TOOL + "' made");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(tuxNames("made"), tuxNames(shipped)) << "make.sh and tunings/ hold different files";
    for (const std::string& name : tuxNames(shipped))
        EXPECT_EQ(readFile("made/" + name), readFile((shipped / name).string())) << name;
}

}  // namespace
}  // namespace tembrix::testing
