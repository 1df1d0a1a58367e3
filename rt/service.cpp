/*
 * A detached background thread sleeps on a semaphore for up to half a second, then takes a turn:
 * it refills the block pools and calls the registered tasks. runServiceTurn takes the same turn on
 * the caller's thread, and one mutex serialises both and guards the task table. Wakes are posted
 * only once startService has launched the thread.
 */
#include "rt/service.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

#include "rt/block_pool.h"

namespace tembrix::rt {
namespace {

constexpr int kSlots = 16;
constexpr long kIdleTurnNs = 500'000'000;

struct Slot {
    ServiceTask task = nullptr;
    void* context = nullptr;
};

// Made on first use and never destroyed: the process thread may wake it until the very end.
struct Service {
    Service() { sem_init(&wake, 0, 0); }
    sem_t wake{};
    std::once_flag started;
    std::atomic<bool> running{false};
    std::mutex turnMutex;  // one turn at a time; guards slots
    Slot slots[kSlots];
};

thread_local bool serviceThread = false;

Service& service() {
    static Service* s = new Service;
    return *s;
}

void turn(Service& s) {
    // Held while the tasks run and not recursive: a task that adds or removes a task, or runs a
    // turn, would deadlock.
    std::lock_guard<std::mutex> lock(s.turnMutex);
    refillPools();
    for (const Slot& slot : s.slots)
        if (slot.task != nullptr) slot.task(slot.context);
}

void run(Service& s) {
    for (;;) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += kIdleTurnNs;
        // sem_timedwait rejects nanoseconds of a full second or more, hence the carry: 700,000,000
        // + 500,000,000 becomes one second more and 200,000,000.
        if (until.tv_nsec >= 1'000'000'000) {
            until.tv_nsec -= 1'000'000'000;
            ++until.tv_sec;
        }
        // The deadline is absolute, so a retry after a signal does not lengthen the wait.
        while (sem_timedwait(&s.wake, &until) != 0 && errno == EINTR) {}
        while (sem_trywait(&s.wake) == 0) {  // one turn answers every wake so far
        }
        turn(s);
    }
}

}  // namespace

void startService() {
    Service& s = service();
    std::call_once(s.started, [&s] {
        refillPools();
        std::thread([&s] {
            serviceThread = true;
            run(s);
        }).detach();
        s.running.store(true, std::memory_order_release);
    });
}

void wakeService() noexcept {
    Service& s = service();
    if (s.running.load(std::memory_order_acquire)) sem_post(&s.wake);
}

int addServiceTask(ServiceTask task, void* context) {
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.turnMutex);
    for (int i = 0; i < kSlots; ++i) {
        if (s.slots[i].task == nullptr) {
            s.slots[i] = {task, context};
            return i;
        }
    }
    return -1;
}

void removeServiceTask(int id) {
    if (id < 0 || id >= kSlots) return;
    Service& s = service();
    // Waits out a turn under way, so the caller may free the task's context afterwards.
    std::lock_guard<std::mutex> lock(s.turnMutex);
    s.slots[id] = {};
}

void runServiceTurn() { turn(service()); }

bool onServiceThread() noexcept { return serviceThread; }

}  // namespace tembrix::rt
