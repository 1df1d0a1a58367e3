#pragma once

#include <chrono>

#include "platform/midi_services/cycle.h"

namespace tembrix::midisys {

// A cycle host without a server, for tests and benchmarks that run the cycles themselves on a
// thread of their own: the processor is taken over at once and the cycles' sends go to out.
class CycleHostStub final : public CycleHost {
public:
    explicit CycleHostStub(CycleOutput& out) : out_(out) {}
    void attachProcessor(CycleProcessor&) override {}
    bool waitTakenOver(std::chrono::milliseconds) override { return true; }
    void detachProcessor() override {}
    CycleOutput& midiOutput() override { return out_; }

private:
    CycleOutput& out_;
};

}  // namespace tembrix::midisys
