#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "events/mev_anch.h"
#include "events/mev_base.h"
#include "midi/input_message.h"
#include "platform/midi_services/midi_types.h"

namespace tembrix {

// The program's one MIDI input device and one MIDI output device. Every operation runs on the
// dialog's thread, except the input list's writer; the device callbacks (midi_callbacks.h) fill
// the input list and count outWaiting down on the device's callback thread. (While the relay runs
// inside the JACK cycle, the cycle takes what the input hears in place of the device's callback,
// and writes what the relay sends into the cycle itself: nothing of this class is used there.)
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
    void waitOutputDone();  // returns once every long message sent is done (or given up on)

    // --- The input list's reader: the dialog's thread ---
    // The list's anchor: a reader's cursor before it has taken anything.
    const MevBase* inputAnchor() const { return inputList.get(); }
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
    InputFilter inputFilter() const { return {eatChnPres != 0, keepPitchBends != 0}; }
    // The time stamp state of the input list's writer, for a driver that goes on stamping the
    // run's input where the list left off (the JACK cycle). Call while no callback appends.
    InputStamps inputStamps() {
        return withInputList([this](MevAnch&) { return stamps_; });
    }
    // The open device has gone away (unplugged, its MIDI system ended): set by the input
    // callback when the device reports it, and by a send that finds the output gone; cleared
    // by the next open.
    std::atomic<int32_t> inputGone{0};
    std::atomic<int32_t> outputGone{0};
    std::atomic<int32_t> outWaiting{0};  // long messages sent and not yet reported done
    // Called on the callback thread, outside inputLock, after each event completed in inputList
    // (and once when the device reports that it has gone), so that a relay loop waiting for work
    // wakes at once. Set it only while the input is closed.
    std::function<void()> onInputEvent;

private:
    // Sets the delta of an event just appended from its time stamp and the run's previous one.
    // Call with inputLock held.
    void stampDelta(MevBase& event, uint32_t stampMs);
    void abandonInput(bool bufferQueued);
    void trackNote(uint32_t packed);  // a short message sent: keeps `sounding` up to date
    void releaseSounding();           // a note-off for every sounding note; not tracked
    bool waitLongDone();              // waitOutputDone; false when a wait timed out
    bool takeBackLong(std::unique_ptr<midisys::MidiHeader> header, bool finished);

    std::unique_lock<std::mutex> lockInput() { return std::unique_lock<std::mutex>(inputLock); }

    // The events of the input run, in arrival order. One writer, the input callback, and one
    // reader, the relay loop, which goes through it with a cursor (an event of the list, or the
    // list itself, the anchor); both reach it only through the input list's calls above, which
    // hold inputLock.
    std::unique_ptr<MevAnch> inputList;
    std::mutex inputLock;  // guards inputList and stamps_
    InputStamps stamps_;   // the deltas of the present input run
    uint32_t inputStartMs_ = 0;
    // Notes sent and not yet ended, per channel and key (a count per note-on sent). closeOutput
    // sends a note-off for each before it closes the device, so that no note hangs on.
    uint8_t sounding[16][128] = {};
};

// outWaiting - 1, but never below 0 (a late done report after a timeout must not count twice).
void lowerOutWaiting(std::atomic<int32_t>& outWaiting);

}  // namespace tembrix
