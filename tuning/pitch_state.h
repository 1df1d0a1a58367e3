#pragma once

#include <cstdint>
#include <memory>

#include "events/tied_record.h"
#include "rt/block_pool.h"
#include "tuning/tuning.h"

namespace tembrix {

class MevBase;

// The engine's view of the 12 pitch-class channels: a loudness and a bend per pitch class, and a
// time delta, as a member of a circular doubly linked list headed by a PitchStateAnch (a lone
// record links to itself). A record may be tied to one event of the output list; the event's
// v1p points back here, and destroying either side unties both.
//
// Ownership: a list owns its entries (its clear and destructor delete them). A free-standing
// record belongs to whoever made it until it is inserted into a list. Records come from the
// block pools (rt/block_pool.h), so the relay makes snapshots and retune steps inside the JACK
// cycle without the general heap; `new` and clone give none there when the pools are dry.
class PitchState : public TiedRecord {
public:
    TEMBRIX_FROM_BLOCK_POOLS
    PitchState();
    PitchState(const PitchState& other);  // copies delta, vols and bends; stands alone, untied
    PitchState& operator=(const PitchState&) = delete;
    virtual ~PitchState();  // unlinks from its list and unties its event

    // A free-standing, untied copy of delta, vols and bends; none for an anchor.
    virtual std::unique_ptr<PitchState> clone() const;
    virtual int isAnchor() const { return 0; }
    virtual int isEntry() const { return 0; }

    // Unties from the present event (its v1p becomes none), then ties to e (none: stays untied).
    int linkEvent(MevBase* e);
    MevBase* event() const { return tiedEvent(); }

    // Moves this record right after r (into r's list, which then owns it), unties it from its
    // event and takes its delta off the record now after it (an anchor's delta floors at 0).
    // None, changing nothing, when this is an anchor or r is none; this, unchanged, when
    // already there.
    PitchState* insertAfter(PitchState* r);

    double sumVols() const;  // added in pitch-class order from 0
    void zeroVols();
    void zeroBends();
    void copyVols(const PitchState& other);
    void copyBends(const PitchState& other);

    PitchState* prev;
    PitchState* next;
    double vols[kPitchClasses] = {};   // summed velocities of the notes held, per pitch class
    double bends[kPitchClasses] = {};  // engine units, 0 = equal temperament
    int32_t delta = 0;                 // ms since the previous record of the list

    // The records of one time in a history: this one and those before it back to `oldest` lie
    // 0 ms apart (every record after oldest, up to this one, has delta 0). Kept as the history
    // grows (joinSameTimeRun), so that the engine's walk back through a burst of snapshots,
    // which adds nothing to its time, crosses it in one step. None where it is not kept; a
    // record that moves or goes takes the runs it was part of with it.
    struct SameTimeRun {
        const PitchState* oldest = nullptr;
        uint16_t sameBends = 0;  // bit p: every record of the run has this one's bends[p]
        uint16_t sounding = 0;   // bit p: some record of the run has vols[p] > 0
    };
    SameTimeRun sameTime() const { return {runOldest_, runSameBends_, runSounding_}; }
    void setSameTime(const SameTimeRun& run) {
        runOldest_ = run.oldest;
        runSameBends_ = run.sameBends;
        runSounding_ = run.sounding;
    }
    // Sets sameTime from the record before this one (joining its run when this delta is 0), once
    // this record's delta, vols and bends are in.
    void joinSameTimeRun();

private:
    // The run's fields fill the padding after delta (a struct of their own would pad to 16
    // bytes), which keeps a record within the 240 bytes of a 256-byte pool block.
    uint16_t runSameBends_ = 0;
    uint16_t runSounding_ = 0;
    const PitchState* runOldest_ = nullptr;

    void unlink();  // joins the neighbours; this then stands alone
    // No record after this one keeps a run that this one is part of (their sameTime is none).
    void leaveSameTimeRun();
};

// An entry: a snapshot of the live state, or a retune step.
class PitchStateNode : public PitchState {
public:
    PitchStateNode() = default;
    PitchStateNode(const PitchState& other) : PitchState(other) {}
    std::unique_ptr<PitchState> clone() const override;
    int isEntry() const override { return 1; }
};
// Snapshots and retune steps are made on the process thread by the thousand in a burst: the
// pools are sized for them in blocks of this class.
static_assert(sizeof(PitchStateNode) <= rt::blockBytes(rt::kPitchStateClass));

// A list anchor; its own vols and bends are the list's present ones (live state) or targets
// (retune queue). It owns its entries.
class PitchStateAnch : public PitchState {
public:
    PitchStateAnch() = default;
    ~PitchStateAnch() override;  // deletes every entry first

    std::unique_ptr<PitchState> clone() const override { return nullptr; }  // never cloned
    int isAnchor() const override { return 1; }

    // Moves entry to the end of this list (the list then owns it): insertAfter the last record.
    // -1 when entry is an anchor or none (nothing changes).
    int append(PitchState* entry);
    // The same for a free-standing record; a refused one is deleted.
    int append(std::unique_ptr<PitchState> entry);

    // Deletes every entry (each unties its event), then zeroes delta, vols and bends; lastSend
    // stays. Returns how many entries were deleted.
    int clear();
    // Deletes the first entry (a retune step once sent). -1 when the list is empty, else 0.
    int dropFirst();

    bool empty() const { return next == this; }
    PitchState* first() const { return next; }
    PitchState* last() const { return prev; }

    uint32_t lastSend = 0;  // clock ms at which the last retune step fell due (retune queue only)
};

}  // namespace tembrix
