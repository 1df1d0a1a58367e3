#pragma once

// The tests' own JACK clients order their cycles for the thread sanitizer as the program's
// client does (platform/midi_services/jack_cycle_order.h, on the same key: libjack's
// jack_cycle_wait, which all clients of the process share), so that what passes between them
// through port buffers in the server's graph order is not taken for a race. Nothing without
// the sanitizer.
#include <jack/jack.h>

#if defined(__SANITIZE_THREAD__)
#define TEMBRIX_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEMBRIX_TEST_THREAD_SANITIZER 1
#endif
#endif
#ifdef TEMBRIX_TEST_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tembrix::jacktest {

// Held for the whole of a test client's process callback.
struct TestCycle {
#ifdef TEMBRIX_TEST_THREAD_SANITIZER
    TestCycle() { __tsan_acquire(reinterpret_cast<void*>(&jack_cycle_wait)); }
    ~TestCycle() { __tsan_release(reinterpret_cast<void*>(&jack_cycle_wait)); }
#else
    TestCycle() {}  // user-provided: a scope guard, not an unused variable
#endif
};

}  // namespace tembrix::jacktest
