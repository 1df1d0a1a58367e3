#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "relay/core/keyboard_state.h"
#include "relay/core/live_view.h"
#include "relay/core/relay_settings.h"
#include "relay/core/run_recorder.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_engine.h"

namespace tembrix {

class MevBase;
class MevPchBend;
class RelaySink;
struct InputFilter;
struct TunFileReport;

// The output channel of pitch class p (0-11): 0-8 and 10-12, never the percussion channel 9.
constexpr int pcChannel(int p) { return p < 9 ? p : p + 1; }

// The relay itself: what it makes of each input event and when it retunes, knowing no device,
// window or thread. A driver owns the clock and the ports: it runs one pass per millisecond that
// has anything to do (beginPass, the input events of that millisecond in arrival order, endPass)
// and the relay hands every message it sends to the driver's sink, at the millisecond of the pass
// and the frame offset of what caused it. The relay keeps the run's recording (every message
// sent, the non-channel input, the time gaps), the tuning engine and its retune queue, the pass
// settings, the keyboard's own controls and the live view's state. Its drivers: the dialog's
// relay loop (LoopRelay, the MIDI devices), the JACK process cycle (CycleRelay), tembrix-replay
// and the plugin; the same arrivals give every driver the same bytes.
//
// Threads: one owning thread at a time. The thread that made it owns it until it hands it to
// another (the JACK process thread from CycleRelay::start to CycleRelay::stop, a plugin's run
// thread from activation to deactivation); every call below but liveView() is the owning
// thread's. The passes are real-time safe: their events and pitch states come from the block
// pools, their log lines go through the log's lock-free queue, and the recording's sinks are
// called from endPass (a real-time driver gives it only real-time safe sinks).
class Relay {
public:
    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Where the passes send; set before the first pass and between passes only.
    void setSink(RelaySink* sink) { sink_ = sink; }

    // --- The pass settings (their numbers; the strings are the dialog's) ---
    // Taken at once, as between two passes. A changed bend range is broadcast with the patch in
    // the next pass; the sustain switch turned off lets go of what the pedal holds; the pitch
    // wheel switch turned off forgets the wheel's offset.
    void setSettings(const RelaySettings& settings);
    void setSetting(std::size_t numericIndex, int32_t value);
    const RelaySettings& settings() const { return settings_; }
    // What the input filters ("Filter out ChnPres", "Pitch wheel") let through, for drivers that
    // make the input events themselves.
    InputFilter inputFilter() const;
    // The bend range every bend is sent for, within 1-24; 1 for the MIDI Tuning Standard, whose
    // values span a semitone each way.
    int32_t bendRangeToSend() const;
    OutputLayout layout() const;

    // --- A run ---
    // A new run: the recording, the live state, the tunings, the retune queue, the keyboard's
    // controls and the sounding notes start empty; the first pass broadcasts the patch. keepTake
    // and startSeconds as for RunRecorder::begin.
    void begin(bool keepTake, int64_t startSeconds);
    // A tuning file for the run (after begin), its bends checked against the bend range: 0, or
    // -1 when it did not load; report gets why and the warnings.
    int loadTuningFile(const std::string& path, TunFileReport* report);
    // The run's end at stopMs: one note-off, recorded and sent, for every note still sounding,
    // then the rest of the recording to its sinks and its take (RunRecorder::end: 0, or -1 with
    // error). The live view shows the relay stopped.
    int end(uint32_t stopMs, std::string* error = nullptr);

    // --- The passes ---
    // A pass at ms (the relay clock). offset: the frame of the driver's cycle where the pass
    // begins, for the patch broadcast.
    void beginPass(uint32_t ms, uint32_t offset = 0);
    // One input event of the pass, complete (midi/input_message.h makes them), its delta the
    // milliseconds since the input event before (0 for the first); what it causes goes out at
    // offset.
    void input(std::unique_ptr<MevBase> event, uint32_t offset = 0);
    // The pass ends at ms: a retune step due by then is sent (at most one, at the pass's last
    // offset), the recording's final events go to its sinks, the live view is published.
    void endPass(uint32_t ms);
    // The first ms from `from` on at which a pass has work other than input: a patch to
    // broadcast (from), or the next retune step (when it falls due, but not before from); none
    // when there is neither.
    std::optional<uint32_t> workDueFrom(uint32_t from) const;
    // The program an input program change chose since the last call, for the dialog to show.
    std::optional<int32_t> takeInputPatch();

    // --- What it holds, for its drivers, tools and tests ---
    TuningEngine& engine() { return *engine_; }
    const TuningEngine& engine() const { return *engine_; }
    RetuneQueue& retuneQueue() { return *queue_; }
    const RetuneQueue& retuneQueue() const { return *queue_; }
    RunRecorder& recorder() { return recorder_; }
    const KeyboardState& keyboardState() const { return keyboard_; }
    // The relay's state as the last pass (or start or stop) left it: any thread, never blocking.
    const LiveView& liveView() const { return liveView_; }
    void publishView();
    int32_t sentPatch() const { return sentPatch_; }

private:
    void broadcastPatch();
    void sendPrograms();
    void sendBendRange(int channel);
    void sendZone();
    // The channel pitch class p goes out on: its pitch-class channel, or its MPE member channel;
    // under the MIDI Tuning Standard a message keeps its own.
    int channelOf(int p, const MevBase& e) const;
    void sendDueStep(uint32_t ms);
    uint32_t firstStepDue() const;
    int32_t patchToSend() const;
    void relayNoteOn(MevBase* e);
    void attackInTune(MevBase* e, int p);
    void relayNoteOff(MevBase* e);
    void relayProgramChange(MevBase* e);
    void relayControl(std::unique_ptr<MevBase> finished);
    void relayChannelWide(std::unique_ptr<MevBase> finished);
    void relayWheel(std::unique_ptr<MevBase> finished);
    bool dropsControl(const MevBase& e) const;
    void followControl(const MevBase& e, int inputChannel);
    void followWheel(const MevBase& e);
    void sendCopies(MevBase* e);
    bool plan();
    void sendFirstStep();
    void retune();
    void viewChosen(const Tuning& chosen);
    void resetPitchState();
    void sendBends(PitchState& step, int32_t force);
    // The message that carries the live bend of pitch class p: its channel's pitch bend, or
    // under the MIDI Tuning Standard the octave tuning of all 12.
    std::unique_ptr<MevBase> bendMessage(int p) const;
    std::unique_ptr<MevBase> tuningMessage() const;
    void setLoopBend(MevPchBend& bend, double amount) const;
    // Records e (appends it to the recording) and sends it.
    void recordAndSend(std::unique_ptr<MevBase> e);
    void record(std::unique_ptr<MevBase> e);
    void send(MevBase& e);
    void releaseSoundingNotes(uint32_t stopMs);

    std::unique_ptr<TuningEngine> engine_;
    std::unique_ptr<RetuneQueue> queue_;
    RunRecorder recorder_;
    KeyboardState keyboard_;
    RelaySettings settings_;
    RelaySink* sink_ = nullptr;
    int32_t sentPatch_ = -1;
    std::optional<int32_t> inputPatch_;
    uint32_t passStart_ = 0;  // the ms of the present pass
    uint32_t baseOffset_ = 0;
    uint32_t offset_ = 0;  // where the present sends go
    // Notes sent and not yet ended, per channel and key (a count per note-on sent): the stop ends
    // them in the recording too.
    uint8_t sounding_[16][128] = {};

    // What a pass's note-offs found amiss, logged at its end in a line or two.
    class NoteOffLog {
    public:
        void unpaired(const MevBase& e);  // a note-off without a note-on to end
        void flush();
        int alreadyUsed = 0;  // ended note-ons of its key that a note-off met

    private:
        int32_t unpaired_ = 0;
        int32_t firstDelta_ = 0;  // the first unpaired note-off, for its line
        uint8_t first_[3] = {};
        std::size_t firstSize_ = 0;
    };
    NoteOffLog noteOffLog_;

    LiveView liveView_;
    LiveViewState view_;
};

}  // namespace tembrix
