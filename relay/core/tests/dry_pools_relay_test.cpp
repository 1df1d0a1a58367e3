// The relay on the process thread when the block pools run dry part way through a pass: what
// it cannot make (a copy, a bend, a tuning message, a step, the journal's copy) it leaves out,
// counted, and goes on; it never crashes and never sends a message cut short. With blocks
// enough it sends what it sends with the pools full.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "events/mev_base.h"
#include "midi/input_message.h"
#include "relay/core/relay.h"
#include "relay/core/relay_sink.h"
#include "rt/block_pool.h"
#include "rt/overload.h"
#include "rt/tests/dry_pools.h"

namespace tembrix {
namespace {

using Bytes = std::vector<uint8_t>;

struct Collect final : RelaySink {
    bool send(const MevBase& message, uint32_t, uint32_t) override {
        Bytes bytes;
        for (int i = 0; i < message.byteCount(); ++i) bytes.push_back(static_cast<uint8_t>(message.byteAt(i)));
        sent.push_back(bytes);
        return true;
    }
    std::vector<Bytes> sent;
};

// Whole as MIDI has it: a channel message of its length, system exclusive from F0 to F7.
bool whole(const Bytes& m) {
    if (m.empty()) return false;
    if (m[0] == 0xF0) return m.size() >= 2 && m.back() == 0xF7;
    const int kind = m[0] >> 4;
    if (kind < 0x8 || kind > 0xE) return false;
    return m.size() == (kind == 0xC || kind == 0xD ? 2u : 3u);
}

std::unique_ptr<MevBase> input(Bytes bytes) { return inputEvent(bytes.data(), bytes.size(), InputFilter{}); }

// A chord and a controller in one pass, then passes through its glide, with freeBlocks blocks
// (of pitch states' size: any event, buffer or state fits one) left in the pools on the process
// thread; -1 leaves the pools as the service filled them. What the relay sent from the chord on.
std::vector<Bytes> playChord(OutputLayout layout, int attack, int freeBlocks) {
    rt::refillPools();
    Collect sink;
    Relay relay;
    relay.setSink(&sink);
    RelaySettings settings;
    settings.transitionMs = 20;
    settings.stepIntervalMs = 10;
    settings.outputLayout = static_cast<int32_t>(layout);
    settings.newNotesInTune = attack;
    relay.setSettings(settings);
    relay.begin(false, 0);
    EXPECT_EQ(relay.loadTuningFile((std::filesystem::path(TEMBRIX_TEST_DATA) / "third.tux").string(), nullptr), 0);
    relay.beginPass(1000);
    relay.endPass(1000);
    const std::size_t broadcast = sink.sent.size();
    std::vector<std::unique_ptr<MevBase>> chord;  // made here, as the input makes them
    for (const Bytes& m : {Bytes{0x90, 60, 100}, Bytes{0x90, 64, 100}, Bytes{0x90, 67, 100}, Bytes{0xB0, 7, 90}})
        chord.push_back(input(m));
    rt::onTheProcessThread([&] {
        std::unique_ptr<rt::DryPools> dry;
        if (freeBlocks >= 0) {
            dry = std::make_unique<rt::DryPools>();
            for (int i = 0; i < freeBlocks; ++i) dry->giveBack(rt::kPitchStateClass);
        }
        relay.beginPass(1010);
        for (auto& e : chord) relay.input(std::move(e));
        relay.endPass(1010);
        for (uint32_t ms = 1011; ms <= 1040; ++ms) {
            relay.beginPass(ms);
            relay.endPass(ms);
        }
    });
    EXPECT_EQ(relay.end(1050), 0);
    return {sink.sent.begin() + static_cast<std::ptrdiff_t>(broadcast), sink.sent.end()};
}

TEST(RelayOnDryPools, LeavesOutWhatItCannotMakeAndNeverSendsAMessageCutShort) {
    for (OutputLayout layout : {OutputLayout::kChannels, OutputLayout::kMpe, OutputLayout::kTuningStandard}) {
        for (int attack : {0, 1}) {
            SCOPED_TRACE("layout " + std::to_string(static_cast<int>(layout)) + ", attack " + std::to_string(attack));
            const std::vector<Bytes> full = playChord(layout, attack, -1);
            const uint64_t exhausted = rt::overloadCount(rt::Overload::kPoolsExhausted);
            for (int freeBlocks = 0; freeBlocks <= 80; ++freeBlocks) {
                SCOPED_TRACE(std::to_string(freeBlocks) + " blocks free");
                const std::vector<Bytes> sent = playChord(layout, attack, freeBlocks);
                int noteOns = 0;
                for (const Bytes& m : sent) {
                    EXPECT_TRUE(whole(m)) << "a message cut short";
                    if (whole(m) && (m[0] & 0xF0) == 0x90) ++noteOns;
                }
                EXPECT_EQ(noteOns, 3) << "the chord's own notes are the input's events: they always go out";
                if (freeBlocks == 80) {
                    EXPECT_EQ(sent, full) << "blocks enough, but not what the full pools send";
                }
            }
            EXPECT_GT(rt::overloadCount(rt::Overload::kPoolsExhausted), exhausted);
        }
    }
}

}  // namespace
}  // namespace tembrix
