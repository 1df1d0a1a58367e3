#pragma once

namespace tembrix {

class MevBase;

// A record that an event's v1p link points at (a pitch-state snapshot). The record points back
// at the event; the two links are always set and cleared together, from either side, so that
// destroying either one never leaves the other dangling.
class TiedRecord {
public:
    TiedRecord() = default;
    TiedRecord(const TiedRecord&) = delete;
    TiedRecord& operator=(const TiedRecord&) = delete;

    // Unties from the present event (its v1p becomes none), then ties to e (none: stay untied).
    void tieTo(MevBase* e);
    MevBase* tiedEvent() const { return event; }

protected:
    ~TiedRecord();  // unties

private:
    friend class MevBase;
    MevBase* event = nullptr;  // not owned
};

}  // namespace tembrix
