#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "events/event_from_byte.h"
#include "events/hex_event_file.h"
#include "relay/core/tests/log_order.h"
#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

using RelayPassTest = RelayTest;

struct Played {
    uint32_t ms;  // after the start
    Bytes bytes;
    bool arrives = true;  // false: the input itself drops it
};

// The dialog's switches and bend range for a performance, set through its controls.
struct Switches {
    int32_t sustain = 0;
    int32_t drumsThrough = 0;
    int32_t pitchWheel = 0;
    int32_t bendRange = 2;
};

struct Performance {
    const char* name;
    int32_t eatChnPres;
    std::vector<Played> input;       // one pass after each
    std::vector<Bytes> sent;         // what the synth receives after the start-up broadcast
    std::vector<Recorded> recorded;  // the recording after the start-up events; none: sent, delta 0
    Switches switches = {};
};

void PrintTo(const Performance& p, std::ostream* out) { *out << '"' << p.name << '"'; }

constexpr int kPitchClassChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};

std::vector<Bytes> join(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const std::vector<Bytes>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A controller, program change or channel pressure as the relay sends it: on its own channel,
// then copied to the other pitch-class channels in their order.
std::vector<Bytes> withCopies(const Bytes& m) {
    std::vector<Bytes> all{m};
    for (int ch : kPitchClassChannels) {
        if (ch == (m[0] & 0x0F)) continue;
        Bytes copy = m;
        copy[0] = static_cast<uint8_t>((m[0] & 0xF0) | ch);
        all.push_back(copy);
    }
    return all;
}

// A pitch bend of the 14-bit value bend14 on each of the 12 channels, eBend14 on channel 4 (E).
std::vector<Bytes> bends(int bend14, int eBend14) {
    std::vector<Bytes> all;
    for (int ch : kPitchClassChannels) {
        const int v = ch == 4 ? eBend14 : bend14;
        all.push_back({static_cast<uint8_t>(0xE0 + ch), static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7)});
    }
    return all;
}
std::vector<Bytes> bends(int bend14) { return bends(bend14, bend14); }

// Groups of events recorded together: the first of each after delta ms, the others at once.
std::vector<Recorded> recordedAs(std::initializer_list<std::pair<int32_t, std::vector<Bytes>>> groups) {
    std::vector<Recorded> all;
    for (const auto& [delta, events] : groups)
        for (std::size_t i = 0; i < events.size(); ++i) all.push_back({i == 0 ? delta : 0, events[i]});
    return all;
}

// With a transition time of 0 each retune is one step, sent at once. third.tux bends only the
// major third of key 0: pitch class 4 goes to -1121, on the wire 7632 (0x50 0x3B).
const Performance kPerformances[] = {
    {"notes go out on the channels of their pitch classes, never on channel 9",
     1,
     {{0, {0x90, 69, 100}}, {10, {0x93, 62, 90}}, {20, {0x90, 69, 0}}, {30, {0x83, 62, 10}}},
     {{0x9A, 69, 100},  // A: pitch class 9 on channel 10
      {0x92, 62, 90},   // D: pitch class 2 on channel 2, whatever channel it came in on
      {0x8A, 69, 64},   // velocity-0 note-on: a note-off of velocity 64
      {0x82, 62, 10}},
     {{0, {0x9A, 69, 100}}, {10, {0x92, 62, 90}}, {10, {0x8A, 69, 64}}, {10, {0x82, 62, 10}}}},
    {"a major third is bent at once and its release leaves the bend",
     1,
     {{0, {0x90, 64, 100}}, {50, {0x80, 64, 0}}},
     {{0x94, 64, 100}, {0xE4, 0x50, 0x3B}, {0x84, 64, 0}},
     {{0, {0x94, 64, 100}}, {0, {0xE4, 0x50, 0x3B}}, {50, {0x84, 64, 0}}}},
    {"controllers go out on their own channel and are copied to the other 11",
     1,
     {{0, {0xB0, 7, 100}}},
     {{0xB0, 7, 100},
      {0xB1, 7, 100},
      {0xB2, 7, 100},
      {0xB3, 7, 100},
      {0xB4, 7, 100},
      {0xB5, 7, 100},
      {0xB6, 7, 100},
      {0xB7, 7, 100},
      {0xB8, 7, 100},
      {0xBA, 7, 100},
      {0xBB, 7, 100},
      {0xBC, 7, 100}},
     {{0, {0xB0, 7, 100}},
      {0, {0xB1, 7, 100}},
      {0, {0xB2, 7, 100}},
      {0, {0xB3, 7, 100}},
      {0, {0xB4, 7, 100}},
      {0, {0xB5, 7, 100}},
      {0, {0xB6, 7, 100}},
      {0, {0xB7, 7, 100}},
      {0, {0xB8, 7, 100}},
      {0, {0xBA, 7, 100}},
      {0, {0xBB, 7, 100}},
      {0, {0xBC, 7, 100}}}},
    {"a controller on the percussion channel stays there and reaches all 12",
     1,
     {{0, {0xB9, 10, 64}}},
     {{0xB9, 10, 64},
      {0xB0, 10, 64},
      {0xB1, 10, 64},
      {0xB2, 10, 64},
      {0xB3, 10, 64},
      {0xB4, 10, 64},
      {0xB5, 10, 64},
      {0xB6, 10, 64},
      {0xB7, 10, 64},
      {0xB8, 10, 64},
      {0xBA, 10, 64},
      {0xBB, 10, 64},
      {0xBC, 10, 64}},
     {{0, {0xB9, 10, 64}},
      {0, {0xB0, 10, 64}},
      {0, {0xB1, 10, 64}},
      {0, {0xB2, 10, 64}},
      {0, {0xB3, 10, 64}},
      {0, {0xB4, 10, 64}},
      {0, {0xB5, 10, 64}},
      {0, {0xB6, 10, 64}},
      {0, {0xB7, 10, 64}},
      {0, {0xB8, 10, 64}},
      {0, {0xBA, 10, 64}},
      {0, {0xBB, 10, 64}},
      {0, {0xBC, 10, 64}}}},
    {"the sustain pedal and pitch bend are dropped and their time goes to the next event",
     0,
     {{0, {0xB0, 64, 127}},  // sustain pedal
      {10, {0xE0, 0, 80}},   // pitch bend (the filter is off, so it reaches the loop)
      {30, {0xD2, 40}}},     // channel pressure
     {{0xD2, 40},
      {0xD0, 40},
      {0xD1, 40},
      {0xD3, 40},
      {0xD4, 40},
      {0xD5, 40},
      {0xD6, 40},
      {0xD7, 40},
      {0xD8, 40},
      {0xDA, 40},
      {0xDB, 40},
      {0xDC, 40}},
     {{30, {0xD2, 40}},
      {0, {0xD0, 40}},
      {0, {0xD1, 40}},
      {0, {0xD3, 40}},
      {0, {0xD4, 40}},
      {0, {0xD5, 40}},
      {0, {0xD6, 40}},
      {0, {0xD7, 40}},
      {0, {0xD8, 40}},
      {0, {0xDA, 40}},
      {0, {0xDB, 40}},
      {0, {0xDC, 40}}}},
    {"with the filter on, pitch bend and channel pressure never arrive",
     1,
     {{0, {0xE0, 0, 80}, false}, {5, {0xD0, 40}, false}, {10, {0x90, 60, 1}}},
     {{0x90, 60, 1}},
     {{0, {0x90, 60, 1}}}},
    {"polyphonic pressure follows its key to the key's channel",
     1,
     {{0, {0xA0, 64, 30}}},
     {{0xA4, 64, 30}},
     {{0, {0xA4, 64, 30}}}},
    {"system messages are recorded but not sent",
     1,
     {{0, {0xF8}}, {20, {0xF0, 0x7E, 0x01, 0xF7}}, {21, {0x90, 61, 5}}},
     {{0x91, 61, 5}},
     {{0, {0xF8}}, {20, {0xF0, 0x7E, 0x01, 0xF7}}, {1, {0x91, 61, 5}}}},
    {"a program change goes to all 12 channels and centres every bend",
     1,
     {{0, {0xC0, 5}}},
     {{0xC0, 5},     {0xC1, 5},     {0xC2, 5},     {0xC3, 5},     {0xC4, 5},     {0xC5, 5},
      {0xC6, 5},     {0xC7, 5},     {0xC8, 5},     {0xCA, 5},     {0xCB, 5},     {0xCC, 5},
      {0xE0, 0, 64}, {0xE1, 0, 64}, {0xE2, 0, 64}, {0xE3, 0, 64}, {0xE4, 0, 64}, {0xE5, 0, 64},
      {0xE6, 0, 64}, {0xE7, 0, 64}, {0xE8, 0, 64}, {0xEA, 0, 64}, {0xEB, 0, 64}, {0xEC, 0, 64}},
     {}},  // (the recording is the sent messages, all with delta 0; checked below)

    // Bend range, resets, sustain pedal, percussion and pitch wheel.
    {"with a bend range of 12 the bends are sent for that range",
     1,
     {{0, {0x90, 64, 100}}},
     {{0x94, 64, 100}, {0xE4, 0x23, 0x3F}},  // -13.85 cents: 8192 - 93
     {},
     {.bendRange = 12}},
    {"a data entry while the bend range is selected is dropped and its time goes to the next event",
     1,
     {{0, {0xB0, 0x65, 0}},    // registered parameter MSB 0
      {1, {0xB0, 0x64, 0}},    // LSB 0: the bend range
      {10, {0xB0, 0x06, 12}},  // data entry MSB
      {20, {0xB0, 0x26, 5}},   // data entry LSB
      {25, {0xB0, 0x60, 1}},   // increment
      {27, {0xB0, 0x61, 1}},   // decrement
      {30, {0xB0, 0x07, 100}}},
     join({withCopies({0xB0, 0x65, 0}), withCopies({0xB0, 0x64, 0}), withCopies({0xB0, 0x07, 100})}),
     recordedAs(
         {{0, withCopies({0xB0, 0x65, 0})}, {1, withCopies({0xB0, 0x64, 0})}, {29, withCopies({0xB0, 0x07, 100})}})},
    {"data entry passes on a half selection, another parameter, another channel, after a "
     "non-registered selection and after a reset",
     1,
     {{0, {0xB0, 0x65, 0}},
      {0, {0xB0, 0x06, 12}},  // the LSB never chosen
      {0, {0xB0, 0x64, 1}},
      {0, {0xB0, 0x06, 12}},  // 0/1: fine tuning
      {0, {0xB0, 0x64, 0}},
      {0, {0xB1, 0x06, 12}},  // 0/0 on input channel 0 only
      {0, {0xB0, 0x62, 0}},
      {0, {0xB0, 0x06, 12}},  // non-registered LSB
      {0, {0xB0, 0x65, 0}},
      {0, {0xB0, 0x64, 0}},
      {0, {0xB0, 0x79, 0}},
      {0, {0xB0, 0x26, 5}}},  // reset
     join({withCopies({0xB0, 0x65, 0}), withCopies({0xB0, 0x06, 12}), withCopies({0xB0, 0x64, 1}),
           withCopies({0xB0, 0x06, 12}), withCopies({0xB0, 0x64, 0}), withCopies({0xB1, 0x06, 12}),
           withCopies({0xB0, 0x62, 0}), withCopies({0xB0, 0x06, 12}), withCopies({0xB0, 0x65, 0}),
           withCopies({0xB0, 0x64, 0}), withCopies({0xB0, 0x79, 0}), bends(8192), withCopies({0xB0, 0x26, 5})}),
     {}},
    {"after a reset of all controllers the live bends go out again on all 12 channels",
     1,
     {{0, {0x90, 64, 100}}, {10, {0xB3, 0x79, 0}}},
     join({{{0x94, 64, 100}, {0xE4, 0x50, 0x3B}}, withCopies({0xB3, 0x79, 0}), bends(8192, 7632)}),
     recordedAs(
         {{0, {{0x94, 64, 100}, {0xE4, 0x50, 0x3B}}}, {10, join({withCopies({0xB3, 0x79, 0}), bends(8192, 7632)})}})},
    {"a relayed sustain pedal goes out as any controller and its note-offs as any note-off",
     1,
     {{0, {0xB0, 0x40, 127}}, {10, {0x90, 64, 100}}, {20, {0x80, 64, 0}}, {30, {0xB0, 0x40, 0}}},
     join({withCopies({0xB0, 0x40, 127}),
           {{0x94, 64, 100}, {0xE4, 0x50, 0x3B}, {0x84, 64, 0}},
           withCopies({0xB0, 0x40, 0})}),
     recordedAs({{0, withCopies({0xB0, 0x40, 127})},
                 {10, {{0x94, 64, 100}, {0xE4, 0x50, 0x3B}}},
                 {10, {{0x84, 64, 0}}},
                 {10, withCopies({0xB0, 0x40, 0})}}),
     {.sustain = 1}},
    {"with percussion through every channel message of channel 10 goes out unchanged there alone",
     0,
     {{0, {0x99, 36, 100}},    // bass drum: pitch class 0
      {1, {0xA9, 36, 30}},     // key pressure
      {2, {0xB9, 0x07, 80}},   // volume
      {3, {0xC9, 16}},         // a drum kit
      {4, {0xD9, 32}},         // channel pressure
      {5, {0xE9, 0, 80}},      // pitch bend
      {6, {0xB9, 0x40, 127}},  // sustain pedal, while the pedal is not relayed
      {7, {0xB9, 0x65, 0}},
      {8, {0xB9, 0x64, 0}},
      {9, {0xB9, 0x06, 12}},  // the bend range
      {10, {0x89, 36, 0}},
      {20, {0x90, 64, 100}}},  // a melodic note retunes as ever
     {{0x99, 36, 100},
      {0xA9, 36, 30},
      {0xB9, 0x07, 80},
      {0xC9, 16},
      {0xD9, 32},
      {0xE9, 0, 80},
      {0xB9, 0x40, 127},
      {0xB9, 0x65, 0},
      {0xB9, 0x64, 0},
      {0xB9, 0x06, 12},
      {0x89, 36, 0},
      {0x94, 64, 100},
      {0xE4, 0x50, 0x3B}},
     {{0, {0x99, 36, 100}},
      {1, {0xA9, 36, 30}},
      {1, {0xB9, 0x07, 80}},
      {1, {0xC9, 16}},
      {1, {0xD9, 32}},
      {1, {0xE9, 0, 80}},
      {1, {0xB9, 0x40, 127}},
      {1, {0xB9, 0x65, 0}},
      {1, {0xB9, 0x64, 0}},
      {1, {0xB9, 0x06, 12}},
      {1, {0x89, 36, 0}},
      {10, {0x94, 64, 100}},
      {0, {0xE4, 0x50, 0x3B}}},
     {.drumsThrough = 1}},
    {"without percussion through a note of channel 10 moves to its pitch class as any",
     1,
     {{0, {0x99, 64, 100}}},
     {{0x94, 64, 100}, {0xE4, 0x50, 0x3B}},
     {}},
    {"the pitch wheel shifts every bend by its offset within 0 to 16383 and sends all 12 again",
     1,
     {{0, {0xE0, 0x00, 0x50}},    // +2048: through the filter
      {10, {0x90, 64, 100}},      // bent from 0 to 7632, sent 2048 higher
      {20, {0xE5, 0x7F, 0x7F}},   // +8191, from any channel
      {30, {0xE0, 0x00, 0x00}},   // -8192
      {40, {0xE0, 0x00, 0x40}}},  // centred again
     join({bends(10240), {{0x94, 64, 100}, {0xE4, 0x50, 0x4B}}, bends(16383, 15823), bends(0, 0), bends(8192, 7632)}),
     recordedAs({{0, bends(10240)},
                 {10, {{0x94, 64, 100}, {0xE4, 0x50, 0x4B}}},
                 {10, bends(16383, 15823)},
                 {10, bends(0, 0)},
                 {10, bends(8192, 7632)}}),
     {.pitchWheel = 1}},
    {"a program change centres the bends at the pitch wheel's offset",
     1,
     {{0, {0xE0, 0x00, 0x50}}, {10, {0xC0, 5}}},
     join({bends(10240), withCopies({0xC0, 5}), bends(10240)}),
     recordedAs({{0, bends(10240)}, {10, join({withCopies({0xC0, 5}), bends(10240)})}}),
     {.pitchWheel = 1}},
};

class PerformanceTest : public RelayTest, public ::testing::WithParamInterface<Performance> {};

TEST_P(PerformanceTest, OutputAndRecordingAreAsPlayed) {
    const Performance& p = GetParam();
    core->settings().transitionMs = 0;
    core->settings().eatChannelPressure = p.eatChnPres;
    core->midiIo().eatChnPres = p.eatChnPres;
    core->setBendRange(p.switches.bendRange);
    const std::pair<int, int32_t> switches[] = {{dlg::kCheckSustain, p.switches.sustain},
                                                {dlg::kCheckDrumsThrough, p.switches.drumsThrough},
                                                {dlg::kCheckPitchWheel, p.switches.pitchWheel}};
    for (const auto& [id, on] : switches) {
        host.setCheck(id, on);
        core->onCommand(id, dlg::kClicked);
    }
    beginRun();
    for (const Played& played : p.input) {
        play(played.ms, played.bytes, played.arrives);
        core->relayPass();
    }
    core->relayPass();  // nothing more goes out
    EXPECT_EQ(synth->received(), p.sent);

    std::vector<Recorded> recorded = recordedOf(core->engine().recording());
    ASSERT_GE(recorded.size(), kStartMessages);
    recorded.erase(recorded.begin(), recorded.begin() + kStartMessages);
    std::vector<Recorded> expected = p.recorded;
    if (expected.empty())
        for (const Bytes& bytes : p.sent) expected.push_back({0, bytes});
    EXPECT_EQ(recorded, expected);
}

INSTANTIATE_TEST_SUITE_P(Performances, PerformanceTest, ::testing::ValuesIn(kPerformances),
                         [](const ::testing::TestParamInfo<Performance>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// The start-up broadcast with a bend range of sent semitones: the program changes, then on each
// channel registered parameter 0/0 set to the range and deselected, then the centred bends.
std::vector<Bytes> startBroadcast(uint8_t program, uint8_t semitones) {
    const int channels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    std::vector<Bytes> expected;
    for (int ch : channels) expected.push_back({uint8_t(0xC0 + ch), program});
    for (int ch : channels) {
        const auto cc = uint8_t(0xB0 + ch);
        for (const Bytes& m : {Bytes{cc, 0x65, 0x00}, Bytes{cc, 0x64, 0x00}, Bytes{cc, 0x06, semitones},
                               Bytes{cc, 0x26, 0x00}, Bytes{cc, 0x65, 0x7F}, Bytes{cc, 0x64, 0x7F}})
            expected.push_back(m);
    }
    for (int ch : channels) expected.push_back({uint8_t(0xE0 + ch), 0, 64});
    return expected;
}

TEST_F(RelayPassTest, TheFirstPassBroadcastsThePatchTheBendRangeAndCentresTheBendsOnThe12Channels) {
    struct Case {
        int32_t patch, range;  // as the fields hold them
        uint8_t sentProgram, sentRange;
    };
    const Case cases[] = {
        {0, 2, 0, 2},  // the start values
        {5, 12, 5, 12},
        {300, 50, 127, 24},  // more than a program number holds, and beyond the setter's range
        {-4, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "patch " << c.patch << ", range " << c.range);
        core->settings().gmPatch = c.patch;
        core->settings().bendRangeSemitones = c.range;
        synth->clear();
        ASSERT_TRUE(core->beginRelay());
        core->relayPass();
        core->relayPass();  // once only
        EXPECT_EQ(synth->received(), startBroadcast(c.sentProgram, c.sentRange));
        EXPECT_EQ(core->settings().gmPatch, c.patch);  // the fields keep what they were given
        EXPECT_EQ(core->settings().bendRangeSemitones, c.range);
        const std::vector<Recorded> recorded = recordedOf(core->engine().recording());
        EXPECT_EQ(recorded.size(), kStartMessages);
        for (const Recorded& r : recorded) EXPECT_EQ(r.delta, 0);
        core->OnStopRelay();
    }
}

TEST_F(RelayPassTest, ANewBendRangeIsBroadcastWithThePatchInTheNextPassAndBendsAreSentForIt) {
    core->settings().transitionMs = 0;
    beginRun();
    core->setBendRange(12);
    EXPECT_EQ(host.itemText(dlg::kEditBendRange), "12 semitones");
    EXPECT_EQ(synth->receivedCount(), 0u);
    core->relayPass();
    EXPECT_EQ(synth->received(), startBroadcast(0, 12));
    synth->clear();
    play(0, {0x90, 64, 100});  // E: -13.85 cents is 8192 - 93 at 12 semitones
    core->relayPass();
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x94, 64, 100}, {0xE4, 0x23, 0x3F}}));
    core->setBendRange(12);  // unchanged: no broadcast
    core->relayPass();
    EXPECT_EQ(synth->receivedCount(), 2u);
}

TEST_F(RelayPassTest, AGlideSendsOneStepPerPassOnItsMillisecond) {
    beginRun();                // 256 ms in steps of 64
    play(0, {0x90, 60, 100});  // C: its bend stays 0, but it starts the history
    core->relayPass();
    play(100, {0x90, 64, 100});  // E
    core->relayPass();
    EXPECT_EQ(synth->received().back(), (Bytes{0xE4, 0x74, 0x3E}));  // a quarter of the way at once

    clock.set(kT0 + 163);
    core->relayPass();
    EXPECT_EQ(synth->receivedCount(), 3u);  // not due yet
    clock.set(kT0 + 400);                   // late: the two steps still due go out one per pass
    core->relayPass();
    EXPECT_EQ(synth->receivedCount(), 4u);
    core->relayPass();
    core->relayPass();
    core->relayPass();
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x90, 60, 100},
                                                     {0x94, 64, 100},
                                                     {0xE4, 0x74, 0x3E},     // 8052
                                                     {0xE4, 0x68, 0x3D},     // 7912
                                                     {0xE4, 0x5C, 0x3C},     // 7772
                                                     {0xE4, 0x50, 0x3B}}));  // 7632, the target

    play(500, {0x80, 64, 0});  // 400 ms after the E, of which the steps recorded 192
    core->relayPass();
    std::vector<Recorded> recorded = recordedOf(core->engine().recording());
    recorded.erase(recorded.begin(), recorded.begin() + kStartMessages);
    EXPECT_EQ(recorded, (std::vector<Recorded>{{0, {0x90, 60, 100}},
                                               {100, {0x94, 64, 100}},
                                               {0, {0xE4, 0x74, 0x3E}},
                                               {64, {0xE4, 0x68, 0x3D}},  // spaced from their due times
                                               {64, {0xE4, 0x5C, 0x3C}},
                                               {64, {0xE4, 0x50, 0x3B}},
                                               {208, {0x84, 64, 0}}}));
    EXPECT_EQ(logText().find("GLITCH"), std::string::npos);
}

TEST_F(RelayPassTest, AnInputStampedBeforeTheRecordingsEndIsAGlitchAndRecordsNoGap) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    play(100, {0x90, 64, 100});
    core->relayPass();
    for (uint32_t t : {164u, 228u, 292u}) {
        clock.set(kT0 + t);
        core->relayPass();
    }
    play(150, {0x80, 64, 0});  // stamped 50 ms after the E, behind the steps recorded up to 292
    core->relayPass();
    EXPECT_NE(logText().find("GLITCH: input at 10150 stands 142 ms before the recording's end at 10292"),
              std::string::npos);
    EXPECT_EQ(core->engine().recording().last()->delta, 0);
}

TEST_F(RelayPassTest, ANoteOffRetunesOnlyWhenTheLatestNoteOnCameLessThanTheRebendWindowBefore) {
    struct Case {
        uint32_t gapMs;  // from the E's note-on to its note-off
        bool replans;
    };
    const Case cases[] = {{100, true}, {127, true}, {128, false}, {200, false}};
    core->settings().rebendWithinMs = 128;
    beginRun();
    play(0, {0x90, 60, 100});  // a C held throughout, so that every plan has a chord to tune
    core->relayPass();
    uint32_t t = 1000;
    for (const Case& c : cases) {
        play(t, {0x90, 64, 100});
        core->relayPass();
        core->retuneQueue().clear();  // what is left of the note-on's plan
        play(t + c.gapMs, {0x80, 64, 0});
        core->relayPass();
        EXPECT_EQ(!core->retuneQueue().empty(), c.replans) << c.gapMs << " ms";
        EXPECT_EQ(core->engine().liveState.vols[4], 0.0);
        EXPECT_EQ(core->engine().liveState.vols[0], 100.0);
        t += 1000;
    }
}

TEST_F(RelayPassTest, UnpairedNoteOffsAreLoggedSentAndChangeNoVolume) {
    core->settings().transitionMs = 0;
    beginRun();
    play(0, {0x90, 64, 100});
    core->relayPass();
    play(10, {0x80, 64, 0});
    core->relayPass();
    play(20, {0x80, 64, 0});  // a second release of the same note
    core->relayPass();
    play(30, {0x80, 70, 0});  // a key held before the start
    core->relayPass();
    EXPECT_EQ(synth->received().back(), (Bytes{0x8B, 70, 0}));  // pitch class 10: channel 11
    const std::string log = logText();
    const std::size_t used = log.find("note-on for note-off ALREADY USED.\n");
    ASSERT_NE(used, std::string::npos);
    EXPECT_NE(log.find("FAILED to find note-on for note-off:", used), std::string::npos);
    // The event follows directly as hex event text without columns (its gap as an F1 record, the
    // key as octave:pitch class), ended so that the next line starts on a line of its own.
    EXPECT_NE(log.find("FAILED to find note-on for note-off:F1 0A 00 8B 5:A 00 \n"), std::string::npos);
    EXPECT_EQ(countOf(log, "FAILED"), 2);  // the second release and the key held before the start
    for (double vol : core->engine().liveState.vols) EXPECT_EQ(vol, 0.0);
}

// A keyboard's "all notes off" late in a long run meets every earlier note of its keys: one line
// tells how many, not one line each.
TEST_F(RelayPassTest, AStrayNoteOffLogsTheEndedNoteOnsOfItsKeyInOneLine) {
    beginRun();
    for (uint32_t n = 0; n < 5; ++n) {
        play(100 * n, {0x90, 64, 100});
        core->relayPass();
        play(100 * n + 50, {0x80, 64, 0});
        core->relayPass();
    }
    play(1000, {0x80, 64, 0});
    core->relayPass();
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "ALREADY USED"), 1);
    EXPECT_NE(log.find("note-on for note-off ALREADY USED (5 times).\nFAILED to find note-on for note-off:"),
              std::string::npos)
        << log;
}

// A panic's note-offs for keys that were never struck, in one pass: one line for all of them.
TEST_F(RelayPassTest, TheUnpairedNoteOffsOfAPassAreLoggedInOneLine) {
    beginRun();
    for (int key : {40, 41, 42}) play(10, {0x80, static_cast<uint8_t>(key), 64});
    core->relayPass();
    play(20, {0x80, 43, 64});
    core->relayPass();
    const std::string log = logText();
    EXPECT_EQ(countOf(log, "FAILED to find note-on for note-off:"), 2) << log;
    EXPECT_NE(log.find("FAILED to find note-on for note-off:84 3:4 40 (and 2 more in this pass)\n"), std::string::npos)
        << log;
    EXPECT_EQ(synth->receivedCount(), 4u) << "every note-off is still sent";
}

TEST_F(RelayPassTest, ANoteOffFindsItsNoteOnAcrossGapsThatTogetherPassTheInt32Range) {
    core->settings().transitionMs = 0;
    beginRun();
    play(0, {0x90, 64, 100});
    core->relayPass();
    play(0x7FFFFFFF, {0x90, 60, 100});  // the longest gap one delta holds (24.8 days)
    core->relayPass();
    play(0xFFFFFFFE, {0x80, 64, 0});  // as long again
    core->relayPass();
    EXPECT_EQ(core->engine().liveState.vols[4], 0.0);
    EXPECT_EQ(logText().find("FAILED"), std::string::npos);
}

TEST_F(RelayPassTest, ANoteHeldAcrossAPatchChangeNeverDrivesItsVolumeNegative) {
    for (int i = 0; i < 8; ++i) host.addComboEntry(dlg::kComboPatch, "patch " + std::to_string(i));
    core->settings().transitionMs = 0;
    beginRun();
    play(0, {0x90, 64, 100});
    core->relayPass();
    play(10, {0xC0, 3});  // the vols are forgotten here
    core->relayPass();
    play(20, {0x80, 64, 0});
    core->relayPass();
    EXPECT_EQ(core->engine().liveState.vols[4], 0.0);
    EXPECT_EQ(host.comboSelection(dlg::kComboPatch), 3);
    EXPECT_EQ(core->settings().gmPatch, 3);
    synth->clear();
    play(30, {0x90, 64, 100});  // sounds again at full volume, so it is bent again
    core->relayPass();
    EXPECT_EQ(core->engine().liveState.vols[4], 100.0);
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x94, 64, 100}, {0xE4, 0x50, 0x3B}}));
}

TEST_F(RelayPassTest, ChoosingAPatchWhileRelayingBroadcastsItInTheNextPass) {
    for (int i = 0; i < 8; ++i) host.addComboEntry(dlg::kComboPatch, "patch " + std::to_string(i));
    beginRun();
    host.selectComboEntry(dlg::kComboPatch, 7);
    core->OnSelchangeCmbVoice();
    EXPECT_EQ(synth->receivedCount(), 0u);
    core->relayPass();
    ASSERT_EQ(synth->receivedCount(), kStartMessages);
    EXPECT_EQ(synth->received()[0], (Bytes{0xC0, 7}));
    EXPECT_NE(logText().find("CTembrixDlg::OnSelchangeCmbVoice(): index 7, voice patch 7.\n"), std::string::npos);
}

TEST_F(RelayPassTest, ConsumedInputIsFreedAndTheEventUnderTheCursorStays) {
    beginRun();
    for (uint32_t t = 0; t < 5; ++t) play(t, {0xF8});
    core->relayPass();
    core->midiIo().withInputList([this](MevAnch& input) {
        EXPECT_EQ(input.first(), core->inputCursor());
        EXPECT_EQ(input.last(), core->inputCursor());
    });
    play(6, {0x90, 60, 1});  // found from the cursor as ever
    core->relayPass();
    EXPECT_EQ(synth->received(), (std::vector<Bytes>{{0x90, 60, 1}}));
    EXPECT_EQ(recordedOf(core->engine().recording()).size(), kStartMessages + 6u);
}

TEST_F(RelayPassTest, AnEventStillBeingAssembledStopsTheDrainUntilItIsComplete) {
    beginRun();
    play(0, {0x90, 60, 100});
    MevBase* unfinished = nullptr;  // a note-off as the callback leaves it while it feeds the bytes
    core->midiIo().withInputList([&unfinished](MevAnch& input) {
        auto e = eventFromByte(0x80);
        e->doFeed(60);
        e->doFeed(0);
        e->delta = 0;
        unfinished = e.get();
        input.linkAtEnd(std::move(e));
    });
    play(10, {0x90, 64, 100});
    core->relayPass();
    std::vector<Bytes> sent = synth->received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), (Bytes{0x90, 60, 100}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Bytes{0x94, 64, 100}), 0) << "taken past the unfinished event";
    EXPECT_EQ(countOf(logText(), "I'm saving y'r ass!\n"), 1);
    EXPECT_EQ(unreadInput(), 2u);

    core->midiIo().withInputList([unfinished](MevAnch&) { unfinished->setPending(false); });
    synth->clear();
    core->relayPass();
    sent = synth->received();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Bytes{0x80, 60, 0}));
    EXPECT_EQ(sent[1], (Bytes{0x94, 64, 100}));
    EXPECT_EQ(unreadInput(), 0u);
    EXPECT_EQ(countOf(logText(), "I'm saving y'r ass!\n"), 1);
}

TEST_F(RelayPassTest, TheRecordingWrittenOnStopReadsBackAsTheSameEvents) {
    beginRun();
    play(0, {0x90, 60, 100});
    core->relayPass();
    play(100, {0x90, 64, 100});
    core->relayPass();
    clock.set(kT0 + 200);
    core->relayPass();
    play(250, {0xF8});
    core->relayPass();
    play(300, {0xB0, 7, 90});
    core->relayPass();
    core->OnStopRelay();

    MevAnch readBack;
    HexEventFile file("blahq.hp", &readBack);
    ASSERT_EQ(file.read(nullptr), 0);
    EXPECT_EQ(recordedOf(readBack), recordedOf(core->engine().recording()));
    EXPECT_GT(recordedOf(readBack).size(), 40u);
}

}  // namespace
}  // namespace tembrix
