// Definitions that hide the C library's (and, in a sanitizer build, the sanitizer's): each counts
// the call when the calling thread asks for it, then calls the definition found next.
#include "relay/tests/rt/call_hooks.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these two sanitizers through macros of its own; Clang is asked through
// __has_feature below, nested in its own #if because a compiler without that operator could not
// parse the call.
#define TEMBRIX_UNDER_A_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEMBRIX_UNDER_A_SANITIZER 1
#endif
#if __has_feature(realtime_sanitizer)
// The realtime sanitizer sets both macros: the first leaves the hooks out, the second lets
// sanitizerWatches() tell this build from the other sanitizer builds, where the tests skip.
#define TEMBRIX_UNDER_A_SANITIZER 1
#define TEMBRIX_UNDER_THE_REALTIME_SANITIZER 1
#endif
#endif

#include "rt/process_thread.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tembrix::hooks {
namespace {

// The initial-exec model reads the flag at a fixed offset from the thread pointer. A dynamic model
// may allocate the thread's block on first access, which from inside malloc would enter malloc
// again.
__attribute__((tls_model("initial-exec"))) thread_local bool counting = false;
std::atomic<bool> countingMarked{false};
// Running totals that nothing resets: a caller reads calls() before and after a stretch and takes
// the difference.
std::atomic<uint64_t> counts[kCalls];

#ifndef TEMBRIX_UNDER_A_SANITIZER
// A thread that meets both conditions still adds one, and the process-thread mark is looked up
// only while countingMarked is on. Nothing in here may allocate or lock, since malloc and
// pthread_mutex_lock call it.
void count(Call what) {
    if (counting || (countingMarked.load(std::memory_order_relaxed) && rt::onProcessThread()))
        counts[what].fetch_add(1, std::memory_order_relaxed);
}

// dlsym may allocate while it looks a name up: those few calls come from here.
alignas(16) char bootstrap[1 << 16];
// Only grows: blocks from the arena are never given back.
std::atomic<std::size_t> bootstrapUsed{0};
// Per thread, so that one thread's lookup does not send another thread's malloc to the arena.
thread_local bool resolving = false;

bool fromBootstrap(const void* p) { return p >= bootstrap && p < bootstrap + sizeof bootstrap; }

void* bootstrapAlloc(std::size_t n) {
    // Rounding up to 16 keeps each block aligned as malloc's would be: a request for 20 bytes
    // takes 32, so the next starts 32 further on. The atomic add gives threads separate blocks.
    const std::size_t at = bootstrapUsed.fetch_add((n + 15) & ~std::size_t{15});
    return at + n <= sizeof bootstrap ? bootstrap + at : nullptr;
}

template <class F>
F next(const char* name) {
    // Set around dlsym so that a malloc or calloc it makes before their own pointers are known
    // goes to the arena instead of looking itself up without end.
    resolving = true;
    F f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    resolving = false;
    return f;
}

using Malloc = void* (*)(std::size_t);
using Free = void (*)(void*);
using Calloc = void* (*)(std::size_t, std::size_t);
using Realloc = void* (*)(void*, std::size_t);
using PosixMemalign = int (*)(void**, std::size_t, std::size_t);
using AlignedAlloc = void* (*)(std::size_t, std::size_t);
using MutexLock = int (*)(pthread_mutex_t*);
using Write = ssize_t (*)(int, const void*, std::size_t);
using Fwrite = std::size_t (*)(const void*, std::size_t, std::size_t, FILE*);
#endif

}  // namespace

#ifdef TEMBRIX_UNDER_A_SANITIZER
bool active() { return false; }
#else
bool active() { return true; }
#endif
#ifdef TEMBRIX_UNDER_THE_REALTIME_SANITIZER
bool sanitizerWatches() { return true; }
#else
bool sanitizerWatches() { return false; }
#endif

void countOnThisThread(bool on) { counting = on; }
void countOnTheProcessThread(bool on) { countingMarked.store(on); }
uint64_t calls(Call what) { return counts[what].load(); }

const char* callName(Call what) {
    switch (what) {
    case kHeap: return "heap allocations";
    case kFree: return "frees";
    case kNew: return "operator new calls";
    case kDelete: return "operator delete calls";
    case kMutexLock: return "pthread_mutex_lock calls";
    case kWrite: return "writes";
    // The enum's last value is the array size, not a kind of call, so it shares the "?" of an
    // unknown value.
    case kCalls: break;
    }
    return "?";
}

}  // namespace tembrix::hooks

#ifndef TEMBRIX_UNDER_A_SANITIZER

using namespace tembrix::hooks;

extern "C" {

void* malloc(std::size_t n) {
    // A constant initializer needs no guard, so this static takes no lock on first use.
    static Malloc real = nullptr;
    if (real == nullptr) {
        if (resolving) return bootstrapAlloc(n);
        real = next<Malloc>("malloc");
    }
    count(kHeap);
    return real(n);
}

void free(void* p) {
    static Free real = nullptr;
    // This test precedes the lookup because dlsym may free an arena block while "free" itself is
    // being resolved. Null and arena pointers return uncounted.
    if (p == nullptr || fromBootstrap(p)) return;
    if (real == nullptr) real = next<Free>("free");
    count(kFree);
    real(p);
}

void* calloc(std::size_t n, std::size_t size) {
    static Calloc real = nullptr;
    if (real == nullptr) {
        if (resolving) return bootstrapAlloc(n * size);  // zeroed: static storage
        real = next<Calloc>("calloc");
    }
    count(kHeap);
    return real(n, size);
}

void* realloc(void* p, std::size_t n) {
    static Realloc real = nullptr;
    if (real == nullptr) real = next<Realloc>("realloc");
    count(kHeap);
    if (fromBootstrap(p)) {
        void* fresh = real(nullptr, n);
        if (fresh != nullptr) std::memcpy(fresh, p, n);
        return fresh;
    }
    return real(p, n);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    static PosixMemalign real = nullptr;
    if (real == nullptr) real = next<PosixMemalign>("posix_memalign");
    count(kHeap);
    return real(out, alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n) {
    static AlignedAlloc real = nullptr;
    if (real == nullptr) real = next<AlignedAlloc>("aligned_alloc");
    count(kHeap);
    return real(alignment, n);
}

void* memalign(std::size_t alignment, std::size_t n) {
    static AlignedAlloc real = nullptr;
    if (real == nullptr) real = next<AlignedAlloc>("memalign");
    count(kHeap);
    return real(alignment, n);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    static MutexLock real = nullptr;
    if (real == nullptr) real = next<MutexLock>("pthread_mutex_lock");
    count(kMutexLock);
    return real(mutex);
}

ssize_t write(int fd, const void* bytes, std::size_t n) {
    static Write real = nullptr;
    if (real == nullptr) real = next<Write>("write");
    count(kWrite);
    return real(fd, bytes, n);
}

std::size_t fwrite(const void* bytes, std::size_t size, std::size_t n, FILE* stream) {
    static Fwrite real = nullptr;
    if (real == nullptr) real = next<Fwrite>("fwrite");
    count(kWrite);
    return real(bytes, size, n, stream);
}

}  // extern "C"

// Every operator new and delete, counted, on top of malloc and free.
void* operator new(std::size_t n) {
    // One new adds one to kNew and, through malloc, one to kHeap. Size 0 asks for 1 byte, as new
    // must return a non-null pointer.
    count(kNew);
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
// The array form only forwards, so it is counted once.
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    count(kNew);
    return std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return ::operator new(n, tag); }
void* operator new(std::size_t n, std::align_val_t alignment) {
    count(kNew);
    void* p = nullptr;
    // posix_memalign rejects alignments below a pointer's size: with 8-byte pointers, a request
    // for 4 becomes 8.
    if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(alignment)), n != 0 ? n : 1) != 0)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t alignment) { return ::operator new(n, alignment); }
void operator delete(void* p) noexcept {
    // Deleting null counts here but not under kFree, as free returns first.
    count(kDelete);
    std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
// The alignment can be ignored, since memory from posix_memalign is released by plain free.
void operator delete(void* p, std::align_val_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ::operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

#endif  // TEMBRIX_UNDER_A_SANITIZER
