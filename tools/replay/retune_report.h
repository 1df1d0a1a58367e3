#pragma once

#include <cstdio>
#include <vector>

#include "events/bend_cents.h"

#include "tools/replay/replay_run.h"

namespace tembrix {

// What the retunes of a run did to the notes sounding.
struct RetuneSummary {
    std::size_t retunes = 0;
    // Retunes with notes sounding whose tuning file or key differs from the one before them that
    // had notes sounding.
    std::size_t keyChanges = 0;
    double centsMoved = 0;        // the distances from every sounding channel's bend to its target
    std::size_t movesAbove5 = 0;  // of those distances, the ones above 5 cents
};

RetuneSummary summarizeRetunes(const std::vector<RetuneRow>& rows);

// The retunes as a plain table: time in ms, tuning file, key ("-" for a file whose bends are all
// 0, which is loaded without keys), then per pitch class C to B the
// cents of its target against equal temperament, or "." for a pitch class not sounding. Two
// lines beginning with "#" end it with the summary.
void printRetuneReport(std::FILE* out, const std::vector<RetuneRow>& rows);

}  // namespace tembrix
