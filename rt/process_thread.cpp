/*
 * Keeps the mark in two flags: taken lets one thread in the process hold it, and the thread's own
 * marked answers onProcessThread without shared state.
 */
#include "rt/process_thread.h"

#include <atomic>

#include "rt/overload.h"

namespace tembrix::rt {
namespace {

thread_local bool marked = false;
std::atomic<bool> taken{false};

}  // namespace

bool onProcessThread() noexcept { return marked; }

ProcessThreadScope::ProcessThreadScope() noexcept {
    if (marked) return;  // nested: the outer scope holds the mark
    bool expected = false;
    if (!taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        countOverload(Overload::kSecondProcessThread);
        return;
    }
    marked = true;
    held_ = true;
}

ProcessThreadScope::~ProcessThreadScope() {
    // Nested and refused scopes leave held_ false, so only the outermost holder clears the mark.
    if (!held_) return;
    marked = false;
    taken.store(false, std::memory_order_release);
}

}  // namespace tembrix::rt
