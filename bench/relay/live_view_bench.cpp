// What the live strip costs the relay: the latency from a note played into the input to its
// arrival at the output, with the relay dialog on screen (offscreen) and its strip shown and
// reading the relay's state 30 times a second, against the same with the strip hidden (its
// timer then reads nothing). The relay loop runs on the dialog's thread here, as it does for
// the ALSA sequencer and the virtual devices, so the strip's painting shares that thread.
// Run by hand: build/<dir>/bench/relay/live_view_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/ui/live_strip.h"
#include "relay/core/tembrix_dlg_core.h"
#include "relay/dialog/tembrix_app.h"
#include "relay/dialog/tembrix_dlg.h"

namespace tembrix {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNotes = 3000;
constexpr std::size_t kStartMessages = 12 + 12 * 6 + 12;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// One run of the program's dialog in a scratch folder, relaying a virtual keyboard to a virtual
// synth with just5.tux checked; a thread of the bench plays notes and times their arrival.
std::vector<double> latenciesWithStrip(bool stripShown, long& reads) {
    namespace fs = std::filesystem;
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("tembrix-view-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    fs::copy_file(fs::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", "just5.tux");
    const auto keyboard = midisys::addVirtualInput("bench keys");
    const auto synth = midisys::addVirtualOutput("bench synth");
    std::ofstream("settings.txt") << "in_port_name = bench keys\nout_port_name = bench synth\ntune_file = just5.tux\n";

    std::vector<double> micros;
    std::atomic<bool> ready{false};
    std::thread player([&] {
        synth->waitForCount(kStartMessages, std::chrono::seconds(20));
        while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::size_t expected = synth->receivedCount();
        for (int i = 0; i < kNotes; ++i) {
            const bool on = i % 2 == 0;
            const uint8_t message[] = {static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(60 + (i / 2) % 12),
                                       100};
            const auto sent = Clock::now();
            keyboard->send(message, sizeof message);
            ++expected;
            while (synth->receivedCount() < expected) {}
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            std::this_thread::sleep_for(std::chrono::microseconds(700));  // as between two notes played
            synth->clear();                                               // the note's bends too
            expected = 0;
        }
        TembrixDlgCore::requestCancel();
    });
    {
        CTembrixApp app;
        QTimer::singleShot(300, [&] {
            auto* shown = app.dialog();
            if (shown != nullptr && !stripShown && shown->liveStrip().widget() != nullptr)
                shown->liveStrip().widget()->hide();
            ready = true;
        });
        QTimer::singleShot(300 + 60000, [] { TembrixDlgCore::requestCancel(); });  // a player that hung
        char name[] = "live_view_bench";
        char* argv[] = {name, nullptr};
        QTimer readsAtEnd;
        readsAtEnd.setInterval(50);
        QObject::connect(&readsAtEnd, &QTimer::timeout, [&] {
            if (app.dialog() != nullptr) reads = app.dialog()->liveViewReads();
        });
        readsAtEnd.start();
        app.run(1, argv);
    }
    player.join();
    fs::current_path(old);
    fs::remove_all(dir);
    return micros;
}

void report(benchmark::State& state, bool stripShown) {
    long reads = 0;
    const std::vector<double> micros = latenciesWithStrip(stripShown, reads);
    std::size_t i = 0;
    for (auto _ : state) state.SetIterationTime(micros[i++ % micros.size()] / 1e6);
    state.counters["p50_us"] = percentile(micros, 0.5);
    state.counters["p99_us"] = percentile(micros, 0.99);
    state.counters["max_us"] = percentile(micros, 1.0);
    state.counters["strip_reads"] = static_cast<double>(reads);
}

// What new values cost the dialog's thread: handing them to the strip's drawing thread and
// putting the drawn image on screen (450 x 97 pixels, the lights and three keys changed).
void BM_StripNewValuesOnTheDialogsThread(benchmark::State& state) {
    LiveStripWidget strip(nullptr);
    strip.resize(450, 97);
    strip.show();
    LiveStripValues values;
    values.running = true;
    values.tuning = "just5.tux, key C";
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        values.inputActive = values.outputActive = flip;
        for (int p : {0, 4, 7}) {
            values.pitches[static_cast<std::size_t>(p)].sounding = flip;
            values.pitches[static_cast<std::size_t>(p)].cents = flip ? -13.7 : 0;
        }
        strip.setValues(values);
        state.PauseTiming();
        strip.waitDrawn();  // the drawing thread's work, not the dialog's
        state.ResumeTiming();
        QCoreApplication::processEvents();  // the image taken and put on screen
    }
}
BENCHMARK(BM_StripNewValuesOnTheDialogsThread)->Unit(benchmark::kMicrosecond);

void BM_NoteLatencyStripShown(benchmark::State& state) { report(state, true); }
void BM_NoteLatencyStripHidden(benchmark::State& state) { report(state, false); }
BENCHMARK(BM_NoteLatencyStripHidden)->UseManualTime()->Iterations(kNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteLatencyStripShown)->UseManualTime()->Iterations(kNotes)->Unit(benchmark::kMicrosecond);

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
