/*
 * Keeps one process-wide counter for each kind of overload, which threads raise and read through
 * relaxed atomics, and gives each kind its log text.
 */
#include "rt/overload.h"

#include <atomic>

namespace tembrix::rt {
namespace {

// kCount stands last in the enum, so its value is the number of kinds before it.
constexpr int kKinds = static_cast<int>(Overload::kCount);
std::atomic<uint64_t> counts[kKinds];

}  // namespace

// Relaxed is enough: the add is atomic, so simultaneous counts are not lost, and no other data is
// published through it. kCount itself must not be passed, as it would index one past the array.
void countOverload(Overload what) noexcept { counts[static_cast<int>(what)].fetch_add(1, std::memory_order_relaxed); }

uint64_t overloadCount(Overload what) noexcept {
    return counts[static_cast<int>(what)].load(std::memory_order_relaxed);
}

const char* overloadText(Overload what) noexcept {
    switch (what) {
    case Overload::kPoolDry: return "a block pool of the process thread ran dry (larger blocks stood in)";
    case Overload::kPoolsExhausted:
        return "the block pools of the process thread ran dry (what needed a block was not made)";
    case Overload::kTooLarge:
        return "a block too large for the pools was asked for on the process thread (what needed it was not made)";
    case Overload::kPoolsAtReserve:
        return "input was dropped on the process thread (the block pools were down to their reserve)";
    case Overload::kReturnFull: return "a large block freed on the process thread waited for the service";
    case Overload::kLogLinesLost: return "log lines of the process thread were lost (its queue was full)";
    case Overload::kSecondProcessThread: return "a second thread ran as the process thread";
    case Overload::kCycleLate: return "a JACK cycle did not finish in time (xrun)";
    case Overload::kOutputFull: return "a message did not fit into the output buffer of its cycle";
    case Overload::kInputDropped: return "input messages were dropped (more than one cycle takes)";
    case Overload::kQueueFull: return "a queue from the process thread to another thread was full";
    // Without a default label, compilers can warn when a new kind has no text.
    case Overload::kCount: break;
    }
    return "unknown overload";
}

}  // namespace tembrix::rt
