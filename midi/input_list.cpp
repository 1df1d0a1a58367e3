// The input list's two ends: the reader's steps and the writer's time stamps, each under
// inputLock.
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

void MidiIo::stampDelta(MevBase& event, uint32_t stampMs) { event.delta = stamps_.deltaFor(stampMs); }

}  // namespace tembrix
