#pragma once

#include "tuning/pitch_state.h"
#include "tuning/score_table.h"
#include "tuning/tuning_list.h"

namespace tembrix {

// Tuning::goodness for many tunings at once. The pairs of sounding pitch classes and their
// volume products are the same for every tuning, so they are found once; a block of tunings is
// then summed side by side, each sum in goodness's own order of additions with the same
// operands (so each score is bit-identical to goodness), which lets the independent sums
// overlap in the CPU. Real-time safe.
class PairScorer {
public:
    explicit PairScorer(const PitchState& s);

    // The pitch classes whose vol is not 0, bit p for pitch class p.
    unsigned withVolume() const { return withVolume_; }
    double totalVols() const { return total_; }

    // scores[k] = goodness of the k-th tuning of block, k < n (n: its tunings, at most kBlock).
    void scoreBlock(const ScoreTable::Block& block, int n, double* scores) const;
    // The same for tunings of no table: n of them, at most ScoreTable::kBlock.
    void scoreTunings(const Tuning* const* tunings, int n, double* scores) const;

private:
    // quotients[k] = the goodness of the k-th slot of block, k < kBlock, the pairs not empty.
    void sumBlockSse2(const ScoreTable::Block& block, double* quotients) const;
    void sumBlockAvx2(const ScoreTable::Block& block, double* quotients) const;

    struct Pair {
        double product;  // vols[j] * vols[i], not 0
        int row;         // ScoreTable::pairIndex(i, j)
        int i, j;
    };
    double total_;
    Pair pairs_[ScoreTable::kPairs];
    int pairCount_ = 0;
    unsigned withVolume_ = 0;
};

// Calls take(tuning, goodness) for every tuning of the list in list order, each goodness
// bit-identical to Tuning::goodness for the scorer's state. Through the list's score table; on
// the process thread while that is out of date (it is not rebuilt there), through the tunings
// themselves.
template <typename Take>
void scoreEach(const TuningList& tunings, const PairScorer& scorer, Take&& take) {
    double scores[ScoreTable::kBlock];
    if (const ScoreTable* table = tunings.scoreTable()) {
        for (int b = 0; b < table->blockCount(); ++b) {
            const int n = table->countOf(b);
            scorer.scoreBlock(table->block(b), n, scores);
            const Tuning* const* block = table->tuningsOf(b);
            for (int k = 0; k < n; ++k) take(*block[k], scores[k]);
        }
        return;
    }
    const Tuning* block[ScoreTable::kBlock];
    auto it = tunings.begin();
    while (it != tunings.end()) {
        int n = 0;
        for (; n < ScoreTable::kBlock && it != tunings.end(); ++it) block[n++] = &*it;
        scorer.scoreTunings(block, n, scores);
        for (int k = 0; k < n; ++k) take(*block[k], scores[k]);
    }
}

}  // namespace tembrix
