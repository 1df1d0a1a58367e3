#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/midi_services/cycle.h"
#include "platform/midi_services/midi_types.h"

// The interface between the device layer and the sources of ports (the MIDI systems, Tembrix's
// own ports, in-process virtual devices, a software synth). A new source is one more backend
// registered with registerBackend; nothing else changes.
namespace tembrix::midisys {

// What an open input port hears goes here. Any thread may call it (a MIDI system's own thread,
// a feeding test); it never blocks for long.
class InputSink {
public:
    virtual ~InputSink() = default;
    // One whole message (a short message or a complete system exclusive), stamped on arrival.
    virtual void onMessage(const uint8_t* bytes, std::size_t n) = 0;
    // The same with a time stamp chosen by the source (ms since the input was started).
    virtual void onMessageAt(const uint8_t* bytes, std::size_t n, uint32_t stampMs) = 0;
    // The device has gone away; nothing more will arrive.
    virtual void onVanished(const char* why) = 0;
};

// An open input port. Destroying it stops delivery: no sink call runs after the destructor.
class InputPort {
public:
    virtual ~InputPort() = default;
    // Polled now and then from the device's callback thread; false once the port is gone.
    virtual bool alive() { return true; }
    // A port that keeps the receive buffers queued to it (test devices): a reset then hands
    // none back; closing the device still does.
    virtual bool holdsBuffers() { return false; }
    // The host whose process cycles can take what this port hears, in place of the sink (our
    // JACK client); none for ports without cycles.
    virtual CycleHost* cycleHost() { return nullptr; }
};

// An open output port. send and alive are never called at the same time (the device layer
// serialises them).
class OutputPort {
public:
    virtual ~OutputPort() = default;
    // Sends one whole message; false when the device is gone.
    virtual bool send(const uint8_t* bytes, std::size_t n) = 0;
    // A port that keeps long messages unfinished (test devices): the layer then never reports
    // them done until the output is reset or closed.
    virtual bool holdsLongMessages() { return false; }
    virtual bool alive() { return true; }
    // Where a processor in host's cycles writes what it sends to this port; none when the port
    // does not sound in those cycles.
    virtual CycleOutput* cycleOutput(CycleHost& /*host*/) { return nullptr; }
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // The product names of the ports this backend offers now, appended in its own order.
    virtual void listInputs(std::vector<std::string>& names) = 0;
    virtual void listOutputs(std::vector<std::string>& names) = 0;
    // local: the index within this backend's last listing; name: the name listed there.
    // On failure none comes back and error holds the result code.
    virtual std::unique_ptr<InputPort> openInput(int local, const std::string& name, InputSink& sink,
                                                 Result& error) = 0;
    virtual std::unique_ptr<OutputPort> openOutput(int local, const std::string& name, Result& error) = 0;
    // The local output index that the MIDI mapper opens, or -1 when this backend has none.
    virtual int mapperOutput(const std::vector<std::string>& /*outputs*/) { return -1; }
};

// Adds a backend after the built-in ones (system ports, Tembrix's ports, in-process virtual
// devices); its ports are numbered after theirs. Not to be called while devices are open.
void registerBackend(std::unique_ptr<MidiBackend> backend);

}  // namespace tembrix::midisys
