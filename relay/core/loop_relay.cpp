#include "relay/core/loop_relay.h"

#include "log/debug_log.h"
#include "midi/midi_io.h"
#include "platform/midi_services/clock.h"
#include "relay/core/relay.h"

namespace tembrix {

void LoopRelay::begin() { cursor_ = io_.inputAnchor(); }

void LoopRelay::pass(const RelaySettings& settings, std::optional<uint32_t> atMs) {
    relay_.setSettings(settings);
    relay_.setSink(this);
    relay_.beginPass(atMs.value_or(msClock()));
    drainInput();
    // The input list would otherwise grow for as long as the input is open (a keyboard sending
    // MIDI clock adds dozens of events a second). The event under the cursor stays: the next
    // one is found from it.
    if (cursor_ != nullptr && cursor_ != io_.inputAnchor()) io_.freeInputBefore(cursor_);
    relay_.endPass(atMs.value_or(msClock()));
}

// Every complete event after the cursor, in order; an event the callback has not completed
// yet stops the drain until a later pass.
void LoopRelay::drainInput() {
    while (cursor_ != nullptr) {
        MidiIo::NextInput s = io_.cloneNextInput(cursor_);
        if (s.event == nullptr) break;  // the cursor stands last
        if (s.clone == nullptr) {       // the callback has not completed it yet
            logPrintf("I'm saving y'r ass!\n");
            break;
        }
        relay_.input(std::move(s.clone));
        cursor_ = s.event;
    }
}

bool LoopRelay::inputWaiting() { return cursor_ != nullptr && io_.inputWaitingAfter(cursor_); }

std::vector<std::unique_ptr<MevBase>> LoopRelay::takeBacklog() {
    std::vector<std::unique_ptr<MevBase>> backlog;
    while (cursor_ != nullptr) {
        MidiIo::NextInput s = io_.cloneNextInput(cursor_);
        if (s.clone == nullptr) break;
        backlog.push_back(std::move(s.clone));
        cursor_ = s.event;
    }
    return backlog;
}

// A failed send is logged once, by the MidiIo, with its result's text. Once the output is gone
// nothing more is sent; the pass ends and the dialog stops the relay.
bool LoopRelay::send(const MevBase& message, uint32_t, uint32_t) {
    if (io_.outputGone != 0) return false;
    return io_.sendEvent(message) == 0;
}

}  // namespace tembrix
