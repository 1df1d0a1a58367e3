#pragma once

#include <cstddef>
#include <vector>

#include "tuning/tuning.h"

namespace tembrix {

class TuningList;

// The interval weights of a tuning list, laid out for scoring many tunings at once: the list's
// tunings in list order, in blocks of kBlock, and in a block, for each pair of pitch classes
// i <= j (row by row: (0,0), (0,1) ... (0,11), (1,1) ... (11,11)), the weight(i, j) of each of
// its tunings side by side as doubles. A pass over a state's sounding pairs then scores a whole
// block with independent sums, and no index arithmetic per tuning. The slots after the last
// tuning hold weights 0. Building allocates: not on the process thread.
class ScoreTable {
public:
    static constexpr int kBlock = 32;
    static constexpr int kPairs = kPitchClasses * (kPitchClasses + 1) / 2;

    struct alignas(64) Block {
        double weights[kPairs][kBlock];
    };

    // The row of pair (i, j), 0 <= i <= j <= 11.
    static constexpr int pairIndex(int i, int j) { return i * kPitchClasses - i * (i - 1) / 2 + (j - i); }

    void clear();
    void rebuild(const TuningList& list);  // the list's tunings, in list order
    void append(const Tuning& t);          // one more tuning after the others

    int count() const { return static_cast<int>(tunings_.size()); }
    int blockCount() const { return static_cast<int>(blocks_.size()); }
    const Block& block(int b) const { return blocks_[static_cast<std::size_t>(b)]; }
    // The tunings of block b, at most kBlock of them.
    const Tuning* const* tuningsOf(int b) const { return tunings_.data() + static_cast<std::ptrdiff_t>(b) * kBlock; }
    int countOf(int b) const { return count() - b * kBlock < kBlock ? count() - b * kBlock : kBlock; }

private:
    std::vector<Block> blocks_;
    std::vector<const Tuning*> tunings_;
};

}  // namespace tembrix
