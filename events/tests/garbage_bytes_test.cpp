// Arbitrary byte streams through the feed protocol: whatever arrives, lists stay whole, no
// event is lost or leaked (ASan) and every event handed on is usable.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "event_test_support.h"
#include "events/finish_free.h"

namespace tembrix {
namespace {

using testing::ringIsConsistent;

// The same seed gives the same bytes again with a given standard library, so a failing seed can be
// rerun. The range 0 to 255 mixes data bytes with status bytes.
std::vector<int> randomStream(uint32_t seed, std::size_t n) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<int> out(n);
    for (int& b : out) b = byte(random);
    return out;
}

// Every event of a list is complete in its bytes and the list has no delta-time event before
// another event.
void expectSoundList(const MevAnch& list) {
    // An ASSERT leaves only this helper, not the calling test. The ring is checked first because
    // the walk below ends only when next leads back to the list itself.
    ASSERT_TRUE(ringIsConsistent(list));
    for (const MevBase* e = list.first(); e != &list; e = e->next) {
        ASSERT_FALSE(e->isAnchor());
        if (e->isDT()) {
            EXPECT_EQ(e->next, &list) << "a delta time left before an event";
        }
        EXPECT_LE(e->byteCount(), e->capacity);
    }
}

TEST(GarbageBytes, StreamsFedInAListLeaveItWhole) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RunningStatus running;
        const auto stream = randomStream(seed, 3000);
        // Each message is built in assembly and then moved to list. The moving loop ends because
        // linkAtEnd takes an event out of the list it was in.
        MevAnch list, assembly;
        std::size_t at = 0;
        while (at < stream.size()) {
            MevBase* e = eventFromByte(stream[at++], running).release();
            assembly.linkAtEnd(e);
            while (e->wantsMore() && at < stream.size()) e->doFeed(stream[at++]);
            // When the stream ends inside a message, the event still wants bytes. It gets -1, a
            // value no byte has, before finish is called.
            if (e->wantsMore()) e->doFeed(-1);
            MevBase* done = e->finish();
            if (done != nullptr) done->setPending(false);
            // The status comes from what finish returned, not from e: a note-on 90 with velocity 0
            // ends as a note-off, so 80 runs on. Messages outside the channel voice class leave
            // the running status alone.
            if (done != nullptr && done->isA(kChannelVoice)) running.status = done->byteAt(0);
            while (assembly.first() != &assembly) list.linkAtEnd(assembly.first());
        }
        expectSoundList(list);
        auto copy = list.clone();
        expectSoundList(static_cast<const MevAnch&>(*copy));
    }
}

TEST(GarbageBytes, FreeStandingMessagesAreFinishedOrDroppedNeverLeaked) {
    for (uint32_t seed = 100; seed < 140; ++seed) {
        SCOPED_TRACE(seed);
        RunningStatus running;
        const auto stream = randomStream(seed, 3000);
        MevAnch list;
        std::size_t at = 0;
        while (at < stream.size()) {
            auto e = eventFromByte(stream[at++], running);
            while (e->wantsMore() && at < stream.size()) e->doFeed(stream[at++]);
            // finishFree takes over ownership and returns null for a message it drops, so nothing
            // is left here to free in that case.
            auto done = finishFree(std::move(e));
            if (done == nullptr) continue;
            // A finished note-on must have a velocity above 0, since velocity 0 has to arrive as a
            // note-off.
            EXPECT_FALSE(done->isNoteOn() && done->byteAt(2) == 0);
            ASSERT_EQ(list.linkAtEnd(std::move(done)), 0);
        }
        expectSoundList(list);
    }
}

}  // namespace
}  // namespace tembrix
