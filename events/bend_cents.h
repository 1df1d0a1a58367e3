#pragma once

namespace tembrix {

// How far a pitch bend takes a note, as the relay sends it and as a musician reads it. Both the
// live view of the dialog and tembrix-replay --report go through these, so they show the same
// cents for the same bends. Pure arithmetic: any thread, real-time safe.

// The 14-bit pitch bend (8192 the centre) that an engine bend is sent as at a bend range of
// +-bendRangeSemitones: 8192 + trunc(amount / range * 80.92), clamped to 0..16383 (NaN: 8192).
int bend14OfEngineBend(double amount, int bendRangeSemitones);

// Cents away from equal temperament of a 14-bit pitch bend at a bend range of +-semitones.
double centsOfBend14(int bend14, int bendRangeSemitones = 2);

}  // namespace tembrix
