#pragma once

#include <cstdint>
#include <functional>

#include "events/mev_anch.h"
#include "tuning/pitch_state.h"
#include "tuning/retune_queue.h"
#include "tuning/tuning_list.h"

namespace tembrix {

// Chooses how the 12 pitch-class channels are bent: scores every loaded tuning against the
// loudness of the pitch classes sounding and plans the glide to the best one. Dialog thread
// only; no locks.
class TuningEngine {
public:
    TuningEngine();  // ties liveState and the anchor of the recording to each other
    TuningEngine(const TuningEngine&) = delete;
    TuningEngine& operator=(const TuningEngine&) = delete;

    // The best tuning of `tunings` for s's vols (ties go to the earliest), or none when no
    // tuning is loaded.
    const Tuning* checkOneVol(const PitchState& s) const;

    // The same best goodness, but among the tunings scoring exactly that best, the one that moves
    // s's sounding pitch classes least: the sum, over p = 0-11 with vols[p] > 0, of the distance
    // from s's bend p to the target a plan with that tuning sets (centred when center != 0).
    // Equal movements go to the earliest. None when no tuning is loaded. A steady choice never
    // gives up purity: it only stops equally good keys from trading places under held notes.
    const Tuning* checkSteady(const PitchState& s, int32_t center) const;

    // Empties queue and fills it with the steps gliding the sounding pitch classes from
    // liveState's bends to the best tuning's: n steps, the first with delta 0 and the others
    // intervalMs after each other; the queue's bends become the targets. center != 0 shifts the
    // targets so that their vols-weighted mean is 0. The first step moves each sounding pitch
    // class by the time its channel has kept its bend (at most intervalMs, or transitionMs when
    // silent != 0) over transitionMs, never past its target. The tuning is checkOneVol's, or
    // checkSteady's when steady != 0. 0, or -1 when no tuning is loaded (the queue is then
    // empty). Allocates only the step objects, one per step: callers bound transitionMs (the
    // dialog's setter caps it at 65535 ms). Should the block pools run dry on the process
    // thread, the plan has the steps made so far, the last of them at the targets.
    int planRetune(RetuneQueue& queue, int32_t transitionMs, int32_t intervalMs, int32_t center, int32_t silent,
                   int32_t steady = 0);

    // Told of every plan that chose a tuning, once the queue holds all its steps (the queue's
    // own bends are the targets). For reports; none by default. Dialog thread.
    std::function<void(const Tuning& chosen, const RetuneQueue& queue)> onPlanned;

    // Forgets what no plan can look at any more: the snapshots of liveState's history that lie
    // more than horizonMs before its newest one, but the newest of those (a credit walk from any
    // later snapshot stops there), and the events of the recording before the earliest event from
    // that snapshot's time on, though never keep nor an event after it. The forgotten events
    // must be kept elsewhere (the recording's journal). What is kept measures its time from that
    // snapshot's, so that snapshots and events still stand together. Nothing is forgotten
    // when the events kept would reach back before the snapshot.
    void forgetBefore(int32_t horizonMs, const MevBase* keep);
    // Keeps forgetBefore's cut for horizonMs up to date with the snapshots added since the last
    // call, so that forgetBefore need not walk the whole horizon of history back from the newest
    // snapshot: call it after every pass (it costs the snapshots added since), and
    // resetHistoryTracking whenever liveState is cleared. Without it forgetBefore walks.
    void trackHistory(int32_t horizonMs);
    void resetHistoryTracking() { trackedNewest_ = trackedFrom_ = nullptr; }

    // The tuning the last plan that chose one chose (none before); it stands in `tunings`, so it
    // is good until the list changes.
    const Tuning* lastChosen() const { return lastChosen_; }

    // --- The recording: every event sent, with the time gaps between, oldest first ---
    // Its owner (the relay) appends to it and empties it; everyone else reads it.
    const MevAnch& recording() const { return outputList_; }
    MevBase* lastRecorded() const { return outputList_.last(); }  // the anchor while empty
    // Appends e, which the recording owns from then on; false (e freed) for none or an anchor.
    bool record(std::unique_ptr<MevBase> e) { return outputList_.linkAtEnd(std::move(e)) == 0; }
    // The same for e going in just before at, an event of the recording.
    void recordBefore(MevBase* at, std::unique_ptr<MevBase> e) {
        if (e) e.release()->linkAfter(at->prev);
    }
    int clearRecording() { return outputList_.clear(); }  // how many events there were

    PitchStateAnch liveState;  // present vols and bends, with the snapshot history
    TuningList tunings;

private:
    MevAnch outputList_;
    const Tuning* lastChosen_ = nullptr;
    // The newest snapshot of trackHistory's last call, and the newest one that lies horizon or
    // more before it (or, while none does, the oldest), with the time between the two.
    PitchState* trackedNewest_ = nullptr;
    PitchState* trackedFrom_ = nullptr;
    int64_t trackedSpanMs_ = 0;
    int32_t trackedHorizonMs_ = 0;

    // How long, in ms from 0 to limit, pitch class p's channel has carried its present bend.
    int32_t creditOf(int p, int32_t limit, int32_t intervalMs) const;
};

}  // namespace tembrix
