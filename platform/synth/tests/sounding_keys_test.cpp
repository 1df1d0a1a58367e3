// The synth leaves out note-offs of keys that no note-on sounds, and the audio stays the same to
// the last bit: two synths render the same cycles, one playing every note-off, one leaving them
// out, through panics, sustain, portamento, legato and mono mode, resets and system exclusive.
#include "platform/synth/sounding_keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/synth/gm_synth.h"

namespace tembrix::synth {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kFrames = 64;

struct Cycle {
    std::vector<Bytes> messages;  // at offsets spread over the cycle
};

// Renders the cycles on a synth that plays every note-off and on one that leaves out those that
// change nothing; the first cycle whose audio differs (-1: none) and the note-offs left out.
struct Comparison {
    int firstDifferentCycle = -1;
    uint64_t skipped = 0;
};

Comparison renderBoth(const std::vector<Cycle>& cycles) {
    GmSynth every, skipping;
    SynthOptions options;
    options.oneThread = true;
    std::string why;
    EXPECT_EQ(every.open(options, why), midisys::kOk) << why;
    EXPECT_EQ(skipping.open(options, why), midisys::kOk) << why;
    every.skipSilentNoteOffs(false);
    Comparison result;
    std::vector<float> left[2], right[2];
    for (auto* side : {left, right})
        for (int s = 0; s < 2; ++s) side[s].resize(kFrames);
    for (std::size_t c = 0; c < cycles.size(); ++c) {
        std::vector<CycleMessage> messages;
        const std::size_t n = cycles[c].messages.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Bytes& m = cycles[c].messages[i];
            messages.push_back({static_cast<uint32_t>(i * kFrames / (n + 1)), m.data(), m.size()});
        }
        every.renderCycle(kFrames, left[0].data(), right[0].data(), messages.data(), messages.size());
        skipping.renderCycle(kFrames, left[1].data(), right[1].data(), messages.data(), messages.size());
        const bool same = left[0] == left[1] && right[0] == right[1];
        if (!same && result.firstDifferentCycle < 0) result.firstDifferentCycle = static_cast<int>(c);
    }
    result.skipped = skipping.skippedNoteOffs();
    EXPECT_EQ(every.skippedNoteOffs(), 0u);
    return result;
}

Bytes cc(int channel, int number, int value) {
    return {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
}
Bytes on(int channel, int key, int velocity = 100) {
    return {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}
Bytes off(int channel, int key) { return {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 64}; }

// A cycle of one message, then quiet cycles for the sound to show.
void play(std::vector<Cycle>& cycles, Bytes message, int quietCycles = 20) {
    cycles.push_back({{std::move(message)}});
    for (int i = 0; i < quietCycles; ++i) cycles.push_back({});
}

struct Scene {
    const char* what;
    bool leavesOut;  // some note-off is left out (not on legato or mono channels)
    std::vector<Cycle> cycles;
};

// Where a note-off of a silent key might still change something: portamento's starting note
// (a note-off forgets it with the pedal up), the held keys of a legato or mono channel, the
// sustain pedal; a panic; and random playing with all of them.
std::vector<Scene> scenes() {
    std::vector<Scene> all;
    {
        Scene s{"portamento from the note before a silent note-off", true, {}};
        play(s.cycles, cc(0, 5, 90));  // a slow portamento
        play(s.cycles, cc(0, 65, 127));
        play(s.cycles, on(0, 60));
        play(s.cycles, off(0, 60));  // played; the pedal keeps 60 as the note to glide from
        play(s.cycles, cc(0, 65, 0));
        play(s.cycles, off(0, 40));  // silent: the pedal, let up, forgot 60 already
        play(s.cycles, cc(0, 65, 127));
        play(s.cycles, on(0, 72), 200);  // no glide from 60
        all.push_back(std::move(s));
    }
    {
        Scene s{"legato: a silent note-off among held keys", false, {}};
        play(s.cycles, cc(1, 68, 127));
        play(s.cycles, on(1, 60));
        play(s.cycles, on(1, 64));
        play(s.cycles, off(1, 50));
        play(s.cycles, off(1, 64));  // back to 60, legato
        play(s.cycles, off(1, 60), 100);
        all.push_back(std::move(s));
    }
    {
        // A key a poly note-off ended stays on the list that mono mode keeps (mono mode is for
        // the basic channel, 0), and a note-off in mono mode returns to it, legato: its
        // note-off then ends a sounding voice.
        Scene s{"mono mode: a list of held keys that poly note-offs do not edit", false, {}};
        play(s.cycles, cc(0, 126, 0));
        play(s.cycles, on(0, 60));
        play(s.cycles, on(0, 64));
        play(s.cycles, cc(0, 127, 0));
        play(s.cycles, off(0, 60));
        play(s.cycles, cc(0, 126, 0));
        play(s.cycles, off(0, 64));  // back to 60
        play(s.cycles, off(0, 60), 100);
        all.push_back(std::move(s));
    }
    {
        Scene s{"sustain holds what a silent note-off cannot release", true, {}};
        play(s.cycles, on(3, 60));
        play(s.cycles, cc(3, 64, 127));
        play(s.cycles, off(3, 60));
        play(s.cycles, off(3, 60));  // silent: already released into the pedal
        play(s.cycles, on(3, 60, 0));
        play(s.cycles, cc(3, 64, 0), 100);
        all.push_back(std::move(s));
    }
    {
        Scene s{"a panic of 2048 note-offs in one cycle over a held chord", true, {}};
        for (int k : {48, 55, 64}) play(s.cycles, on(0, k), 2);
        Cycle panic;
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key) panic.messages.push_back(off(channel, key));
        s.cycles.push_back(panic);
        for (int i = 0; i < 200; ++i) s.cycles.push_back({});
        all.push_back(std::move(s));
    }
    {
        Scene s{"random playing with every controller that bears on note-offs", true, {}};
        std::mt19937 rng(11);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        const int numbers[] = {5, 64, 65, 66, 68, 84, 120, 121, 123, 126, 127};
        for (int c = 0; c < 2000; ++c) {
            Cycle cycle;
            for (int m = pick(4); m > 0; --m) {
                const int channel = pick(4);
                const int key = 48 + pick(24);
                switch (pick(12)) {
                case 0:
                case 1:
                case 2: cycle.messages.push_back(on(channel, key, 1 + pick(127))); break;
                case 3: cycle.messages.push_back(on(channel, key, 0)); break;
                case 4:
                case 5:
                case 6:
                case 7: cycle.messages.push_back(off(channel, key)); break;
                case 8: cycle.messages.push_back(cc(channel, numbers[pick(11)], pick(2) * 127)); break;
                case 9:
                    cycle.messages.push_back(
                        {static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(pick(128))});
                    break;
                case 10:
                    cycle.messages.push_back({static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(pick(128))});
                    break;
                default:
                    if (pick(30) == 0) cycle.messages.push_back({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM on
                    if (pick(60) == 0) cycle.messages.push_back({0xFF});                                // reset
                    break;
                }
            }
            s.cycles.push_back(cycle);
        }
        all.push_back(std::move(s));
    }
    return all;
}

TEST(SoundingKeys, LeavingOutTheNoteOffsOfSilentKeysChangesNoSampleOfTheAudio) {
    for (const Scene& scene : scenes()) {
        const Comparison result = renderBoth(scene.cycles);
        EXPECT_EQ(result.firstDifferentCycle, -1) << scene.what << ": the audio differs from this cycle on";
        EXPECT_EQ(result.skipped > 0, scene.leavesOut) << scene.what << ": " << result.skipped << " left out";
    }
}

TEST(SoundingKeys, APanicPlaysOnlyTheNoteOffsOfKeysStruck) {
    GmSynth gm;
    SynthOptions options;
    options.oneThread = true;
    std::string why;
    ASSERT_EQ(gm.open(options, why), midisys::kOk) << why;
    std::vector<Bytes> messages = {on(0, 60), on(4, 64), on(4, 67, 0), on(9, 36)};
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key) messages.push_back(off(channel, key));
    std::vector<CycleMessage> cycle;
    cycle.reserve(messages.size());
    for (const Bytes& m : messages) cycle.push_back({0, m.data(), m.size()});
    std::vector<float> left(kFrames), right(kFrames);
    gm.renderCycle(kFrames, left.data(), right.data(), cycle.data(), cycle.size());
    // All but the three keys struck, and the velocity-0 note-on of a key not sounding.
    EXPECT_EQ(gm.skippedNoteOffs(), 2048u - 3u + 1u) << "not only the keys struck were released";
    EXPECT_EQ(gm.appliedCount(), messages.size()) << "a note-off left out still counts as played";
}

}  // namespace
}  // namespace tembrix::synth
