// Any bytes as a performance (gaps and notes, bursts in one millisecond among them) relayed on
// the simulated clock with the shipped just tuning: the recording holds every note played, in the
// order played, on the channel of its pitch class, each as long after the first note as it
// arrived after the first note's arrival (the recording's time starts at its first input).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "events/mev_anch.h"
#include "relay/core/recording_feed.h"
#include "tools/replay/replay_run.h"

namespace {

using namespace tembrix;

[[noreturn]] void fail(const char* what, std::size_t at, int64_t recorded, int64_t arrived) {
    std::fprintf(stderr, "fuzz check failed: %s (note %zu: recorded at %lld ms, arrived at %lld ms)\n", what, at,
                 static_cast<long long>(recorded), static_cast<long long>(arrived));
    std::abort();
}

int channelOf(int key) { return key % 12 < 9 ? key % 12 : key % 12 + 1; }

// A note as the recording should hold it: status, key and velocity, at its arrival time.
struct Note {
    int64_t atMs;
    uint8_t status, key, velocity;
};

// Three bytes a message: a gap (0 most of the time above 127, so that bursts come often), then
// what to play. A few settings from the first byte.
Performance performanceOf(const uint8_t* data, std::size_t size, ReplaySettings& settings, std::vector<Note>& notes) {
    Performance p;
    if (size == 0) return p;
    static const int32_t kSlices[] = {10, 17, 64, 200};
    static const int32_t kRetunes[] = {0, 30, 256, 1000};
    settings[&RelaySettings::stepIntervalMs] = kSlices[data[0] & 3];
    settings[&RelaySettings::transitionMs] = kRetunes[(data[0] >> 2) & 3];
    settings[&RelaySettings::silentRetuning] = (data[0] >> 4) & 1;
    settings[&RelaySettings::centerTuning] = (data[0] >> 5) & 1;
    uint32_t t = 0;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        t += data[i] >= 128 ? 0 : data[i];
        const auto key = static_cast<uint8_t>(data[i + 1] & 0x7F);
        const auto velocity = static_cast<uint8_t>(data[i + 2] & 0x7F);
        const bool on = (data[i + 2] & 0x80) != 0;
        const auto status = static_cast<uint8_t>(on ? 0x90 : 0x80);
        p.messages.push_back({t, {status, key, velocity}});
        const bool off = !on || velocity == 0;  // a note-on of velocity 0 arrives as a note-off
        notes.push_back({t, static_cast<uint8_t>((off ? 0x80 : 0x90) | channelOf(key)), key,
                         static_cast<uint8_t>(on && velocity == 0 ? 0x40 : velocity)});
    }
    p.endMs = t + 500;
    return p;
}

// The notes of the recording as the run hands it on, each at the sum of the deltas up to it.
class NoteTimes : public RecordingSink {
public:
    struct Recorded {
        int64_t atMs;
        int status, key, velocity;
    };
    void take(MevBase* first, const MevBase* end) override {
        for (const MevBase* e = first; e != end; e = e->next) {
            t_ += e->delta;
            if (e->isNoteOn() || e->isNoteOff()) notes.push_back({t_, e->byteAt(0), e->byteAt(1), e->byteAt(2)});
        }
    }
    std::vector<Recorded> notes;

private:
    int64_t t_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > std::size_t{3} * 4000) return 0;  // enough for bursts; a run costs real time
    ReplayRequest request;
    std::vector<Note> notes;
    const Performance performance = performanceOf(data, size, request.settings, notes);
    request.tuningFiles = {std::string(TEMBRIX_SOURCE_DIR) + "/tunings/just5.tux"};
    NoteTimes recording;
    request.sinks = {&recording};
    ReplayResult result;
    std::string error;
    if (runReplay(performance, request, result, error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    // The stop ends the notes still sounding: the recording's last notes may be its own.
    std::size_t next = 0;
    for (const NoteTimes::Recorded& r : recording.notes) {
        if (next == notes.size()) {
            if (r.status >= 0x90) fail("a note-on that was never played", next, r.atMs, -1);
            continue;  // a note-off of the stop
        }
        const Note& n = notes[next];
        if (r.status != n.status || r.key != n.key || r.velocity != n.velocity)
            fail("another note than the one played", next, r.atMs, n.atMs);
        const int64_t recorded = r.atMs - recording.notes.front().atMs, arrived = n.atMs - notes.front().atMs;
        if (recorded != arrived) fail("a note recorded at another time than it arrived", next, recorded, arrived);
        ++next;
    }
    if (next != notes.size()) fail("a note played was not recorded", next, -1, notes[next].atMs);
    return 0;
}
