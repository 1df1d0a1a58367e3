// The folder Tembrix works in: each branch of the rule, the first use of a new folder, and the
// user's files never overwritten.
#include "relay/core/work_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/text_files.h"
#include "testing/without_root_powers.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// Gives each test its own folder tree: "shipped" stands for the files that come with the program,
// and "here" is passed as the current folder, so the process's real working directory plays no
// part.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test programs running at the same time out of each
        // other's files.
        root = fs::temp_directory_path() / ("tembrix-folder-" + std::to_string(::getpid()) + "-" + info->name());
        // A run that ended before its TearDown may have left files under the same name.
        fs::remove_all(root);
        fs::create_directories(root / "shipped");
        fs::create_directories(root / "here");
        for (const char* name : {"just5.tux", "equal.tux"})
            writeFile(root / "shipped" / name, std::string("shipped ") + name);
        writeFile(root / "shipped" / "gm.lis", "Acoustic Grand Piano\n");
        // Comes after the writes, since shippedFilesIn lists the folder when called and returns
        // nothing without gm.lis.
        shipped = shippedFilesIn(root / "shipped");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the rule with xdg and home as plain arguments, null meaning unset, so no test touches
    // the environment. A failed choice is reported but still returns the default FolderChoice.
    FolderChoice choose(const std::optional<fs::path>& dir, const char* xdg, const char* home) {
        FolderChoice choice;
        std::string error;
        EXPECT_TRUE(chooseWorkFolder(dir, root / "here", xdg, home, choice, error)) << error;
        return choice;
    }

    fs::path root;
    ShippedFiles shipped;
};

TEST_F(WorkFolderTest, TheShippedFilesAreTheTuningsInTheirOrderAndThePatchList) {
    EXPECT_EQ(shipped.folder, root / "shipped");
    EXPECT_EQ(shipped.patchList, root / "shipped" / "gm.lis");
    // just5.tux was written first, yet equal.tux leads, because the list is sorted and not in
    // creation order.
    EXPECT_EQ(shipped.tunings, (std::vector<fs::path>{root / "shipped" / "equal.tux", root / "shipped" / "just5.tux"}));
    EXPECT_TRUE(shippedFilesIn(root / "here").folder.empty()) << "a folder without gm.lis ships nothing";
}

TEST_F(WorkFolderTest, DirWinsThenACurrentFolderWithSettingsOrTuningsThenTheDataHome) {
    const std::string xdg = (root / "xdg").string(), home = (root / "home").string();
    // Neither "mine" nor the data folders exist on disk: the rule only names a folder, and making
    // it is left to prepareWorkFolder.
    EXPECT_EQ(choose(root / "mine", xdg.c_str(), home.c_str()).folder, root / "mine");
    EXPECT_EQ(choose(root / "mine", xdg.c_str(), home.c_str()).reason, FolderReason::kDirOption);

    // An empty current folder, or one with other files, is no work folder.
    writeFile(root / "here" / "notes.txt", "");
    EXPECT_EQ(choose(std::nullopt, xdg.c_str(), home.c_str()).folder, root / "xdg" / "tembrix");
    EXPECT_EQ(choose(std::nullopt, nullptr, home.c_str()).folder, root / "home" / ".local" / "share" / "tembrix");
    EXPECT_EQ(choose(std::nullopt, "relative/xdg", home.c_str()).folder, root / "home" / ".local" / "share" / "tembrix")
        << "a relative XDG_DATA_HOME is ignored";
    EXPECT_EQ(choose(std::nullopt, nullptr, home.c_str()).reason, FolderReason::kDataHome);

    // Either marker is enough alone. Empty files do, because only the name and the file type are
    // looked at, and "Mine.TUX" shows that the extension matches in capitals.
    for (const char* marker : {"settings.txt", "Mine.TUX"}) {
        writeFile(root / "here" / marker, "");
        const FolderChoice choice = choose(std::nullopt, xdg.c_str(), home.c_str());
        EXPECT_EQ(choice.folder, root / "here") << marker;
        EXPECT_EQ(choice.reason, FolderReason::kCurrent);
        EXPECT_EQ(choose(root / "mine", xdg.c_str(), home.c_str()).folder, root / "mine") << "--dir still wins";
        // Leaves the next round with its own marker only, and the folder.tux check below with
        // none.
        fs::remove(root / "here" / marker);
    }
    // The name passes the extension test, so only the check for a regular file keeps this entry
    // out of the list.
    fs::create_directory(root / "here" / "folder.tux");
    EXPECT_EQ(choose(std::nullopt, xdg.c_str(), nullptr).folder, root / "xdg" / "tembrix")
        << "a folder is no tuning file";
}

TEST_F(WorkFolderTest, WithoutHomeOrDataHomeThereIsNoFolderAndTheErrorSaysHowToGiveOne) {
    FolderChoice choice;
    std::string error;
    EXPECT_FALSE(chooseWorkFolder(std::nullopt, root / "here", nullptr, nullptr, choice, error));
    EXPECT_NE(error.find("--dir DIR"), std::string::npos) << error;
}

TEST_F(WorkFolderTest, TheFirstUseMakesTheFolderCopiesEverythingInAndWritesStarterSettings) {
    // The parent "data" is missing too, so both levels have to be made.
    const fs::path folder = root / "data" / "tembrix";
    FolderSetUp setUp;
    std::string error;
    ASSERT_EQ(prepareWorkFolder(folder, shipped, setUp, error), 0) << error;
    EXPECT_TRUE(setUp.made);
    // Tunings are copied first, in their sorted order, and the patch list last.
    EXPECT_EQ(setUp.copied, (std::vector<std::string>{"equal.tux", "just5.tux", "gm.lis"}));
    EXPECT_TRUE(setUp.wroteStarterSettings);
    EXPECT_EQ(readFile(folder / "just5.tux"), "shipped just5.tux");
    EXPECT_EQ(readFile(folder / "gm.lis"), "Acoustic Grand Piano\n");
    // Keys are padded to 14 columns and numbers right-aligned in 4, so -1 comes out after three
    // spaces.
    EXPECT_EQ(readFile(folder / "settings.txt"),
              "out_port      =   -1\nsustain       =    1\nsteady        =    1\nattack        =    1\n"
              "in_port_name  = Tembrix In\ntune_file     = just5.tux\n");
    EXPECT_TRUE(looksLikeWorkFolder(folder));

    // A fresh record is needed because prepareWorkFolder only sets flags and appends names, never
    // resetting them. With tunings, gm.lis and settings.txt now present, each step is skipped.
    FolderSetUp again;
    ASSERT_EQ(prepareWorkFolder(folder, shipped, again, error), 0) << error;
    EXPECT_FALSE(again.made);
    EXPECT_TRUE(again.copied.empty());
    EXPECT_FALSE(again.wroteStarterSettings);
}

// The fault that made the starter settings come into every folder without settings: a folder
// holding the user's own tuning got none, and the dialog took port 0 of the list, which was
// another program's.
TEST_F(WorkFolderTest, NothingThereIsEverOverwrittenAndEveryFolderWithoutSettingsGetsTheStarterOnes) {
    // One starting state of the folder and what one call must make of it; copied lists the names
    // in copying order.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> there;  // file, text
        std::vector<std::string> copied;
        const char* starterTuning;  // the tune_file of the starter settings; null: none written
    };
    // Tunings are copied all or none: a single one of the user's holds back both shipped ones,
    // while gm.lis and settings.txt are each decided on their own. The starter tuning is picked
    // after copying, which is why "gm.lis only" ends with just5.tux. "JUST5.tux" is not an exact
    // match for the starter name and is taken as the folder's first tuning, in its own spelling.
    const Case cases[] = {
        {"own tuning, no gm.lis", {{"mine.tux", "mine"}}, {"gm.lis"}, "mine.tux"},
        {"own tunings and the starter one", {{"mine.tux", "mine"}, {"just5.tux", "edited"}}, {"gm.lis"}, "just5.tux"},
        {"own gm.lis and settings",
         {{"gm.lis", "my patches"}, {"settings.txt", "gm_patch = 3\n"}},
         {"equal.tux", "just5.tux"},
         nullptr},
        {"settings only", {{"settings.txt", "in_port = 2\n"}}, {"equal.tux", "just5.tux", "gm.lis"}, nullptr},
        {"a file where a shipped one goes", {{"JUST5.tux", "edited"}}, {"gm.lis"}, "JUST5.tux"},
        {"gm.lis only", {{"gm.lis", "my patches"}}, {"equal.tux", "just5.tux"}, "just5.tux"},
    };
    for (const Case& c : cases) {
        const fs::path folder = root / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& [file, text] : c.there) writeFile(folder / file, text);
        FolderSetUp setUp;
        std::string error;
        ASSERT_EQ(prepareWorkFolder(folder, shipped, setUp, error), 0) << c.name << ": " << error;
        EXPECT_FALSE(setUp.made) << c.name;
        EXPECT_EQ(setUp.copied, c.copied) << c.name;
        EXPECT_EQ(setUp.wroteStarterSettings, c.starterTuning != nullptr) << c.name;
        // Reads back each file that was there before the call, so a replaced one shows up by its
        // text.
        for (const auto& [file, text] : c.there) EXPECT_EQ(readFile(folder / file), text) << c.name << ": " << file;
        if (c.starterTuning != nullptr) {
            EXPECT_EQ(readFile(folder / "settings.txt"),
                      std::string("out_port      =   -1\nsustain       =    1\nsteady        =    1\n"
                                  "attack        =    1\nin_port_name  = Tembrix In\ntune_file     = ") +
                          c.starterTuning + "\n")
                << c.name;
        }
    }
}

// A folder the user may not write keeps working: nothing is written, and the dialog makes the
// same choice in memory.
TEST_F(WorkFolderTest, StarterSettingsThatCannotBeWrittenAreNoFailure) {
    const fs::path folder = root / "read-only";
    fs::create_directories(folder);
    writeFile(folder / "mine.tux", "mine");
    // With a tuning and gm.lis in place nothing is left to copy, so settings.txt is the only write
    // tried. A failed copy would return -1 instead.
    writeFile(folder / "gm.lis", "my patches");
    // Read and execute still allow listing and looking up names; creating a file needs the missing
    // write permission.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    FolderSetUp setUp;
    std::string error;
    int result = 0;
    {
        // The superuser is not held back by permission bits, so the write would succeed with those
        // powers. The block keeps this object alive for the one call only.
        test::WithoutRootPowers plain;
        ASSERT_TRUE(plain.holds()) << "cannot give up the superuser's powers";
        result = prepareWorkFolder(folder, shipped, setUp, error);
    }
    // Restored before the checks, because TearDown cannot delete the files inside without write
    // permission on the folder.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result, 0) << error;
    EXPECT_FALSE(setUp.wroteStarterSettings);
    EXPECT_EQ(setUp.starterError, "cannot write " + (folder / "settings.txt").string());
    EXPECT_FALSE(fs::exists(folder / "settings.txt"));
}

TEST_F(WorkFolderTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    writeFile(root / "a file", "");
    FolderSetUp setUp;
    std::string error;
    // The path exists but is no directory, which is refused before anything is made or copied.
    EXPECT_EQ(prepareWorkFolder(root / "a file", shipped, setUp, error), -1);
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
    // prepareWorkFolder does not clear error itself, and takes text left in it after a copy step
    // for a failure.
    error.clear();
    // Nothing can exist below a regular file, so this gets past the "is not a folder" check and
    // fails in create_directories.
    EXPECT_EQ(prepareWorkFolder(root / "a file" / "below", shipped, setUp, error), -1);
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

// A program run from its build takes the shipped files of its source tree; an installed one
// those of share/tembrix beside its bin/.
TEST_F(WorkFolderTest, ShippedFilesComeFromTheInstallationElseTheSourceTree) {
    // No share/tembrix exists beside this made-up folder, so the search falls back to the source
    // tree, which must be on disk for this test.
    const ShippedFiles fromBuild = findShippedFiles(root / "build" / "tools");
    EXPECT_EQ(fromBuild.patchList, fs::path(TEMBRIX_SOURCE_DIR) / "relay" / "data" / "gm.lis");
    EXPECT_FALSE(fromBuild.tunings.empty());
    fs::create_directories(root / "usr" / "bin");
    // fs::copy makes the last folder, "tembrix", but not its parents.
    fs::create_directories(root / "usr" / "share");
    fs::copy(root / "shipped", root / "usr" / "share" / "tembrix");
    const ShippedFiles installed = findShippedFiles(root / "usr" / "bin");
    // The expected path has no ".." in it: usr/bin/../share/tembrix is normalized before the
    // search, and paths compare by their parts.
    EXPECT_EQ(installed.folder, root / "usr" / "share" / "tembrix");
    EXPECT_EQ(installed.tunings.size(), 2u);
}

}  // namespace
}  // namespace tembrix
