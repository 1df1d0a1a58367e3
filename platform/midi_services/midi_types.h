#pragma once

#include <cstdint>

// Result codes, callback message codes and the buffer header of our MIDI services layer.
namespace tembrix::midisys {

using Result = uint32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kError = 1;        // unspecified failure
inline constexpr Result kBadDeviceId = 2;  // no device with that index
inline constexpr Result kAllocated = 4;    // the device is open already
inline constexpr Result kInvalidHandle = 5;
inline constexpr Result kBadErrorNumber = 9;  // error text lookup: unknown code
inline constexpr Result kInvalidParam = 11;   // a pointer or size that cannot be used
inline constexpr Result kUnprepared = 64;     // header not prepared
inline constexpr Result kStillPlaying = 65;   // the device still holds the buffer
inline constexpr Result kNotReady = 67;       // no MIDI system for the port
inline constexpr Result kNoDevice = 68;       // the device has gone away
inline constexpr Result kNoDriver = 6;        // a software synth opened no audio output
inline constexpr Result kNoSoundfont = 69;    // a software synth loaded no soundfont
inline constexpr Result kNameTaken = 70;      // another JACK client has our client's name

// Callback message codes.
inline constexpr uint32_t kMimOpen = 961;
inline constexpr uint32_t kMimClose = 962;
inline constexpr uint32_t kMimData = 963;
inline constexpr uint32_t kMimLongData = 964;
inline constexpr uint32_t kMimError = 965;
inline constexpr uint32_t kMimLongError = 966;
inline constexpr uint32_t kMomOpen = 967;
inline constexpr uint32_t kMomClose = 968;
inline constexpr uint32_t kMomDone = 969;
inline constexpr uint32_t kMimMoreData = 972;

inline constexpr int kMapper = -1;           // output index of the MIDI mapper (default output)
inline constexpr uint32_t kHeaderSize = 64;  // the size argument every header call expects
inline constexpr uint32_t kErrorTextSize = 120;

// Header flag bits.
inline constexpr uint32_t kHeaderDone = 1;  // the device has handed the buffer back
inline constexpr uint32_t kHeaderPrepared = 2;
inline constexpr uint32_t kHeaderInQueue = 4;  // the device holds the buffer

// Describes one buffer for long (system exclusive) messages. The program owns the bytes; the
// device holds the header from add-buffer / long-message until it hands it back.
struct MidiHeader {
    char* data = nullptr;
    uint32_t bufferLength = 0;   // bytes at data
    uint32_t bytesRecorded = 0;  // input: bytes received into the buffer
    uint32_t flags = 0;
};

class MidiInDevice;
class MidiOutDevice;
using InHandle = MidiInDevice*;
using OutHandle = MidiOutDevice*;

// Called on the device's own callback thread, never on the caller's. For input data, param1 is
// the packed message (status byte in bits 0-7) or the MidiHeader*, param2 the time stamp in ms
// since the input was started.
using Callback = void (*)(void* device, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);

}  // namespace tembrix::midisys
