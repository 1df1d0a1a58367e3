#pragma once

#include <cstdint>

// Counts, on the threads that ask for it, every call of the general heap (malloc, calloc,
// realloc, the aligned allocations, free, every operator new and delete), of
// pthread_mutex_lock and of write/fwrite. The test binary defines these functions itself
// (call_hooks.cpp), so that every call in the process reaches them, and hands each on to the
// definition it hides.
namespace tembrix::hooks {

enum Call { kHeap, kFree, kNew, kDelete, kMutexLock, kWrite, kCalls };

// False in a sanitizer build: the hooks would hide the sanitizer's own allocator, so they are
// left out there and the tests that count skip.
bool active();
// True in the RealtimeSanitizer build (the rtsan preset), where the sanitizer takes the hooks'
// place: the first such call below a function marked TEMBRIX_NONBLOCKING (rt/nonblocking.h)
// stops the test with its stack. The tests then run with nothing counted.
bool sanitizerWatches();

// While on, the calls of this thread are counted.
void countOnThisThread(bool on);
// While on, the calls of whichever thread holds the process thread's mark (rt/process_thread.h)
// are counted too: the JACK process thread inside our client's cycle.
void countOnTheProcessThread(bool on);
uint64_t calls(Call what);
const char* callName(Call what);

}  // namespace tembrix::hooks
