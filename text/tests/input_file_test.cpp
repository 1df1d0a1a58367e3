/*
 * Puts files of many kinds before readInputFile with a limit of 1000 bytes and checks the result,
 * the exact message and what is left in data. The first test goes through a table of named files,
 * the second feeds pipes by their /proc/self/fd names, and the last checks how sizeText words a
 * limit. The expected reasons include the system's own English error texts.
 */
#include "text/input_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/file_kinds.h"
#include "testing/temp_folder.h"
#include "testing/text_files.h"

namespace tembrix {
namespace {

namespace fs = std::filesystem;

using InputFileTest = test::InTempFolder;

// Each kind of file a name may stand for, with what readInputFile makes of it when a regular file
// is expected: never a wait, never more than the limit in memory.
TEST_F(InputFileTest, OnlyARegularFileWithinTheLimitIsReadAndEveryOtherKindIsNamed) {
    struct Kind {
        const char* path;
        bool made;
        const char* error;  // empty: read
    };
    ASSERT_TRUE(test::writeFile("small", "abc"));
    ASSERT_TRUE(test::writeFile("large", std::string(2000, 'x')));
    fs::create_directory("folder");
    // The missing file counts as made, since its absence is the case. The socket is refused by
    // open itself, the folder, the FIFO and the device only once fstat has told their kind; the
    // link is followed to "small".
    const std::vector<Kind> kinds = {
        {"small", true, ""},
        {"large", true, "large: larger than 1000 bytes"},
        {"missing", true, "missing: cannot open: No such file or directory"},
        {"folder", true, "folder: cannot open: Is a directory"},
        {"fifo", test::makeFifo("fifo"), "fifo: cannot open: a pipe or FIFO, not a regular file"},
        {"socket", test::makeSocket("socket"), "socket: cannot open: No such device or address"},
        {"dangling", test::makeLink("nowhere", "dangling"), "dangling: cannot open: No such file or directory"},
        {"link", test::makeLink("small", "link"), ""},
        {"zero", test::makeZeroDevice("zero"), "zero: cannot open: a character device, not a regular file"},
    };
    for (const Kind& k : kinds) {
        if (!k.made) continue;  // a device node needs the superuser
        // Old text that must be gone after a failure and replaced after a success.
        std::string data = "before";
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const int result = readInputFile(k.path, InputKind::kRegularFile, 1000, data, error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << k.path << " waited";
        if (k.error[0] == '\0') {
            EXPECT_EQ(result, 0) << k.path << ": " << error;
            EXPECT_EQ(data, "abc");
        } else {
            EXPECT_EQ(result, -1) << k.path;
            EXPECT_EQ(error, k.error);
            EXPECT_TRUE(data.empty());
        }
    }
}

TEST_F(InputFileTest, APipeIsReadOnceWhereAllowedAndRefusedWhenItRunsPastTheLimit) {
    // One size under the limit of 1000 and one over it; both fit in a pipe's buffer, so the write
    // below ends although nothing reads yet.
    for (const std::size_t size : {std::size_t{500}, std::size_t{1500}}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string text(size, 'p');
        ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // With a write end still open, the reader would wait for more instead of meeting the end
        // of the pipe.
        close(ends[1]);
        // readInputFile opens the pipe anew through this name and closes only its own descriptor,
        // so ends[0] must stay open until the call is over.
        const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        std::string data;
        std::string error;
        const int result = readInputFile(path, InputKind::kRegularFileOrPipe, 1000, data, error);
        close(ends[0]);
        if (size <= 1000) {
            EXPECT_EQ(result, 0) << error;
            EXPECT_EQ(data, text);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, path + ": larger than 1000 bytes");
            EXPECT_TRUE(data.empty());
        }
    }
}

TEST(SizeText, NamesWholeMegabytesAsSuch) {
    EXPECT_EQ(sizeText(std::size_t{64} << 20), "64 MB");
    EXPECT_EQ(sizeText(kMaxTextFileBytes), "1 MB");
    EXPECT_EQ(sizeText(1000), "1000 bytes");
}

}  // namespace
}  // namespace tembrix
