/*
 * Builds a made-up piano performance by stepping through time 10 to 90 ms at once and queueing, at
 * each step, notes and optional controller, drum and system messages. Releases and delayed
 * messages are queued ahead of later steps, so the queue is sorted by time before it becomes
 * arrivals. Every choice draws from one seeded engine, so adding, dropping or reordering a draw,
 * or switching an option, changes what follows for the same seed.
 */
#include "tools/replay/performance_generator.h"

#include <algorithm>
#include <random>
#include <vector>

namespace tembrix {

namespace {

struct Pending {
    uint32_t atMs;
    uint64_t order;
    std::vector<uint8_t> bytes;
};

class Generator {
public:
    explicit Generator(const GeneratorOptions& options) : options_(options), random_(options.seed) {}

    Performance run() {
        for (uint32_t t = 0; t < options_.durationMs; t += between(10, 90)) {
            strike(t);
            if (options_.extras) extras(t);
            if (options_.drumsAndParameters) drumsAndParameters(t);
        }
        // Messages of the same millisecond keep the order they were queued in, which parameter
        // selections at one t rely on.
        std::stable_sort(events_.begin(), events_.end(), [](const Pending& a, const Pending& b) {
            return a.atMs != b.atMs ? a.atMs < b.atMs : a.order < b.order;
        });
        Performance performance;
        for (const Pending& e : events_) {
            // A message at exactly durationMs is kept, so none arrives after endMs.
            if (e.atMs > options_.durationMs) continue;  // notes still held at the end stay held
            performance.messages.push_back({e.atMs, e.bytes});
        }
        performance.endMs = options_.durationMs;
        return performance;
    }

private:
    // Both ends are included: between(10, 90) takes the remainder by 81, 0 to 80, and adds 10. A
    // plain remainder, unlike the standard distributions, gives the same numbers with every
    // library.
    uint32_t between(uint32_t low, uint32_t high) { return low + static_cast<uint32_t>(random_() % (high - low + 1)); }
    bool chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
    void at(uint32_t t, std::vector<uint8_t> bytes) { events_.push_back({t, order_++, std::move(bytes)}); }

    // One to four notes around a wandering hand position, each released later.
    void strike(uint32_t t) {
        // Moves by -5 to +5 a step; the upper limit of 84 plus the 12 added below gives 96 at
        // most, a valid data byte.
        hand_ = std::clamp(hand_ + static_cast<int>(between(0, 10)) - 5, 36, 84);
        const uint32_t notes = between(1, 4);
        for (uint32_t i = 0; i < notes; ++i) {
            const auto key = static_cast<uint8_t>(hand_ + static_cast<int>(between(0, 12)));
            const auto velocity = static_cast<uint8_t>(between(20, 120));
            // Drawn anew for each note and multiplied by its index: a draw of 3 puts the fourth
            // note 9 ms after t, while the first stays at t.
            const uint32_t spread = chance(30) ? between(0, 3) : 0;  // a chord's notes a few ms apart
            at(t + spread * i, {0x90, key, velocity});
            const uint32_t off = t + spread * i + between(30, 900);
            // Half the releases as note-on with velocity 0, as many keyboards send them.
            if (chance(50))
                at(off, {0x80, key, 0x40});
            else
                at(off, {0x90, key, 0x00});
        }
    }

    void extras(uint32_t t) {
        if (chance(3)) at(t, {0xB0, 64, static_cast<uint8_t>(chance(50) ? 127 : 0)});  // sustain pedal
        if (chance(2)) at(t, {0xB0, 7, static_cast<uint8_t>(between(60, 127))});
        // The high byte swings 16 either side of the centre, 0x40, a quarter of the wheel's travel
        // each way.
        if (chance(2)) at(t, {0xE0, 0x00, static_cast<uint8_t>(between(0x30, 0x50))});
        if (chance(2)) at(t, {0xD0, static_cast<uint8_t>(between(0, 127))});
        if (chance(1)) at(t, {0xA0, static_cast<uint8_t>(hand_), 0x30});
        if (chance(4)) at(t, {0xFE});  // active sensing
        if (chance(4)) at(t, {0xF8});  // clock
        // Two draws make rarer odds than one percent: 1% of 20% is one step in 500.
        if (chance(1) && chance(20)) at(t, {0xC0, static_cast<uint8_t>(between(0, 7))});
        if (chance(1) && chance(30)) at(t, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    }

    void drumsAndParameters(uint32_t t) {
        if (chance(10)) {
            const auto pad = static_cast<uint8_t>(between(35, 51));
            at(t, {0x99, pad, static_cast<uint8_t>(between(40, 127))});
            // Falls before the release, which comes 5 ms after t at the earliest.
            if (chance(10)) at(t + 1, {0xA9, pad, 0x20});
            at(t + between(5, 60), {0x89, pad, 0x40});
        }
        if (chance(1)) at(t, {0xB9, 7, static_cast<uint8_t>(between(60, 127))});
        if (chance(1) && chance(20)) at(t, {0xC9, static_cast<uint8_t>(between(0, 48))});
        if (chance(2)) {
            // The bend range (0/0) or fine tuning (0/1) chosen, then a value, from channel 1 or 2.
            const auto cc = static_cast<uint8_t>(0xB0 + between(0, 1));
            // The sequence ends by t + 3 and steps are at least 10 ms apart, so two of them never
            // interleave.
            at(t, {cc, 101, 0});
            at(t, {cc, 100, static_cast<uint8_t>(between(0, 1))});
            at(t + 1, {cc, 6, static_cast<uint8_t>(between(1, 24))});
            if (chance(50)) at(t + 1, {cc, 38, 0});
            if (chance(30)) at(t + 2, {cc, 96, 0});
            if (chance(30)) at(t + 2, {cc, static_cast<uint8_t>(chance(50) ? 99 : 98), 0});
            if (chance(50)) at(t + 3, {cc, 6, static_cast<uint8_t>(between(1, 24))});
        }
        // Queued at t, it lands between a channel 1 selection made in the same step and its data
        // entry at t + 1.
        if (chance(1)) at(t, {0xB0, 121, 0});
        if (chance(2)) at(t, {0xE1, static_cast<uint8_t>(between(0, 127)), static_cast<uint8_t>(between(0x20, 0x60))});
    }

    GeneratorOptions options_;
    std::mt19937 random_;
    std::vector<Pending> events_;
    uint64_t order_ = 0;
    int hand_ = 60;
};

}  // namespace

Performance generatePianoPerformance(const GeneratorOptions& options) { return Generator(options).run(); }

}  // namespace tembrix
