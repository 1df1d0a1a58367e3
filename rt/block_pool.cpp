#include "rt/block_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"
#include "rt/spsc_ring.h"

namespace tembrix::rt {
namespace {

// Every block starts with this header, so that any thread can free any block.
struct alignas(16) Header {
    uint32_t sizeClass;  // kOwnSize: made for its own size, never pooled
    uint32_t magic;
    Header* next;  // on a spare list
};
static_assert(sizeof(Header) == 16);

constexpr uint32_t kMagic = 0x7B10C4ED;
constexpr uint32_t kOwnSize = 0xFFFFFFFF;
constexpr int kClasses = 13;  // 32 bytes to 128 KiB, doubling
constexpr std::size_t classBytes(int c) { return std::size_t{32} << c; }

// How many free blocks each pool holds ready: many small ones (events, their bytes, pitch
// states, retune steps), a few of the sizes that only system exclusive messages need.
constexpr std::size_t kTargets[kClasses] = {4096, 2048, 8192, 8192, 512, 128, 64, 32, 16, 8, 8, 8, 8};

int classFor(std::size_t bytes) {
    for (int c = 0; c < kClasses; ++c)
        if (bytes <= classBytes(c) - sizeof(Header)) return c;
    return -1;
}

Header* heapBlock(std::size_t total, uint32_t sizeClass) {
    void* memory = std::malloc(total);
    if (memory == nullptr) throw std::bad_alloc();
    auto* header = static_cast<Header*>(memory);
    header->sizeClass = sizeClass;
    header->magic = kMagic;
    header->next = nullptr;
    return header;
}

struct Pool {
    explicit Pool(std::size_t ready) : target(ready), supply(ready * 2) {}
    std::size_t target;
    SpscRing<Header*> supply;                // the service pushes, the process thread pops
    Header* spare = nullptr;                 // freed on the process thread; its own
    std::atomic<std::size_t> spareCount{0};  // the same; read by tests
    std::atomic<bool> refillAsked{false};
};

struct Pools {
    Pools() {
        for (int c = 0; c < kClasses; ++c) pool[c] = new Pool(kTargets[c]);
    }
    Pool* pool[kClasses];
    // Blocks made for their own size, freed on the process thread, for the service to free.
    SpscRing<Header*> ownSizeReturns{256};
};

// Made on first use and never destroyed: the process thread may still run at exit.
Pools& pools() {
    static Pools* all = new Pools;
    return *all;
}

void askRefill(Pool& pool) {
    if (!pool.refillAsked.exchange(true, std::memory_order_relaxed)) wakeService();
}

void* fromPool(int c) {
    Pool& pool = *pools().pool[c];
    Header* header = pool.spare;
    if (header != nullptr) {
        pool.spare = header->next;
        pool.spareCount.fetch_sub(1, std::memory_order_relaxed);
        return header + 1;
    }
    if (pool.supply.pop(header)) {
        if (pool.supply.size() < pool.target / 2) askRefill(pool);
        return header + 1;
    }
    countOverload(Overload::kPoolDry);
    askRefill(pool);
    return heapBlock(classBytes(c), static_cast<uint32_t>(c)) + 1;
}

}  // namespace

void* allocate(std::size_t bytes) {
    const int c = classFor(bytes);
    if (onProcessThread()) {
        if (c >= 0) return fromPool(c);
        countOverload(Overload::kTooLarge);
    }
    if (c < 0) return heapBlock(sizeof(Header) + bytes, kOwnSize) + 1;
    return heapBlock(classBytes(c), static_cast<uint32_t>(c)) + 1;
}

void deallocate(void* block) noexcept {
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    if (!onProcessThread()) {
        std::free(header);
        return;
    }
    if (header->sizeClass == kOwnSize) {
        if (pools().ownSizeReturns.push(header)) {
            wakeService();
        } else {
            countOverload(Overload::kReturnFull);
            std::free(header);
        }
        return;
    }
    Pool& pool = *pools().pool[header->sizeClass];
    header->next = pool.spare;
    pool.spare = header;
    pool.spareCount.fetch_add(1, std::memory_order_relaxed);
}

void refillPools() {
    Pools& all = pools();
    for (int c = 0; c < kClasses; ++c) {
        Pool& pool = *all.pool[c];
        pool.refillAsked.store(false, std::memory_order_relaxed);
        while (pool.supply.size() < pool.target) {
            Header* header = heapBlock(classBytes(c), static_cast<uint32_t>(c));
            if (!pool.supply.push(header)) {
                std::free(header);
                break;
            }
        }
    }
    Header* returned = nullptr;
    while (all.ownSizeReturns.pop(returned)) std::free(returned);
}

std::size_t pooledBlocks() {
    std::size_t n = 0;
    for (Pool* pool : pools().pool) n += pool->supply.size() + pool->spareCount;
    return n;
}

}  // namespace tembrix::rt
