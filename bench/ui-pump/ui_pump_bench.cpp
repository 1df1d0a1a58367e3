// What the message pump costs the relay loop: a look at an empty queue (with the windows'
// events processed), one posted command through PumpMessage, and how soon a wake() from another
// thread ends a blocking waitForWork. Runs offscreen unless a platform is chosen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/ui/dialog.h"
#include "platform/ui/win_app.h"

namespace tembrix {
namespace {

using Clock = std::chrono::steady_clock;

struct Shown {
    Shown() {
        dialog.Create();
        dialog.ShowWindow(true);
        dialog.onCommand(1001, [this] { ++handled; });
        while (app.peekMessage()) app.PumpMessage();
    }
    CWinApp app;
    CDialog dialog{kIddTembrixDialog};
    long handled = 0;
};

void PeekEmptyQueue(benchmark::State& state) {
    Shown s;
    for (auto _ : state) benchmark::DoNotOptimize(s.app.peekMessage());
}
BENCHMARK(PeekEmptyQueue);

void PostAndPumpOneCommand(benchmark::State& state) {
    Shown s;
    for (auto _ : state) {
        s.dialog.PostCommand(1001);
        s.app.PumpMessage();
    }
    if (s.handled != static_cast<long>(state.iterations())) state.SkipWithError("a command was lost");
}
BENCHMARK(PostAndPumpOneCommand);

// From wake() on another thread to the return of the blocked waitForWork.
void WakeToReturn(benchmark::State& state) {
    Shown s;
    std::atomic<long long> wokeAt{0};
    std::atomic<bool> stop{false};
    std::atomic<int> turn{0};
    std::thread waker([&] {
        int seen = 0;
        while (!stop.load()) {
            if (turn.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = turn.load();
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // let the wait block
            wokeAt.store(Clock::now().time_since_epoch().count());
            s.app.wake();
        }
    });
    for (auto _ : state) {
        turn.fetch_add(1);
        while (s.app.waitForWork(1000) != WakeReason::Woken) {}
        const auto back = Clock::now().time_since_epoch().count();
        state.SetIterationTime(static_cast<double>(back - wokeAt.load()) * 1e-9);
    }
    stop.store(true);
    turn.fetch_add(1);
    waker.join();
}
BENCHMARK(WakeToReturn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
}  // namespace tembrix

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // NOLINT(concurrency-mt-unsafe): no other thread yet
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
