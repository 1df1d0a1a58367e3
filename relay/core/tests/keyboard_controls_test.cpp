// The keyboard's own controls in the relay loop beyond the bytes they send: the sustain pedal's
// hold on the volumes, the percussion channel passing by the tuning, and what each run starts
// from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "relay/core/tests/relay_fixture.h"

namespace tembrix {
namespace {

struct Timed {
    uint32_t ms;  // after the start
    Bytes bytes;
};

class KeyboardControlsTest : public RelayTest {
protected:
    void SetUp() override {
        RelayTest::SetUp();
        core->settings().transitionMs = 0;  // each retune one step, sent at once
    }
    // A check box clicked into the state on (0 or 1).
    void setSwitch(int id, int on) {
        host.setCheck(id, on);
        core->onCommand(id, dlg::kClicked);
    }
    // A fresh run, its start-up broadcast taken.
    void startRun() {
        if (core->pumping() != 0) core->OnStopRelay();
        synth->clear();  // of the notes the stop ended
        beginRun();
    }
    // Each message at its time with a pass after it; what the synth got for them.
    std::vector<Bytes> playAll(const std::vector<Timed>& messages) {
        synth->clear();
        for (const Timed& m : messages) {
            play(m.ms, m.bytes);
            core->relayPass();
        }
        return synth->received();
    }
    double vol(int pitchClass) const { return core->engine().liveState.vols[pitchClass]; }
};

const std::vector<Timed> kChord1 = {{0, {0x90, 60, 100}}, {1, {0x90, 64, 100}}, {2, {0x90, 67, 100}}};  // C E G
const std::vector<Timed> kRelease1 = {{300, {0x80, 60, 0}}, {301, {0x80, 64, 0}}, {302, {0x80, 67, 0}}};
const std::vector<Timed> kChord2 = {{600, {0x90, 62, 90}}, {601, {0x90, 66, 90}}, {602, {0x90, 69, 90}}};  // D F# A

std::vector<Timed> joined(std::initializer_list<std::vector<Timed>> parts) {
    std::vector<Timed> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A pedal held over a chord change keeps the chord's tuning: the notes it sustains take part in
// the choice of tuning and key, and are bent with the new chord, as if their keys were down.
TEST_F(KeyboardControlsTest, APedalHeldOverAChordChangeTunesTheChordItHoldsAsIfItsKeysWereDown) {
    std::filesystem::copy_file(std::filesystem::path(TEMBRIX_SOURCE_DIR) / "tunings" / "just5.tux", "just5.tux");
    host.addTuningFile("just5.tux");
    for (int i = 0; i < host.tuningFileCount(); ++i)
        host.setTuningFileChecked(i, host.tuningFileText(i) == "just5.tux");
    const std::vector<Timed> pedalDown = {{0, {0xB0, 64, 127}}};

    // D major played while the keys of C major are still down...
    startRun();
    playAll(kChord1);
    const std::vector<Bytes> held = playAll(kChord2);
    // ... and while the pedal holds them.
    setSwitch(dlg::kCheckSustain, 1);
    startRun();
    playAll(joined({pedalDown, kChord1, kRelease1}));
    const std::vector<Bytes> pedalled = playAll(kChord2);
    // Without the pedal relayed, C major drops out of the tuning at its release.
    setSwitch(dlg::kCheckSustain, 0);
    startRun();
    playAll(joined({pedalDown, kChord1, kRelease1}));
    const std::vector<Bytes> released = playAll(kChord2);

    EXPECT_EQ(pedalled, held);
    EXPECT_NE(released, held);
    // The held E and G are bent with the new chord; released, they would keep their old bends.
    const auto bentOn = [](const std::vector<Bytes>& sent, uint8_t status) {
        return std::count_if(sent.begin(), sent.end(), [status](const Bytes& m) { return m[0] == status; });
    };
    EXPECT_EQ(bentOn(pedalled, 0xE4), 1);
    EXPECT_EQ(bentOn(pedalled, 0xE7), 1);
    EXPECT_EQ(bentOn(released, 0xE4), 0);
}

TEST_F(KeyboardControlsTest, TheSustainPedalHoldsTheVolumesOfItsNotesUntilItGoesUpAndNeitherRetunes) {
    setSwitch(dlg::kCheckSustain, 1);
    core->settings().transitionMs = 256;  // a retune leaves its later steps in the queue
    startRun();
    playAll({{0, {0xB3, 64, 64}}});  // down, from another input channel
    for (const Timed& on : {Timed{10, {0x90, 64, 100}}, Timed{60, {0x90, 64, 80}}}) {
        playAll({on});
        core->retuneQueue().clear();
        // Soon after its note-on, so that without the pedal it would retune.
        EXPECT_EQ(playAll({{on.ms + 40, {0x80, 64, 0}}}), (std::vector<Bytes>{{0x84, 64, 0}}));
        EXPECT_TRUE(core->retuneQueue().empty()) << "a note-off under the pedal plans nothing";
    }
    EXPECT_EQ(vol(4), 180.0) << "the released notes still count";
    const std::vector<Bytes> up = playAll({{110, {0xB0, 64, 63}}});  // up, from any channel
    EXPECT_EQ(vol(4), 0.0);
    EXPECT_TRUE(core->retuneQueue().empty()) << "the pedal going up plans nothing";
    EXPECT_EQ(up.size(), 12u) << "the controller and its copies, no bend";

    // Up again: nothing held any more, the note-off takes the volume at once.
    playAll({{200, {0x90, 64, 100}}, {500, {0x80, 64, 0}}});
    EXPECT_EQ(vol(4), 0.0);
}

TEST_F(KeyboardControlsTest, AHeldVolumeNeverDrivesAVolumeBelow0AndClearingTheBoxLetsThePedalUp) {
    for (int i = 0; i < 8; ++i) host.addComboEntry(dlg::kComboPatch, "patch " + std::to_string(i));
    setSwitch(dlg::kCheckSustain, 1);
    startRun();
    playAll({{0, {0xB0, 64, 127}},
             {10, {0x90, 64, 100}},
             {20, {0xC0, 3}},  // the volumes forgotten
             {30, {0x80, 64, 0}},
             {40, {0xB0, 64, 0}}});
    EXPECT_EQ(vol(4), 0.0);
    playAll({{50, {0xB0, 64, 127}}, {60, {0x90, 67, 100}}, {70, {0x80, 67, 0}}});
    EXPECT_EQ(vol(7), 100.0);
    setSwitch(dlg::kCheckSustain, 0);  // no pedal message will come through any more
    EXPECT_EQ(vol(7), 0.0);
    EXPECT_FALSE(core->keyboardState().pedalDown());
}

TEST_F(KeyboardControlsTest, PercussionThroughLeavesTheTuningThePatchAndThePitchStateAlone) {
    for (int i = 0; i < 40; ++i) host.addComboEntry(dlg::kComboPatch, "patch " + std::to_string(i));
    host.selectComboEntry(dlg::kComboPatch, 0);
    setSwitch(dlg::kCheckDrumsThrough, 1);
    core->settings().transitionMs = 256;
    startRun();
    playAll({{0, {0x90, 60, 100}}});  // a C, so that the live state holds a volume
    core->retuneQueue().clear();
    const std::size_t snapshots = [this] {
        std::size_t n = 0;
        const PitchStateAnch& live = core->engine().liveState;
        for (const PitchState* p = live.next; p != &live; p = p->next) ++n;
        return n;
    }();
    const std::vector<Bytes> sent = playAll({{10, {0x99, 36, 120}},  // bass drum
                                             {20, {0xC9, 25}},       // a drum kit
                                             {30, {0xB9, 121, 0}},   // a reset of channel 10 only
                                             {40, {0x89, 36, 0}}});
    EXPECT_EQ(sent, (std::vector<Bytes>{{0x99, 36, 120}, {0xC9, 25}, {0xB9, 121, 0}, {0x89, 36, 0}}));
    EXPECT_TRUE(core->retuneQueue().empty()) << "no retune";
    EXPECT_EQ(vol(0), 100.0) << "neither a volume nor a reset of the pitch state";
    EXPECT_EQ(core->settings().gmPatch, 0);
    EXPECT_EQ(host.comboSelection(dlg::kComboPatch), 0);
    std::size_t after = 0;
    const PitchStateAnch& live = core->engine().liveState;
    for (const PitchState* p = live.next; p != &live; p = p->next) ++after;
    EXPECT_EQ(after, snapshots) << "no snapshot";
    const MevAnch& recording = core->engine().recording();
    for (const MevBase* e = recording.next; e != &recording; e = e->next) {
        if (e->getChannel() != 9) continue;
        EXPECT_EQ(e->v1p, nullptr);
        EXPECT_EQ(e->pairedOn, nullptr);
        EXPECT_EQ(e->pairedOff, nullptr);
    }
    core->OnStopRelay();  // the drum note counts among those a stop ends
}

TEST_F(KeyboardControlsTest, EveryRunStartsWithNoParameterSelectedThePedalUpAndTheWheelCentred) {
    setSwitch(dlg::kCheckSustain, 1);
    setSwitch(dlg::kCheckPitchWheel, 1);
    startRun();
    playAll({{0, {0xB0, 0x65, 0}}, {1, {0xB0, 0x64, 0}}, {2, {0xB0, 64, 127}}, {3, {0xE0, 0x00, 0x50}}});
    ASSERT_TRUE(core->keyboardState().pedalDown());
    ASSERT_EQ(core->keyboardState().wheelOffset, 2048);
    startRun();
    EXPECT_FALSE(core->keyboardState().pedalDown());
    EXPECT_EQ(core->keyboardState().wheelOffset, 0);
    EXPECT_EQ(playAll({{0, {0xB0, 0x06, 12}}}).size(), 12u) << "a data entry relayed with its copies";
    EXPECT_EQ(playAll({{10, {0x90, 64, 100}}}), (std::vector<Bytes>{{0x94, 64, 100}, {0xE4, 0x50, 0x3B}}));
    playAll({{300, {0x80, 64, 0}}});
    EXPECT_EQ(vol(4), 0.0);
}

}  // namespace
}  // namespace tembrix
