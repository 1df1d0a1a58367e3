#pragma once

#include <cstddef>

// Memory for what the relay makes while it relays: events, their byte buffers, pitch states.
// Any thread may allocate and free. On the process thread (rt/process_thread.h) blocks come
// from pools that the service thread keeps filled, and blocks freed there stay there for reuse,
// so neither call reaches the general heap; on every other thread they are the general heap's.
// A block may be freed on another thread than the one that made it.
namespace tembrix::rt {

// Never none: when a pool is dry (or the block is larger than the largest pool's, 128 KiB less
// a header), the block comes from the general heap and an overload is counted.
void* allocate(std::size_t bytes);
void deallocate(void* block) noexcept;  // none is ignored

// Fills every pool up to its target. Not real-time safe; the service does it (startService).
void refillPools();
// Blocks in the pools and on the process thread's spare lists, for tests and benchmarks.
std::size_t pooledBlocks();

}  // namespace tembrix::rt

// In a class body: its objects come from the block pools (new and delete of the class and of
// every class derived from it).
#define TEMBRIX_FROM_BLOCK_POOLS                                                            \
    static void* operator new(std::size_t bytes) { return ::tembrix::rt::allocate(bytes); } \
    static void operator delete(void* block) noexcept { ::tembrix::rt::deallocate(block); }
