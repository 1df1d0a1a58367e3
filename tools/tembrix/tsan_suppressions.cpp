// Races that ThreadSanitizer reports inside uninstrumented libraries, which order their threads
// in ways it cannot see: libgomp's hand-offs while FluidSynth loads soundfont samples with
// OpenMP, and libjack's lock-free ring buffer (memory barriers only).
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n"
           "race:jack_ringbuffer_read\n"
           "race:jack_ringbuffer_peek\n"
           "race:jack_ringbuffer_write\n";
}
