// The plugin's run() on a host's real-time thread, with every heap call, mutex lock and write of
// that thread counted (relay/tests/rt/call_hooks.h): a performance played through it (chords
// and runs with glides, the pedal, a program change, an unpaired note-off, system exclusive),
// its controls moved, a new tuning choice loaded on the worker and swapped in, the old set handed
// back to be freed, the parameters asked for: none.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "plugin/lv2/tests/lilv_host.h"
#include "relay/tests/rt/call_hooks.h"

namespace tembrix::lv2test {
namespace {

using hooks::Call;

constexpr uint32_t kFrames = 64;

struct Block {
    std::vector<Timed> messages;
    const char* files = nullptr;  // a new tuning choice with this block
    bool moveControls = false;
    bool askParameters = false;
};

// Blocks of 64 frames at 48000 Hz: about 0.2 s a chord, so that the glides overlap the next one.
std::vector<Block> aPerformance() {
    std::vector<Block> blocks(3000);
    const int chords[][3] = {{60, 64, 67}, {62, 65, 69}, {59, 62, 67}, {57, 60, 64}, {65, 69, 72}};
    std::size_t at = 10;
    for (int round = 0; round < 3; ++round) {
        for (const auto& chord : chords) {
            for (int i = 0; i < 3; ++i)
                blocks[at].messages.push_back({uint64_t(7 + 11 * i), {0x90, uint8_t(chord[i]), 90}});
            blocks[at + 3].messages.push_back({20, {0xB0, 7, uint8_t(70 + round)}});  // volume
            blocks[at + 8].messages.push_back({33, {0xE0, 0, 0x50}});                 // pitch bend
            for (int i = 0; i < 3; ++i)
                blocks[at + 150].messages.push_back({uint64_t(3 * i), {0x80, uint8_t(chord[i]), 64}});
            at += 160;
        }
        blocks[at].messages.push_back({0, {0xB0, 64, 127}});  // sustain pedal down
        for (int key = 48; key < 60; ++key, ++at) {
            blocks[at].messages.push_back({30, {0x90, uint8_t(key), 70}});
            blocks[at + 2].messages.push_back({50, {0x80, uint8_t(key), 64}});
        }
        blocks[at + 4].messages.push_back({1, {0xB0, 64, 0}});
        at += 20;
    }
    blocks[at].messages.push_back({10, {0xC0, 5}});                                // program change
    blocks[at + 1].messages.push_back({0, {0x80, 99, 64}});                        // never struck
    blocks[at + 2].messages.push_back({5, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}});  // GM System On
    blocks[400].files = "just5.tux, meantone.tux, pythag.tux, just7.tux";
    blocks[1200].files = "equal.tux";
    blocks[600].moveControls = blocks[1500].moveControls = true;
    blocks[900].askParameters = true;
    return blocks;
}

TEST(PluginRealTime, RunNeitherAllocatesNorLocksNorWrites) {
    if (!hooks::active()) GTEST_SKIP() << "SKIPPED in a sanitizer build: the call hooks would hide its allocator";
    World world;
    PluginHost host(world, 48000);
    ASSERT_TRUE(host.ok());
    const std::vector<Block> blocks = aPerformance();
    uint64_t counted[hooks::kCalls] = {};
    std::size_t sent = 0;
    // A thread of its own, as a host's audio thread: the plugin has never run on it.
    std::thread audio([&] {
        for (const Block& block : blocks) {
            if (block.files != nullptr) host.setParameter(kTuningFilesUri, block.files, false);
            if (block.askParameters) host.getParameters();
            if (block.moveControls) {
                host.setControl("retune_ms", host.control("retune_ms") == 256.0f ? 512.0f : 256.0f);
                host.setControl("steady", 1.0f - host.control("steady"));
                host.setControl("patch", 3.0f);
            }
            host.prepare(block.messages);
            uint64_t before[hooks::kCalls];
            for (int c = 0; c < hooks::kCalls; ++c) before[c] = hooks::calls(static_cast<Call>(c));
            hooks::countOnThisThread(true);
            lilv_instance_run(host.instance(), kFrames);
            hooks::countOnThisThread(false);
            for (int c = 0; c < hooks::kCalls; ++c) counted[c] += hooks::calls(static_cast<Call>(c)) - before[c];
            sent += host.collect().size();
            host.runWorker();                                            // the worker thread's turn, between two blocks
            std::this_thread::sleep_for(std::chrono::microseconds(20));  // the service refills meanwhile
        }
    });
    audio.join();
    std::string calls;
    for (int c = 0; c < hooks::kCalls; ++c)
        if (counted[c] != 0) calls += std::to_string(counted[c]) + " " + hooks::callName(static_cast<Call>(c)) + "; ";
    EXPECT_EQ(calls, "") << "run() called these";
    EXPECT_GT(sent, 300u);  // the performance went through, retuned
    EXPECT_EQ(host.parameters[kTuningFilesUri], "equal.tux");
}

}  // namespace
}  // namespace tembrix::lv2test
