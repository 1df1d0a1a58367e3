// The output layouts (the pitch-class channels, an MPE lower zone, the MIDI Tuning Standard) and
// notes in tune from their note-on: what the synth receives, byte for byte, for short
// performances played through the relay loop on the test tuning, which bends only E (pitch
// class 4) to 13.7 cents flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "relay/core/tests/relay_fixture.h"
#include "testing/case_name.h"

namespace tembrix {
namespace {

struct Timed {
    uint32_t ms;
    Bytes bytes;
};

// The E's bend at the test tuning's target: 14-bit 7632 for a range of 2 semitones; under the
// MIDI Tuning Standard 7071 (a range of 1: -13.69 cents in steps of 100/8192).
constexpr uint8_t kEBendLsb = 0x50, kEBendMsb = 0x3B;
constexpr uint8_t kETuningMsb = 0x37, kETuningLsb = 0x1F;

Bytes tuning(bool eFlat) {
    Bytes m = {0xF0, 0x7F, 0x7F, 0x08, 0x09, 0x03, 0x7B, 0x7F};
    for (int p = 0; p < 12; ++p) {
        m.push_back(p == 4 && eFlat ? kETuningMsb : 0x40);
        m.push_back(p == 4 && eFlat ? kETuningLsb : 0x00);
    }
    m.push_back(0xF7);
    return m;
}

std::vector<int> pitchClassChannels() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}; }
std::vector<int> mpeMembers() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

// A message of status kind on each channel, data bytes after.
std::vector<Bytes> onEach(const std::vector<int>& channels, uint8_t kind, Bytes data) {
    std::vector<Bytes> out;
    for (int c : channels) {
        Bytes m = {static_cast<uint8_t>(kind | c)};
        m.insert(m.end(), data.begin(), data.end());
        out.push_back(m);
    }
    return out;
}

std::vector<Bytes> joined(std::initializer_list<std::vector<Bytes>> parts) {
    std::vector<Bytes> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The channels' bends with the E's at its target and the others centred; shifted by a wheel.
std::vector<Bytes> bends(const std::vector<int>& channels, int eChannel, int wheel = 0) {
    std::vector<Bytes> out;
    for (int c : channels) {
        const int v = (c == eChannel ? kEBendMsb << 7 | kEBendLsb : 8192) + wheel;
        out.push_back({static_cast<uint8_t>(0xE0 | c), static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7)});
    }
    return out;
}

struct LayoutCase {
    const char* what;
    int layout;
    void (*set)(RelaySettings&);  // besides the layout; none: the start values
    std::vector<Timed> played;
    std::vector<Bytes> expected;  // after the start-up broadcast
};

class LayoutTest : public RelayTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    // A run with these settings; what the synth got first, the start-up broadcast.
    std::vector<Bytes> start(int layout, void (*set)(RelaySettings&)) {
        core->settings().outputLayout = layout;
        core->settings().transitionMs = 0;  // each retune at once, in one step
        if (set != nullptr) set(core->settings());
        core->midiIo().eatChnPres = core->settings().eatChannelPressure;
        core->midiIo().keepPitchBends = core->settings().pitchWheel;
        synth->clear();
        EXPECT_TRUE(core->beginRelay());
        core->relayPass();
        const std::vector<Bytes> broadcast = synth->received();
        synth->clear();
        return broadcast;
    }
    std::vector<Bytes> playAll(const std::vector<Timed>& messages) {
        for (const Timed& m : messages) {
            play(m.ms, m.bytes);
            core->relayPass();
        }
        clock.set(kT0 + 2000);  // every step of a glide falls due
        for (int i = 0; i < 8; ++i) core->relayPass();
        return synth->received();
    }
};

TEST_P(LayoutTest, SendsWhatItsRulesSay) {
    const LayoutCase& c = GetParam();
    start(c.layout, c.set);
    EXPECT_EQ(playAll(c.played), c.expected);
}

const Timed kE{0, {0x90, 64, 100}};
const Timed kVolume{10, {0xB0, 7, 80}};
const Timed kProgram{20, {0xC0, 5}};
const Timed kEOff{30, {0x80, 64, 64}};
const Timed kWheel{10, {0xE3, 0x00, 0x50}};  // 10240: 2048 above the centre
const Timed kReset{20, {0xB0, 121, 0}};      // reset all controllers

void wheelOn(RelaySettings& s) { s.pitchWheel = 1; }
void drumsThrough(RelaySettings& s) { s.percussionThrough = 1; }
void attack(RelaySettings& s) {
    s.newNotesInTune = 1;
    s.transitionMs = 256;  // the glide's steps must leave the new note where it starts
}
void attackWithPedal(RelaySettings& s) {
    attack(s);
    s.sustainPedal = 1;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LayoutTest,
    ::testing::Values(
        LayoutCase{"channels: a note, a controller, a program change, a release",
                   0,
                   nullptr,
                   {kE, kVolume, kProgram, kEOff},
                   joined({{{0x94, 64, 100}, {0xE4, kEBendLsb, kEBendMsb}, {0xB0, 7, 80}},
                           onEach({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, 0xB0, {7, 80}),
                           {{0xC0, 5}},
                           onEach({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, 0xC0, {5}),
                           onEach(pitchClassChannels(), 0xE0, {0x00, 0x40}),
                           {{0x84, 64, 64}}})},
        LayoutCase{"mpe: a note, a controller, a program change, a release",
                   1,
                   nullptr,
                   {kE, kVolume, kProgram, kEOff},
                   joined({{{0x95, 64, 100}, {0xE5, kEBendLsb, kEBendMsb}, {0xB0, 7, 80}, {0xC0, 5}},
                           onEach(mpeMembers(), 0xC0, {5}),
                           onEach(mpeMembers(), 0xE0, {0x00, 0x40}),
                           {{0x85, 64, 64}}})},
        LayoutCase{"mts: a note, a controller, a program change, a release",
                   2,
                   nullptr,
                   {kE, kVolume, kProgram, kEOff},
                   {{0x90, 64, 100}, tuning(true), {0xB0, 7, 80}, {0xC0, 5}, {0x80, 64, 64}}},
        LayoutCase{"channels: the wheel shifts every bend, and a reset sends them again",
                   0,
                   wheelOn,
                   {kE, kWheel, kReset},
                   joined({{{0x94, 64, 100}, {0xE4, kEBendLsb, kEBendMsb}},
                           bends(pitchClassChannels(), 4, 2048),
                           {{0xB0, 121, 0}},
                           onEach({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, 0xB0, {121, 0}),
                           bends(pitchClassChannels(), 4, 2048)})},
        LayoutCase{"mpe: the wheel goes to the manager channel unchanged; a reset resends the members' bends",
                   1,
                   wheelOn,
                   {kE, kWheel, kReset},
                   joined({{{0x95, 64, 100}, {0xE5, kEBendLsb, kEBendMsb}, {0xE0, 0x00, 0x50}, {0xB0, 121, 0}},
                           bends(mpeMembers(), 5)})},
        LayoutCase{"mts: the wheel stays on its channel unchanged; a reset resends the tuning",
                   2,
                   wheelOn,
                   {kE, kWheel, kReset},
                   {{0x90, 64, 100}, tuning(true), {0xE3, 0x00, 0x50}, {0xB0, 121, 0}, tuning(true)}},
        LayoutCase{"channels: a drum passes as it came", 0, drumsThrough, {{0, {0x99, 36, 100}}}, {{0x99, 36, 100}}},
        LayoutCase{"mpe: channel 9 is a member channel, its note a C",
                   1,
                   drumsThrough,
                   {{0, {0x99, 36, 100}}},
                   {{0x91, 36, 100}}},
        LayoutCase{"mts: a drum passes as it came", 2, drumsThrough, {{0, {0x99, 36, 100}}}, {{0x99, 36, 100}}},
        LayoutCase{"channels: a new note's bend goes first, and its glide leaves it there",
                   0,
                   attack,
                   {kE},
                   {{0xE4, kEBendLsb, kEBendMsb}, {0x94, 64, 100}}},
        LayoutCase{
            "mpe: a new note's bend goes first", 1, attack, {kE}, {{0xE5, kEBendLsb, kEBendMsb}, {0x95, 64, 100}}},
        LayoutCase{"mts: a new note's tuning goes first", 2, attack, {kE}, {tuning(true), {0x90, 64, 100}}},
        LayoutCase{"channels: the pedal holding its pitch class, a struck note is no new one",
                   0,
                   attackWithPedal,
                   {{0, {0xB0, 64, 127}}, {5, {0x90, 64, 100}}, {100, {0x80, 64, 64}}, {200, {0x90, 64, 100}}},
                   joined({{{0xB0, 64, 127}},
                           onEach({1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}, 0xB0, {64, 127}),
                           {{0xE4, kEBendLsb, kEBendMsb}, {0x94, 64, 100}, {0x84, 64, 64}, {0x94, 64, 100}}})}),
    test::CaseName());

TEST_F(LayoutTest, EachLayoutStartsWithItsOwnBroadcast) {
    std::vector<Bytes> mpeBroadcast = onEach({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0xC0, {0});
    const std::vector<Bytes> zone = {
        {0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x06}, {0xB0, 0x06, 0x0C}, {0xB0, 0x65, 0x7F}, {0xB0, 0x64, 0x7F}};
    mpeBroadcast.insert(mpeBroadcast.end(), zone.begin(), zone.end());
    for (int c : mpeMembers())
        for (const Bytes& m :
             std::vector<Bytes>{{0x65, 0}, {0x64, 0}, {0x06, 2}, {0x26, 0}, {0x65, 0x7F}, {0x64, 0x7F}})
            mpeBroadcast.push_back({static_cast<uint8_t>(0xB0 | c), m[0], m[1]});
    const std::vector<Bytes> centred = onEach(mpeMembers(), 0xE0, {0x00, 0x40});
    mpeBroadcast.insert(mpeBroadcast.end(), centred.begin(), centred.end());
    EXPECT_EQ(start(1, nullptr), mpeBroadcast);
    core->OnStopRelay();

    std::vector<Bytes> mtsBroadcast = onEach({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}, 0xC0, {0});
    mtsBroadcast.push_back(tuning(false));
    EXPECT_EQ(start(2, nullptr), mtsBroadcast);
}

// Under the MIDI Tuning Standard a program change is the input's own: the patch stays, and so
// do the tuning and the volumes (a later note-off still takes its note's).
TEST_F(LayoutTest, UnderTheTuningStandardAProgramChangeLeavesThePatchAndThePitchState) {
    start(2, nullptr);
    playAll({kE, kProgram});
    EXPECT_EQ(core->settings().gmPatch, 0);
    EXPECT_EQ(core->engine().liveState.vols[4], 100.0);
    EXPECT_NE(core->engine().liveState.bends[4], 0.0);
}

// A changed layout is broadcast anew at the next pass, as a changed patch is.
TEST_F(LayoutTest, AnotherLayoutWhileRelayingBroadcastsItsOwnStart) {
    start(0, nullptr);
    core->settings().outputLayout = 2;
    core->relayPass();
    const std::vector<Bytes> sent = synth->received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), tuning(false));
    EXPECT_EQ(sent.size(), 16u);  // 15 program changes and the centre tuning
}

// With new notes in tune, the E of a C major chord spread over 200 ms in 5-limit just intonation
// stands at its pure third from its note-on: the bend that puts it there goes just before it, and
// its channel gets no other bend until the G comes (which may move it only when centring).
struct SpreadCase {
    const char* what;
    int layout;
    bool centre;
};

class SpreadChordTest : public RelayTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadChordTest, TheThirdStandsAtItsTargetFromItsNoteOn) {
    const SpreadCase& c = GetParam();
    std::filesystem::copy_file(std::filesystem::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", "just5.tux");
    host.setTuningFileChecked(0, false);
    host.addTuningFile("just5.tux");
    host.setTuningFileChecked(1, true);
    core->settings().outputLayout = c.layout;
    core->settings().newNotesInTune = 1;
    core->settings().centerTuning = c.centre ? 1 : 0;
    ASSERT_TRUE(core->beginRelay());
    core->relayPass();
    synth->clear();
    const std::vector<std::pair<uint32_t, Bytes>> chord = {
        {0, {0x90, 60, 90}}, {100, {0x90, 64, 90}}, {200, {0x90, 67, 90}}};
    std::vector<Bytes> sent;
    std::size_t eOn = 0, gOn = 0;
    for (const auto& [ms, bytes] : chord) {
        for (uint32_t t = ms == 0 ? 0 : ms - 99; t < ms; ++t) {  // the glides' steps meanwhile
            clock.set(kT0 + t);
            core->relayPass();
        }
        play(ms, bytes);
        core->relayPass();
        const std::vector<Bytes> now = synth->received();
        for (std::size_t i = sent.size(); i < now.size(); ++i) {
            if ((now[i][0] & 0xF0) == 0x90 && now[i][1] == 64) eOn = i;
            if ((now[i][0] & 0xF0) == 0x90 && now[i][1] == 67) gOn = i;
        }
        sent = now;
    }
    for (uint32_t t = 201; t < 1500; ++t) {
        clock.set(kT0 + t);
        core->relayPass();
    }
    sent = synth->received();
    ASSERT_GT(eOn, 0u);
    const int eChannel = c.layout == 0 ? 4 : c.layout == 1 ? 5 : -1;
    // The E's value in a message that carries it: its channel's bend, or its tuning message's.
    const auto eValueIn = [&](const Bytes& m) -> int {
        if (eChannel >= 0) return m[0] == 0xE0 + eChannel ? m[1] | m[2] << 7 : -1;
        return m.size() == 33 && m[0] == 0xF0 ? m[8 + 2 * 4] << 7 | m[9 + 2 * 4] : -1;
    };
    const int eAtOn = eValueIn(sent[eOn - 1]);
    ASSERT_GE(eAtOn, 0) << "no bend of the E just before it";
    const int range = c.layout == 2 ? 1 : 2;
    if (!c.centre) {
        EXPECT_NEAR((eAtOn - 8192) * 100.0 * range / 8192.0, -13.69, 0.05);
    }
    const std::size_t until = c.centre ? gOn : sent.size();
    for (std::size_t i = eOn + 1; i < until; ++i) {
        const int v = eValueIn(sent[i]);
        EXPECT_TRUE(v < 0 || v == eAtOn) << "the E moved after its note-on, message " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpreadChordTest,
                         ::testing::Values(SpreadCase{"channels", 0, false}, SpreadCase{"channels centred", 0, true},
                                           SpreadCase{"mpe", 1, false}, SpreadCase{"mts", 2, false},
                                           SpreadCase{"mts centred", 2, true}),
                         test::CaseName());

}  // namespace
}  // namespace tembrix

namespace tembrix {
namespace {

// The dialog's "Output:" list and "New notes in tune" box: shown as the settings hold them, taken
// at once, percussion through offered only where it means something, and another layout restarts
// relaying so that the new one starts with its broadcast.
TEST_F(LayoutTest, TheDialogShowsAndTakesTheLayoutAndNewNotesInTune) {
    core->settings().outputLayout = 1;
    core->settings().newNotesInTune = 1;
    core->settings().inPortName = keyboard->name();
    core->settings().outPortName = synth->name();
    core->initDialog();
    EXPECT_EQ(host.comboSelection(dlg::kComboLayout), 1);
    EXPECT_EQ(host.comboText(dlg::kComboLayout, 2), "MIDI Tuning Standard");
    EXPECT_EQ(host.isChecked(dlg::kCheckAttack), 1);
    EXPECT_FALSE(host.isEnabled(dlg::kCheckDrumsThrough)) << "an MPE zone's channel 10 is a member";

    host.setCheck(dlg::kCheckAttack, 0);
    core->onCommand(dlg::kCheckAttack, dlg::kClicked);
    EXPECT_EQ(core->settings().newNotesInTune, 0);

    ASSERT_TRUE(core->beginRelay());
    const std::size_t before = host.queued().size();  // the start initDialog posted
    host.selectComboEntry(dlg::kComboLayout, 2);
    core->onCommand(dlg::kComboLayout, dlg::kSelChange);
    EXPECT_EQ(core->settings().outputLayout, 2);
    EXPECT_TRUE(host.isEnabled(dlg::kCheckDrumsThrough));
    const std::vector<HeadlessHost::Message> queued = host.queued();
    using M = HeadlessHost::Message;
    EXPECT_EQ(std::vector<M>(queued.begin() + static_cast<std::ptrdiff_t>(before), queued.end()),
              (std::vector<M>{{HeadlessHost::Kind::Command, dlg::kStopRelay, 0},
                              {HeadlessHost::Kind::Command, dlg::kStartRelay, 0}}))
        << "a restart";
}

}  // namespace
}  // namespace tembrix
