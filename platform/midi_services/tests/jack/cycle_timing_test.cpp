// The cycle timing of our JACK client on a JACK server (dummy driver, started here): a processor
// and a renderer that read the same clock show where the timing's marks fall in each cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_services/cycle_timing.h"
#include "platform/midi_services/jack_client.h"
#include "testing/jack_probes.h"
#include "testing/jack_server.h"
#include "testing/value_ring.h"
#include "testing/wait_for.h"

namespace tembrix::midisys {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// What one call on the process thread saw: its cycle, its inputs and its clock readings.
struct Seen {
    // The key that joins the records: a processor call, a renderer call and a CycleTiming with the
    // same frameTime belong to one cycle.
    uint32_t frameTime = 0;
    uint32_t inputs = 0;
    uint64_t beginNs = 0;
    uint64_t endNs = 0;
};

class SeeingProcessor final : public CycleProcessor {
public:
    void process(const Cycle& cycle) override {
        const uint64_t begin = monotonicNs();
        // Stored for the renderer, which runs later in the same cycle and has no frame time among
        // its own arguments.
        frameTime = static_cast<uint32_t>(cycle.firstFrame);
        // Braced values are evaluated from left to right, so the second clock reading is taken
        // last and closes the span that begin opened.
        seen.push({frameTime, static_cast<uint32_t>(cycle.inputCount), begin, monotonicNs()});
    }
    test::ValueRing<Seen> seen{1 << 14};
    uint32_t frameTime = 0;  // of the present cycle (process thread only)
};

// Renders after the processor, in its cycle.
class SeeingRenderer final : public CycleRenderer {
public:
    explicit SeeingRenderer(const SeeingProcessor& processor) : processor_(processor) {}
    void beginCycle(uint32_t) override {}
    void render(uint32_t frames, float* left, float* right) override {
        const uint64_t begin = monotonicNs();
        // The buffers are filled with silence between the two clock readings, so the recorded span
        // covers the whole work of the renderer.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        seen.push({processor_.frameTime, 0, begin, monotonicNs()});
    }
    test::ValueRing<Seen> seen{1 << 14};

private:
    // Must outlive the renderer. Its frameTime needs no lock, because processor and renderer run
    // on the same process thread.
    const SeeingProcessor& processor_;
};

// The result points into calls, so the vector must stay unchanged while it is used; null means
// that no call was seen in that cycle.
const Seen* inCycle(const std::vector<Seen>& calls, uint32_t frameTime) {
    for (const Seen& call : calls)
        if (call.frameTime == frameTime) return &call;
    return nullptr;
}

// Pops until the ring is empty, so a second call returns only what was pushed since.
template <class T>
std::vector<T> drain(test::ValueRing<T>& ring) {
    std::vector<T> all;
    T value{};
    while (ring.pop(value)) all.push_back(value);
    return all;
}
std::vector<CycleTiming> drain(CycleTimingRing& ring) {
    std::vector<CycleTiming> all;
    CycleTiming value{};
    while (ring.pop(value)) all.push_back(value);
    return all;
}

class CycleTimingOnJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled())
            GTEST_SKIP() << "SKIPPED: jackd is not installed, so the JACK test did not run";
        // The process id keeps test runs that go on at the same time from sharing a server name.
        const std::string name = "tembrix-timing-" + std::to_string(::getpid());
        server = std::make_unique<jacktest::JackServer>(name);
        ASSERT_TRUE(server->waitReady()) << "jackd did not start";
        client = JackClient::open(name, {"Tembrix", "Tembrix", true});
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(client->registerMidiPorts());
    }
    void TearDown() override {
        // The client is null when SetUp skipped or failed early. Otherwise it is closed here,
        // while the server still runs: the fixture's members are destroyed only after TearDown.
        if (client) client->close();
    }
    std::unique_ptr<jacktest::JackServer> server;
    std::shared_ptr<JackClient> client;
};

TEST_F(CycleTimingOnJackTest, EachCycleIsTimedInItsPartsWhileARingIsSetAndOnlyThen) {
    jacktest::MidiSender keys("keys");
    ASSERT_TRUE(keys.ok());
    // Connecting is tried again until JACK returns 0, its code for success.
    ASSERT_TRUE(waitFor([&] { return jack_connect(keys.client(), keys.outName().c_str(), "Tembrix:in") == 0; }));

    SeeingProcessor processor;
    SeeingRenderer renderer(processor);
    client->attachProcessor(processor);
    ASSERT_TRUE(client->attachRenderer(renderer));
    ASSERT_TRUE(client->waitTakenOver(2s));

    CycleTimingRing ring(4096);
    // Waits for at least three further cycles, from 40 to 43 for example. Only then does an empty
    // ring show that cycles go untimed, rather than that none has run.
    const auto someCycles = [&] {
        const uint64_t from = client->cyclesRun();
        return waitFor([&] { return client->cyclesRun() >= from + 3; });
    };
    ASSERT_TRUE(someCycles());
    EXPECT_EQ(ring.size(), 0u) << "cycles were timed before a ring was set";
    client->timeCycles(&ring);
    drain(processor.seen);
    drain(renderer.seen);
    // Three note-ons, queued in one call so that they arrive in one cycle; the loop below expects
    // that cycle to count 3 inputs.
    keys.queue({jacktest::at(2, {0x90, 60, 100}), jacktest::at(5, {0x90, 64, 100}), jacktest::at(9, {0x90, 67, 100})});
    ASSERT_TRUE(waitFor([&] { return keys.sent().size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return ring.size() >= 10; }));
    client->timeCycles(nullptr);
    // Emptying the ring here means that anything in it after the next cycles was written with no
    // ring set.
    const std::vector<CycleTiming> timings = drain(ring);
    ASSERT_TRUE(someCycles());
    EXPECT_EQ(ring.size(), 0u) << "cycles were timed after the ring was taken away";
    // The renderer goes first, since it reads the processor's frameTime; both are locals and must
    // be detached before they are destroyed.
    client->detachRenderer();
    client->detachProcessor();

    // Every processor and renderer call of a timed cycle falls between the marks of its part.
    const std::vector<Seen> relayed = drain(processor.seen);
    const std::vector<Seen> rendered = drain(renderer.seen);
    ASSERT_GE(timings.size(), 10u);
    // Sender and client run in the same server cycle, so the sender's cycle frame can be looked up
    // among the timings' frame times.
    const uint32_t sentAt = keys.sent()[0].cycleFrame;
    int withTheChord = 0;
    for (std::size_t i = 0; i < timings.size(); ++i) {
        const CycleTiming& t = timings[i];
        SCOPED_TRACE("timed cycle " + std::to_string(i));
        const Seen* relay = inCycle(relayed, t.frameTime);
        const Seen* render = inCycle(rendered, t.frameTime);
        ASSERT_NE(relay, nullptr) << "a timed cycle that the processor did not see";
        ASSERT_NE(render, nullptr) << "a timed cycle that the renderer did not see";
        EXPECT_EQ(t.flags, CycleTiming::kProcessor | CycleTiming::kRenderer);
        EXPECT_EQ(t.inputs, relay->inputs);
        // The marks must nest in this order: cycle start, relay start, processor call, relay end,
        // renderer call, cycle end. Equal values pass, as two readings close together may give the
        // same time.
        EXPECT_LE(t.startNs, t.relayStartNs);
        EXPECT_LE(t.relayStartNs, relay->beginNs);
        EXPECT_LE(relay->endNs, t.relayEndNs);
        EXPECT_LE(t.relayEndNs, render->beginNs);
        EXPECT_LE(render->endNs, t.endNs);
        // Between cycles the order is strict: one must have ended before the next starts. The
        // first timing has none before it.
        if (i > 0) {
            EXPECT_LT(timings[i - 1].endNs, t.startNs);
        }
        if (t.frameTime == sentAt) {
            ++withTheChord;
            EXPECT_EQ(t.inputs, 3u);
        }
    }
    EXPECT_EQ(withTheChord, 1) << "the cycle the chord came in was not timed once";
    // A dropped timing would leave a gap in the list that the loop above cannot notice.
    EXPECT_EQ(client->cycleTimingsDropped(), 0u);
}

TEST_F(CycleTimingOnJackTest, AFullRingDropsTheTimingsOfLaterCyclesAndTheCyclesGoOn) {
    // Room for 8 timings and no reader, so the ring fills after a few cycles and later timings
    // have to be dropped.
    CycleTimingRing ring(8);
    client->timeCycles(&ring);
    ASSERT_TRUE(waitFor([&] { return client->cycleTimingsDropped() > 0; })) << "the ring never filled";
    const uint64_t cyclesWhenFull = client->cyclesRun();
    ASSERT_TRUE(waitFor([&] { return client->cyclesRun() >= cyclesWhenFull + 20; }))
        << "the cycles stopped while the ring was full";
    // Nothing was popped during the 20 cycles waited for, so each of them lost its timing.
    EXPECT_GE(client->cycleTimingsDropped(), 20u);

    // The ring keeps the first cycles, one after the other; none was overwritten by a later one.
    const std::vector<CycleTiming> kept = drain(ring);
    ASSERT_EQ(kept.size(), 8u);
    // The distance between neighbours gives the period without asking the server; unsigned
    // subtraction keeps it right if the frame time wraps.
    const uint32_t period = kept[1].frameTime - kept[0].frameTime;
    ASSERT_GT(period, 0u);
    // An overwritten or missing entry would show as a larger step: with a period of 256 frames,
    // one lost cycle gives 512.
    for (std::size_t i = 2; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].frameTime - kept[i - 1].frameTime, period) << "timing " << i;
    // Once there is room, the next cycles are timed again.
    ASSERT_TRUE(waitFor([&] { return ring.size() > 0; }));
    client->timeCycles(nullptr);
    CycleTiming next{};
    ASSERT_TRUE(ring.pop(next));
    // At least 20 cycles were dropped after the last one kept, so the next timing lies at least 21
    // periods later. A smaller distance would mean that a dropped timing had been stored after
    // all.
    EXPECT_GT(next.frameTime, kept.back().frameTime + 20 * period) << "the ring kept timings it had no room for";
}

}  // namespace
}  // namespace tembrix::midisys
