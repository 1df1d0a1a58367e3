#include "rt/block_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"

namespace tembrix::rt {
namespace {

// Runs f on a thread of its own that holds the process thread's mark.
template <class F>
void onMarkedThread(F f) {
    // The join ends the scope before this returns, so the next marked thread can take the mark. A
    // failed ASSERT_TRUE leaves only this lambda: f is skipped, but the calling test goes on.
    std::thread([&] {
        ProcessThreadScope scope;
        ASSERT_TRUE(scope.holds());
        f();
    }).join();
}

TEST(BlockPool, TheProcessThreadTakesBlocksFromThePoolsAndReusesWhatItFrees) {
    startService();
    refillPools();
    const std::size_t before = pooledBlocks();
    const uint64_t dry = overloadCount(Overload::kPoolDry);
    std::vector<void*> blocks;
    onMarkedThread([&] {
        for (std::size_t bytes : {1u, 3u, 90u, 240u, 1000u, 65000u}) blocks.push_back(allocate(bytes));
    });
    EXPECT_EQ(pooledBlocks(), before - blocks.size());
    onMarkedThread([&] {
        void* first = blocks.front();
        // This block was allocated for 1 byte and is expected back for a request of 2, since both
        // sizes share a pool. It stays in blocks, now owned by the second allocation, and is freed
        // once at the end.
        deallocate(first);
        // A freed block is the next one handed out for its size.
        EXPECT_EQ(allocate(2), first);
    });
    EXPECT_EQ(overloadCount(Overload::kPoolDry), dry);
    for (void* block : blocks) deallocate(block);  // on another thread: back to the heap
}

TEST(BlockPool, BlocksKeepTheirBytesAndAnyThreadFreesThem) {
    refillPools();
    std::vector<unsigned char*> fromProcess, fromHere;
    onMarkedThread([&] {
        for (std::size_t i = 0; i < 100; ++i) {
            auto* b = static_cast<unsigned char*>(allocate(i * 37 + 1));
            ASSERT_NE(b, nullptr);
            std::memset(b, static_cast<int>(i), i * 37 + 1);
            fromProcess.push_back(b);
        }
    });
    for (std::size_t i = 0; i < 100; ++i) fromHere.push_back(static_cast<unsigned char*>(allocate(i + 1)));
    for (std::size_t i = 0; i < fromProcess.size(); ++i) {
        EXPECT_EQ(fromProcess[i][i * 37], static_cast<unsigned char>(i));
        deallocate(fromProcess[i]);
    }
    onMarkedThread([&] {
        for (unsigned char* b : fromHere) deallocate(b);
    });
    deallocate(nullptr);
}

TEST(BlockPool, ADryPoolLendsTheLargerClassesBlocksThenGivesNoneButNeverTheHeap) {
    startService();
    refillPools();
    const int c = poolClassFor(60000);  // 64 KiB, the largest class but one
    ASSERT_EQ(c, kPoolClasses - 2);
    const std::size_t own = pooledBlocks(c), larger = pooledBlocks(c + 1);
    const uint64_t dry = overloadCount(Overload::kPoolDry);
    const uint64_t exhausted = overloadCount(Overload::kPoolsExhausted);
    std::vector<void*> blocks;
    bool gaveNone = false;
    onMarkedThread([&] {
        // Faster than the service refills: it is asked only once half a pool is gone, and
        // this thread takes the rest at once.
        for (int i = 0; i < 4096 && !gaveNone; ++i) {
            void* b = allocate(60000);
            gaveNone = b == nullptr;
            if (b != nullptr) blocks.push_back(b);
        }
        // Freed here, they are this thread's again: each returns to its own class.
        for (void* b : blocks) deallocate(b);
        void* again = allocate(60000);
        EXPECT_NE(again, nullptr) << "a freed block was not lent again";
        deallocate(again);
    });
    EXPECT_TRUE(gaveNone) << "the pools never ran dry (or the heap stood in)";
    EXPECT_GE(blocks.size(), own + larger) << "fewer blocks than the two pools held";
    EXPECT_GE(overloadCount(Overload::kPoolDry) - dry, larger) << "a lent block of the larger class was not counted";
    EXPECT_GE(overloadCount(Overload::kPoolsExhausted), exhausted + 1) << "the dry pools were not counted";

    const uint64_t large = overloadCount(Overload::kTooLarge);
    onMarkedThread([&] { EXPECT_EQ(allocate(1 << 20), nullptr) << "a block beyond every class was made"; });
    EXPECT_EQ(overloadCount(Overload::kTooLarge), large + 1);
    void* offThread = allocate(1 << 20);  // elsewhere the heap makes it
    EXPECT_NE(offThread, nullptr);
    deallocate(offThread);
}

// The journal's copies are made on the process thread and freed by the service by the hundred
// thousand in a burst: they go back into the supply, not to the heap.
TEST(BlockPool, BlocksTheServiceFreesGoBackIntoTheSupply) {
    startService();
    refillPools();
    const int c = kShortBytesClass;
    std::vector<void*> blocks;
    onMarkedThread([&] {
        for (int i = 0; i < 100; ++i) blocks.push_back(allocate(3));  // too few to ask for a refill
    });
    struct Handover {
        std::vector<void*>* blocks;
        std::atomic<bool> done{false};
    } handover{&blocks};
    const int task = addServiceTask(
        [](void* context) {
            auto* h = static_cast<Handover*>(context);
            if (h->done.load()) return;
            for (void* b : *h->blocks) deallocate(b);
            h->done.store(true);
        },
        &handover);
    ASSERT_GE(task, 0);
    wakeService();
    for (int i = 0; i < 2000 && !handover.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    removeServiceTask(task);
    ASSERT_TRUE(handover.done.load()) << "the service did not run";
    // The turn refilled the supply to its target first, then the task's frees came on top.
    EXPECT_EQ(pooledBlocks(c), poolTarget(c) + blocks.size())
        << "the blocks freed on the service thread went elsewhere";
    blocks.clear();
    // Elsewhere a free is the heap's: the supply stays as it is.
    const std::size_t before = pooledBlocks(c);
    deallocate(allocate(3));
    EXPECT_EQ(pooledBlocks(c), before);
}

TEST(ProcessThreadScope, OneThreadAtATimeHoldsTheMark) {
    const uint64_t second = overloadCount(Overload::kSecondProcessThread);
    ProcessThreadScope outer;
    ASSERT_TRUE(outer.holds());
    EXPECT_TRUE(onProcessThread());
    {
        ProcessThreadScope nested;  // the outer one keeps it
        EXPECT_TRUE(onProcessThread());
    }
    EXPECT_TRUE(onProcessThread());
    std::thread([] {
        ProcessThreadScope other;
        EXPECT_FALSE(other.holds());
        EXPECT_FALSE(onProcessThread());
    }).join();
    // Only the other thread's attempt counts; the nested scope returns before it tries to take the
    // mark.
    EXPECT_EQ(overloadCount(Overload::kSecondProcessThread), second + 1);
}

}  // namespace
}  // namespace tembrix::rt
