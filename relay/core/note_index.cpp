/*
 * Each channel and key has a stack of open note-ons; a note-off pops the newest and folds its
 * count of ended ones into the neighbour below, or into endedBefore.
 */
#include "relay/core/note_index.h"

namespace tembrix {

NoteIndex::NoteIndex() : keys_(16 * 128) {}

void NoteIndex::clear() {
    for (Key& k : keys_) {
        k.open.clear();
        k.endedBefore = 0;
    }
    anyNoteOn_ = false;
    latestNoteOnMs_ = -1;
}

void NoteIndex::noteOn(int channel, int key, int velocity, int64_t recordedMs) {
    at(channel, key).open.push_back({velocity, 0});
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
        match.alreadyUsed = k.endedBefore;
        return match;
    }
    const Open ended = k.open.back();
    k.open.pop_back();
    match.found = true;
    match.velocity = ended.velocity;
    match.alreadyUsed = ended.endedAfter;
    // It and the ended ones newer than it now stand between its older neighbour and the end.
    int& older = k.open.empty() ? k.endedBefore : k.open.back().endedAfter;
    // With note-ons A, B, C and then note-offs: C adds 0 + 1 to B, B reports 1 and adds 1 + 1 to
    // A, A reports 2 and leaves endedBefore at 3.
    older += ended.endedAfter + 1;
    return match;
}

int64_t NoteIndex::sinceLatestNoteOn(int64_t recordedMs) const {
    return anyNoteOn_ ? recordedMs - latestNoteOnMs_ : -1;
}

}  // namespace tembrix
