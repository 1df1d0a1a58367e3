#pragma once

#include <cstdint>

// Counts of what went wrong on the process thread, where nothing may be logged: the service
// thread's log task reports new counts from the writer side. Any thread; real-time safe.
namespace tembrix::rt {

enum class Overload {
    kPoolDry,              // a pool had no block left: a larger class's block stood in
    kPoolsExhausted,       // no pool large enough had a block left: what needed it was not made
    kTooLarge,             // a block larger than any pool's was asked for: what needed it was not made
    kPoolsAtReserve,       // an input message was refused: the pools were down to their reserve
    kReturnFull,           // a large block freed on the process thread waited: the ring to the service was full
    kLogLinesLost,         // the process thread's log queue was full
    kSecondProcessThread,  // a second thread wanted the process thread's mark
    kCycleLate,            // the JACK server reported an xrun: a cycle did not finish in time
    kOutputFull,           // a message did not fit into an output buffer of its cycle
    kInputDropped,         // an input message was dropped: more than a cycle takes, or the hand-over's
    kQueueFull,            // a queue from the process thread to another thread was full
    kCount
};

void countOverload(Overload what) noexcept;
uint64_t overloadCount(Overload what) noexcept;
// A short text for the log line: "a block pool ran dry", ...
const char* overloadText(Overload what) noexcept;

}  // namespace tembrix::rt
