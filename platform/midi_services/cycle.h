#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// What runs inside the JACK process cycle: the relay (a CycleProcessor) and the built-in synth
// (a CycleRenderer), both handed to the host that runs the cycles (our JACK client). Their
// calls come on the process thread only and are real-time safe: they never allocate from the
// general heap, take a lock another thread holds, write a file or wait.
namespace tembrix::midisys {

// One MIDI message of a cycle.
struct CycleEvent {
    uint32_t offset = 0;             // frame within the cycle
    const uint8_t* bytes = nullptr;  // valid during the cycle only
    std::size_t size = 0;
};

// Where messages sent during a cycle go: the MIDI output port's buffer, or the synth's events.
class CycleOutput {
public:
    // One whole message at a frame offset of the present cycle. Offsets never go down within a
    // cycle: a lower one is taken as the last one used, one past the cycle as its last frame.
    // False (counted as an overload) when it does not fit.
    virtual bool write(uint32_t offset, const uint8_t* bytes, std::size_t size) = 0;

protected:
    ~CycleOutput() = default;
};

struct Cycle {
    // Of this cycle, as the server counts frames (jack_last_frame_time) but never wrapping: its
    // low 32 bits are the server's frame time.
    uint64_t firstFrame = 0;
    uint32_t frames = 0;
    uint32_t sampleRate = 0;
    const CycleEvent* inputs = nullptr;  // what the MIDI input port received, by offset
    std::size_t inputCount = 0;
};

class CycleProcessor {
public:
    virtual void process(const Cycle& cycle) = 0;

protected:
    ~CycleProcessor() = default;
};

// Audio of the cycle: beginCycle comes before the processor runs, render after.
class CycleRenderer {
public:
    virtual void beginCycle(uint32_t frames) = 0;
    virtual void render(uint32_t frames, float* left, float* right) = 0;

protected:
    ~CycleRenderer() = default;
};

// What runs the cycles. Its calls come on the program's threads, never the process thread.
class CycleHost {
public:
    // processor runs in every cycle from the next one on, in place of the inputs' listeners.
    virtual void attachProcessor(CycleProcessor& processor) = 0;
    // Waits until a cycle has run with the processor and everything that arrived before has
    // reached the inputs' listeners. False when that takes longer than timeout (no cycles run:
    // the server has gone) .
    virtual bool waitTakenOver(std::chrono::milliseconds timeout) = 0;
    // Returns once the processor runs no more; input goes to the listeners again.
    virtual void detachProcessor() = 0;
    // The MIDI output port's buffer, for the processor.
    virtual CycleOutput& midiOutput() = 0;

protected:
    ~CycleHost() = default;
};

}  // namespace tembrix::midisys
