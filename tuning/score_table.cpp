/*
 * Copies the weights of a list's tunings into blocks and keeps pointers to the tunings themselves,
 * which must stay in place while the table is used.
 */
#include "tuning/score_table.h"

#include "tuning/tuning_list.h"

namespace tembrix {

void ScoreTable::clear() {
    blocks_.clear();
    tunings_.clear();
}

void ScoreTable::rebuild(const TuningList& list) {
    clear();
    for (const Tuning& t : list) append(t);
}

void ScoreTable::append(const Tuning& t) {
    // The 33rd tuning finds count() at 32, hence slot 0 and a new block.
    const int slot = count() % kBlock;
    if (slot == 0) blocks_.emplace_back(Block{});
    Block& block = blocks_.back();
    for (int i = 0; i < kPitchClasses; ++i)
        for (int j = i; j < kPitchClasses; ++j) block.weights[pairIndex(i, j)][slot] = t.weight(i, j);
    tunings_.push_back(&t);
}

}  // namespace tembrix
