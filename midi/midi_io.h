#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "events/mev_anch.h"
#include "events/mev_base.h"
#include "platform/midi_services/cycle.h"
#include "platform/midi_services/midi_types.h"

namespace tembrix {

// The program's one MIDI input device and one MIDI output device. Every operation runs on the
// dialog's thread, except the input list's writer; the device callbacks (midi_callbacks.h) fill
// inputList and count outWaiting down on the device's callback thread.
//
// While the relay runs inside the JACK cycle (enterCycle to leaveCycle), the input list and the
// sends belong to the JACK process thread instead: the cycle takes what the input hears in
// place of the device's callback (takeCycleInput), the input list's calls take no lock (no
// other thread reaches the list then), and every send goes into the cycle's output, at the
// frame offset cycleOffset. All of that is real-time safe.
class MidiIo {
public:
    static constexpr int32_t kLongBufferSize = 65000;
    static constexpr uint32_t kLongWaitMs = 1000;  // a long message's wait for its done report

    // Opens each device whose index is -1 or more (input first); below -1 leaves it closed.
    MidiIo(int32_t inDevice, int32_t outDevice);
    ~MidiIo();  // closes output, then input
    MidiIo(const MidiIo&) = delete;
    MidiIo& operator=(const MidiIo&) = delete;

    // 0, or the result code of the step that failed (the device is then closed again).
    int openInput(int32_t device);
    int closeInput();                // -1 if the input was not open, else 0
    int openOutput(int32_t device);  // -1 selects the MIDI mapper; 0, or -1 on failure
    int closeOutput();               // -1 if the output was not open, else 0

    [[nodiscard]] int sendShort(uint32_t packed);
    // Up to 3 bytes as one short message (status byte first), more as a long message.
    [[nodiscard]] int sendBytes(const unsigned char* bytes, int32_t count);
    // A MIDI event's bytes; -1 for other events and events without bytes.
    [[nodiscard]] int sendEvent(const MevBase& event);
    // Returns once the device is done with the bytes: 0, or -1 when it failed or never finished.
    [[nodiscard]] int sendLong(const unsigned char* bytes, int32_t count);
    int waitOutputDone();  // 0

    // --- The input list's reader: the dialog's thread ---
    struct NextInput {
        MevBase* event = nullptr;        // the event after the cursor; none when the cursor is last
        std::unique_ptr<MevBase> clone;  // a clone of it when it is complete; none while it is pending
    };
    // The event after cursor, and a clone of it once the callback has completed it; the clone is
    // taken under the lock, so the callback's finish, which may replace an event in the list,
    // never touches what the reader works on.
    NextInput cloneNextInput(const MevBase* cursor);
    bool inputWaitingAfter(const MevBase* cursor);  // a complete event follows cursor
    // Deletes every event before cursor; cursor stays, and the next event is found from it.
    void freeInputBefore(const MevBase* cursor);

    // --- The input list's writer: the input callback, on the callback thread ---
    // Runs append(*inputList) under inputLock. append links one new event at the end of the list
    // and returns it complete, or returns none when it left nothing in the list. The complete
    // event gets its delta from stampMs (the time since the run's previous message) and is marked
    // complete. True when an event was appended.
    template <class Append>
    bool appendInput(uint32_t stampMs, Append&& append) {
        std::unique_lock<std::mutex> lock = lockInput();
        MevBase* done = append(*inputList);
        if (done == nullptr) return false;
        stampDelta(*done, stampMs);
        done->setPending(false);
        return true;
    }

    // For tests and tools that look at the whole list (or change it while no message arrives):
    // f(*inputList) under inputLock. f must not call this MidiIo.
    template <class F>
    decltype(auto) withInputList(F&& f) {
        std::unique_lock<std::mutex> lock = lockInput();
        return f(*inputList);
    }

    // --- The relay inside the JACK cycle ---
    // Hands the input list and the sends to the thread that runs the relay's passes, with the
    // cycle's output for the sends; leaveCycle takes them back. Called by the relay's owner while
    // no pass runs and the input's callback appends nothing (the cycle has taken the input).
    void enterCycle(midisys::CycleOutput& out) { cycleOut_ = &out; }
    void leaveCycle() { cycleOut_ = nullptr; }
    bool inCycle() const { return cycleOut_ != nullptr; }
    uint32_t cycleOffset = 0;  // frames into the cycle: where the next sends go
    // The clock when the present input run started (time stamps count from it).
    uint32_t inputStartMs() const { return inputStartMs_; }

    midisys::InHandle inHandle = nullptr;
    midisys::MidiHeader longBufferHeader;
    std::unique_ptr<char[]> longBuffer;
    int32_t longBufferSize = kLongBufferSize;
    midisys::OutHandle outHandle = nullptr;
    std::atomic<int32_t> inputOpen{0};
    std::atomic<int32_t> outputOpen{0};
    // The result code of the last openInput / openOutput: kOk, or why the device did not open.
    midisys::Result inOpenResult = midisys::kOk;
    midisys::Result outOpenResult = midisys::kOk;
    std::atomic<int32_t> eatChnPres{1};      // drop incoming channel pressure and pitch bend
    std::atomic<int32_t> keepPitchBends{0};  // pitch bend passes while eatChnPres drops pressure
    // The open device has gone away (unplugged, its MIDI system ended): set by the input
    // callback when the device reports it, and by a send that finds the output gone; cleared
    // by the next open.
    std::atomic<int32_t> inputGone{0};
    std::atomic<int32_t> outputGone{0};
    // The events of the input run, in arrival order. One writer, the input callback, and one
    // reader, the relay loop, which goes through it with a cursor (an event of the list, or the
    // list itself, the anchor); both reach it only through the input list's calls above, which
    // hold inputLock (the lock is this class's own).
    std::unique_ptr<MevAnch> inputList;
    std::atomic<int32_t> outWaiting{0};  // long messages sent and not yet reported done
    // Called on the callback thread, outside inputLock, after each event completed in inputList
    // (and once when the device reports that it has gone), so that a relay loop waiting for work
    // wakes at once. Set it only while the input is closed.
    std::function<void()> onInputEvent;
    // Notes sent and not yet ended, per channel and key (a count per note-on sent). closeOutput
    // sends a note-off for each before it closes the device, so that no note hangs on.
    uint8_t sounding[16][128] = {};

private:
    // Sets the delta of an event just appended from its time stamp and the run's previous one.
    // Call with inputLock held.
    void stampDelta(MevBase& event, uint32_t stampMs);
    void abandonInput(bool bufferQueued);
    void trackNote(uint32_t packed);  // a short message sent: keeps `sounding` up to date
    void releaseSounding();           // a note-off for every sounding note; not tracked
    bool waitLongDone();              // waitOutputDone; false when a wait timed out
    bool takeBackLong(std::unique_ptr<midisys::MidiHeader> header, bool finished);

    // inputLock, unless the list belongs to the cycle's thread.
    std::unique_lock<std::mutex> lockInput() {
        return cycleOut_ != nullptr ? std::unique_lock<std::mutex>() : std::unique_lock<std::mutex>(inputLock);
    }
    int sendInCycle(const unsigned char* bytes, int32_t count);

    std::mutex inputLock;  // guards inputList and inputTimeKnown
    midisys::CycleOutput* cycleOut_ = nullptr;
    uint32_t inputStartMs_ = 0;
    // False until the first message of the present input run has set inputList's prevTime.
    bool inputTimeKnown = false;
};

// outWaiting - 1, but never below 0 (a late done report after a timeout must not count twice).
void lowerOutWaiting(std::atomic<int32_t>& outWaiting);

}  // namespace tembrix
