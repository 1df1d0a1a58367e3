#pragma once

// The clients of one JACK server run their process cycles in the order of the server's graph:
// the server wakes each client's process thread in turn through a futex in shared memory, so
// what one client wrote into a port buffer is there for the next one to read. The thread
// sanitizer cannot see that wake-up. Every JACK process callback in this program holds a
// JackCycleOrder for its cycle, which tells the sanitizer the order; without the sanitizer it is
// nothing. Real-time safe. The tests' own JACK clients (testing/jack_probes.h and testing/jack_server.h) do the same on
// the same address: libjack's jack_cycle_wait, which every client of the process shares.
#if defined(__SANITIZE_THREAD__)
#define TEMBRIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEMBRIX_THREAD_SANITIZER 1
#endif
#endif

#ifdef TEMBRIX_THREAD_SANITIZER
#include <jack/jack.h>
#include <sanitizer/tsan_interface.h>
#endif

namespace tembrix::midisys {

class JackCycleOrder {
public:
#ifdef TEMBRIX_THREAD_SANITIZER
    JackCycleOrder() { __tsan_acquire(key()); }
    ~JackCycleOrder() { __tsan_release(key()); }
#else
    JackCycleOrder() {}  // user-provided: a scope guard, not an unused variable
#endif
    JackCycleOrder(const JackCycleOrder&) = delete;
    JackCycleOrder& operator=(const JackCycleOrder&) = delete;

#ifdef TEMBRIX_THREAD_SANITIZER
private:
    static void* key() { return reinterpret_cast<void*>(&jack_cycle_wait); }
#endif
};

}  // namespace tembrix::midisys
