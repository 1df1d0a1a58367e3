#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/hex_text_stream.h"
#include "relay/core/recording_feed.h"

namespace tembrix {

// What the writing of a run's journal has come to, for the dialog to show while relaying: empty
// while all is well, else what failed and what it means for the recording. Set by whoever writes
// the journal (the dialog's thread, or the service thread while the relay runs in the JACK
// cycle), read on any thread; the call given to setOnChange runs on the setting thread each time
// the text changes, under the status's lock (it may not read the status; it may post).
class JournalStatus {
public:
    std::string problem() const;
    // True when the text changed (onChange was called).
    bool set(const std::string& problem);
    void setOnChange(std::function<void()> onChange);  // any thread; none ({}) stops the calls

private:
    mutable std::mutex mutex_;
    std::string problem_;             // guarded by mutex_
    std::function<void()> onChange_;  // guarded by mutex_
};

// The recording of a run on disk while it is made: its hex event text, streamed to a journal
// file. The relay thread formats the events into memory and writes the text out at event
// boundaries every half second (or sooner when much has gathered); a thread of the journal's own
// syncs the file to disk, so a crash or power loss loses at most about a second. At the end of
// the run the journal is renamed to the run's take. A journal left by a run that never ended is
// made a take of its own at the next start (takeRecoveredJournals).
//
// Relay (dialog) thread: every call. The sync thread only calls fdatasync on the open file.
// A failing write is logged once, said in the status it reports to, and tried again at the next
// write (every half second); the text stays in memory meanwhile.
class RecordingJournal : public RecordingSink {
public:
    RecordingJournal();
    ~RecordingJournal() override;  // an unfinished journal is written out and left as it is
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // Creates path (and nothing else) for a new journal. False when it cannot, with the reason in
    // *why when given, else logged.
    bool open(const std::string& path, std::string* why = nullptr);
    // Where write failures, and the recovery from them, are said.
    void reportTo(JournalStatus* status) { status_ = status; }
    // The reason the last write failed, or empty.
    const std::string& lastError() const { return lastError_; }
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    void take(MevBase* first, const MevBase* end) override;

    // Writes the gathered text when it is due: half a second after the last write, or at once
    // when much has gathered. nowMs: the relay clock.
    void writeIfDue(uint32_t nowMs);
    // Writes the gathered text now (the relay is about to wait).
    void writeNow();

    // The run is over: the text written, the file synced and closed. True when the journal
    // holds the whole recording; false (logged) when some of it could not be written, which
    // then waits in pendingText().
    bool finish();
    const std::string& pendingText() const { return pending_; }

private:
    static constexpr uint32_t kWriteEveryMs = 500;
    static constexpr std::size_t kWriteAtBytes = 1 << 16;

    bool writePending();
    void syncLoop();
    void stopSyncing();

    std::string path_;
    int fd_ = -1;
    std::string pending_;                                   // formatted, not yet written
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> text_;  // writes append to pending_
    std::unique_ptr<HexTextStream> hex_;
    uint32_t lastWriteMs_ = 0;
    bool timed_ = false;    // lastWriteMs_ holds a time
    bool failing_ = false;  // the last write failed (logged once)
    std::string lastError_;
    JournalStatus* status_ = nullptr;

    std::thread syncer_;
    std::mutex syncMutex_;  // guards stopSync_ for the sync thread's wait only
    std::condition_variable syncWake_;
    bool stopSync_ = false;
    std::atomic<uint64_t> written_{0};  // bytes written to the file so far
};

// The takes of a folder: "takes/" with one hex event text file per run that recorded input,
// named by the local date and time the run started ("20261224-193005.hp").
namespace takes {

inline constexpr const char* kFolder = "takes";

// "20261224-193005": the local date and time of secondsSinceEpoch.
std::string stampOf(int64_t secondsSinceEpoch);
// The journal of a run that started at stamp: takes/<stamp>.journal. The folder is made when it
// is missing; empty when it cannot be, with the reason in *why when given, else logged.
std::string journalPath(const std::string& stamp, std::string* why = nullptr);
// Renames a finished journal to takes/<stamp>.hp, or, when that name is taken, <stamp>-2.hp and
// so on. The take's path, or empty (logged, and the reason in *why when given) when it could not
// be renamed.
//
// The hand-over is a link to the take's name, then the journal's name removed (a rename could
// replace a file that appeared meanwhile); a crash between the two leaves one file under both
// names, and the next start's recovery, seeing the take, removes the journal's name alone. So
// a take is kept under exactly one name whatever instant a crash hits.
std::string keepJournal(const std::string& journal, const std::string& stamp, std::string* why = nullptr);
// Every journal in takes/ becomes a take named <stamp>-recovered.hp holding what it holds (an
// empty one is removed, and so is a journal whose hand-over a crash cut short: a take in takes/
// is the same file); each is logged, and its path (takes/...) added to *taken when given. Returns
// how many were recovered.
int takeRecoveredJournals(std::vector<std::string>* taken = nullptr);
// The recording latest ("blahq.hp") made of the file take followed by rest, whole or not at
// all: 0, or -1 (logged, and said in *error when given).
int copyToLatest(const std::string& take, const std::string& rest, const std::string& latest,
                 std::string* error = nullptr);

// Tests only: called at each step of a hand-over (kBeforeLink, kLinked, kUnlinked) when set, so
// that a test can end the process there as a crash would.
enum class HandOverStep { kBeforeLink, kLinked, kUnlinked };
inline void (*handOverHook)(HandOverStep step) = nullptr;

}  // namespace takes

}  // namespace tembrix
