/*
 * Keeps a stack of open note-ons per channel and key: noteOn pushes, noteOff pops the newest and
 * folds its count into the entry below. The latest note-on time is shared by all stacks. clear()
 * empties everything but keeps grown blocks.
 */
#include "relay/core/note_index.h"

#include <algorithm>

#include "rt/block_pool.h"

namespace tembrix {

namespace {
constexpr std::size_t kKeys = std::size_t{16} * 128;
}

NoteIndex::OpenNotes::~OpenNotes() { rt::deallocate(more_); }

bool NoteIndex::OpenNotes::push(Open open) {
    if (size_ == capacity_) {
        auto* grown = static_cast<Open*>(rt::allocate(sizeof(Open) * capacity_ * 2));
        if (grown == nullptr) return false;  // counted by the pools
        // Copied before more_ changes, since data() still yields the old storage here.
        std::copy(data(), data() + size_, grown);
        rt::deallocate(more_);
        more_ = grown;
        capacity_ *= 2;
    }
    data()[size_++] = open;
    return true;
}

NoteIndex::NoteIndex() : keys_(std::make_unique<Key[]>(kKeys)) {}

void NoteIndex::clear() {
    for (std::size_t i = 0; i < kKeys; ++i) {
        keys_[i].open.clear();
        keys_[i].endedBefore = 0;
    }
    anyNoteOn_ = false;
    latestNoteOnMs_ = -1;
}

void NoteIndex::noteOn(int channel, int key, int velocity, int64_t recordedMs) {
    at(channel, key).open.push({velocity, 0});
    latestNoteOnMs_ = recordedMs;
    anyNoteOn_ = true;
}

void NoteIndex::noteOnElsewhere(int64_t recordedMs) {
    latestNoteOnMs_ = recordedMs;
    anyNoteOn_ = true;
}

NoteIndex::Match NoteIndex::noteOff(int channel, int key) {
    Key& k = at(channel, key);
    Match match;
    if (k.open.empty()) {
        // The count stays as it is: nothing was ended by this note-off.
        match.alreadyUsed = k.endedBefore;
        return match;
    }
    const Open ended = k.open.back();
    k.open.pop();
    match.found = true;
    match.velocity = ended.velocity;
    match.alreadyUsed = ended.endedAfter;
    // It and the ended ones newer than it now stand between its older neighbour and the end.
    int& older = k.open.empty() ? k.endedBefore : k.open.back().endedAfter;
    // Three note-ons, then three note-offs: alreadyUsed comes out 0, 1, 2, and endedBefore ends at
    // 3.
    older += ended.endedAfter + 1;
    return match;
}

int64_t NoteIndex::sinceLatestNoteOn(int64_t recordedMs) const {
    // The flag decides, as subtracting the initial -1 would give recordedMs + 1.
    return anyNoteOn_ ? recordedMs - latestNoteOnMs_ : -1;
}

}  // namespace tembrix
