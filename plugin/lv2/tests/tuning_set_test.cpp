// The plugin's tuning choice: the names of its files text, the shipped folder of an installed
// bundle, and a swap of two lists that moves every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/lv2/tuning_set.h"
#include "testing/case_name.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"

namespace tembrix::lv2 {
namespace {

namespace fs = std::filesystem;

struct NamesCase {
    const char* what;
    const char* files;
    std::vector<std::string> names;
};

class ChosenNames : public ::testing::TestWithParam<NamesCase> {};

// The vectors compare element by element, so order and number count as well as spelling: "b.tux"
// stays ahead of "a.tux" in the second case, and "c d.tux" keeps its inner space.
TEST_P(ChosenNames, AreTheFilesTextsNamesInItsOrder) { EXPECT_EQ(chosenNames(GetParam().files), GetParam().names); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ChosenNames,
    ::testing::Values(NamesCase{"one name", "just5.tux", {"just5.tux"}},
                      NamesCase{"commas and spaces", " b.tux ,a.tux,  c d.tux ", {"b.tux", "a.tux", "c d.tux"}},
                      NamesCase{"line ends, Windows ones too", "a.tux\r\nb.tux\n", {"a.tux", "b.tux"}},
                      NamesCase{"empty names left out", ",,a.tux,, ,", {"a.tux"}}, NamesCase{"nothing", "", {}}),
    test::CaseName());

class ShippedFolder : public test::InTempFolder {};

TEST_F(ShippedFolder, OfAnInstalledBundleIsShareTembrixOfItsPrefix) {
    fs::create_directories("usr/lib/lv2/tembrix.lv2");
    fs::create_directories("usr/share/tembrix");
    // An empty file will do, since the lookup asks only whether a regular file of this name exists
    // and does not parse it. Without it the folder would be passed over for the source tree's.
    test::writeFile("usr/share/tembrix/just5.tux", "");
    const fs::path bundle = fs::absolute("usr/lib/lv2/tembrix.lv2/");
    EXPECT_EQ(shippedTuningFolder(bundle), fs::absolute("usr/share/tembrix"));
    EXPECT_EQ(defaultTuningChoice(bundle).files, "just5.tux");
}

// Three levels up from this bundle is the folder the test runs in. No share/tembrix/just5.tux is
// made there, so the lookup falls through to the source tree.
TEST_F(ShippedFolder, OfABundleOutsideAnInstallationIsTheSourceTreesTunings) {
    fs::create_directories("build/lv2/tembrix.lv2");
    EXPECT_EQ(shippedTuningFolder(fs::absolute("build/lv2/tembrix.lv2")), fs::path(TEMBRIX_SOURCE_DIR) / "tunings");
}

TEST(SwapTunings, MovesEveryMemberBothWays) {
    const std::string tunings = std::string(TEMBRIX_SOURCE_DIR) + "/tunings/";
    TuningList a, b;
    ASSERT_EQ(a.addTunFile((tunings + "just5.tux").c_str()), 0);
    ASSERT_EQ(b.addTunFile((tunings + "equal.tux").c_str()), 0);
    ASSERT_EQ(b.addTunFile((tunings + "pythag.tux").c_str()), 0);
    const int inA = a.count(), inB = b.count();
    // Kept as an address: finding the same one at the head of a afterwards shows that the members
    // themselves moved, not copies of them.
    const TunBase* firstOfB = b.next();
    swapTunings(a, b);
    EXPECT_EQ(a.count(), inB);
    EXPECT_EQ(b.count(), inA);
    EXPECT_EQ(a.next(), firstOfB);
    // A list swapped with itself must come out whole, its members going to the holding list and
    // back.
    swapTunings(a, a);
    EXPECT_EQ(a.count(), inB);
}

}  // namespace
}  // namespace tembrix::lv2
