#include <cstring>

#include "tuning/pitch_state.h"
#include "tuning/tuning.h"
#include "tuning/tuning_scores.h"

namespace tembrix {

double Tuning::goodness(const PitchState& s) const {
    const double total = s.sumVols();
    if (total < 1e-20) return 0;

    // The pitch classes with a volume, ascending: pairs with a silent member add nothing, and
    // visiting only the others keeps the order of the additions, hence the exact sum.
    int sounding[kPitchClasses];
    int n = 0;
    for (int i = 0; i < kPitchClasses; ++i) {
        if (s.vols[i] != 0) sounding[n++] = i;
    }

    double sum = 0;
    for (int a = 0; a < n; ++a) {
        const int i = sounding[a];
        for (int b = a; b < n; ++b) {
            const int j = sounding[b];
            const double p = s.vols[j] * s.vols[i];
            if (p != 0) sum += weights[j][i] * p;  // weight(i, j)
        }
    }
    return sum / total;
}

double Tuning::meanBend(const PitchState& s) const {
    double sum = 0;
    double total = 0;
    for (int i = 0; i < kPitchClasses; ++i) {
        sum += bends[static_cast<std::size_t>(i)] * s.vols[i] * kFileBendToEngine;
        total += s.vols[i];
    }
    if (total < 1e-05) return 0;
    return sum / total;
}

namespace {

// The scoring of a block, in lanes of 2 doubles (SSE) or 4 (AVX): each lane of a vector is an
// operation of its own, in the order written, so every lane sums as goodness does, and machines
// with AVX score with half the instructions and the same results.
typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));

// Sums kWidth slots of a block from slot first on, 8 vectors at a time (8 registers of sums).
template <typename Lanes>
struct BlockSums {
    static constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(double));
    static constexpr int kVectors = 8;
    static constexpr int kWidth = kLanes * kVectors;
    static_assert(ScoreTable::kBlock % kWidth == 0);

    // quotients[k] = (sum over the pairs of weights[row][k] * product) / total, for the kWidth
    // slots k from first on.
    template <typename Pair>
    __attribute__((always_inline)) static inline void run(const Pair* pairs, int pairCount,
                                                          const ScoreTable::Block& block, int first, double total,
                                                          double* quotients) {
        Lanes sums[kVectors] = {};
        for (int k = 0; k < pairCount; ++k) {
            Lanes product;
            for (int l = 0; l < kLanes; ++l) product[l] = pairs[k].product;
            const double* row = block.weights[pairs[k].row] + first;
#pragma GCC unroll 8  // keeps the sums in registers
            for (std::ptrdiff_t v = 0; v < kVectors; ++v) {
                Lanes w;
                std::memcpy(&w, row + v * kLanes, sizeof w);
                sums[v] += w * product;  // weight(i, j) * p, as goodness adds it
            }
        }
        Lanes divisor;
        for (int l = 0; l < kLanes; ++l) divisor[l] = total;
        for (std::ptrdiff_t v = 0; v < kVectors; ++v) {
            const Lanes q = sums[v] / divisor;
            std::memcpy(quotients + first + v * kLanes, &q, sizeof q);
        }
    }
};

// Asked once, before main: the JACK process thread must not be the first to ask.
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace

PairScorer::PairScorer(const PitchState& s) : total_(s.sumVols()) {
    const bool scoresZero = total_ < 1e-20;
    for (int i = 0; i < kPitchClasses; ++i) {
        if (s.vols[i] == 0) continue;
        withVolume_ |= 1u << i;
        if (scoresZero) continue;
        for (int j = i; j < kPitchClasses; ++j) {
            const double p = s.vols[j] * s.vols[i];
            if (p != 0) pairs_[pairCount_++] = {p, ScoreTable::pairIndex(i, j), i, j};
        }
    }
}

__attribute__((target("avx2"))) void PairScorer::sumBlockAvx2(const ScoreTable::Block& block, double* quotients) const {
    for (int first = 0; first < ScoreTable::kBlock; first += BlockSums<Lanes4>::kWidth)
        BlockSums<Lanes4>::run(pairs_, pairCount_, block, first, total_, quotients);
}

void PairScorer::sumBlockSse2(const ScoreTable::Block& block, double* quotients) const {
    for (int first = 0; first < ScoreTable::kBlock; first += BlockSums<Lanes2>::kWidth)
        BlockSums<Lanes2>::run(pairs_, pairCount_, block, first, total_, quotients);
}

void PairScorer::scoreBlock(const ScoreTable::Block& block, int n, double* scores) const {
    if (total_ < 1e-20) {
        for (int k = 0; k < n; ++k) scores[k] = 0;
        return;
    }
    double quotients[ScoreTable::kBlock];
    if (kHaveAvx2)
        sumBlockAvx2(block, quotients);
    else
        sumBlockSse2(block, quotients);
    std::memcpy(scores, quotients, static_cast<std::size_t>(n) * sizeof(double));
}

void PairScorer::scoreTunings(const Tuning* const* tunings, int n, double* scores) const {
    double sums[ScoreTable::kBlock] = {};
    for (int k = 0; k < pairCount_; ++k) {
        const Pair& pair = pairs_[k];
        for (int b = 0; b < n; ++b) sums[b] += tunings[b]->weight(pair.i, pair.j) * pair.product;
    }
    for (int b = 0; b < n; ++b) scores[b] = total_ < 1e-20 ? 0 : sums[b] / total_;
}

}  // namespace tembrix
