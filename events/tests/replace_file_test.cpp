// Output files: only a regular file (or a free name) is ever replaced, each failure is named with
// its reason, and the files of one piece of work are replaced all or none.
#include "events/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "events/tests/hex_test_support.h"
#include "testing/file_kinds.h"
#include "testing/file_size_limit.h"
#include "testing/without_root_powers.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = fs::current_path();
        fs::current_path(folder.path());
    }
    void TearDown() override { fs::current_path(saved); }

    // The names in the folder, but the ones a test made on purpose: left-over temporary files.
    static std::vector<std::string> temporaries() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().rfind(".tembrix-", 0) == 0) names.push_back(entry.path().string());
        return names;
    }
    static int writeText(const char* target, const std::string& text, std::string* error = nullptr) {
        return replaceFile(
            target, [&](std::FILE* f) { return std::fputs(text.c_str(), f) < 0 ? -1 : 0; }, error);
    }

    TempFolder folder;
    fs::path saved;
};

struct OutputKind {
    const char* what;
    bool (*make)(const std::string& path);  // makes the thing at "out"; false: cannot here
    const char* error;                      // empty: it is replaced
};

class OutputKinds : public ReplaceFileTest, public ::testing::WithParamInterface<OutputKind> {};

// What stood there stands there still, of the same kind, when it is refused.
TEST_P(OutputKinds, AreReplacedOnlyWhenTheyAreRegularFilesOrFree) {
    const OutputKind& k = GetParam();
    if (!k.make("out")) GTEST_SKIP() << "cannot make " << k.what << " here (a device node needs the superuser)";
    struct stat before {};
    const bool existed = lstat("out", &before) == 0;
    std::string error;
    const std::string fault = outputFault("out");
    const int result = writeText("out", "new", &error);
    EXPECT_TRUE(temporaries().empty());
    if (k.error[0] == '\0') {
        EXPECT_EQ(fault, "");
        EXPECT_EQ(result, 0) << error;
        EXPECT_EQ(readFile("out"), "new");
        return;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, std::string("out: cannot write: ") + k.error);
    EXPECT_EQ(fault, error) << "checked before as when writing";
    struct stat after {};
    ASSERT_EQ(lstat("out", &after) == 0, existed);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputKinds,
    ::testing::Values(
        OutputKind{"free name", [](const std::string&) { return true; }, ""},
        OutputKind{"regular file", [](const std::string& p) { return writeFile(p, "old"); }, ""},
        OutputKind{"link to a regular file",
                   [](const std::string& p) { return writeFile("file", "old") && test::makeLink("file", p); }, ""},
        OutputKind{"folder", [](const std::string& p) { return fs::create_directory(p); }, "Is a directory"},
        OutputKind{"fifo", test::makeFifo, "a FIFO, not a regular file"},
        OutputKind{"socket", test::makeSocket, "a socket, not a regular file"},
        OutputKind{"device node", test::makeZeroDevice, "a character device, not a regular file"},
        OutputKind{"dangling link", [](const std::string& p) { return test::makeLink("nowhere/at/all", p); },
                   "a symbolic link that leads nowhere"},
        OutputKind{"link to a fifo",
                   [](const std::string& p) { return test::makeFifo("fifo") && test::makeLink("fifo", p); },
                   "a FIFO, not a regular file"}),
    [](const auto& param) {
        std::string name;
        for (const char* c = param.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(ReplaceFileTest, ALinkToAFileOfAnotherKindIsRefusedWhateverThatKindIs) {
    // Standard output is whatever the test runner made it (a pipe, a terminal, a file): it is
    // replaced only when it is a regular file, and then through the link.
    ASSERT_TRUE(test::makeLink("/proc/self/fd/1", "out"));
    struct stat st {};
    ASSERT_EQ(stat("out", &st), 0);
    if (S_ISREG(st.st_mode)) GTEST_SKIP() << "standard output is a regular file here";
    std::string error;
    EXPECT_EQ(writeText("out", "new", &error), -1);
    EXPECT_NE(error.find("out: cannot write: "), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink("out"));
}

TEST_F(ReplaceFileTest, FailuresNameTheFileAndTheReason) {
    std::string error;
    EXPECT_EQ(writeText("missing/out", "x", &error), -1);
    EXPECT_EQ(error, "missing/out: cannot write: No such file or directory");
    ASSERT_TRUE(writeFile("plain", "a file"));
    EXPECT_EQ(writeText("plain/out", "x", &error), -1);
    EXPECT_EQ(error, "plain/out: cannot write: Not a directory");
    EXPECT_EQ(writeText("", "x", &error), -1);
    EXPECT_EQ(error, "\"\": cannot write: No such file or directory");
    EXPECT_EQ(replaceFile(
                  nullptr, [](std::FILE*) { return 0; }, &error),
              -1);
}

TEST_F(ReplaceFileTest, AFolderOrFileThatMayNotBeWrittenIsNamedAsSuch) {
    fs::create_directory("locked");
    ASSERT_TRUE(writeFile("locked/old", "kept"));
    ASSERT_TRUE(writeFile("kept", "kept"));
    chmod("locked", 0555);
    chmod("kept", 0444);
    std::string inFolder, overFile, fault;
    {
        test::WithoutRootPowers plain;
        ASSERT_TRUE(plain.holds()) << "cannot give up the superuser's powers";
        fault = outputFault("locked/new");
        writeText("locked/old", "new", &inFolder);
        writeText("kept", "new", &overFile);
    }
    chmod("locked", 0755);
    EXPECT_EQ(fault, "locked/new: cannot write: Permission denied");
    EXPECT_EQ(inFolder, "locked/old: cannot write: Permission denied");
    EXPECT_EQ(overFile, "kept: cannot write: Permission denied");
    EXPECT_EQ(readFile("locked/old"), "kept");
    EXPECT_EQ(readFile("kept"), "kept");
}

// A file size limit makes the writes fail part-way, as a full disk would.
TEST_F(ReplaceFileTest, AWriteThatFailsPartWayNamesTheReasonAndKeepsTheOldFile) {
    ASSERT_TRUE(writeFile("out", "old"));
    std::string error;
    int result = 0;
    {
        const test::FileSizeLimit small(4096);
        ASSERT_TRUE(small.holds());
        result = writeText("out", std::string(100000, 'x'), &error);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, std::string("out: cannot write: ") + std::strerror(EFBIG));
    EXPECT_EQ(readFile("out"), "old");
    EXPECT_TRUE(temporaries().empty());
}

// Three outputs of one run: when the last cannot be made, the first two stay as they were.
TEST_F(ReplaceFileTest, FilesCommittedTogetherAreAllReplacedOrNone) {
    ASSERT_TRUE(writeFile("a", "old a"));
    ASSERT_TRUE(writeFile("b", "old b"));
    {
        FileReplacement a, b, c;
        std::string error;
        ASSERT_NE(a.begin("a", error), nullptr);
        std::fputs("new a", a.begin("a", error));  // begun again: the first temporary file goes
        std::fputs("new b", b.begin("b", error));
        EXPECT_EQ(c.begin("missing/c", error), nullptr);
        EXPECT_EQ(error, "missing/c: cannot write: No such file or directory");
    }  // nothing committed
    EXPECT_EQ(readFile("a"), "old a");
    EXPECT_EQ(readFile("b"), "old b");
    EXPECT_TRUE(temporaries().empty());

    FileReplacement a, b;
    std::string error;
    std::fputs("new a", a.begin("a", error));
    std::fputs("new b", b.begin("b", error));
    EXPECT_EQ(commitTogether({&a, &b}, error), 0) << error;
    EXPECT_EQ(readFile("a"), "new a");
    EXPECT_EQ(readFile("b"), "new b");
    EXPECT_TRUE(temporaries().empty());
}

// Should a rename still fail (the folder changed meanwhile: a folder now stands where the second
// file goes), the first file gets its old text back and a new one goes again.
TEST_F(ReplaceFileTest, ARenameThatFailsGivesTheFilesRenamedBeforeItBack) {
    ASSERT_TRUE(writeFile("a", "old a"));
    FileReplacement a, fresh, b;
    std::string error;
    std::fputs("new a", a.begin("a", error));
    std::fputs("new", fresh.begin("fresh", error));
    std::fputs("new b", b.begin("b", error));
    fs::create_directory("b");
    ASSERT_TRUE(writeFile("b/inside", "x"));
    EXPECT_EQ(commitTogether({&a, &fresh, &b}, error), -1);
    EXPECT_NE(error.find("b: cannot write: "), std::string::npos) << error;
    EXPECT_EQ(readFile("a"), "old a");
    EXPECT_FALSE(fs::exists("fresh"));
    EXPECT_TRUE(fs::is_directory("b"));
    EXPECT_TRUE(temporaries().empty());
}

TEST_F(ReplaceFileTest, AWriterByNameWritesTheTemporaryFile) {
    FileReplacement file;
    std::string error;
    ASSERT_NE(file.begin("named", error), nullptr);
    ASSERT_TRUE(writeFile(file.temporaryPath(), "by name"));
    EXPECT_EQ(file.commit(error), 0) << error;
    EXPECT_EQ(readFile("named"), "by name");
}

}  // namespace
}  // namespace tembrix
