#include "rt/block_pool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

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
constexpr std::size_t classSpan(int c) { return blockBytes(c) + sizeof(Header); }
static_assert(sizeof(Header) == kBlockHeaderBytes);

// How many free blocks each pool holds ready: what one cycle of the process thread may take
// before the service refills (it is asked once a quarter of a pool is gone, and runs between
// cycles; blocks freed on the service thread go back into the supply).
// - A panic of 2048 note-offs in one cycle takes, per note-off, its input event, the event's
//   copy in the recording and the journal's copy (the input event is freed in the pass and its
//   block reused), each with a block for its bytes, and one snapshot: 4096 events, 4096 byte
//   blocks and 2048 pitch states in all. The most input a cycle hands the relay (4096
//   messages, JackClient::kMaxCycleInputs) takes twice that.
// - A plan takes one pitch state a step: at most 6554 (65535 ms of transition in steps of 10).
// - The largest system exclusive message a JACK input delivers is below its MIDI buffer of
//   32 KiB: it takes an open buffer of 67000 bytes while it is made (128 KiB; freed at once
//   and reused), and for its bytes a block of 32 or 64 KiB each for the input, the recording
//   and the journal.
// Over what the relay keeps anyway (the recording's history within its horizon, freed back to
// these pools as it is forgotten), events and their bytes keep kInputReserve in hand for the
// work of the input already taken. About 10 MiB in all.
constexpr std::size_t kTargets[kPoolClasses] = {
    16384,  // 16 bytes: the bytes of short messages
    2048,   // 48: short system exclusive messages, the note index's lists
    16384,  // 112: events
    16384,  // 240: pitch states
    512,   128, 64, 32, 16, 16,
    16,  // 32 KiB: system exclusive
    16,  // 64 KiB
    8,   // 128 KiB: a system exclusive message being assembled
};

int classFor(std::size_t bytes) { return poolClassFor(bytes); }

Header* heapBlock(std::size_t total, uint32_t sizeClass) {
    void* memory = std::malloc(total);
    if (memory == nullptr) return nullptr;
    auto* header = static_cast<Header*>(memory);
    header->sizeClass = sizeClass;
    header->magic = kMagic;
    header->next = nullptr;
    return header;
}

void* payloadOf(Header* header) { return header != nullptr ? header + 1 : nullptr; }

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
        for (int c = 0; c < kPoolClasses; ++c) pool[c] = new Pool(kTargets[c]);
    }
    Pool* pool[kPoolClasses];
    // The supply rings' producers, one at a time: the refill and the service thread's frees.
    std::mutex supplying;
    // Blocks made for their own size, freed on the process thread, for the service to free.
    SpscRing<Header*> ownSizeReturns{256};
    Header* ownSizeWaiting = nullptr;  // the process thread's, while the ring is full
};

// Made on first use and never destroyed: the process thread may still run at exit.
Pools& pools() {
    static Pools* all = new Pools;
    return *all;
}

void askRefill(Pool& pool) {
    if (!pool.refillAsked.exchange(true, std::memory_order_relaxed)) wakeService();
}

// A block of pool c's own, or none when it has none ready.
Header* takeFrom(int c) {
    Pool& pool = *pools().pool[c];
    Header* header = pool.spare;
    if (header != nullptr) {
        pool.spare = header->next;
        pool.spareCount.fetch_sub(1, std::memory_order_relaxed);
        return header;
    }
    if (pool.supply.pop(header)) {
        if (pool.supply.size() < pool.target * 3 / 4) askRefill(pool);
        return header;
    }
    askRefill(pool);
    return nullptr;
}

// The process thread: class c's block, or a larger class's while c is dry (the block keeps its
// own class and goes back to its own pool), or none.
void* fromPools(int c) {
    if (Header* header = takeFrom(c)) return header + 1;
    for (int larger = c + 1; larger < kPoolClasses; ++larger) {
        if (Header* header = takeFrom(larger)) {
            countOverload(Overload::kPoolDry);
            return header + 1;
        }
    }
    countOverload(Overload::kPoolsExhausted);
    return nullptr;
}

// The process thread: a block made for its own size goes to the service to be freed; while
// the ring to it is full, it waits on a list of the process thread's (through its header) and
// goes with the next one.
void returnOwnSize(Header* header) {
    Pools& all = pools();
    header->next = all.ownSizeWaiting;
    all.ownSizeWaiting = header;
    while (all.ownSizeWaiting != nullptr && all.ownSizeReturns.push(all.ownSizeWaiting))
        all.ownSizeWaiting = all.ownSizeWaiting->next;
    if (all.ownSizeWaiting != nullptr) countOverload(Overload::kReturnFull);
    wakeService();
}

}  // namespace

void* allocate(std::size_t bytes) noexcept {
    const int c = classFor(bytes);
    if (onProcessThread()) {
        if (c >= 0) return fromPools(c);
        countOverload(Overload::kTooLarge);
        return nullptr;
    }
    if (c < 0) return payloadOf(heapBlock(sizeof(Header) + bytes, kOwnSize));
    return payloadOf(heapBlock(classSpan(c), static_cast<uint32_t>(c)));
}

void deallocate(void* block) noexcept {
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    if (!onProcessThread()) {
        // The service frees what the process thread handed it (the journal's copies, a burst's
        // worth a second): back into the supply, which saves the heap a free and a malloc each.
        if (header->sizeClass != kOwnSize && onServiceThread()) {
            Pools& all = pools();
            std::lock_guard<std::mutex> lock(all.supplying);
            if (all.pool[header->sizeClass]->supply.push(header)) return;
        }
        std::free(header);
        return;
    }
    if (header->sizeClass == kOwnSize) {
        returnOwnSize(header);
        return;
    }
    Pool& pool = *pools().pool[header->sizeClass];
    header->next = pool.spare;
    pool.spare = header;
    pool.spareCount.fetch_add(1, std::memory_order_relaxed);
}

void refillPools() {
    Pools& all = pools();
    std::lock_guard<std::mutex> lock(all.supplying);
    for (int c = 0; c < kPoolClasses; ++c) {
        Pool& pool = *all.pool[c];
        pool.refillAsked.store(false, std::memory_order_relaxed);
        while (pool.supply.size() < pool.target) {
            Header* header = heapBlock(classSpan(c), static_cast<uint32_t>(c));
            if (header == nullptr) break;  // out of memory: the next turn tries again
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
    for (int c = 0; c < kPoolClasses; ++c) n += pooledBlocks(c);
    return n;
}

std::size_t pooledBlocks(int sizeClass) {
    const Pool& pool = *pools().pool[sizeClass];
    return pool.supply.size() + pool.spareCount.load(std::memory_order_relaxed);
}

std::size_t poolTarget(int sizeClass) { return pools().pool[sizeClass]->target; }

bool poolsAtReserve() noexcept {
    return pooledBlocks(kEventClass) <= kInputReserve || pooledBlocks(kShortBytesClass) <= kInputReserve;
}

}  // namespace tembrix::rt
