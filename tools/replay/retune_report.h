#pragma once

#include <cstdio>
#include <vector>

#include "tools/replay/replay_run.h"

namespace tembrix {

// Cents away from equal temperament of a 14-bit pitch bend at a bend range of +-semitones.
double centsOfBend14(int bend14, int bendRangeSemitones = 2);

// The retunes as a plain table: time in ms, tuning file, key ("-" for a file whose bends are all
// 0, which is loaded without keys), then per pitch class C to B the
// cents of its target against equal temperament, or "." for a pitch class not sounding.
void printRetuneReport(std::FILE* out, const std::vector<RetuneRow>& rows);

}  // namespace tembrix
