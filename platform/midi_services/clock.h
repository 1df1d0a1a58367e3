#pragma once

#include <atomic>
#include <cstdint>

namespace tembrix {

// The millisecond clock: unsigned 32-bit, monotonic, counting from process start and wrapping
// after about 49.7 days. Compare readings only through msDiff, never with < or >.
uint32_t msClock();

// a - b of two clock readings as a signed count, right across the wrap.
inline int32_t msDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// The thread sleep and the yield (a zero-length sleep) of the clock in use.
void sleepMs(uint32_t ms);
void yieldThread();

// Where msClock, sleepMs and yieldThread get their time. The system source is used unless a
// test installs another one.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint32_t now() = 0;
    virtual void sleep(uint32_t ms) = 0;
    virtual void yield() = 0;
};

// A clock for tests: time stands still until a sleep, a yield or the test moves it, so timing
// tests are exact and never really wait. Any thread may read and move it.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(uint32_t startMs = 0, uint32_t yieldStepMs = 1) : nowMs_(startMs), yieldStepMs_(yieldStepMs) {}
    uint32_t now() override { return nowMs_.load(); }
    void sleep(uint32_t ms) override;  // advances by ms at once
    void yield() override;             // advances by the yield step, lets other threads run
    void advance(uint32_t ms) { nowMs_.fetch_add(ms); }
    void set(uint32_t ms) { nowMs_.store(ms); }
    uint64_t sleepCalls() const { return sleepCalls_.load(); }

private:
    std::atomic<uint32_t> nowMs_;
    uint32_t yieldStepMs_;
    std::atomic<uint64_t> sleepCalls_{0};
};

// Installs a clock source for the whole process while it lives, then restores the system clock.
// Install before opening devices and remove after closing them.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& source);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace tembrix
