// The C major triad played into the relay core from a virtual keyboard, with every shipped
// tuning checked: what the relay sends to its (virtual) synth, rendered by the built-in synth
// at the times of the relay's recording, must sound a just major third and fifth.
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
#include "platform/midi_services/midi_services.h"
#include "platform/midi_services/virtual_devices.h"
#include "platform/synth/offline_render.h"
#include "relay/core/headless_host.h"
#include "relay/core/tembrix_dlg_core.h"
#include "platform/synth/tests/peak_frequency.h"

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

TEST(RenderThroughRelay, TheRelayRetunesACMajorTriadToAJustThirdAndFifth) {
    RelayFolder folder;
    ASSERT_FALSE(folder.tunings.empty()) << "no tunings/*.tux";
    auto keyboard = midisys::addVirtualInput("synth test keyboard");
    auto wire = midisys::addVirtualOutput("synth test wire");
    HeadlessHost host;
    TembrixDlgCore core(host);
    host.attach(&core);
    core.settings().inPort = midisys::findInputDevice(keyboard->name());
    core.settings().outPort = midisys::findOutputDevice(wire->name());
    for (std::size_t i = 0; i < folder.tunings.size(); ++i) {
        host.addTuningFile(folder.tunings[i]);
        host.setTuningFileChecked(static_cast<int>(i), true);
    }
    core.settings().gmPatch = kSquareLead;

    ASSERT_TRUE(core.beginRelay());
    core.relayPass();  // the patch and centred bends on the 12 channels
    for (int note : kNotes) ASSERT_TRUE(keyboard->send({0x90, static_cast<uint8_t>(note), 100}));
    // Real time, well past the whole glide of the retune (256 ms by default).
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    while (std::chrono::steady_clock::now() < end) core.relayPass();
    core.OnStopRelay();

    std::vector<TimedMidi> midi = timedRecording(core.engine().outputList);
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
        hz[i] = peakFrequency(mono, start, 65536, audio.sampleRate, et * std::exp2(-0.05),
                              et * std::exp2(0.05));
    }
    EXPECT_NEAR(centsBetween(hz[0], hz[1]), 386.3, 2.0);
    EXPECT_NEAR(centsBetween(hz[0], hz[2]), 702.0, 2.0);
}

}  // namespace
}  // namespace tembrix::synth
