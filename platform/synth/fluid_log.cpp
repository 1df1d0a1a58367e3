/*
 * Hooks FluidSynth's log so that errors and warnings reach the debug log, and the newest error
 * text also stays readable on the thread that raised it.
 */
#include "platform/synth/fluid_log.h"

#include <fluidsynth.h>

#include <mutex>

#include "relay/debug_log.h"

namespace tembrix::synth {
namespace {

// One string per thread, so an error raised on a FluidSynth worker thread does not show up in
// another thread's lastFluidError().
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

}  // namespace

void routeFluidLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, toDebugLog, nullptr);
    });
}

std::string lastFluidError() { return lastError; }
void clearFluidError() { lastError.clear(); }

}  // namespace tembrix::synth
