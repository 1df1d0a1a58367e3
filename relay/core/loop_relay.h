#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "relay/core/relay_sink.h"

namespace tembrix {

class MevBase;
class MidiIo;
class Relay;
struct RelaySettings;

// The relay on the MIDI devices of a MidiIo, driven by the dialog's relay loop: each pass takes
// the events the input callback completed in the input list since the last one, hands them to the
// relay in order, and sends what the relay sends to the output device. The thread that runs the
// relay loop only (the dialog's).
class LoopRelay final : public RelaySink {
public:
    LoopRelay(Relay& relay, MidiIo& io) : relay_(relay), io_(io) {}

    // A run on freshly opened devices: the input list is read from its start. end: no more.
    void begin();
    void end() { cursor_ = nullptr; }
    bool running() const { return cursor_ != nullptr; }

    // One pass with the dialog's settings: the clock read at its start and again before the due
    // retune step, or the clock standing at atMs for all of it.
    void pass(const RelaySettings& settings, std::optional<uint32_t> atMs = std::nullopt);
    // A complete input event waits after the cursor.
    bool inputWaiting();
    // The last input event the passes took (the list's anchor before any).
    const MevBase* cursor() const { return cursor_; }
    // For a relay handed to the JACK cycle: the complete events the passes have not taken yet,
    // as copies in arrival order; the cursor moves past them.
    std::vector<std::unique_ptr<MevBase>> takeBacklog();

    // --- RelaySink: to the output device ---
    bool send(const MevBase& message, uint32_t ms, uint32_t offset) override;

private:
    void drainInput();

    Relay& relay_;
    MidiIo& io_;
    const MevBase* cursor_ = nullptr;
};

}  // namespace tembrix
