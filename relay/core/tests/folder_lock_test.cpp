// One Tembrix per folder: a second lock is refused with a message naming the holder, and a lock
// whose process has ended is free again.
#include "relay/core/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own to lock and removes it afterwards.
class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder;
        // remove_all then clears what an earlier process with the same id may have left.
        folder = fs::temp_directory_path() / ("tembrix-lock-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FolderLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    std::string error;
    // Held by pointer so that the test can destroy it midway, which is how the lock is let go.
    auto first = std::make_unique<FolderLock>();
    ASSERT_TRUE(first->acquire(folder, error)) << error;
    EXPECT_EQ(test::readFile(folder / FolderLock::kFileName), std::to_string(::getpid()) + "\n");

    FolderLock second;
    // Both locks live in one process, so the refusal must work there too, and the holder named is
    // this test's own id.
    EXPECT_FALSE(second.acquire(folder, error));
    EXPECT_FALSE(second.held());
    EXPECT_NE(error.find("another Tembrix (process " + std::to_string(::getpid()) + ") is already working in " +
                         folder.string()),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("--dir DIR"), std::string::npos) << error;

    first.reset();
    // The same object tries again: a refused acquire leaves it usable.
    EXPECT_TRUE(second.acquire(folder, error)) << error;
}

TEST_F(FolderLockTest, TheLockOfAProcessThatDiedWithoutCleaningUpIsFree) {
    const pid_t child = ::fork();
    // The child reports through its exit status, as a failed expectation in it would not reach the
    // parent's results.
    if (child == 0) {
        FolderLock lock;
        std::string error;
        ::_exit(lock.acquire(folder, error) ? 0 : 1);  // no destructor runs: as if killed
    }
    int status = 0;
    // Waiting makes sure that the child has ended before the parent tries the lock.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file is still there when the lock is taken below, so its mere presence does not mean
    // that the folder is held.
    ASSERT_TRUE(fs::exists(folder / FolderLock::kFileName)) << "the stale file stays";
    FolderLock lock;
    std::string error;
    EXPECT_TRUE(lock.acquire(folder, error)) << error;
}

TEST_F(FolderLockTest, AFolderWhereNoFileCanBeMadeIsAnError) {
    FolderLock lock;
    std::string error;
    // The subfolder was never made, and acquire reports that instead of creating it.
    EXPECT_FALSE(lock.acquire(folder / "missing", error));
    EXPECT_NE(error.find("cannot make the lock file"), std::string::npos) << error;
}

}  // namespace
}  // namespace tembrix
