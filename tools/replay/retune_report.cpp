/*
 * Turns the retune rows of a replay into totals and a plain text table. Printing walks the rows
 * once to size the file name column and once to write them, then has the totals worked out from
 * the same rows for the closing lines. Nothing is kept between calls.
 */
#include "tools/replay/retune_report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tuning/note_names.h"

namespace tembrix {

RetuneSummary summarizeRetunes(const std::vector<RetuneRow>& rows) {
    RetuneSummary summary;
    summary.retunes = rows.size();
    const RetuneRow* previous = nullptr;  // the last one with notes sounding
    for (const RetuneRow& row : rows) {
        bool sounding = false;
        for (std::size_t p = 0; p < 12; ++p) {
            if (!row.sounding[p]) continue;
            sounding = true;
            const double cents = std::fabs(centsOfBend14(row.targetBend14[p]) - centsOfBend14(row.fromBend14[p]));
            summary.centsMoved += cents;
            // Counted per pitch class, so one retune with three notes sounding can add three; a
            // move of exactly 5 cents is left out.
            if (cents > 5) ++summary.movesAbove5;
        }
        // A silent retune still counts in retunes but leaves previous alone: key 0, a silent row
        // at key 7, then key 0 again from the same file makes no key change.
        if (!sounding) continue;
        if (previous != nullptr && (row.tuningFile != previous->tuningFile || row.key != previous->key))
            ++summary.keyChanges;
        previous = &row;
    }
    return summary;
}

void printRetuneReport(std::FILE* out, const std::vector<RetuneRow>& rows) {
    // Starts at the heading's 11 characters, so shorter names still line up under it.
    int width = static_cast<int>(std::string("tuning_file").size());
    for (const RetuneRow& row : rows) width = std::max(width, static_cast<int>(row.tuningFile.size()));
    std::fprintf(out, "%9s  %-*s  %-3s", "time_ms", width, "tuning_file", "key");
    for (int p = 0; p < 12; ++p) std::fprintf(out, " %7s", pitchClassName(p));
    std::fprintf(out, "\n");
    for (const RetuneRow& row : rows) {
        const char* key = row.key >= 0 && row.key < 12 ? pitchClassName(row.key) : "-";  // a tuning without keys
        std::fprintf(out, "%9u  %-*s  %-3s", static_cast<unsigned>(row.atMs), width, row.tuningFile.c_str(), key);
        for (std::size_t p = 0; p < 12; ++p) {
            if (row.sounding[p])
                std::fprintf(out, " %+7.2f", centsOfBend14(row.targetBend14[p], row.bendRangeSemitones));
            else
                std::fprintf(out, " %7s", ".");
        }
        std::fprintf(out, "\n");
    }
    const RetuneSummary s = summarizeRetunes(rows);
    std::fprintf(out, "# %zu retunes, %zu changes of tuning file or key while notes sound\n", s.retunes, s.keyChanges);
    // With no retunes the average prints as 0.00 instead of dividing by zero.
    std::fprintf(out,
                 "# the notes sounding moved %.2f cents in all (%.2f per retune), %zu times by more than 5 cents\n",
                 s.centsMoved, s.retunes > 0 ? s.centsMoved / static_cast<double>(s.retunes) : 0.0, s.movesAbove5);
}

}  // namespace tembrix
