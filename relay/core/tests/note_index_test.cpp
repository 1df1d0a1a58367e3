// The note-off index against the walk it replaces: back through every note-on recorded, newest
// first, to the first of the note-off's channel and key that no note-off ended yet.
#include "relay/core/note_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tembrix {
namespace {

// One note-on of the plain model that the index is checked against; ended is set once a note-off
// has claimed it, so no later note-off can.
struct RecordedNoteOn {
    int channel, key, velocity;
    int64_t atMs;
    bool ended = false;
};

// Changes noteOns by marking the match ended, so call it once per note-off. With two open note-ons
// of one key, the first call takes the newer with alreadyUsed 0, the second takes the older with
// 1, and a third finds nothing with 2.
NoteIndex::Match walkBack(std::vector<RecordedNoteOn>& noteOns, int channel, int key) {
    NoteIndex::Match match;
    for (auto it = noteOns.rbegin(); it != noteOns.rend(); ++it) {
        if (it->channel != channel || it->key != key) continue;
        if (!it->ended) {
            it->ended = true;
            match.found = true;
            match.velocity = it->velocity;
            return match;
        }
        ++match.alreadyUsed;
    }
    return match;
}

TEST(NoteIndex, PairsLogsAndTimesAsTheWalkBackThroughTheRecordingDoes) {
    // The fixed seed gives the same sequence on every run, so a failing round and step can be
    // reproduced.
    std::mt19937 random(2024);
    for (int round = 0; round < 50; ++round) {
        NoteIndex index;
        std::vector<RecordedNoteOn> noteOns;
        int64_t t = 0;
        for (int step = 0; step < 400; ++step) {
            // The step may be 0, so events can share a time, but t never goes back.
            t += static_cast<int64_t>(random() % 50);
            // Few channels and keys, so that repeated and stray note-offs are common.
            const int channel = static_cast<int>(random() % 3);
            const int key = 60 + static_cast<int>(random() % 4);
            if (random() % 2 == 0) {
                const int velocity = 1 + static_cast<int>(random() % 127);
                index.noteOn(channel, key, velocity, t);
                noteOns.push_back({channel, key, velocity, t});
                continue;
            }
            // Counted from the last note-on of any channel or key, ended or not; -1 before the
            // first.
            const int64_t since = noteOns.empty() ? -1 : t - noteOns.back().atMs;
            EXPECT_EQ(index.sinceLatestNoteOn(t), since);
            const NoteIndex::Match expected = walkBack(noteOns, channel, key);
            const NoteIndex::Match got = index.noteOff(channel, key);
            ASSERT_EQ(got.found, expected.found) << "round " << round << " step " << step;
            EXPECT_EQ(got.velocity, expected.velocity);
            EXPECT_EQ(got.alreadyUsed, expected.alreadyUsed) << "round " << round << " step " << step;
        }
    }
}

TEST(NoteIndex, AClearedIndexKnowsNoNoteOn) {
    NoteIndex index;
    // Without the clear, the checks below would see 5 ms and a match.
    index.noteOn(0, 60, 100, 5);
    index.clear();
    EXPECT_EQ(index.sinceLatestNoteOn(10), -1);
    const NoteIndex::Match match = index.noteOff(0, 60);
    EXPECT_FALSE(match.found);
    EXPECT_EQ(match.alreadyUsed, 0);
}

}  // namespace
}  // namespace tembrix
