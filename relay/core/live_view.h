#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tembrix {

// What the relay shows of itself while it runs: whether it relays, how much came in and went out,
// the tuning file and key chosen last, and the bend each pitch-class channel carries.
struct LiveViewState {
    static constexpr std::size_t kNameBytes = 48;

    uint8_t running = 0;        // 1 while the relay runs
    uint16_t soundingMask = 0;  // bit p: pitch class p (0 is C) sounds
    int16_t key = -1;           // the key of the tuning chosen last, 0-11; -1: none, or no keys
    int32_t bendRangeSemitones = 2;
    uint32_t inputEvents = 0;     // input events relayed since the program started (wraps)
    uint32_t outputMessages = 0;  // messages sent since the program started (wraps)
    uint32_t retunes = 0;         // retunes that chose a tuning, this run
    // Per pitch class, the 14-bit bend its channel carries (8192 the centre), the wheel left out:
    // with centsOfBend14 (events/bend_cents.h) the cents that tembrix-replay --report shows.
    std::array<int16_t, 12> bend14{8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192};
    char tuningFile[kNameBytes] = {};  // of the tuning chosen last, cut, zero-terminated; "" none

    bool sounding(int pitchClass0to11) const { return ((soundingMask >> pitchClass0to11) & 1) != 0; }
};
static_assert(std::is_trivially_copyable_v<LiveViewState>);

// The live state handed from the thread that runs the relay's passes (the dialog's loop, or the
// JACK process thread) to the dialog's view: a sequence lock over atomic words. publish is the one
// writer's and is real-time safe (no allocation, no lock, no wait: a few dozen atomic stores);
// read may run on any thread at the same time, never holds the writer up, and gives a copy that
// one publish wrote whole.
class LiveView {
public:
    void publish(const LiveViewState& state) noexcept {
        uint64_t words[kWords] = {};
        std::memcpy(words, &state, sizeof state);
        const uint32_t seq = seq_.load(std::memory_order_relaxed);
        seq_.store(seq + 1, std::memory_order_relaxed);  // odd: a write is under way
        // Each word a release store: a reader that sees a new word sees the odd count too. (No
        // fences: the thread sanitizer does not follow them; on x86 these are plain stores.)
        for (std::size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_release);
        seq_.store(seq + 2, std::memory_order_release);
    }

    // False (out unchanged) while nothing was published yet, or when writes kept coming in the
    // middle of every try: the reader keeps what it showed and looks again next time.
    bool read(LiveViewState& out) const noexcept {
        for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
            const uint32_t before = seq_.load(std::memory_order_acquire);
            if (before == 0) return false;
            if ((before & 1) != 0) continue;
            uint64_t words[kWords];
            // Acquire loads: the count is looked at again only after every word was taken.
            for (std::size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_acquire);
            if (seq_.load(std::memory_order_relaxed) != before) continue;
            std::memcpy(&out, words, sizeof out);
            return true;
        }
        return false;
    }

    // Counts the publishes; a reader that saw this number before has nothing new to show.
    uint32_t version() const noexcept { return seq_.load(std::memory_order_acquire) / 2; }

private:
    static constexpr std::size_t kWords = (sizeof(LiveViewState) + 7) / 8;
    static constexpr int kReadAttempts = 16;
    std::atomic<uint32_t> seq_{0};
    std::array<std::atomic<uint64_t>, kWords> words_{};
};

}  // namespace tembrix
