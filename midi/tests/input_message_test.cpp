// The input's events on the process thread when the block pools are low: at their reserve the
// input makes none (counted), short or system exclusive; a system exclusive message that cannot
// have its open buffer of 67000 bytes still arrives whole.
#include "midi/input_message.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rt/block_pool.h"
#include "rt/overload.h"
#include "rt/process_thread.h"

namespace tembrix {
namespace {

const std::vector<uint8_t> kGmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const std::vector<uint8_t> kNoteOn = {0x90, 60, 100};

template <class F>
void onTheProcessThread(F f) {
    std::thread([&] {
        rt::ProcessThreadScope mark;
        ASSERT_TRUE(mark.holds());
        f();
    }).join();
}

TEST(InputMessage, AtThePoolsReserveTheInputMakesNoEventShortOrSystemExclusive) {
    rt::refillPools();
    const uint64_t refused = rt::overloadCount(rt::Overload::kPoolsAtReserve);
    onTheProcessThread([] {
        ASSERT_TRUE(inputEvent(kGmOn.data(), kGmOn.size(), {})) << "no system exclusive event from filled pools";
        ASSERT_TRUE(inputEvent(kNoteOn.data(), kNoteOn.size(), {})) << "no note-on from filled pools";
        // Every event block taken, largest classes first (a dry class takes the larger ones').
        std::vector<void*> taken;
        for (int c = rt::kPoolClasses - 1; c >= 0; --c)
            while (void* b = rt::allocate(rt::blockBytes(c))) taken.push_back(b);
        EXPECT_FALSE(inputEvent(kGmOn.data(), kGmOn.size(), {}));
        EXPECT_FALSE(inputEvent(kNoteOn.data(), kNoteOn.size(), {}));
        // Blocks for objects, but the pools still below their reserve: refused all the same.
        for (int k = 0; k < 8; ++k) {
            rt::deallocate(taken.back());
            taken.pop_back();
        }
        EXPECT_FALSE(inputEvent(kGmOn.data(), kGmOn.size(), {}));
        for (void* b : taken) rt::deallocate(b);
    });
    EXPECT_GE(rt::overloadCount(rt::Overload::kPoolsAtReserve), refused + 3);
}

TEST(InputMessage, WithoutBlocksForAnOpenBufferSystemExclusiveArrivesWhole) {
    rt::refillPools();
    onTheProcessThread([] {
        std::vector<void*> taken;  // every class above the pitch states' dry
        for (int c = rt::kPoolClasses - 1; c > rt::kPitchStateClass; --c)
            while (void* b = rt::allocate(rt::blockBytes(c))) taken.push_back(b);
        const auto e = inputEvent(kGmOn.data(), kGmOn.size(), {});
        ASSERT_TRUE(e);
        ASSERT_EQ(e->byteCount(), static_cast<int>(kGmOn.size()));
        for (int i = 0; i < e->byteCount(); ++i) EXPECT_EQ(e->byteAt(i), kGmOn[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(e->isPending());
        for (void* b : taken) rt::deallocate(b);
    });
}

}  // namespace
}  // namespace tembrix
