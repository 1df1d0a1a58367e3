#pragma once

#include <cstddef>

// Memory for what the relay makes while it relays: events, their byte buffers, pitch states.
// Any thread may allocate and free. On the process thread (rt/process_thread.h) blocks come
// from pools that the service thread keeps filled, and blocks freed there stay there for reuse,
// so neither call ever reaches the general heap; on every other thread they are the general
// heap's. A block may be freed on another thread than the one that made it.
namespace tembrix::rt {

// Blocks come in classes of 32 bytes to 128 KiB, doubling; each holds a header of 16 bytes.
inline constexpr int kPoolClasses = 13;
inline constexpr std::size_t kBlockHeaderBytes = 16;
// The bytes a block of class c holds for its owner: 16, 48, 112, 240, 496, ...
constexpr std::size_t blockBytes(int sizeClass) { return (std::size_t{32} << sizeClass) - kBlockHeaderBytes; }
// The class whose blocks hold bytes, or -1 when none does (more than 128 KiB less the header).
constexpr int poolClassFor(std::size_t bytes) {
    for (int c = 0; c < kPoolClasses; ++c)
        if (bytes <= blockBytes(c)) return c;
    return -1;
}

// The classes of what the process thread makes most, by which the pools are sized (see
// kTargets in block_pool.cpp). The classes made there assert that they fit theirs.
inline constexpr int kShortBytesClass = 0;  // the bytes of a short message (up to 16)
inline constexpr int kEventClass = 2;       // an event: MevBase or any class derived from it
inline constexpr int kPitchStateClass = 3;  // a pitch state: a snapshot or a retune step
static_assert(blockBytes(kEventClass) == 112 && blockBytes(kPitchStateClass) == 240);

// On the process thread: a block of the pool of its class; when that pool is dry, one of the
// next larger class that has one (counted as Overload::kPoolDry); when none has, or no class
// is large enough, none (counted as Overload::kPoolsExhausted or kTooLarge): what needed the
// block is then not made, and the caller must go on without it. Elsewhere: the general heap,
// never none.
void* allocate(std::size_t bytes) noexcept;
void deallocate(void* block) noexcept;  // none is ignored

// On the process thread: true while the pool of events or that of short messages' bytes holds
// no more than kInputReserve blocks ready. The byte factory then makes no new input events
// (counted as Overload::kPoolsAtReserve), so that what the relay makes for the input it took
// (copies, bends, the journal's copies: some tens of events a message) always finds blocks.
inline constexpr std::size_t kInputReserve = 2048;
bool poolsAtReserve() noexcept;

// Fills every pool up to its target. Not real-time safe; the service does it (startService).
void refillPools();
// Blocks in the pools and on the process thread's spare lists, for tests and benchmarks: in
// all, or of one class.
std::size_t pooledBlocks();
std::size_t pooledBlocks(int sizeClass);
// The blocks of a class the service keeps ready.
std::size_t poolTarget(int sizeClass);

}  // namespace tembrix::rt

// In a class body: its objects come from the block pools (new and delete of the class and of
// every class derived from it). On the process thread `new` gives none when the pools are dry
// (allocate above); nothing is constructed then.
#define TEMBRIX_FROM_BLOCK_POOLS                                                                     \
    static void* operator new(std::size_t bytes) noexcept { return ::tembrix::rt::allocate(bytes); } \
    static void operator delete(void* block) noexcept { ::tembrix::rt::deallocate(block); }
