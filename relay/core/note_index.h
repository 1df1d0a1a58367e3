#pragma once

#include <cstdint>
#include <memory>

namespace tembrix {

// Which note-on a note-off ends, found without walking back through the recording.
//
// The relay pairs a note-off with the latest note-on of its output channel and key that no
// earlier note-off ended, and logs one "ALREADY USED" line for every ended note-on of that
// channel and key that the walk back through the recording would meet on the way (newer than
// the match; all of them when there is none). Per channel and key this keeps the note-ons not
// yet ended, latest last, each with the number of ended note-ons between it and the next newer
// one, so a note-off costs O(1) whatever the length of the recording. The thread that runs the
// relay's passes only (the dialog's, or the JACK process thread).
class NoteIndex {
public:
    NoteIndex();

    void clear();
    // A note-on recorded on channel0to15 with key0to127 and velocity, at recordedMs (the time of
    // the recording's end once it is appended).
    void noteOn(int channel0to15, int key0to127, int velocity, int64_t recordedMs);

    // A note-on recorded that no note-off will look for (one passed through on the percussion
    // channel): it only counts as the latest note-on.
    void noteOnElsewhere(int64_t recordedMs);

    struct Match {
        bool found = false;
        int velocity = 0;     // of the note-on ended, when found
        int alreadyUsed = 0;  // ended note-ons of the channel and key met before it
    };
    // The note-on a note-off on channel and key ends (and it is then ended).
    Match noteOff(int channel0to15, int key0to127);

    // The time from the latest note-on of any channel and key to recordedMs; -1 when there was
    // none in this run.
    int64_t sinceLatestNoteOn(int64_t recordedMs) const;

private:
    struct Open {
        int velocity;
        int endedAfter;  // ended note-ons between this one and the next newer open one (or the end)
    };
    // The open note-ons of one channel and key, latest last: the first few in place, more in a
    // block of the pools (the relay inside the JACK cycle notes note-ons on the process thread)
    // that doubles when full. When the pools have no block for it, a note-on is not noted.
    class OpenNotes {
    public:
        OpenNotes() = default;
        ~OpenNotes();
        OpenNotes(const OpenNotes&) = delete;
        OpenNotes& operator=(const OpenNotes&) = delete;
        bool empty() const { return size_ == 0; }
        Open& back() { return data()[size_ - 1]; }
        bool push(Open open);
        void pop() { --size_; }
        void clear() { size_ = 0; }  // keeps its block

    private:
        static constexpr uint32_t kInPlace = 4;
        Open* data() { return more_ != nullptr ? more_ : inPlace_; }
        Open inPlace_[kInPlace] = {};
        Open* more_ = nullptr;
        uint32_t size_ = 0;
        uint32_t capacity_ = kInPlace;
    };
    struct Key {
        OpenNotes open;
        int endedBefore = 0;  // ended note-ons older than every open one
    };
    Key& at(int channel, int key) {
        return keys_[static_cast<std::size_t>(channel & 0x0F) * 128 + static_cast<std::size_t>(key & 0x7F)];
    }

    std::unique_ptr<Key[]> keys_;
    int64_t latestNoteOnMs_ = -1;
    bool anyNoteOn_ = false;
};

}  // namespace tembrix
