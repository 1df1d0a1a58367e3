#include "tools/replay/progress_bar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tembrix {
namespace {

std::string textOf(std::FILE* file) {
    std::fflush(file);
    EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

const std::string kHalfway = "[====================                    ]  50%  0 of 0 s";

// Shown on a terminal once a second of wall time has passed, whatever the length of the music.
TEST(ProgressBar, ShowsOnATerminalOnceTheReplayHasTakenASecond) {
    for (const bool terminal : {true, false}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        auto now = std::chrono::steady_clock::time_point{};
        {
            ProgressBar bar(500, out, terminal, [&now] { return now; });  // half a second of music
            bar.update(100);
            now += std::chrono::milliseconds(999);
            bar.update(200);
            EXPECT_EQ(textOf(out), "") << "not within the first second";
            now += std::chrono::milliseconds(1);
            bar.update(250);
            EXPECT_EQ(bar.shown(), terminal);
            bar.update(250);  // the same percentage: not drawn again
            if (terminal) {
                EXPECT_EQ(textOf(out), "\r" + kHalfway);
            } else {
                EXPECT_EQ(textOf(out), "");
            }
        }
        const std::string text = textOf(out);
        if (terminal) {
            EXPECT_TRUE(text.ends_with("\r" + std::string(kHalfway.size(), ' ') + "\r")) << "the line is cleared";
        }
        std::fclose(out);
    }
}

}  // namespace
}  // namespace tembrix
