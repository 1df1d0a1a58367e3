// FluidSynth loads soundfont samples with OpenMP. libgomp is not built for ThreadSanitizer, so
// its own (futex-based) hand-offs look like races on the memory it allocates and frees.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n";
}
