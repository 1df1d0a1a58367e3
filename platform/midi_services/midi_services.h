#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/midi_services/cycle.h"
#include "platform/midi_services/midi_types.h"

// Our MIDI services: input and output devices opened by index, buffers for long messages,
// callbacks on the device's own thread, and the texts of result codes. The dialog's thread
// calls these; none of them may be called from a callback of the same device.
namespace tembrix::midisys {

// --- Input ---
uint32_t inDeviceCount();
Result inDeviceName(int index, std::string& name);  // the product name
// Opens input device index. MIM_OPEN reaches the callback before this returns.
Result inOpen(InHandle* handle, int index, Callback callback, uintptr_t instance);
Result inPrepareHeader(InHandle handle, MidiHeader* header, uint32_t headerSize);
Result inUnprepareHeader(InHandle handle, MidiHeader* header, uint32_t headerSize);  // kStillPlaying while queued
Result inAddBuffer(InHandle handle, MidiHeader* header, uint32_t headerSize);
Result inStart(InHandle handle);  // time stamps count from 0 again
Result inStop(InHandle handle);
// Stops input and, before it returns, hands every queued buffer back (MIM_LONGDATA, bytes
// recorded 0), unless the port keeps them (InputPort::holdsBuffers).
Result inReset(InHandle handle);
// Closes the device; MIM_CLOSE is the last callback and runs before this returns.
Result inClose(InHandle handle);
// The text of a result code into text (size bytes): kOk, kBadErrorNumber for an unknown code,
// kInvalidParam for no buffer.
Result inErrorText(Result code, char* text, uint32_t size);

// --- Output ---
uint32_t outDeviceCount();
Result outDeviceName(int index, std::string& name);                                   // -1: the device the mapper opens
Result outOpen(OutHandle* handle, int index, Callback callback, uintptr_t instance);  // -1: mapper
// Sends the packed message (status in the low byte), as many bytes as the status implies.
Result outShortMsg(OutHandle handle, uint32_t packed);
Result outPrepareHeader(OutHandle handle, MidiHeader* header, uint32_t headerSize);
Result outUnprepareHeader(OutHandle handle, MidiHeader* header, uint32_t headerSize);
// Queues the header's bytes; MOM_DONE reports them sent, and until then the header stays
// with the device (unprepare answers kStillPlaying).
Result outLongMsg(OutHandle handle, MidiHeader* header, uint32_t headerSize);
// Hands back every long message not yet done (MOM_DONE) before it returns.
Result outReset(OutHandle handle);
Result outClose(OutHandle handle);
Result outErrorText(Result code, char* text, uint32_t size);

// --- The relay inside a process cycle ---
// The host whose cycles can take what the input hears in place of its callback (our JACK
// client), or none.
CycleHost* inCycleHost(InHandle handle);
// Where a processor in host's cycles writes what it sends to the output, or none when the
// output does not sound in those cycles.
CycleOutput* outCycleOutput(OutHandle handle, CycleHost& host);
// Returns once the input has delivered to its callback everything it took so far.
Result inFlush(InHandle handle);

// The index of the first device listed under name, or -1.
int findInputDevice(const std::string& name);
int findOutputDevice(const std::string& name);

// Our own ports on the MIDI system, for other programs to connect to (listed whenever a MIDI
// system may offer them).
inline constexpr const char* kOwnInputName = "Tembrix In";
inline constexpr const char* kOwnOutputName = "Tembrix Out";

// The output device index that the MIDI mapper opens because a source of ports offers it for the
// mapper (the built-in synth), or -1 when the mapper only falls back to the first device.
int mapperOwnDevice();

// --- Ports coming and going ---
// Whoever hears that ports appeared, went or were renamed (JACK's port registration, the ALSA
// sequencer's announcements, virtual devices made or gone) calls notifyDevicesChanged, on its own
// thread. The handler (one; empty: none) is then called on that thread: it must only note the
// change and wake whoever lists the devices again. Any thread may set it.
void setDevicesChangedHandler(std::function<void()> handler);
void notifyDevicesChanged();

// Closes what is left of a MIDI system whose server has gone (our JACK client), so that a
// server started again is found afresh; the dialog's thread calls it once a device has
// reported itself gone. True when something was closed.
bool closeGoneSystems();

}  // namespace tembrix::midisys
