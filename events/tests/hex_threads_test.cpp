// Hex event text written and read on several threads at once: the writer's layout and column,
// the reader's place on the line and running status are each writer's or reader's own, so
// every thread gets the text it would get alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "events/hex_event_file.h"
#include "events/mev_anch.h"

namespace tembrix {
namespace {

// Comments at their columns, running status (a note-on of velocity 0 turning it into a
// note-off's), delta times, a system exclusive, notes in octave notation: each a piece of the
// state a reader or writer carries.
const char* const kTexts[] = {
    "(take one)\n90 3C 40 3E 40   F1 64 00 {soft}   3C 00 3E 40\n        [x] B0 07 64 08 50 F1 10 00\n"
    "F0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C F7\n",
    "C2 05 (a)\n      (b) D2 40 41 E2 00 40 F8 92 5:0 50 F1 7F 01 82 5:0 40 {end}\n",
};

std::string readAndWrite(const std::string& text) {
    std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    MevAnch list;
    HexEventFile file("", &list);
    if (stream == nullptr || file.readFrom(stream) != 0) return "unreadable";
    std::fclose(stream);
    std::string written;
    return file.writeToText(written) == 0 ? written : "unwritable";
}

TEST(HexTextOnThreads, EachThreadReadsAndWritesAsItWouldAlone) {
    std::vector<std::string> alone;
    for (const char* text : kTexts) alone.push_back(readAndWrite(text));
    ASSERT_NE(alone[0].find("{soft}"), std::string::npos) << alone[0];
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t which = static_cast<std::size_t>(t + round) % std::size(kTexts);
                if (readAndWrite(kTexts[which]) != alone[which]) differing.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0) << "of " << kThreads * kRounds << " texts";
}

}  // namespace
}  // namespace tembrix
