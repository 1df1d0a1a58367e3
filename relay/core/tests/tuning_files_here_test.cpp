#include "relay/core/tuning_files_here.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "relay/core/headless_host.h"
#include "testing/thread_locale.h"

namespace tembrix {
namespace {

// Names in the one order: the letters A-Z fold, other bytes count as they are (UTF-8 ones too),
// and names equal but for case go by their bytes, upper case first.
const std::vector<std::string> kOrdered = {
    " spaced.tux",
    "_x.tux",  // '_' stands between 'Z' and 'a': before every letter, as they are folded
    "A.tux",        "a.tux",
    "a.tux.tux",  // a longer name after its beginning
    "B.TUX",        "b.tux", "Zebra.tux",
    "\xC3\x89.tux",  // "É.tux": non-ASCII case is not folded,
    "\xC3\xA9.tux",  // "é.tux": so it differs from this one by its bytes
};

TEST(TuningFileOrder, FoldsOnlyTheAsciiLettersAndOrdersNamesEqualSoByTheirBytes) {
    for (std::size_t i = 0; i < kOrdered.size(); ++i) {
        EXPECT_FALSE(tuningFileBefore(kOrdered[i], kOrdered[i])) << kOrdered[i];
        for (std::size_t j = i + 1; j < kOrdered.size(); ++j) {
            EXPECT_TRUE(tuningFileBefore(kOrdered[i], kOrdered[j])) << kOrdered[i] << " < " << kOrdered[j];
            EXPECT_FALSE(tuningFileBefore(kOrdered[j], kOrdered[i])) << kOrdered[j] << " < " << kOrdered[i];
        }
    }
}

TEST(TuningFileOrder, IsTheSameUnderAGermanLocale) {
    const test::ThreadLocale german(LC_ALL_MASK, "de_DE.UTF-8");
    if (!german.installed()) GTEST_SKIP() << "no de_DE locale";
    std::vector<std::string> names(kOrdered.rbegin(), kOrdered.rend());
    std::sort(names.begin(), names.end(), tuningFileBefore);
    EXPECT_EQ(names, kOrdered);
}

TEST(TuningFileOrder, TheHeadlessListComesOutTheSameWhateverOrderTheNamesAreAddedIn) {
    std::vector<std::string> names = {"\xC3\xA9.tux", "\xC3\x89.tux", "a.tux", "A.tux", "b.tux", "_x.tux"};
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), tuningFileBefore);
    std::sort(names.begin(), names.end());
    do {
        HeadlessHost host;
        for (const std::string& name : names) host.addTuningFile(name);
        std::vector<std::string> listed;
        listed.reserve(static_cast<std::size_t>(host.tuningFileCount()));
        for (int i = 0; i < host.tuningFileCount(); ++i) listed.push_back(host.tuningFileText(i));
        ASSERT_EQ(listed, expected);
    } while (std::next_permutation(names.begin(), names.end()));
}

TEST(TuningFileOrder, TheFoldersListingComesInTheOneOrder) {
    namespace fs = std::filesystem;
    const fs::path saved = fs::current_path();
    const fs::path folder = fs::temp_directory_path() / ("tembrix-tuning-order-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    for (auto name = kOrdered.rbegin(); name != kOrdered.rend(); ++name) std::ofstream(*name) << "";
    const std::vector<std::string> listed = listTuningFilesHere();
    fs::current_path(saved);
    fs::remove_all(folder);
    EXPECT_EQ(listed, kOrdered);
}

}  // namespace
}  // namespace tembrix
