// What the event makers do on the process thread when the block pools cannot give a block: they
// give none, or an event without its buffer, and never crash; and the byte factory takes no new
// input while the pools are down to their reserve. Nothing here starts the service: the pools
// change only as the tests change them.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "events/event_from_byte.h"
#include "events/mev_anch.h"
#include "events/mev_chan.h"
#include "events/mev_sys.h"
#include "rt/block_pool.h"
#include "rt/overload.h"
#include "rt/process_thread.h"

namespace tembrix {
namespace {

// The blocks of every pool and spare list, taken away on the process thread (and freed there
// when it ends, where they go back to the spare lists).
class DryPools {
public:
    DryPools() {  // largest first: a smaller class, once dry, takes the larger classes' blocks
        for (int c = rt::kPoolClasses - 1; c >= 0; --c)
            while (void* b = rt::allocate(rt::blockBytes(c))) taken_[c].push_back(b);
    }
    ~DryPools() {
        for (auto& blocks : taken_)
            for (void* b : blocks) rt::deallocate(b);
    }
    // One block of class c is free again.
    void giveBack(int c) {
        ASSERT_FALSE(taken_[c].empty());
        rt::deallocate(taken_[c].back());
        taken_[c].pop_back();
    }

private:
    std::vector<void*> taken_[rt::kPoolClasses];
};

// Runs f on a thread that holds the process thread's mark.
template <class F>
void onTheProcessThread(F f) {
    std::thread([&] {
        rt::ProcessThreadScope mark;
        ASSERT_TRUE(mark.holds());
        f();
    }).join();
}

TEST(DryPools, TheMakersGiveNoneAndCountItWhileThePoolsAreDry) {
    rt::refillPools();
    auto made = eventFromByte(0x90);  // off the process thread: the heap
    ASSERT_TRUE(made);
    made->doFeed(60);
    made->doFeed(100);
    const uint64_t dropped = rt::overloadCount(rt::Overload::kPoolsAtReserve);
    const uint64_t exhausted = rt::overloadCount(rt::Overload::kPoolsExhausted);
    onTheProcessThread([&] {
        DryPools dry;
        EXPECT_FALSE(eventFromByte(0x90)) << "an input event was made at the reserve";
        EXPECT_FALSE(eventFromByte(0x45)) << "a running-status event was made at the reserve";
        EXPECT_FALSE(made->clone()) << "a clone was made without blocks";
        MevAnch list;
        EXPECT_EQ(list.linkAtEnd(made->clone()), -1);  // none: nothing is appended
        EXPECT_EQ(list.first(), &list);
        EXPECT_FALSE(std::unique_ptr<MevBase>(new MevNoteOn(0x90, 3))) << "an event was made without a block";
    });
    EXPECT_GE(rt::overloadCount(rt::Overload::kPoolsAtReserve), dropped + 2);
    EXPECT_GT(rt::overloadCount(rt::Overload::kPoolsExhausted), exhausted);
}

TEST(DryPools, WithBlocksForObjectsButNoneForBytesEventsStayAsTheyWere) {
    rt::refillPools();
    auto sysex = eventFromByte(0xF0);  // off the process thread
    ASSERT_TRUE(sysex);
    for (int b : {0x7E, 0x7F, 0x09, 0x01}) sysex->doFeed(b);
    onTheProcessThread([&] {
        DryPools dry;
        dry.giveBack(rt::kEventClass);  // one block, for an object: none for its bytes
        std::unique_ptr<MevBase> noBuffer(new MevNoteOn(0x90, 3));
        ASSERT_TRUE(noBuffer);
        EXPECT_FALSE(noBuffer->hasBuffer(3));
        EXPECT_EQ(noBuffer->byteCount(), -1);
        EXPECT_EQ(noBuffer->doFeed(60), -1) << "a byte was taken without a buffer";
        noBuffer.reset();  // its block is free again
        EXPECT_FALSE(sysex->clone()) << "a clone was made without its bytes";
        EXPECT_EQ(sysex->setBytes(5000, nullptr), -1) << "a buffer grew without a block";
        EXPECT_EQ(sysex->byteCount(), 5);
        EXPECT_EQ(sysex->byteAt(4), 0x01);
    });
}

TEST(DryPools, TheByteFactoryTakesInputAgainOnceThePoolsAreFilled) {
    rt::refillPools();
    onTheProcessThread([] {
        auto e = eventFromByte(0x90);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->hasBuffer(3));
        EXPECT_EQ(e->doFeed(60), 0);
    });
}

}  // namespace
}  // namespace tembrix
