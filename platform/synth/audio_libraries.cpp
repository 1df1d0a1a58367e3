#include "platform/synth/audio_libraries.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "log/debug_log.h"

namespace tembrix::synth {
namespace {

thread_local std::string lastError;

void toDebugLog(int level, const char* message, void*) {
    if (message == nullptr) return;
    if (level == FLUID_PANIC || level == FLUID_ERR) {
        lastError = message;
        logPrintf("ERROR: FluidSynth: %s\n", message);
    } else if (level == FLUID_WARN) {
        logPrintf("FluidSynth: %s\n", message);
    }
    // FLUID_INFO and FLUID_DBG are chatter ("Using 'alsa' audio driver"): dropped.
}

// The ALSA library's error handler ("cannot find card '0'" and the like on a machine without
// sound hardware).
void alsaToDebugLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    logPrintf("ALSA: %s:%d:(%s) %s%s%s\n", file, line, function, text, err != 0 ? ": " : "",
              err != 0 ? snd_strerror(err) : "");
}

}  // namespace

void prepareAudioLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, toDebugLog, nullptr);
        snd_lib_error_set_handler(alsaToDebugLog);
        // A value the user set stays. At start-up, before other threads run (see the header).
        setenv("JACK_NO_START_SERVER", "1", 0);  // NOLINT(concurrency-mt-unsafe)
    });
}

std::string lastFluidError() { return lastError; }
void clearFluidError() { lastError.clear(); }

}  // namespace tembrix::synth
