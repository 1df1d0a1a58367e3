#pragma once

#include <cstddef>

#include "rt/block_pool.h"

// A standard allocator over the block pools: a container that grows on the JACK process thread
// takes its storage from the pools there instead of the general heap (blocks up to 128 KiB).
namespace tembrix::rt {

template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(rt::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { rt::deallocate(p); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tembrix::rt
