#include "tuning/tuning_engine.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>

#include "tuning/tuning_scores.h"

namespace tembrix {

namespace {

// Steps of a plan: transitionMs / intervalMs rounded up, at least 2; 1 when either is below 1.
int32_t stepCount(int32_t transitionMs, int32_t intervalMs) {
    if (transitionMs < 1 || intervalMs < 1) return 1;
    int32_t n = transitionMs / intervalMs;
    if (transitionMs % intervalMs != 0) ++n;
    return std::max(n, int32_t{2});
}

// The offset a plan adds to every target: minus the tuning's mean bend over s when centring.
double offsetOf(const Tuning& t, const PitchState& s, int32_t center) { return center ? -t.meanBend(s) : 0.0; }

// The target of sounding pitch class p under tuning t, in engine units.
double targetOf(const Tuning& t, int p, double offset) { return t.bend(p) * kFileBendToEngine + offset; }

// How far the sounding pitch classes of s move from their bends to a tuning's targets: the
// distances summed in pitch-class order, with the targets as a plan with that tuning sets them.
// The pitch classes are visited as bits, so a tie of few notes costs few steps. The centring
// offset is Tuning::meanBend's, bit for bit: the pitch classes with vols 0 it leaves out add
// zeros to its sums, which change no sum.
class MovementMeter {
public:
    // withVolume: the pitch classes whose vol is not 0; totalVols: s.sumVols().
    MovementMeter(const PitchState& s, unsigned withVolume, double totalVols, int32_t center)
        : state_(s), withVolume_(withVolume), total_(totalVols), center_(center != 0) {
        for (unsigned m = withVolume; m != 0; m &= m - 1) {
            const int p = std::countr_zero(m);
            if (s.vols[p] > 0) sounding_ |= 1u << p;
        }
    }

    double of(const Tuning& t) const {
        const double offset = center_ ? -meanBend(t) : 0.0;
        double sum = 0;
        for (unsigned m = sounding_; m != 0; m &= m - 1) {
            const int p = std::countr_zero(m);
            sum += std::fabs(targetOf(t, p, offset) - state_.bends[p]);
        }
        return sum;
    }

private:
    double meanBend(const Tuning& t) const {
        if (total_ < 1e-05) return 0;
        double sum = 0;
        for (unsigned m = withVolume_; m != 0; m &= m - 1) {
            const int p = std::countr_zero(m);
            sum += t.bend(p) * state_.vols[p] * kFileBendToEngine;
        }
        return sum / total_;
    }

    const PitchState& state_;
    unsigned withVolume_;
    unsigned sounding_ = 0;  // vols > 0
    double total_;
    bool center_;
};

// checkSteady's choice as the scores come in, in list order. Only tunings scoring at least the
// best so far are passed to take, out of line, which returns the new best: the scoring loop keeps
// the best in a register and stays as tight as checkOneVol's.
class SteadyChoice {
public:
    SteadyChoice(const PitchState& s, const PairScorer& scorer, int32_t center)
        : state_(s), scorer_(scorer), center_(center) {}

    // t scores g, not below the best; returns the best.
    __attribute__((noinline)) double take(const Tuning& t, double g) {
        if (g > best_) {
            best_ = g;
            chosen = &t;
            movementKnown_ = false;
            return best_;
        }
        if (chosen == nullptr) return best_;  // g == best_ == -1e20: never chosen
        // The meter and the chosen one's movement are made only once a tie needs them: most
        // plans have no tie, and a tuning beaten later never needs its movement.
        if (!meter_) meter_.emplace(state_, scorer_.withVolume(), scorer_.totalVols(), center_);
        if (!movementKnown_) {
            chosenMovement_ = meter_->of(*chosen);
            movementKnown_ = true;
        }
        if (chosenMovement_ == 0) return best_;  // cannot be beaten
        const double m = meter_->of(t);
        if (m < chosenMovement_) {  // strictly: the earliest of equal movements stays
            chosen = &t;
            chosenMovement_ = m;
        }
        return best_;
    }

    const Tuning* chosen = nullptr;

private:
    double best_ = -1e20;
    const PitchState& state_;
    const PairScorer& scorer_;
    int32_t center_;
    std::optional<MovementMeter> meter_;
    double chosenMovement_ = 0;
    bool movementKnown_ = false;
};

}  // namespace

TuningEngine::TuningEngine() { liveState.linkEvent(&outputList_); }

const Tuning* TuningEngine::checkOneVol(const PitchState& s) const {
    if (tunings.begin() == tunings.end()) return nullptr;  // no tuning loaded
    double best = -1e20;
    const Tuning* chosen = nullptr;
    scoreEach(tunings, PairScorer(s), [&](const Tuning& t, double g) {
        if (g > best) {  // strictly: the earliest of equal tunings stays
            best = g;
            chosen = &t;
        }
    });
    return chosen;
}

void TuningEngine::trackHistory(int32_t horizonMs) {
    PitchState* live = &liveState;
    if (live->next == live || horizonMs != trackedHorizonMs_) resetHistoryTracking();
    trackedHorizonMs_ = horizonMs;
    if (live->next == live) return;
    if (trackedNewest_ == nullptr) {
        trackedNewest_ = trackedFrom_ = live->next;
        trackedSpanMs_ = 0;
    }
    // Snapshots added since (one inserted further back only splits a delta: the spans stay).
    for (PitchState* s = trackedNewest_; s != live->prev;) {
        s = s->next;
        trackedSpanMs_ += s->delta;
    }
    trackedNewest_ = live->prev;
    while (trackedFrom_->next != trackedNewest_ && trackedSpanMs_ - trackedFrom_->next->delta >= horizonMs) {
        trackedSpanMs_ -= trackedFrom_->next->delta;
        trackedFrom_ = trackedFrom_->next;
    }
}

void TuningEngine::forgetBefore(int32_t horizonMs, const MevBase* keep) {
    PitchState* live = &liveState;
    if (live->next == live) return;  // no history
    // The newest snapshot that lies horizonMs or more before the newest one.
    PitchState* cut = live->prev;
    if (trackedNewest_ == live->prev && trackedHorizonMs_ == horizonMs) {
        if (trackedSpanMs_ < horizonMs) return;  // the whole history is younger
        cut = trackedFrom_;
    } else {
        for (int64_t back = 0; back < horizonMs; cut = cut->prev) {
            if (cut->prev == live) return;  // the whole history is younger
            back += cut->delta;
        }
    }
    if (cut == live->next) return;  // nothing older to forget

    int64_t cutMs = 0;  // from the present origin
    for (const PitchState* s = live->next; s != cut->next; s = s->next) cutMs += s->delta;
    // The first event from the cut's time on; the walk stops at keep.
    MevBase* first = outputList_.first();
    int64_t firstMs = first != &outputList_ ? first->delta : 0;
    while (first != &outputList_ && first != keep && firstMs < cutMs) {
        first = first->next;
        if (first != &outputList_) firstMs += first->delta;
    }
    if (first == &outputList_ || firstMs < cutMs) return;

    while (live->next != cut) delete live->next;
    while (outputList_.first() != first) delete outputList_.first();
    cut->delta = 0;
    first->delta = static_cast<int32_t>(std::min<int64_t>(firstMs - cutMs, INT32_MAX));
}

const Tuning* TuningEngine::checkSteady(const PitchState& s, int32_t center) const {
    if (tunings.begin() == tunings.end()) return nullptr;  // no tuning loaded
    const PairScorer scorer(s);
    SteadyChoice choice(s, scorer, center);
    double best = -1e20;
    scoreEach(tunings, scorer, [&](const Tuning& t, double g) {
        if (g >= best) best = choice.take(t, g);  // most tunings score below the best
    });
    return choice.chosen;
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
        const PitchState::SameTimeRun run = s->sameTime();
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

int TuningEngine::planRetune(RetuneQueue& queue, int32_t transitionMs, int32_t intervalMs, int32_t center,
                             int32_t silent, int32_t steady) {
    queue.clear();
    const int32_t n = stepCount(transitionMs, intervalMs);
    const int32_t limit = silent ? transitionMs : intervalMs;

    int32_t credit[kPitchClasses];
    for (int p = 0; p < kPitchClasses; ++p) credit[p] = creditOf(p, limit, intervalMs);

    const Tuning* chosen = steady ? checkSteady(liveState, center) : checkOneVol(liveState);
    if (chosen == nullptr) return -1;
    lastChosen_ = chosen;

    const double offset = offsetOf(*chosen, liveState, center);
    double* target = queue.bends;
    for (int p = 0; p < kPitchClasses; ++p)
        target[p] = liveState.vols[p] > 0 ? targetOf(*chosen, p, offset) : liveState.bends[p];

    const PitchState* firstStep = nullptr;
    for (int32_t k = 0; k < n; ++k) {
        auto* step = new PitchStateNode;  // owned by the queue once appended
        if (step == nullptr) {
            // The pools are dry on the process thread: the glide ends at the last step made.
            if (!queue.empty()) queue.last()->copyBends(queue);
            break;
        }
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
