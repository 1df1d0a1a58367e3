#pragma once

#include <cstdint>
#include <memory>

#include "mev_base.h"

namespace tembrix {

// The anchor of an event list. It owns the events of its list.
class MevAnch : public MevBase {
public:
    static constexpr int kType = kAnchor;
    static constexpr int kTextIndex = 1;

    MevAnch(int status = -1, int capacity = -1);
    ~MevAnch() override;  // destroys every event of the list first

    std::unique_ptr<MevBase> clone() const override;  // a new anchor with clones of every event
    int isAnchor() const override { return 1; }
    const char* className() const override { return "MevAnch"; }
    int typeCode() const override { return kType; }
    int textIndex() const override { return kTextIndex; }

    // Appends newGuy (free-standing: the list takes it over; in a list: moved here) and folds
    // the delta-time events standing before it into its delta. -1 when newGuy is an anchor.
    int linkAtEnd(MevBase* newGuy);
    // As above; an event that cannot be appended (an anchor, none) is destroyed, not leaked.
    int linkAtEnd(std::unique_ptr<MevBase> newGuy) {
        if (newGuy == nullptr || newGuy->isAnchor()) return -1;
        return linkAtEnd(newGuy.release());  // takes any other event over
    }
    int clear();  // destroys every event; returns how many there were

    MevBase* first() const { return next; }
    MevBase* last() const { return prev; }

    uint32_t prevTime = 0;  // ms time stamp of the last incoming message appended (input callback)
};

}  // namespace tembrix
