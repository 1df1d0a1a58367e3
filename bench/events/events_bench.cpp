// Events built from bytes, and hex event text written and read, per second.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "events/byte_feed.h"
#include "events/hex_event_file.h"
#include "events/mev_anch.h"

namespace {

using namespace tembrix;

// Items per pass in every benchmark below, so items per second means messages per second. Keep it
// a multiple of 4: fillPerformance builds its list from kMessages / 4 chunks of four messages, and
// a remainder would make the reported rate too high.
constexpr int kMessages = 10000;

// Dense channel traffic with running status: each status byte is followed by 8 messages' data.
std::vector<unsigned char> denseChannelStream() {
    std::vector<unsigned char> bytes;
    const unsigned char statuses[] = {0x90, 0x80, 0xB0, 0xE0};
    for (int m = 0; m < kMessages; ++m) {
        // A new status every 8 messages, cycling through the four: m = 0 sends 0x90, m = 8 sends
        // 0x80, m = 32 sends 0x90 again. That gives 1250 status bytes and 20000 data bytes a pass.
        if (m % 8 == 0) bytes.push_back(statuses[(m / 8) % 4]);
        // Both data bytes stay below 0x80 (at most 0x57 here and 126 next), so neither can be
        // taken for a status byte and end the run.
        bytes.push_back(static_cast<unsigned char>(0x30 + m % 40));
        // Starts at 1 because a note-on with velocity 0 counts as a release in MIDI.
        bytes.push_back(static_cast<unsigned char>(1 + m % 126));
    }
    return bytes;
}

// A performance-like list: notes, releases, a controller and a bend, with gaps between.
void fillPerformance(MevAnch& list) {
    RunningStatus running;
    std::vector<unsigned char> bytes;
    for (int m = 0; m < kMessages / 4; ++m) {
        const auto note = static_cast<unsigned char>(0x30 + m % 40);
        const unsigned char chunk[] = {0x90, note, 0x50, 0xE1, 0x10, 0x42, 0xB1, 0x07, 0x64, 0x80, note, 0x40};
        bytes.assign(std::begin(chunk), std::end(chunk));
        appendEventsFromBytes(list, bytes.data(), bytes.size(), running);
        int gap = 0;
        // Walks back from the tail over the chunk's four messages, giving each a delta from 1 to
        // 900. For m = 0 the last one gets 1 and those before it 102, 203 and 304.
        for (MevBase* e = list.last(); gap < 4; e = e->prev, ++gap) e->delta = 1 + (m * 37 + gap * 101) % 900;
    }
}

std::string hexTextOf(MevAnch& list) {
    std::string text;
    HexEventFile("", &list).writeToText(text);
    return text;
}

void BM_EventsFromBytes(benchmark::State& state) {
    const std::vector<unsigned char> bytes = denseChannelStream();
    MevAnch list;
    for (auto _ : state) {
        // Fresh for each pass, so no status carries over from the previous one; the stream opens
        // with a status byte of its own.
        RunningStatus running;
        appendEventsFromBytes(list, bytes.data(), bytes.size(), running);
        benchmark::DoNotOptimize(list.last());
        // Emptying the list is kept off the clock, and each pass appends to an empty list.
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_EventsFromBytes)->Unit(benchmark::kMicrosecond);

void BM_WriteHexText(benchmark::State& state) {
    MevAnch list;
    fillPerformance(list);
    // Written once off the clock, to size the buffer and to give the bytes per pass.
    const std::string expected = hexTextOf(list);
    // One byte more than the text, for the null that fmemopen adds when a written stream is
    // flushed or closed.
    std::vector<char> buffer(expected.size() + 1);
    for (auto _ : state) {
        std::FILE* stream = fmemopen(buffer.data(), buffer.size(), "w");
        HexEventFile("", &list).writeTo(stream);
        // Closing flushes what stdio still holds into the buffer, so it belongs in the timed part.
        std::fclose(stream);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expected.size()));
}
BENCHMARK(BM_WriteHexText)->Unit(benchmark::kMicrosecond);

void BM_ReadHexText(benchmark::State& state) {
    MevAnch source;
    fillPerformance(source);
    // Not const, as fmemopen takes a pointer to writable memory even for reading.
    std::string text = hexTextOf(source);
    MevAnch list;
    for (auto _ : state) {
        // A new stream each pass starts at the first character again, and the size leaves out the
        // string's terminator, so reading ends right after the text.
        std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
        HexEventFile("", &list).readFrom(stream);
        std::fclose(stream);
        benchmark::DoNotOptimize(list.last());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadHexText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
