#pragma once

// Control change numbers (data byte 1 of a MevControl) of the MIDI 1.0 specification that the
// relay handles by name.
namespace tembrix::controller {

inline constexpr int kDataEntryMsb = 6;
inline constexpr int kDataEntryLsb = 38;
inline constexpr int kSustain = 64;  // the sustain (damper) pedal: 64-127 down, 0-63 up
inline constexpr int kDataIncrement = 96;
inline constexpr int kDataDecrement = 97;
inline constexpr int kNrpnLsb = 98;
inline constexpr int kNrpnMsb = 99;
inline constexpr int kRpnLsb = 100;
inline constexpr int kRpnMsb = 101;
inline constexpr int kResetAllControllers = 121;

// Registered parameter 0/0: the pitch-bend range, data entry MSB in semitones, LSB in cents.
inline constexpr int kRpnBendRange = 0;
// Registered parameter 127/127: none selected, so later data entries change nothing.
inline constexpr int kRpnNull = 127;

// True for the controllers that change the selected parameter's value.
constexpr bool isDataEntry(int number) {
    return number == kDataEntryMsb || number == kDataEntryLsb || number == kDataIncrement || number == kDataDecrement;
}

}  // namespace tembrix::controller
