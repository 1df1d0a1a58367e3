#include "tuning/tuning_engine.h"

#include <algorithm>

namespace tembrix {

namespace {

// Steps of a plan: transitionMs / intervalMs rounded up, at least 2; 1 when either is below 1.
int32_t stepCount(int32_t transitionMs, int32_t intervalMs) {
    if (transitionMs < 1 || intervalMs < 1) return 1;
    int32_t n = transitionMs / intervalMs;
    if (transitionMs % intervalMs != 0) ++n;
    return std::clamp(n, int32_t{2}, kMaxRetuneSteps);
}

}  // namespace

TuningEngine::TuningEngine() { liveState.linkEvent(&outputList); }

const Tuning* TuningEngine::checkOneVol(const PitchState& s) const {
    if (tunings.begin() == tunings.end()) return nullptr;  // no tuning loaded
    double best = -1e20;
    const Tuning* chosen = nullptr;
    for (const Tuning& t : tunings) {
        const double g = t.goodness(s);
        if (g > best) {
            best = g;
            chosen = &t;
        }
    }
    return chosen;
}

int32_t TuningEngine::creditOf(int p, int32_t limit, int32_t intervalMs) const {
    const PitchState* live = &liveState;
    if (!(live->vols[p] > 0)) return 0;
    int64_t c = 0;
    bool sounded = false;
    for (const PitchState* s = live->prev;; s = s->prev) {
        if (s->vols[p] > 0) sounded = true;
        c += s->next->delta;
        if (c >= limit) return limit;
        if (s == live) break;
        if (s->bends[p] != live->bends[p]) break;
        if (sounded && c > intervalMs) break;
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
    return 0;
}

}  // namespace tembrix
