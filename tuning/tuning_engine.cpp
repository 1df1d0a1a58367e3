#include "tuning/tuning_engine.h"

#include <algorithm>

namespace tembrix {

namespace {

// Steps of a plan: transitionMs / intervalMs rounded up, at least 2; 1 when either is below 1.
int32_t stepCount(int32_t transitionMs, int32_t intervalMs) {
    if (transitionMs < 1 || intervalMs < 1) return 1;
    int32_t n = transitionMs / intervalMs;
    if (transitionMs % intervalMs != 0) ++n;
    return std::max(n, int32_t{2});
}

// Tuning::goodness for many tunings at once. The pairs of sounding pitch classes and their
// volume products are the same for every tuning, so they are found once; a block of tunings is
// then summed side by side, each in goodness's own order of additions (so each score is
// bit-identical to goodness), which lets the independent sums overlap in the CPU.
class PairScorer {
public:
    static constexpr int kBlock = 8;

    explicit PairScorer(const PitchState& s) : total(s.sumVols()) {
        if (total < 1e-20) return;  // every score is 0
        for (int i = 0; i < kPitchClasses; ++i) {
            if (s.vols[i] == 0) continue;
            for (int j = i; j < kPitchClasses; ++j) {
                const double p = s.vols[j] * s.vols[i];
                if (p != 0) pairs[pairCount++] = {i, j, p};
            }
        }
    }

    // scores[b] = goodness of block[b] for the state, b < n (n at most kBlock).
    void score(const Tuning* const* block, int n, double* scores) const {
        static const Tuning kNone;  // fills a short block, so the block loop has a fixed length
        const Tuning* full[kBlock];
        for (int b = 0; b < kBlock; ++b) full[b] = b < n ? block[b] : &kNone;
        double sums[kBlock] = {};
        for (int k = 0; k < pairCount; ++k) {
            const Pair& pair = pairs[k];
#pragma GCC unroll 8  // keeps the kBlock sums in registers
            for (int b = 0; b < kBlock; ++b)
                sums[b] += full[b]->weight(pair.i, pair.j) * pair.product;
        }
        for (int b = 0; b < n; ++b) scores[b] = total < 1e-20 ? 0 : sums[b] / total;
    }

private:
    struct Pair {
        int i, j;
        double product;
    };
    double total;
    Pair pairs[kPitchClasses * (kPitchClasses + 1) / 2];
    int pairCount = 0;
};

}  // namespace

TuningEngine::TuningEngine() { liveState.linkEvent(&outputList); }

const Tuning* TuningEngine::checkOneVol(const PitchState& s) const {
    if (tunings.begin() == tunings.end()) return nullptr;  // no tuning loaded
    const PairScorer scorer(s);
    double best = -1e20;
    const Tuning* chosen = nullptr;
    const Tuning* block[PairScorer::kBlock];
    double scores[PairScorer::kBlock];
    auto it = tunings.begin();
    while (it != tunings.end()) {
        int n = 0;
        for (; n < PairScorer::kBlock && it != tunings.end(); ++it) block[n++] = &*it;
        scorer.score(block, n, scores);
        for (int b = 0; b < n; ++b) {
            if (scores[b] > best) {  // strictly: the earliest of equal tunings stays
                best = scores[b];
                chosen = block[b];
            }
        }
    }
    return chosen;
}

int32_t TuningEngine::creditOf(int p, int32_t limit, int32_t intervalMs) const {
    const PitchState* live = &liveState;
    if (!(live->vols[p] > 0)) return 0;
    int64_t c = 0;
    bool sounded = false;
    const unsigned bit = 1u << p;
    for (const PitchState* s = live->prev;; s = s->prev) {
        if (s->vols[p] > 0) sounded = true;
        c += s->next->delta;
        if (c >= limit) return limit;
        if (s == live) break;
        if (s->bends[p] != live->bends[p]) break;
        if (sounded && c > intervalMs) break;
        // The snapshots before s at s's time add nothing to c, so they end the walk only by a bend
        // other than s's (then c is what it is now) or by a sounding pitch class once c is past
        // intervalMs; else the walk goes on before the oldest of them. A burst is crossed at once.
        const PitchState::SameTimeRun& run = s->sameTime;
        if (run.oldest == nullptr || run.oldest == s) continue;
        if ((run.sameBends & bit) == 0) break;
        if ((run.sounding & bit) != 0) {
            if (c > intervalMs) break;
            sounded = true;
        }
        s = run.oldest;
    }
    return static_cast<int32_t>(std::max<int64_t>(c, 0));
}

int TuningEngine::planRetune(RetuneQueue& queue, int32_t transitionMs, int32_t intervalMs,
                             int32_t center, int32_t silent) {
    queue.clear();
    const int32_t n = stepCount(transitionMs, intervalMs);
    const int32_t limit = silent ? transitionMs : intervalMs;

    int32_t credit[kPitchClasses];
    for (int p = 0; p < kPitchClasses; ++p) credit[p] = creditOf(p, limit, intervalMs);

    const Tuning* chosen = checkOneVol(liveState);
    if (chosen == nullptr) return -1;

    const double offset = center ? -chosen->meanBend(liveState) : 0.0;
    double* target = queue.bends;
    for (int p = 0; p < kPitchClasses; ++p) {
        target[p] = liveState.vols[p] > 0 ? chosen->bends[p] * kFileBendToEngine + offset
                                          : liveState.bends[p];
    }

    const PitchState* firstStep = nullptr;
    for (int32_t k = 0; k < n; ++k) {
        auto* step = new PitchStateNode;  // owned by the queue once appended
        step->delta = k == 0 ? 0 : intervalMs;
        queue.append(step);
        if (k == n - 1) {
            step->copyBends(queue);
        } else if (k == 0) {
            for (int p = 0; p < kPitchClasses; ++p) {
                // At most all the way: a credit above transitionMs would overshoot the target.
                const double factor = std::min(1.0, double(credit[p]) / double(transitionMs));
                const double from = liveState.bends[p];
                step->bends[p] = from + factor * (target[p] - from);
            }
        } else {
            const double along = double(k) / double(n - 1);
            for (int p = 0; p < kPitchClasses; ++p) {
                const double from = firstStep->bends[p];
                step->bends[p] = from + along * (target[p] - from);
            }
        }
        if (k == 0) firstStep = step;
    }
    queue.delta = 0;
    if (onPlanned) onPlanned(*chosen, queue);
    return 0;
}

}  // namespace tembrix
