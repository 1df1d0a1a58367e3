#pragma once

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "rt/block_pool.h"
#include "rt/process_thread.h"

namespace tembrix::rt {

// The blocks of every pool and spare list, taken away on the process thread. When it ends they
// go back to the general heap (freed on a thread of their own: on the process thread they would
// stay on its spare lists, which a test that dries the pools again and again would grow without
// end), and the next refillPools makes the pools whole again.
class DryPools {
public:
    DryPools() {  // largest first: a smaller class, once dry, takes the larger classes' blocks
        for (int c = kPoolClasses - 1; c >= 0; --c)
            while (void* b = allocate(blockBytes(c))) taken_[c].push_back(b);
    }
    ~DryPools() {
        std::thread([this] {
            for (auto& blocks : taken_)
                for (void* b : blocks) deallocate(b);
        }).join();
    }
    DryPools(const DryPools&) = delete;
    DryPools& operator=(const DryPools&) = delete;
    // One block of class c is free again.
    void giveBack(int c) {
        ASSERT_FALSE(taken_[c].empty());
        deallocate(taken_[c].back());
        taken_[c].pop_back();
    }

private:
    std::vector<void*> taken_[kPoolClasses];
};

// Runs f on a thread that holds the process thread's mark.
template <class F>
void onTheProcessThread(F f) {
    std::thread([&] {
        ProcessThreadScope mark;
        ASSERT_TRUE(mark.holds());
        f();
    }).join();
}

}  // namespace tembrix::rt
