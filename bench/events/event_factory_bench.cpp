// The work the MIDI input callback does per message: an event from its status byte, appended,
// fed its data bytes and finished; and the relay loop's clone of it.
#include <benchmark/benchmark.h>

#include "events/event_from_byte.h"
#include "events/mev_anch.h"

namespace tembrix {
namespace {

// Times building events from raw MIDI bytes, with and without a list to hold them. The note-on and
// clone benchmarks go through appendShortMessage, while the factory and system exclusive ones keep
// the event in a smart pointer that frees it within the timed iteration.
constexpr int kListLength = 1024;  // events appended before the list is cleared

void appendShortMessage(MevAnch& list, int status, int data1, int data2) {
    // release() gives up the smart pointer's ownership, since the event is linked into the list
    // before its data bytes arrive.
    MevBase* e = eventFromByte(status).release();
    list.linkAtEnd(e);
    if (e->wantsMore()) e->doFeed(data1);
    // Asked again after the first byte, so a message with a single data byte ignores data2.
    if (e->wantsMore()) e->doFeed(data2);
    // finish() may return null or an event other than e, so only its result is touched from here
    // on.
    MevBase* done = e->finish();
    if (done != nullptr) done->setPending(false);
}

void BM_NoteOnFromBytes(benchmark::State& state) {
    MevAnch list;
    int n = 0;
    for (auto _ : state) {
        appendShortMessage(list, 0x90, 0x3C, 0x40);
        if (++n == kListLength) {
            // Clearing is left out of the timing, and doing it once per 1024 events spreads the
            // cost of pausing.
            state.PauseTiming();
            list.clear();
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_NoteOnFromBytes);

void BM_VelocityZeroNoteOnReplaced(benchmark::State& state) {
    MevAnch list;
    int n = 0;
    for (auto _ : state) {
        appendShortMessage(list, 0x90, 0x3C, 0x00);
        if (++n == kListLength) {
            state.PauseTiming();
            list.clear();
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_VelocityZeroNoteOnReplaced);

void BM_FactoryOnly(benchmark::State& state) {
    int status = 0x80;
    for (auto _ : state) {
        auto e = eventFromByte(status);
        benchmark::DoNotOptimize(e.get());
        // Steps through the 112 channel statuses, 0x80 to 0xEF, then wraps.
        status = status == 0xEF ? 0x80 : status + 1;
    }
}
BENCHMARK(BM_FactoryOnly);

void BM_CloneNoteOn(benchmark::State& state) {
    MevAnch list;
    appendShortMessage(list, 0x90, 0x3C, 0x40);
    for (auto _ : state) {
        auto copy = list.first()->clone();
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_CloneNoteOn);

void BM_ShortSystemExclusive(benchmark::State& state) {
    for (auto _ : state) {
        auto e = eventFromByte(0xF0);
        for (int b : {0x7E, 0x7F, 0x09, 0x01}) e->doFeed(b);
        e->doFeed(0xF7);
        benchmark::DoNotOptimize(e.get());
    }
}
BENCHMARK(BM_ShortSystemExclusive);

}  // namespace
}  // namespace tembrix

BENCHMARK_MAIN();
