// The C major triad played into the relay core from a virtual keyboard, with every shipped
// tuning checked: what the relay sends to its (virtual) synth, rendered by the built-in synth
// at the times of the relay's recording, must sound a just major third and fifth, also at a
// bend range of 12 and after a reset of all controllers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "events/mev_anch.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/synth/offline_render.h"
#include "platform/synth/tests/peak_frequency.h"
#include "relay/core/dialog_ids.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"

namespace tembrix::synth {
namespace {

namespace fs = std::filesystem;
using testing::centsBetween;
using testing::peakFrequency;

constexpr int kSquareLead = 80;  // General MIDI program 81
constexpr int kNotes[3] = {60, 64, 67};

// A fresh current directory holding copies of the shipped tunings, for the relay's files.
class RelayFolder {
public:
    RelayFolder() : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("tembrix-synth-relay-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& entry : fs::directory_iterator(fs::path(TEMBRIX_SOURCE_DIR) / "tunings"))
            if (entry.path().extension() == ".tux") {
                fs::copy_file(entry.path(), dir_ / entry.path().filename());
                tunings.push_back(entry.path().filename().string());
            }
        std::sort(tunings.begin(), tunings.end());
        fs::current_path(dir_);
    }
    ~RelayFolder() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    std::vector<std::string> tunings;

private:
    fs::path old_, dir_;
};

// The relay's recording as timed messages: every event with bytes, at the sum of the deltas.
std::vector<TimedMidi> timedRecording(const MevAnch& list) {
    std::vector<TimedMidi> midi;
    uint32_t atMs = 0;
    for (const MevBase* e = list.next; e != &list; e = e->next) {
        atMs += static_cast<uint32_t>(std::max(0, e->delta));
        if (e->byteCount() == 0 || e->byteAt(0) < 0x80) continue;
        TimedMidi m{atMs, {}};
        for (int i = 0; i < e->byteCount(); ++i) m.bytes.push_back(static_cast<uint8_t>(e->byteAt(i)));
        midi.push_back(std::move(m));
    }
    return midi;
}

// The core relays from keyboard to wire, every shipped tuning checked, on the square lead.
void relayWithEveryTuning(HeadlessHost& host, TembrixDlgCore& core, const RelayFolder& folder,
                          const midisys::VirtualInput& keyboard, const midisys::VirtualOutput& wire) {
    host.attach(&core);
    core.settings().inPort = midisys::findInputDevice(keyboard.name());
    core.settings().outPort = midisys::findOutputDevice(wire.name());
    for (std::size_t i = 0; i < folder.tunings.size(); ++i) {
        host.addTuningFile(folder.tunings[i]);
        host.setTuningFileChecked(static_cast<int>(i), true);
    }
    core.settings().gmPatch = kSquareLead;
}

TEST(RenderThroughRelay, TheRelayRetunesACMajorTriadToAJustThirdAndFifth) {
    RelayFolder folder;
    ASSERT_FALSE(folder.tunings.empty()) << "no tunings/*.tux";
    auto keyboard = midisys::addVirtualInput("synth test keyboard");
    auto wire = midisys::addVirtualOutput("synth test wire");
    HeadlessHost host;
    TembrixDlgCore core(host);
    relayWithEveryTuning(host, core, folder, *keyboard, *wire);

    ASSERT_TRUE(core.beginRelay());
    core.relayPass();  // the patch and centred bends on the 12 channels
    for (int note : kNotes) ASSERT_TRUE(keyboard->send({0x90, static_cast<uint8_t>(note), 100}));
    // Real time, well past the whole glide of the retune (256 ms by default).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < end) core.relayPass();
    core.OnStopRelay();

    std::vector<TimedMidi> midi = timedRecording(core.engine().recording());
    const auto sent = wire->received();
    // The recording is what went out, in order, the release of the notes at the stop included.
    ASSERT_EQ(sent.size(), midi.size());
    for (std::size_t i = 0; i < midi.size(); ++i) ASSERT_EQ(midi[i].bytes, sent[i]) << "message " << i;
    // The chord is measured as it was held, before the stop released it.
    while (!midi.empty() && (midi.back().bytes[0] & 0xF0) == 0x80) midi.pop_back();
    ASSERT_FALSE(midi.empty());

    RenderedAudio audio;
    std::string why;
    const double lastS = midi.back().atMs / 1000.0;
    ASSERT_EQ(renderOffline(midi, lastS + 2.0, SynthOptions{}, audio, why), midisys::kOk) << why;
    std::vector<float> mono(audio.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = audio.left[i] + audio.right[i];
    const auto start = static_cast<std::size_t>((lastS + 0.3) * audio.sampleRate);
    double hz[3];
    for (int i = 0; i < 3; ++i) {
        const double et = 440.0 * std::exp2((kNotes[i] - 69) / 12.0);
        hz[i] = peakFrequency(mono, start, 65536, audio.sampleRate, et * std::exp2(-0.05), et * std::exp2(0.05));
    }
    EXPECT_NEAR(centsBetween(hz[0], hz[1]), 386.3, 2.0);
    EXPECT_NEAR(centsBetween(hz[0], hz[2]), 702.0, 2.0);
}

// A piece played into the relay core on a manual clock, with every shipped tuning checked: each
// message at its millisecond, one relay pass per millisecond, then "Stop Relay".
struct Played {
    uint32_t atMs;
    std::vector<uint8_t> bytes;
};

std::vector<TimedMidi> relayedPiece(const std::vector<Played>& piece, uint32_t endMs, int32_t bendRange,
                                    int32_t layout = 0) {
    RelayFolder folder;
    ManualClock clock(1000);
    ScopedClock useClock(clock);
    auto keyboard = midisys::addVirtualInput("synth piece keyboard");
    auto wire = midisys::addVirtualOutput("synth piece wire");
    HeadlessHost host;
    TembrixDlgCore core(host);
    relayWithEveryTuning(host, core, folder, *keyboard, *wire);
    core.setBendRange(bendRange);
    core.settings().outputLayout = layout;
    EXPECT_TRUE(core.beginRelay());
    std::size_t next = 0;
    for (uint32_t t = 0; t <= endMs; ++t) {
        clock.set(1000 + t);
        // Every message of the millisecond in the input list before its pass, as a replay has it.
        std::size_t sent = 0;
        for (; next < piece.size() && piece[next].atMs == t; ++next, ++sent)
            EXPECT_TRUE(keyboard->send(piece[next].bytes));
        const auto unread = [&core] {
            return core.midiIo().withInputList([&core](MevAnch& input) {
                std::size_t n = 0;
                for (const MevBase* e = core.inputCursor()->next; e != &input; e = e->next) ++n;
                return n;
            });
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (unread() < sent && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        core.relayPass();
    }
    core.OnStopRelay();
    return timedRecording(core.engine().recording());
}

// The pitch of each note of the triad, Hz, in the 1.5 s of audio from fromS on.
std::vector<double> triadPitches(const RenderedAudio& audio, double fromS) {
    std::vector<float> mono(audio.left.size());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = audio.left[i] + audio.right[i];
    const auto start = static_cast<std::size_t>(fromS * audio.sampleRate);
    std::vector<double> hz;
    for (int note : kNotes) {
        const double et = 440.0 * std::exp2((note - 69) / 12.0);
        hz.push_back(peakFrequency(mono, start, 65536, audio.sampleRate, et * std::exp2(-0.05), et * std::exp2(0.05)));
    }
    return hz;
}

// Each note of the triad against the same note rendered without any bend, in cents.
std::vector<double> centsAgainstEqualTemperament(const std::vector<TimedMidi>& midi, double fromS) {
    RenderedAudio audio, equal;
    std::string why;
    EXPECT_EQ(renderOffline(midi, fromS + 1.7, SynthOptions{}, audio, why), midisys::kOk) << why;
    std::vector<TimedMidi> plain;  // the same messages at the same times, but the bends and tunings
    for (const TimedMidi& m : midi)
        if ((m.bytes[0] & 0xF0) != 0xE0 && m.bytes[0] != 0xF0) plain.push_back(m);
    EXPECT_EQ(renderOffline(plain, fromS + 1.7, SynthOptions{}, equal, why), midisys::kOk) << why;
    const std::vector<double> got = triadPitches(audio, fromS);
    const std::vector<double> et = triadPitches(equal, fromS);
    std::vector<double> cents;
    cents.reserve(got.size());
    for (std::size_t i = 0; i < got.size(); ++i) cents.push_back(centsBetween(et[i], got[i]));
    return cents;
}

std::vector<Played> chordAt(uint32_t atMs, uint8_t velocity) {
    std::vector<Played> chord;
    for (int note : kNotes) chord.push_back({atMs, {0x90, static_cast<uint8_t>(note), velocity}});
    return chord;
}

// Just against equal temperament: the third 13.69 cents low, the fifth 1.96 cents high, each
// against the root. The bends go out in steps of 200 cents / 8192 at a range of 2 (six times
// as coarse at 12), and FluidSynth sounds a pitch in whole cents, cut off: the fifth, sent
// 1.93 cents high, sounds 1.0 high.
void expectJustTriad(const std::vector<double>& cents) {
    ASSERT_EQ(cents.size(), 3u);
    EXPECT_NEAR(cents[1] - cents[0], -13.69, 1.0) << "E against C";
    EXPECT_NEAR(cents[2] - cents[0], 1.96, 1.0) << "G against C";
}

TEST(RenderThroughRelay, AtABendRangeOf12TheTriadSoundsJust) {
    const std::vector<TimedMidi> midi = relayedPiece(chordAt(0, 100), 800, 12);
    ASSERT_FALSE(midi.empty());
    EXPECT_EQ(midi[12 + 2].bytes, (std::vector<uint8_t>{0xB0, 0x06, 12})) << "the range set on channel 0";
    expectJustTriad(centsAgainstEqualTemperament(midi, 0.4));
}

TEST(RenderThroughRelay, AResetOfAllControllersInThePieceIsFollowedByTheBends) {
    // The triad, released, a reset of all controllers from the keyboard, the triad again: its
    // bends equal the ones sent for the first, so only the loop's sending them again after the
    // reset brings them back.
    std::vector<Played> piece = chordAt(0, 100);
    for (const Played& p : chordAt(1500, 0)) piece.push_back(p);
    piece.push_back({2000, {0xB0, 121, 0}});
    for (const Played& p : chordAt(2500, 100)) piece.push_back(p);
    for (int32_t range : {2, 12}) {
        SCOPED_TRACE(::testing::Message() << "bend range " << range);
        const std::vector<TimedMidi> midi = relayedPiece(piece, 3300, range);
        ASSERT_FALSE(midi.empty());
        expectJustTriad(centsAgainstEqualTemperament(midi, 2.9));
    }
}

// Under the MIDI Tuning Standard the built-in synth retunes the notes on their own channel from
// the octave tuning messages alone: no bend, no bend range.
TEST(RenderThroughRelay, UnderTheTuningStandardTheTriadSoundsJustOnOneChannel) {
    const std::vector<TimedMidi> midi = relayedPiece(chordAt(0, 100), 800, 2, 2);
    ASSERT_FALSE(midi.empty());
    for (const TimedMidi& m : midi) {
        EXPECT_NE(m.bytes[0] & 0xF0, 0xE0) << "a pitch bend";
        if ((m.bytes[0] & 0xF0) == 0x90) {
            EXPECT_EQ(m.bytes[0], 0x90) << "a note moved off its channel";
        }
    }
    expectJustTriad(centsAgainstEqualTemperament(midi, 0.4));
}

}  // namespace
}  // namespace tembrix::synth
