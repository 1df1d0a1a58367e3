// The built-in synth loads soundfont samples with OpenMP (FluidSynth). libgomp is not built for
// ThreadSanitizer, so its own hand-offs look like races on the memory it allocates and frees.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n";
}
