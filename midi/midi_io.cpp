/*
 * Drives both devices through fixed orders of steps. The input is opened, given one prepared
 * buffer for long messages and then started; closing undoes those steps in reverse. A short
 * message goes out at once and its notes are counted, so that closing the output can end what
 * still sounds. A long message blocks its sender: outWaiting goes up before the send, the output
 * callback brings it down, and waitLongDone polls it against a time limit before the header is
 * taken back.
 */
#include "midi/midi_io.h"

#include "log/debug_log.h"
#include "midi/midi_callbacks.h"
#include "midi/midi_errors.h"
#include "midi/midi_waits.h"
#include "platform/midi_services/clock.h"
#include "platform/midi_services/message_shape.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix {

using namespace midisys;

namespace {

// With the 2 ms sleep after each failure, closeInput can block for about 2 seconds before it gives
// up.
constexpr int kInputUnprepareAttempts = 1001;
constexpr int kOutputUnprepareAttempts = 1000;  // 1 ms apart, after the output was reset

}  // namespace

// Both the callback thread and a timed-out wait may call this. A failed exchange reloads now, so
// the test against 0 is made again on the fresh value: if two callers see 1, one stores 0 and the
// other then finds 0 and stops.
void lowerOutWaiting(std::atomic<int32_t>& outWaiting) {
    int32_t now = outWaiting.load();
    while (now > 0 && !outWaiting.compare_exchange_weak(now, now - 1)) {}
}

MidiIo::MidiIo(int32_t inDevice, int32_t outDevice)
    : longBuffer(new char[kLongBufferSize]), inputList(std::make_unique<MevAnch>(-1, -1)) {
    // The return values are dropped here; a failed open shows in inOpenResult or outOpenResult,
    // and in the open flags staying 0.
    if (inDevice >= -1) openInput(inDevice);
    if (outDevice >= -1) openOutput(outDevice);
}

MidiIo::~MidiIo() {
    // Both devices were opened with this object's address, so they are closed before the members
    // that the callbacks use are destroyed.
    closeOutput();
    closeInput();
}

int MidiIo::openInput(int32_t device) {
    closeInput();
    {
        std::lock_guard<std::mutex> lock(inputLock);  // no callback runs now; the lock is for form
        inputList->clear();
        stamps_.reset();  // every run starts afresh: its first message gets delta 0
    }
    // Cleared before inOpen, because the callback may set it as soon as the device is open.
    inputGone = 0;
    Result r = inOpen(&inHandle, device, &midiInCallback, reinterpret_cast<uintptr_t>(this));
    inOpenResult = r;
    if (r != kOk) {
        logPrintf("Error %d from midiInOpen().\n", static_cast<int>(r));
        reportInError(static_cast<int32_t>(r));
        inHandle = nullptr;
        return static_cast<int>(r);
    }
    logPrintf("midiInOpen() results: %d.\n", static_cast<int>(r));

    // Starts from an empty header, so that no prepared flag from an earlier run is left for
    // abandonInput to act on.
    longBufferHeader = MidiHeader{};
    longBufferHeader.data = longBuffer.get();
    longBufferHeader.bufferLength = static_cast<uint32_t>(longBufferSize);
    longBufferHeader.flags = 0;
    r = inPrepareHeader(inHandle, &longBufferHeader, kHeaderSize);
    inOpenResult = r;
    if (r != kOk) {
        logPrintf("Error %d from midiInPrepareHeader().\n", static_cast<int>(r));
        reportInError(static_cast<int32_t>(r));
        // The buffer is not queued yet, so no reset is needed to get it back.
        abandonInput(false);
        return static_cast<int>(r);
    }
    logPrintf("midiInPrepareHeader() results: %d.\n", static_cast<int>(r));

    r = inAddBuffer(inHandle, &longBufferHeader, kHeaderSize);
    inOpenResult = r;
    if (r != kOk) {
        logPrintf("Error %d from midiInAddBuffer().\n", static_cast<int>(r));
        reportInError(static_cast<int32_t>(r));
        abandonInput(false);
        return static_cast<int>(r);
    }
    logPrintf("midiInAddBuffer() results: %d.\n", static_cast<int>(r));

    r = inStart(inHandle);
    inOpenResult = r;
    if (r != kOk) {
        logPrintf("Error %d from midiInStart().\n", static_cast<int>(r));
        reportInError(static_cast<int32_t>(r));
        // The device holds the buffer since inAddBuffer, so it must be reset before the header can
        // be unprepared.
        abandonInput(true);
        return static_cast<int>(r);
    }
    logPrintf("midiInStart() results: %d.\n", static_cast<int>(r));
    inputStartMs_ = msClock();
    // Set last: until now closeInput returns at once, which is why the failed steps above clean up
    // through abandonInput.
    inputOpen = 1;
    return 0;
}

// After a failed step of openInput: hands the buffer back, unprepares it and closes the device,
// which would otherwise stay open with nothing able to close it.
void MidiIo::abandonInput(bool bufferQueued) {
    if (bufferQueued) {
        Result r = inReset(inHandle);
        logPrintf("midiInReset() results: %d.\n", static_cast<int>(r));
    }
    // When inPrepareHeader itself failed the flag is not set, and there is nothing to unprepare.
    if ((longBufferHeader.flags & kHeaderPrepared) != 0) {
        Result r = inUnprepareHeader(inHandle, &longBufferHeader, kHeaderSize);
        logPrintf("midiInUnprepareHeader() results: %d.\n", static_cast<int>(r));
    }
    Result r = inClose(inHandle);
    logPrintf("midiInClose() results: %d.\n", static_cast<int>(r));
    if (r != kOk) reportInError(static_cast<int32_t>(r));
    inHandle = nullptr;
}

int MidiIo::closeInput() {
    if (inputOpen == 0) return -1;
    inputOpen = 0;  // before the reset, so the callback does not queue the buffer again

    Result r = inStop(inHandle);
    logPrintf("midiInStop() results: %d.\n", static_cast<int>(r));
    if (r != kOk) reportInError(static_cast<int32_t>(r));
    // Makes the device give back the queued long buffer, which it must do before the header is
    // unprepared.
    r = inReset(inHandle);
    logPrintf("midiInReset() results: %d.\n", static_cast<int>(r));
    if (r != kOk) reportInError(static_cast<int32_t>(r));

    int failures = 0;
    r = inUnprepareHeader(inHandle, &longBufferHeader, kHeaderSize);
    // The loop depends on the unprepare result alone; a failed reset is only reported, and the
    // next round tries again.
    while (r != kOk) {
        logPrintf("midiInUnprepareHeader() results: %d.\n", static_cast<int>(r));
        reportInError(static_cast<int32_t>(r));
        sleepFor(2);
        Result reset = inReset(inHandle);
        logPrintf("midiInReset() results: %d.\n", static_cast<int>(reset));
        if (reset != kOk) reportInError(static_cast<int32_t>(reset));
        // After 1001 failures the device is closed all the same, and the last result is logged
        // once more below the loop.
        if (++failures >= kInputUnprepareAttempts) {
            logPrintf("I give up!\n");
            break;
        }
        r = inUnprepareHeader(inHandle, &longBufferHeader, kHeaderSize);
    }
    logPrintf("midiInUnprepareHeader() results: %d.\n", static_cast<int>(r));

    r = inClose(inHandle);
    logPrintf("midiInClose() results: %d.\n", static_cast<int>(r));
    if (r != kOk) reportInError(static_cast<int32_t>(r));
    inHandle = nullptr;
    return 0;
}

int MidiIo::openOutput(int32_t device) {
    closeOutput();
    outWaiting = 0;
    outputGone = 0;
    // Counts belong to one run of the output; any left over would send needless note-offs when
    // this run closes.
    for (auto& channel : sounding)
        for (uint8_t& count : channel) count = 0;
    Result r = outOpen(&outHandle, device, &midiOutCallback, reinterpret_cast<uintptr_t>(this));
    outOpenResult = r;
    if (r != kOk) {
        reportOutError(static_cast<int32_t>(r));
        outHandle = nullptr;
        // Unlike openInput this returns a plain -1; the result code is in outOpenResult.
        return -1;
    }
    logPrintf("midiOutOpen() results: %d.\n", static_cast<int>(r));
    outputOpen = 1;
    return 0;
}

int MidiIo::closeOutput() {
    if (outputOpen == 0) return -1;
    // Needs the device still open, so it comes before outClose.
    releaseSounding();
    Result r = outClose(outHandle);
    logPrintf("midiOutClose() results: %d.\n", static_cast<int>(r));
    if (r != kOk) reportOutError(static_cast<int32_t>(r));
    outHandle = nullptr;
    outputOpen = 0;
    return 0;
}

int MidiIo::sendShort(uint32_t packed) {
    if (outputOpen == 0) return -1;
    Result r = outShortMsg(outHandle, packed);
    if (r != kOk) {
        // Remembered so that releaseSounding does not try note-offs on a missing device.
        if (r == kNoDevice) outputGone = 1;
        reportOutError(static_cast<int32_t>(r));
        return -1;
    }
    // Only after a successful send, so a note-on that never went out gets no note-off later.
    trackNote(packed);
    return 0;
}

// The status is in the low byte, then key, then velocity. 0x643C90 is a note-on for channel 0, key
// 60, velocity 100, and raises sounding[0][60]; 0x003C90 has velocity 0, which counts as a
// note-off and lowers it.
void MidiIo::trackNote(uint32_t packed) {
    const uint32_t status = packed & 0xF0;
    if (status != 0x80 && status != 0x90) return;
    uint8_t& count = sounding[packed & 0x0F][(packed >> 8) & 0x7F];
    const bool noteOn = status == 0x90 && ((packed >> 16) & 0x7F) != 0;
    if (noteOn) {
        // Stops at 255, since wrapping to 0 would forget every note counted.
        if (count < 0xFF) ++count;
    } else if (count > 0) {
        --count;
    }
}

void MidiIo::releaseSounding() {
    if (outputGone != 0) {  // nothing sounds on a device that is gone, and every send would fail
        for (auto& channel : sounding)
            for (uint8_t& count : channel) count = 0;
        return;
    }
    int released = 0;
    for (uint32_t channel = 0; channel < 16; ++channel) {
        for (uint32_t key = 0; key < 128; ++key) {
            // One note-off per counted note-on. The count drops even when a send fails, so the
            // loop ends.
            for (; sounding[channel][key] > 0; --sounding[channel][key]) {
                // Channel 2, key 60 gives 0x403C82: a note-off with velocity 64. It bypasses
                // sendShort, whose trackNote would lower the same count as the loop does and take
                // a count of 1 through 0 to 255.
                Result r = outShortMsg(outHandle, 0x400080u | channel | (key << 8));
                if (r != kOk) reportOutError(static_cast<int32_t>(r));
                ++released;
            }
        }
    }
    if (released > 0) logPrintf("Sent %d note-offs for notes still sounding.\n", released);
}

int MidiIo::sendBytes(const unsigned char* bytes, int32_t count) {
    if (count > 3) return sendLong(bytes, count);
    if (count <= 0 || bytes == nullptr) return -1;
    return sendShort(packShort(bytes, static_cast<std::size_t>(count)));
}

int MidiIo::sendEvent(const MevBase& event) {
    if (!event.isA(kMidiMessage) || event.byteCount() <= 0 || !event.bytes) return -1;
    return sendBytes(event.bytes.get(), event.byteCount());
}

int MidiIo::sendLong(const unsigned char* bytes, int32_t count) {
    if (outputOpen == 0 || bytes == nullptr || count <= 0) return -1;
    // Raised before the send, because the done report may arrive on the callback thread before
    // outLongMsg returns.
    ++outWaiting;
    // On the heap: should the device never give it back, it is left to the device, not to a
    // stack frame that has gone.
    auto header = std::make_unique<MidiHeader>();
    // The cast is there because the header's pointer is not const; the bytes are not copied here,
    // so they must stay valid during the call.
    header->data = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    header->bufferLength = static_cast<uint32_t>(count);
    header->flags = 0;
    Result r = outPrepareHeader(outHandle, header.get(), kHeaderSize);
    if (r != kOk) {
        if (r == kNoDevice) outputGone = 1;
        reportOutError(static_cast<int32_t>(r));
        // No done report will come for a message that was not sent, so its count is taken back
        // here.
        lowerOutWaiting(outWaiting);
        return -1;
    }
    r = outLongMsg(outHandle, header.get(), kHeaderSize);
    if (r != kOk) {
        if (r == kNoDevice) outputGone = 1;
        reportOutError(static_cast<int32_t>(r));
        outUnprepareHeader(outHandle, header.get(), kHeaderSize);
        lowerOutWaiting(outWaiting);
        return -1;
    }
    const bool finished = waitLongDone();
    if (!takeBackLong(std::move(header), finished)) return -1;
    // A message that timed out is a failure even when its header came back after the reset.
    return finished ? 0 : -1;
}

// Unprepares a long message's header once the device has let it go, resetting the output first
// when the message was never reported done. False when the device keeps it.
bool MidiIo::takeBackLong(std::unique_ptr<MidiHeader> header, bool finished) {
    Result r;
    if (!finished) {
        r = outReset(outHandle);
        if (r != kOk) reportOutError(static_cast<int32_t>(r));
    }
    r = outUnprepareHeader(outHandle, header.get(), kHeaderSize);
    // Only kStillPlaying is worth another try; any other result ends the loop at once. The tries
    // take about a second at most.
    for (int tries = 0; r == kStillPlaying && tries < kOutputUnprepareAttempts; ++tries) {
        sleepMs(1);
        r = outUnprepareHeader(outHandle, header.get(), kHeaderSize);
    }
    if (r == kOk) return true;
    // Left to the device, which still refers to it: never freed.
    const MidiHeader* const kept = header.release();
    logPrintf("ERROR: the output device keeps a long message of %u bytes; giving up.\n", kept->bufferLength);
    reportOutError(static_cast<int32_t>(r));
    return false;
}

void MidiIo::waitOutputDone() { waitLongDone(); }

bool MidiIo::waitLongDone() {
    bool inTime = true;
    uint32_t deadline = msClock() + kLongWaitMs;
    while (outWaiting > 0) {
        const uint32_t now = msClock();
        // Each overdue message gets a full wait of its own: with outWaiting at 2 and no reports,
        // the count drops after about 1000 ms and again after about 2000 ms, and the result is
        // false.
        if (msDiff(now, deadline) > 0) {
            logPrintf("ERROR: decrementing outWaiting...\n");
            lowerOutWaiting(outWaiting);
            deadline = now + kLongWaitMs;
            inTime = false;
            continue;
        }
        sleepMs(1);
    }
    // Runs even when nothing was waiting, so every call takes about 2 ms.
    sleepUntil(msClock() + 2);
    return inTime;
}

}  // namespace tembrix
