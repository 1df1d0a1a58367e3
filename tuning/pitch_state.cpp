/*
 * Keeps pitch records in a circular list where each delta counts from the record before, so an
 * insertion also corrects the record after it. Records 0 ms apart can carry a summary of their
 * run, with a bare pointer to its oldest record. Whatever moves or destroys a record must
 * therefore clear the summaries after it first. Fill a record, insert it, then call
 * joinSameTimeRun, since inserting wipes the summary.
 */
#include "tuning/pitch_state.h"

#include <algorithm>

#include "events/delta_math.h"

namespace tembrix {

PitchState::PitchState() : prev(this), next(this) {}

PitchState::PitchState(const PitchState& other) : TiedRecord(), prev(this), next(this), delta(other.delta) {
    copyVols(other);
    copyBends(other);
}

PitchState::~PitchState() {
    // Has to come before unlink, which makes next point back here and so hides the later records
    // of the run.
    leaveSameTimeRun();
    unlink();
    // TiedRecord's destructor unties the event.
}

std::unique_ptr<PitchState> PitchState::clone() const { return std::make_unique<PitchState>(*this); }

int PitchState::linkEvent(MevBase* e) {
    tieTo(e);
    return 0;
}

void PitchState::unlink() {
    prev->next = next;
    next->prev = prev;
    prev = this;
    next = this;
}

PitchState* PitchState::insertAfter(PitchState* r) {
    if (isAnchor() || r == nullptr) return nullptr;
    if (r == this || r->next == this) return this;
    leaveSameTimeRun();
    unlink();
    setSameTime({});
    prev = r;
    next = r->next;
    r->next->prev = this;
    r->next = this;
    linkEvent(nullptr);
    next->leaveSameTimeRun();  // its run was reckoned from the record before it, and its delta changes
    next->setSameTime({});
    // Keeps the following record at its time: if it stood 30 ms after r and this one has delta 10,
    // it is left with 20.
    next->delta = addDeltas(next->delta, -int64_t{delta});
    if (next->isAnchor() && next->delta < 0) next->delta = 0;
    return this;
}

void PitchState::leaveSameTimeRun() {
    const PitchState* run = runOldest_;
    if (run == nullptr) return;
    // Later members of a run share its oldest pointer, so the walk ends at the first record with
    // another one, or none.
    for (PitchState* k = next; k != this && k->runOldest_ == run; k = k->next) k->setSameTime({});
}

void PitchState::joinSameTimeRun() {
    SameTimeRun run{this, 0, 0};
    for (int p = 0; p < kPitchClasses; ++p) {
        run.sameBends = static_cast<uint16_t>(run.sameBends | (1u << p));
        if (vols[p] > 0) run.sounding = static_cast<uint16_t>(run.sounding | (1u << p));
    }
    const PitchState& before = *prev;
    // Starts a run of its own after a time step, when alone, behind the anchor, or behind a record
    // that keeps no run.
    if (delta != 0 || &before == this || before.isEntry() == 0 || before.runOldest_ == nullptr) {
        setSameTime(run);
        return;
    }
    run.oldest = before.runOldest_;
    // Comparing with the record before is enough, as its own bits already cover the rest of the
    // run. If only bends[4] differs, 0x0FFF becomes 0x0FEF before the two masks are combined.
    for (int p = 0; p < kPitchClasses; ++p)
        if (bends[p] != before.bends[p]) run.sameBends = static_cast<uint16_t>(run.sameBends & ~(1u << p));
    run.sameBends = static_cast<uint16_t>(run.sameBends & before.runSameBends_);
    run.sounding = static_cast<uint16_t>(run.sounding | before.runSounding_);
    setSameTime(run);
}

double PitchState::sumVols() const {
    double sum = 0;
    for (double v : vols) sum += v;
    return sum;
}

void PitchState::zeroVols() { std::fill(std::begin(vols), std::end(vols), 0.0); }
void PitchState::zeroBends() { std::fill(std::begin(bends), std::end(bends), 0.0); }

void PitchState::copyVols(const PitchState& other) { std::copy(std::begin(other.vols), std::end(other.vols), vols); }

void PitchState::copyBends(const PitchState& other) {
    std::copy(std::begin(other.bends), std::end(other.bends), bends);
}

std::unique_ptr<PitchState> PitchStateNode::clone() const { return std::make_unique<PitchStateNode>(*this); }

PitchStateAnch::~PitchStateAnch() { clear(); }

int PitchStateAnch::append(PitchState* entry) {
    // The anchor's prev is the last entry, or the anchor itself in an empty list, so both cases
    // insert at the end.
    return entry != nullptr && entry->insertAfter(prev) != nullptr ? 0 : -1;
}

int PitchStateAnch::append(std::unique_ptr<PitchState> entry) {
    if (entry == nullptr || entry->isAnchor()) return -1;  // entry deleted on return
    return append(entry.release());                        // the list owns it now
}

int PitchStateAnch::clear() {
    int deleted = 0;
    // Each delete moves next on through the entry's destructor, which is what ends the loop.
    while (next != this) {
        delete next;  // unlinks it
        ++deleted;
    }
    delta = 0;
    zeroVols();
    zeroBends();
    return deleted;
}

int PitchStateAnch::dropFirst() {
    if (next == this) return -1;
    delete next;
    return 0;
}

}  // namespace tembrix
