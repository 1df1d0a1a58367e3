// The input list's two ends: the reader's steps and the writer's time stamps, each under
// inputLock (unless the list belongs to the JACK cycle's thread).
#include "log/debug_log.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"

namespace tembrix {

MidiIo::NextInput MidiIo::cloneNextInput(const MevBase* cursor) {
    std::unique_lock<std::mutex> lock = lockInput();
    NextInput next;
    MevBase* s = cursor->next;
    if (s == inputList.get()) return next;
    next.event = s;
    if (!s->isPending()) next.clone = s->clone();
    return next;
}

bool MidiIo::inputWaitingAfter(const MevBase* cursor) {
    std::unique_lock<std::mutex> lock = lockInput();
    const MevBase* s = cursor->next;
    return s != inputList.get() && !s->isPending();
}

void MidiIo::freeInputBefore(const MevBase* cursor) {
    std::unique_lock<std::mutex> lock = lockInput();
    while (inputList->next != cursor) delete inputList->next;
}

void MidiIo::stampDelta(MevBase& event, uint32_t stampMs) {
    uint32_t prev = inputTimeKnown ? inputList->prevTime : stampMs;
    if (msDiff(stampMs, prev) < 0) {
        errPrintf("ERROR: prevTime %ld; thisTime %ld.\n", static_cast<long>(prev), static_cast<long>(stampMs));
        prev = stampMs;
    }
    event.delta = msDiff(stampMs, prev);
    inputList->prevTime = stampMs;
    inputTimeKnown = true;
}

}  // namespace tembrix
