#pragma once

#include "mev_base.h"

namespace tembrix {

// Every event that is a MIDI message on the wire.
class MidiEvent : public MevBase {
public:
    static constexpr int kType = kMidiMessage;
    static constexpr int kTextIndex = 6;
    using MevBase::MevBase;
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    const char* className() const override { return "MidiEvent"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
};

// The channel-voice messages. A status in 0x80-0xEF sets channel to its low nibble and becomes
// the running status of the factory.
class MevChan : public MidiEvent {
public:
    static constexpr int kType = kChannelVoice;
    static constexpr int kTextIndex = 7;
    static_assert((kType & MidiEvent::kType) == MidiEvent::kType);
    MevChan(int status, int capacity);
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); }
    const char* className() const override { return "MevChan"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }
    // -1 without bytes or when channel disagrees with the status byte's low nibble.
    int getChannel() const override;
    void setChannel(int c) override;  // channel and the status byte's low nibble together
};

// The members every channel class declares alike, after its class head; its own follow. A
// channel class's code carries the channel-voice bits, so isA(kChannelVoice) holds for it.
#define TEMBRIX_CHANNEL_CLASS_BODY(Name, code, index)                          \
public:                                                                        \
    static constexpr int kType = code;                                         \
    static constexpr int kTextIndex = index;                                   \
    static_assert((kType & MevChan::kType) == MevChan::kType);                 \
    using MevChan::MevChan;                                                    \
    std::unique_ptr<MevBase> clone() const override { return cloneAs(*this); } \
    const char* className() const override { return #Name; }                   \
    int typeCode() const override { return kType; }                            \
    int textIndex() const override { return kTextIndex; }

class MevNoteOff : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevNoteOff, 0x4110, 8)
    int isNoteOff() const override { return 1; }
};
class MevNoteOn : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevNoteOn, 0x4120, 9)
    int isNoteOn() const override { return 1; }
    // Velocity 0: replaced in its list by a note-off with velocity 64 (returned; this is
    // destroyed). Not 3 bytes: none, unchanged.
    MevBase* finish() override;
};
class MevAftTch : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevAftTch, 0x4130, 10)
};
class MevControl : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevControl, 0x4140, 11)
};
class MevProgChg : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevProgChg, 0x4150, 12)
};
class MevChnPres : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevChnPres, 0x4160, 13)
};
class MevPchBend : public MevChan {
    TEMBRIX_CHANNEL_CLASS_BODY(MevPchBend, 0x4170, 14)
    // Data bytes from a bend amount: value = 8192 + trunc(offset), offset = amount / range * 80.92
    // in double, clamped to -8192..8191 first (NaN gives 0), so the value is always 0..16383.
    // -1 when the status byte is missing.
    int setBend(double amount, int range);
    // Data bytes from a 14-bit value (8192 the centre), clamped to 0..16383. -1 when the status
    // byte is missing.
    int setBend14(int value);
    // The 14-bit value of the data bytes (7 bits of each); -1 unless the event holds all 3 bytes.
    int bend14() const;
};

#undef TEMBRIX_CHANNEL_CLASS_BODY

// True when setBend(amount, range) sends amount as it is: its offset lies within -8192..8191
// (NaN does not), so no clamping takes place.
bool bendWithinRange(double amount, int range);

// Channel pressure or pitch bend: isA(MevChnPres::kType), which holds for both because the
// pitch-bend code carries every bit of the channel-pressure code (and no other class's code does:
// checked in text_classes.h).
inline bool isChannelPressureOrPitchBend(const MevBase& e) { return e.isA(MevChnPres::kType); }

}  // namespace tembrix
