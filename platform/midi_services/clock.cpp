/*
 * Sends the program's time calls to whichever ClockSource the atomic pointer holds: the system
 * clock at first, another one while a ScopedClock lives.
 */
#include "platform/midi_services/clock.h"

#include <chrono>
#include <thread>

namespace tembrix {
namespace {

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

class SystemClock : public ClockSource {
public:
    uint32_t now() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - processStart);
        // Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
        return static_cast<uint32_t>(static_cast<uint64_t>(ms.count()));
    }
    void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void yield() override { std::this_thread::sleep_for(std::chrono::milliseconds(0)); }
};

SystemClock systemClock;
std::atomic<ClockSource*> current{&systemClock};

}  // namespace

uint32_t msClock() { return current.load()->now(); }
void sleepMs(uint32_t ms) { current.load()->sleep(ms); }
void yieldThread() { current.load()->yield(); }

void ManualClock::sleep(uint32_t ms) {
    sleepCalls_.fetch_add(1);
    // Time jumps at once without a real wait: sleep(5) at 1000 gives 1005.
    nowMs_.fetch_add(ms);
    std::this_thread::yield();
}

void ManualClock::yield() {
    nowMs_.fetch_add(yieldStepMs_);
    std::this_thread::yield();
}

ScopedClock::ScopedClock(ClockSource& source) { current.store(&source); }
// Returns to the system clock, not to the source set before, so scopes must not be nested.
ScopedClock::~ScopedClock() { current.store(&systemClock); }

}  // namespace tembrix
