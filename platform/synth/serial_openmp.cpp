// Debian's FluidSynth is built with OpenMP: every render enters a parallel region that is
// parallel only with more than one CPU core (synth.cpu-cores, 1 here), and libgomp makes a team
// of one thread for it each time, with malloc and memalign, and frees it again. On the JACK
// process thread, where the synth renders inside the cycle, that must not happen: there this
// definition of libgomp's entry runs such a region on the calling thread itself, as libgomp runs
// a team of one (the constructs inside find no team and run serially), without the team.
// Everywhere else, and for a region that wants more threads, libgomp's own entry takes it.
//
// The program that links the synth defines the symbol, and libfluidsynth finds it there before
// libgomp. The process-path test counts the heap calls of a render to keep this true.
#include <dlfcn.h>

#include "rt/process_thread.h"

extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned numThreads, unsigned flags) {
    if (numThreads == 1 && tembrix::rt::onProcessThread()) {
        fn(data);
        return;
    }
    using Entry = void (*)(void (*)(void*), void*, unsigned, unsigned);
    static const Entry libgomp = reinterpret_cast<Entry>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    libgomp(fn, data, numThreads, flags);
}
