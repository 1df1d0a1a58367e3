// The relay clock in the JACK cycle, without a server: cycles of frames at a sample rate go into
// the cycle's relay as the process thread would give them, and every input's millisecond and
// every send's frame offset are read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/midi_services/tests/cycle_host_stub.h"
#include "relay/core/cycle_relay.h"
#include "relay/core/loop_relay.h"
#include "relay/core/tests/relay_fixture.h"
#include "testing/case_name.h"

namespace tembrix {
namespace {

// A message at an absolute frame, counted from the first cycle's first frame.
struct At {
    uint64_t frame;
    Bytes bytes;
};

// What a case expects of one input: the millisecond of its pass since t0, and the cycle and frame
// offset its first send went out at.
struct Expected {
    int64_t ms;
    uint32_t cycle, offset;
};

struct ClockCase {
    const char* what;
    uint32_t rate, frames;
    std::vector<At> inputs;
    std::vector<Expected> expected;  // per input
};

// Where the relay's sends go, with the cycle each came in.
class WrittenOutput final : public midisys::CycleOutput {
public:
    struct Write {
        uint32_t cycle = 0, offset = 0;
        Bytes bytes;
    };
    bool write(uint32_t offset, const uint8_t* bytes, std::size_t n) override {
        writes.push_back({cycle, offset, Bytes(bytes, bytes + n)});
        return true;
    }
    uint32_t cycle = 0;
    std::vector<Write> writes;
};

class CycleClockTest : public RelayTest, public ::testing::WithParamInterface<ClockCase> {
protected:
    static constexpr uint64_t kFirstFrame = 5'000'000;  // the server's count at the hand-over

    // Runs cycles up to one past the last input and then `more` cycles; the arrivals as the
    // relay took them.
    std::vector<CycleArrival> runCycles(const ClockCase& c, uint32_t more) {
        beginRun();
        LoopRelay loop(core->relay(), core->midiIo());
        loop.begin();
        CycleRelay relay(core->relay(), core->midiIo(), out, {}, 64);
        midisys::CycleHostStub cycleHost(out);
        EXPECT_TRUE(relay.start(cycleHost, core->midiIo().inHandle, loop, core->settings()));
        const uint32_t lastCycle = static_cast<uint32_t>(c.inputs.back().frame / c.frames) + more;
        std::size_t next = 0;
        for (uint32_t k = 0; k <= lastCycle; ++k) {
            std::vector<midisys::CycleEvent> events;
            for (; next < c.inputs.size() && c.inputs[next].frame / c.frames == k; ++next) {
                const At& a = c.inputs[next];
                events.push_back({static_cast<uint32_t>(a.frame % c.frames), a.bytes.data(), a.bytes.size()});
            }
            midisys::Cycle cycle;
            cycle.firstFrame = kFirstFrame + uint64_t{k} * c.frames;
            cycle.frames = c.frames;
            cycle.sampleRate = c.rate;
            cycle.inputs = events.data();
            cycle.inputCount = events.size();
            out.cycle = k;
            relay.process(cycle);
        }
        relay.stop();
        relay.catchUp(loop);
        const CycleRun run = relay.run();
        t0 = run.t0;
        return run.arrivals;
    }

    // The first write from `from` on of a message of kind (0x80, 0x90, 0xE0) whose second byte
    // is key (a note's key; -1: any); from moves past it.
    std::optional<WrittenOutput::Write> firstWrite(int kind, int key, std::size_t& from) {
        for (; from < out.writes.size(); ++from) {
            const Bytes& b = out.writes[from].bytes;
            if ((b[0] & 0xF0) == kind && (key < 0 || (b.size() > 1 && b[1] == key))) return out.writes[from++];
        }
        return std::nullopt;
    }

    WrittenOutput out;
    uint32_t t0 = 0;
};

TEST_P(CycleClockTest, PutsEachInputInTheMillisecondOfItsFrameAndItsSendsAtItsFrame) {
    const ClockCase& c = GetParam();
    const std::vector<CycleArrival> arrivals = runCycles(c, 1);
    ASSERT_EQ(arrivals.size(), c.inputs.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        EXPECT_EQ(static_cast<int64_t>(arrivals[i].ms - t0), c.expected[i].ms) << c.what << ", input " << i;
        const Bytes& in = c.inputs[i].bytes;
        const std::optional<WrittenOutput::Write> found = firstWrite(in[0] & 0xF0, in[1], from);
        ASSERT_TRUE(found) << c.what << ", input " << i << " was not sent";
        const WrittenOutput::Write sent = found.value_or(WrittenOutput::Write{});
        EXPECT_EQ(sent.cycle, c.expected[i].cycle) << c.what << ", input " << i;
        EXPECT_EQ(sent.offset, c.expected[i].offset) << c.what << ", input " << i;
    }
}

// 48 frames a millisecond at 48000 Hz, 44.1 at 44100: a millisecond's first frame is the first
// whose floor(frame * 1000 / rate) is that millisecond.
INSTANTIATE_TEST_SUITE_P(
    Cycles, CycleClockTest,
    ::testing::Values(ClockCase{"the first frames of a run at 48000",
                                48000,
                                64,
                                {{0, {0x90, 60, 90}}, {47, {0x90, 62, 90}}, {48, {0x90, 64, 90}}},
                                {{0, 0, 0}, {0, 0, 47}, {1, 0, 48}}},
                      ClockCase{"at 44100 a millisecond is 44.1 frames",
                                44100,
                                64,
                                {{44, {0x90, 60, 90}}, {45, {0x90, 62, 90}}, {441, {0x90, 64, 90}}},
                                {{0, 0, 44}, {1, 0, 45}, {10, 6, 57}}},
                      ClockCase{"a millisecond whose pass ran in the cycle before takes the next",
                                48000,
                                64,
                                // ms 1 begins at frame 48 in cycle 0 and runs its pass there; frame 64, in cycle
                                // 1, lies in ms 1 too, but its input counts to ms 2.
                                {{50, {0x90, 60, 90}}, {64, {0x90, 62, 90}}, {100, {0x80, 60, 64}}},
                                {{1, 0, 50}, {2, 1, 0}, {2, 1, 36}}},
                      ClockCase{"large cycles hold many milliseconds",
                                48000,
                                1024,
                                {{500, {0x90, 60, 90}}, {1000, {0x90, 64, 90}}, {2000, {0x80, 60, 64}}},
                                {{10, 0, 500}, {20, 0, 1000}, {41, 1, 976}}},
                      ClockCase{"44100 in cycles of 256",
                                44100,
                                256,
                                {{300, {0x90, 60, 90}}, {2000, {0x80, 60, 64}}},
                                {{6, 1, 44}, {45, 7, 208}}}),
    test::CaseName());

// A retune step goes out at the first frame of the millisecond it falls due in.
struct StepCase {
    const char* what;
    uint32_t rate, frames;
    uint32_t cycle, offset;  // of the first bend of the glide
};

class CycleStepTest : public CycleClockTest {};

TEST_F(CycleStepTest, SendsEachRetuneStepAtTheFirstFrameOfItsMillisecond) {
    const StepCase cases[] = {
        // The E at frame 0 plans steps 64 ms apart, from ms 0: the second at ms 64.
        {"48000: frame 3072", 48000, 64, 48, 0},
        {"44100: frame ceil(2822.4) = 2823", 44100, 64, 44, 7},
        {"44100 in cycles of 1000: frame 2823", 44100, 1000, 2, 823},
    };
    for (const StepCase& s : cases) {
        out.writes.clear();
        runCycles({s.what, s.rate, s.frames, {{0, {0x90, 64, 100}}}, {}}, 3072 / s.frames + 1);
        core->OnStopRelay();
        std::size_t from = 0;
        ASSERT_TRUE(firstWrite(0x90, 64, from)) << s.what;  // the E, which the test tuning bends
        // The E has sounded for no time yet at its note-on, so the plan's first step leaves it
        // where it is; the step 64 ms later is the first that bends it.
        const std::optional<WrittenOutput::Write> found = firstWrite(0xE0, -1, from);
        ASSERT_TRUE(found) << s.what;
        const WrittenOutput::Write step = found.value_or(WrittenOutput::Write{});
        EXPECT_EQ(step.cycle, s.cycle) << s.what;
        EXPECT_EQ(step.offset, s.offset) << s.what;
    }
}

}  // namespace
}  // namespace tembrix
