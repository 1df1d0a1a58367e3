#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "relay/core/note_index.h"
#include "relay/core/recording_feed.h"
#include "relay/core/recording_journal.h"

namespace tembrix {

class TuningEngine;

// The recording of one relay run as it is made, at true times: every item stands in the
// engine's recording at the time it happened on the relay's millisecond clock. A gap is
// recorded before an input event up to its arrival and before a retune step up to its due time;
// what follows an item at once (the first step of a plan, the copies, the patch broadcast) adds
// none. While the run goes on, its final events are streamed to the sinks (the journal of the
// take, tembrix-replay's outputs), and what no decision can look at any more is forgotten, so
// memory stays bounded however long the run. The thread that runs the relay's passes only (the
// dialog's); while the relay runs in the JACK cycle (enterCycle to leaveCycle) the passes run on
// the process thread, and the journal is written on the service thread instead, from copies of
// the final events that the passes queue for it through a lock-free ring.
class CycleJournalFeed;

class RunRecorder {
public:
    explicit RunRecorder(TuningEngine& engine);
    ~RunRecorder();

    // A new run whose recording is the engine's (emptied). keepTake: the run's
    // recording goes to a take of its own and to latest ("blahq.hp") when it ends, streamed to
    // a journal meanwhile; tools that keep their own outputs pass false. startSeconds: the
    // run's start, seconds since the epoch, for the take's name.
    void begin(bool keepTake, int64_t startSeconds, std::string latest = "blahq.hp");
    bool running() const { return running_; }

    // An input event drained in the pass that began at passStartMs: deltaMs after the one
    // before, or, for the run's first, at passStartMs. Records the gap up to it.
    void inputArrived(int32_t deltaMs, uint32_t passStartMs);
    // A retune step sent for its due time: the gap up to it.
    void stepDue(uint32_t dueMs);
    // The gap up to atMs, if any (the stop).
    void gapTo(uint32_t atMs);
    bool inputSeen() const { return inputSeen_; }
    // Milliseconds of the recording up to its end (the sum of its gaps).
    int64_t recordedMs() const { return recordedMs_; }
    NoteIndex& notes() { return notes_; }
    RecordingFeed& feed() { return feed_; }

    // The end of a pass at nowMs: new final events go to the sinks, the journal is written when
    // due, and history older than any decision needs is forgotten.
    void passEnded(uint32_t nowMs);
    // The relay is about to wait: the journal writes out what it holds in memory.
    void idle();

    // The passes go to the JACK process thread, and come back: on the dialog's thread while no
    // pass runs. leaveCycle writes what the journal has not taken yet before it returns.
    void enterCycle();
    void leaveCycle();

    // The run is over: the rest of the recording goes to the sinks; with keepTake and input
    // recorded, the take is kept and copied to latest. 0, or -1 when a file could not be
    // written (logged, and said in *error when given, with exactly what was kept and where:
    // "The take is kept in takes/...; blahq.hp could not be written: why."). Once per run;
    // later calls do nothing.
    int end(std::string* error = nullptr);
    // What the last run's Standard MIDI Files beside its take and latest could not be written
    // as, said for the user ("takes/X.mid: cannot write: ...; the recording is kept in
    // takes/X.hp"); empty when they were (or none was due). They never decide end()'s result.
    const std::string& midiFault() const { return midiFault_; }
    // How the journal's writing goes while relaying: a journal that cannot be made or written
    // is said there at once (and tried again every half second, relaying going on), and cleared
    // once it is written again. Any thread may read it.
    JournalStatus& journalStatus() { return journalStatus_; }
    // Whether old history is forgotten as the run goes (yes; tests compare with no).
    void setForgetting(bool on) { forgetting_ = on; }
    // The take the last run was kept as; empty when none.
    const std::string& lastTake() const { return lastTake_; }

    // The longest a plan's credit walk looks back: the longest transition time there can be.
    static constexpr int32_t kHistoryMs = 65535;
    // How much recorded time passes between two looks for history to forget. The cut is kept up
    // to date after every pass (TuningEngine::trackHistory), so a look costs only what it
    // forgets; looking every second keeps that small enough for a pass inside a JACK cycle.
    static constexpr int64_t kForgetEveryMs = 1000;
    // How often a journal that could not be made is tried again, in relay clock ms.
    static constexpr uint32_t kJournalRetryMs = 500;

private:
    friend class CycleJournalFeed;
    void recordGapTo(uint32_t atMs, const char* what);
    void openJournal();
    bool openJournalFile();
    void retryJournal(uint32_t nowMs);
    int endTake(std::string& error);
    void keepMidiFiles(bool latestWritten);
    int endUnfinishedJournal(std::string& error);

    TuningEngine& engine_;
    RecordingFeed feed_;
    NoteIndex notes_;
    JournalStatus journalStatus_;  // before the journal, which reports to it to its end
    std::unique_ptr<RecordingJournal> journal_;
    std::unique_ptr<CycleJournalFeed> cycleFeed_;  // while the passes run in the JACK cycle
    uint32_t journalTriedAt_ = 0;                  // the relay clock at the last try to make the journal
    bool running_ = false;
    bool keepTake_ = false;
    bool inputSeen_ = false;
    // The journal failed: the list keeps everything for the stop. (Set on the service thread while
    // the passes run in the JACK cycle.)
    std::atomic<bool> keepWholeList_{false};
    bool forgetting_ = true;
    std::string stamp_;
    std::string latest_;
    std::string lastTake_;
    std::string midiFault_;
    uint32_t recordedAt_ = 0;  // the clock time the end of the recording stands for
    uint32_t inputAt_ = 0;     // the arrival time of the last input event
    int64_t recordedMs_ = 0;
    int64_t forgottenAtMs_ = 0;  // recordedMs_ at the last look for history to forget
};

}  // namespace tembrix
