#pragma once

#include <string>

#include "tuning/tuning.h"
#include "tuning/weight_rule.h"

namespace tembrix {

// An interval more than this many cents from its nearest just ratio is a wolf.
inline constexpr double kWolfCents = 12;

// What a tuning file does, as text for a musician: the 12 pitch classes (bend, cents against
// equal temperament and above C), then every interval of the key, each pair of pitch classes
// once (minor and major seconds, minor and major thirds, fifths, tritones), with its cents, the
// nearest just ratio of ratios, how far it lies from it, a mark on the wolves, and the file's
// weight (and the rule's, where the file's differs). file holds the key of C as the file
// writes it; key moves it up by 0-11 semitones, as loading it does.
std::string showText(const Tuning& file, int key, const JustRatios& ratios, const std::string& name);

}  // namespace tembrix
