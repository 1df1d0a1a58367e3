#pragma once

#include <cstdint>
#include <memory>

#include "tuning/score_table.h"
#include "tuning/tun_base.h"
#include "tuning/tun_check.h"
#include "tuning/tuning.h"

namespace tembrix {

// The anchor of a tuning list. It owns its members: clear and the destructor delete them.
// Members are only ever Tuning objects (append refuses anchors).
class TuningList : public TunBase {
public:
    TuningList() = default;
    ~TuningList() override;  // deletes every member
    TuningList(const TuningList&) = delete;

    // A new, empty list with this anchor's name and key (members are reached through the links,
    // which a clone does not copy).
    std::unique_ptr<TunBase> clone() const override;
    int isAnchor() const override { return 1; }

    // Links entry at the end, first unlinking it from any list it is in; the list then owns it.
    // -1 when entry is an anchor (nothing changes, the caller keeps it), else 0.
    int append(TunBase* entry);
    // The same for a free-standing object; a refused one is deleted.
    int append(std::unique_ptr<TunBase> entry);

    int count() const;  // members, counted along next
    int clear();        // deletes every member; returns how many

    // Loads one tuning file and appends its tunings: 12 (keys 0-11) when any bend is non-zero,
    // else one without a key. 0, or -1 on any failure (the list is then unchanged). The file is
    // read once (it may be a pipe) and checked as tun_check.h says: a file that has fewer than 19
    // data lines, or no number where a number belongs, does not load; a bend beyond the pitch
    // bend range of bendRangeSemitones loads with a warning. report, when given, gets why it did
    // not load, or the warnings; the log gets one line for either.
    int addTunFile(const char* path);
    int addTunFile(const char* path, TunFileReport* report, int bendRangeSemitones = kDefaultBendRangeSemitones);

    // Walks the Tuning members in list order (range-for).
    class Iterator {
    public:
        Iterator(TunBase* node, const TunBase* anchor) : at(node), end(anchor) { skip(); }
        Tuning& operator*() const { return *static_cast<Tuning*>(at); }
        Tuning* operator->() const { return static_cast<Tuning*>(at); }
        Iterator& operator++() {
            at = at->next();
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at == other.at; }
        bool operator!=(const Iterator& other) const { return at != other.at; }

    private:
        // Passes over non-entries; at the anchor becomes the end (none).
        void skip() {
            while (at != nullptr && at != end && !at->isEntry()) at = at->next();
            if (at == end) at = nullptr;
        }
        TunBase* at;
        const TunBase* end;
    };
    Iterator begin() const { return Iterator(next(), this); }
    Iterator end() const { return Iterator(nullptr, this); }

    // The members' weights laid out for scoring, in list order, or none on the process thread
    // while the table is out of date (elsewhere it is brought up to date here, which allocates).
    // Appending to a list whose table is up to date keeps it so, as loading files does; a
    // member leaving or a member's setWeight puts it out of date.
    const ScoreTable* scoreTable() const;

protected:
    void membersChanged() override { ++generation_; }

private:
    uint64_t generation_ = 0;               // counts every change of the members
    mutable ScoreTable table_;              // the members as of tableGeneration_
    mutable uint64_t tableGeneration_ = 0;  // table_ is up to date when it equals generation_
};

}  // namespace tembrix
