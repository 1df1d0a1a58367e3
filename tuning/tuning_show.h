#pragma once

#include <string>

#include "tuning/note_names.h"
#include "tuning/tuning.h"
#include "tuning/weight_rule.h"

namespace tembrix {

// A fifth or a third more than this many cents from its nearest just ratio is a wolf: about a
// syntonic comma (21.51 cents) off, as the D-A of 5-limit just intonation or a Pythagorean third,
// and more, as the wolf fifth of a meantone. Equal temperament's thirds (13.69 and 15.64 off) are
// none; seconds and tritones are never called so, however far they lie.
inline constexpr double kWolfCents = 20;

// What a tuning file does, as text for a musician: the 12 pitch classes (bend, cents against
// equal temperament and above C), then every interval of the key, each pair of pitch classes
// once (minor and major seconds, minor and major thirds, fifths, tritones), with its cents, the
// nearest just ratio of ratios, how far it lies from it, a mark on the wolves (kWolfCents), and the file's
// weight (and the rule's, where the file's differs). file holds the key of C as the file
// writes it; key moves it up by 0-11 semitones, as loading it does.
// The pitch classes are named with sharps, or with flats.
std::string showText(const Tuning& file, int key, const JustRatios& ratios, const std::string& name,
                     Accidentals accidentals = Accidentals::kSharps);

}  // namespace tembrix
