#include "relay/core/run_recorder.h"

#include <memory>

#include "events/hex_text_stream.h"
#include "events/mev_anch.h"
#include "events/mev_dt.h"
#include "events/replace_file.h"
#include "events/smf_of_hex.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "relay/core/take_midi.h"
#include "rt/overload.h"
#include "rt/service.h"
#include "rt/spsc_ring.h"
#include "tuning/tuning_engine.h"

namespace tembrix {

// The journal's sink while the passes run in the JACK cycle. On the process thread, take()
// queues copies of the final events (from the block pools: no heap); on the service thread,
// write() hands them to the journal (opening it with the run's first batch) and writes the
// journal when due. Should the ring ever be full, the rest waits in the recording itself, which
// then forgets nothing, and leaveCycle hands it over.
class CycleJournalFeed final : public RecordingSink {
public:
    explicit CycleJournalFeed(RunRecorder& recorder) : recorder_(recorder) {
        task_ = rt::addServiceTask([](void* self) { static_cast<CycleJournalFeed*>(self)->write(); }, this);
    }
    ~CycleJournalFeed() override {
        stopWriting();
        MevBase* copy = nullptr;
        while (copies_.pop(copy)) delete copy;
    }

    // The process thread.
    void take(MevBase* first, const MevBase* end) override {
        for (MevBase* e = first; e != end && backlogFrom_ == nullptr; e = e->next) {
            MevBase* copy = e->clone().release();
            // No copy (the pools are dry) or no room in the queue: the rest waits for the
            // service, which hands it over from the recording itself.
            if (copy == nullptr || !copies_.push(copy)) {
                delete copy;
                backlogFrom_ = e;
                backlogged_.store(true, std::memory_order_release);
                rt::countOverload(rt::Overload::kQueueFull);
            }
        }
        rt::wakeService();
    }
    bool backlogged() const { return backlogged_.load(std::memory_order_acquire); }

    // The service thread (or, once it writes no more, the dialog's).
    void write() {
        MevAnch batch;
        MevBase* copy = nullptr;
        while (copies_.pop(copy)) copy->linkAfter(batch.last());  // as they were: no folding
        if (batch.first() != &batch) {
            if (!recorder_.journal_ && !openFailed_) openFailed_ = !recorder_.openJournalFile();
            if (recorder_.journal_) recorder_.journal_->take(batch.first(), &batch);
        }
        if (recorder_.journal_) recorder_.journal_->writeIfDue(msClock());
    }
    void stopWriting() {
        if (task_ >= 0) rt::removeServiceTask(task_);
        task_ = -1;
    }
    // After the passes came back: what waited in the recording, up to the feed's last delivery.
    void handOverBacklog(const MevBase* deliveredLast) {
        if (backlogFrom_ == nullptr) return;
        if (!recorder_.journal_ && !openFailed_) openFailed_ = !recorder_.openJournalFile();
        if (recorder_.journal_) recorder_.journal_->take(backlogFrom_, deliveredLast->next);
        backlogFrom_ = nullptr;
    }

private:
    RunRecorder& recorder_;
    rt::SpscRing<MevBase*> copies_{1 << 16};
    MevBase* backlogFrom_ = nullptr;  // process thread, then the dialog's
    std::atomic<bool> backlogged_{false};
    bool openFailed_ = false;
    int task_ = -1;
};

RunRecorder::RunRecorder(TuningEngine& engine) : engine_(engine) {}

RunRecorder::~RunRecorder() = default;

void RunRecorder::begin(bool keepTake, int64_t startSeconds, std::string latest) {
    journal_.reset();  // a journal left open (a run that never ended) stays on disk as it is
    feed_.begin(&engine_.recording());
    engine_.resetHistoryTracking();
    notes_.clear();
    running_ = true;
    keepTake_ = keepTake;
    inputSeen_ = false;
    keepWholeList_ = false;
    stamp_ = takes::stampOf(startSeconds);
    latest_ = std::move(latest);
    lastTake_.clear();
    midiFault_.clear();
    recordedAt_ = inputAt_ = 0;
    recordedMs_ = forgottenAtMs_ = 0;
    journalStatus_.set("");
}

void RunRecorder::inputArrived(int32_t deltaMs, uint32_t passStartMs) {
    if (!inputSeen_) {
        inputSeen_ = true;
        inputAt_ = recordedAt_ = passStartMs;  // no gap before the first
        journalTriedAt_ = passStartMs;
        if (keepTake_ && !cycleFeed_) openJournal();  // in the cycle, the service thread opens it
        return;
    }
    inputAt_ += static_cast<uint32_t>(deltaMs);
    recordGapTo(inputAt_, "input");
}

void RunRecorder::stepDue(uint32_t dueMs) { recordGapTo(dueMs, "retune step"); }

void RunRecorder::gapTo(uint32_t atMs) {
    if (msDiff(atMs, recordedAt_) > 0) recordGapTo(atMs, "stop");
}

void RunRecorder::recordGapTo(uint32_t atMs, const char* what) {
    const int32_t gap = msDiff(atMs, recordedAt_);
    if (gap < 0) {
        logPrintf("GLITCH: %s at %lu stands %ld ms before the recording's end at %lu; no gap recorded.\n", what,
                  static_cast<unsigned long>(atMs), static_cast<long>(-gap), static_cast<unsigned long>(recordedAt_));
        return;
    }
    if (gap == 0) return;
    auto dt = std::make_unique<MevDT>();
    if (!dt) return;  // the pools are dry: the next gap recorded takes this one's time too
    dt->delta = gap;
    dt->setPending(false);
    engine_.record(std::move(dt));
    recordedAt_ = atMs;
    recordedMs_ += gap;
}

void RunRecorder::openJournal() {
    if (openJournalFile()) feed_.addSink(journal_.get());
}

bool RunRecorder::openJournalFile() {
    std::string why;
    const std::string path = takes::journalPath(stamp_, &why);
    journal_ = std::make_unique<RecordingJournal>();
    journal_->reportTo(&journalStatus_);
    if (!path.empty() && journal_->open(path, &why)) {
        journalStatus_.set("");
        return true;
    }
    journal_.reset();
    keepWholeList_ = true;  // written whole at the stop, as without a journal
    const std::string what =
        path.empty() ? std::string("the folder ") + takes::kFolder + " for the takes" : "the recording journal " + path;
    // Said once, not at every try.
    if (journalStatus_.set("No take is being kept: " + what + " cannot be made: " + why +
                           ". Relaying goes on and it is tried again every half second; meanwhile the recording "
                           "is kept in memory for " +
                           latest_ + ", and a crash would lose it."))
        logPrintf("ERROR: cannot make %s: %s.\n",
                  path.empty() ? (std::string("the folder ") + takes::kFolder + " for the takes").c_str()
                               : ("the recording journal " + path).c_str(),
                  why.c_str());
    return false;
}

// A journal that could not be made is tried again every half second; once made, it takes what
// the recording holds so far (the list kept all of it meanwhile) and goes on with the rest.
void RunRecorder::retryJournal(uint32_t nowMs) {
    if (!keepWholeList_ || msDiff(nowMs, journalTriedAt_) < static_cast<int32_t>(kJournalRetryMs)) return;
    journalTriedAt_ = nowMs;
    if (!openJournalFile()) return;
    const MevBase* last = feed_.lastDelivered();
    if (last != &engine_.recording()) journal_->take(engine_.recording().first(), last->next);
    feed_.addSink(journal_.get());
    keepWholeList_ = false;
    logPrintf("The recording journal %s is made after all; it holds the recording so far.\n", journal_->path().c_str());
}

void RunRecorder::enterCycle() {
    if (!running_ || !keepTake_) return;  // tools' own sinks stay where they are
    cycleFeed_ = std::make_unique<CycleJournalFeed>(*this);
    if (journal_) feed_.removeSink(journal_.get());
    feed_.addSink(cycleFeed_.get());
}

void RunRecorder::leaveCycle() {
    if (!cycleFeed_) return;
    cycleFeed_->stopWriting();
    cycleFeed_->write();
    cycleFeed_->handOverBacklog(feed_.lastDelivered());
    feed_.removeSink(cycleFeed_.get());
    cycleFeed_.reset();
    if (journal_) feed_.addSink(journal_.get());
}

void RunRecorder::passEnded(uint32_t nowMs) {
    if (!running_ || !inputSeen_) return;  // a run without input keeps no take
    feed_.deliverFinal();
    // In the cycle the service thread owns the journal (it opens it): not even a look at it here.
    if (!cycleFeed_ && journal_) journal_->writeIfDue(nowMs);
    if (!cycleFeed_ && !journal_ && keepTake_) retryJournal(nowMs);
    if (forgetting_) engine_.trackHistory(kHistoryMs);  // so that forgetting walks no history back
    if (!forgetting_ || keepWholeList_ || (cycleFeed_ && cycleFeed_->backlogged())) return;
    if (recordedMs_ - forgottenAtMs_ < kForgetEveryMs) return;
    forgottenAtMs_ = recordedMs_;
    engine_.forgetBefore(kHistoryMs, feed_.lastDelivered());
}

void RunRecorder::idle() {
    if (!cycleFeed_ && journal_) journal_->writeNow();
}

int RunRecorder::end(std::string* error) {
    if (!running_) return 0;
    running_ = false;
    feed_.deliverRest();
    int result = 0;
    std::string why;
    if (keepTake_ && inputSeen_) {
        result = endTake(why);
        keepMidiFiles(result == 0);
    }
    if (result != 0 && error != nullptr) *error = why;
    if (journal_) feed_.removeSink(journal_.get());
    journal_.reset();
    return result;
}

namespace {

// "why" of an error "path: cannot write: why", or the whole error when it reads otherwise.
std::string reasonOf(const std::string& error, const std::string& path) {
    const std::string prefix = path + ": cannot write: ";
    return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

}  // namespace

// Each message says what is kept, where, and what is not.
int RunRecorder::endTake(std::string& error) {
    if (keepWholeList_) {  // no journal: the list holds the whole recording
        const MevAnch& recording = engine_.recording();
        const auto writeAll = [&recording](std::FILE* stream) {
            HexTextStream text(stream);
            text.write(recording.first(), &recording);
            return text.flush();
        };
        if (replaceFile(latest_.c_str(), writeAll, &error) == 0) return 0;
        logPrintf("ERROR: cannot write the recording %s: %s\n", latest_.c_str(), error.c_str());
        error += "\nThe recording was not saved.";
        return -1;
    }
    if (!journal_->finish()) return endUnfinishedJournal(error);
    std::string why;
    lastTake_ = takes::keepJournal(journal_->path(), stamp_, &why);
    std::string copyError;
    if (lastTake_.empty()) {
        // The journal holds the whole recording and is synced: it becomes a take at the next start.
        const bool copied = takes::copyToLatest(journal_->path(), "", latest_, &copyError) == 0;
        error = "The recording is kept in the journal " + journal_->path() +
                ", which could not be made the run's take (" + why + ") and becomes a take at the next start; " +
                (copied ? latest_ + " holds it too."
                        : latest_ + " could not be written: " + reasonOf(copyError, latest_) + ".");
        return -1;
    }
    logPrintf("The recording is kept as %s.\n", lastTake_.c_str());
    if (takes::copyToLatest(lastTake_, "", latest_, &copyError) == 0) return 0;
    error = "The take is kept in " + lastTake_ + "; " + latest_ +
            " could not be written: " + reasonOf(copyError, latest_) + ".";
    return -1;
}

// A journal that could not take the whole recording: what it holds stays on disk, to become a
// take at the next start, and the rest, which waits in memory, goes to latest with it.
int RunRecorder::endUnfinishedJournal(std::string& error) {
    const std::string& journal = journal_->path();
    const std::string why = journal_->lastError().empty() ? "it could not be synced" : journal_->lastError();
    std::string copyError;
    if (takes::copyToLatest(journal, journal_->pendingText(), latest_, &copyError) == 0) {
        error = "The journal " + journal + " could not take the whole recording (" + why +
                "); the whole recording is kept in " + latest_ +
                ", and what the journal holds becomes a take at the next start.";
        return -1;
    }
    error = "The journal " + journal + " could not take the whole recording (" + why + "), and " + latest_ +
            " could not be written: " + reasonOf(copyError, latest_) +
            ". What the journal holds becomes a take at the next start; the rest of the recording is lost.";
    return -1;
}

// Beside the take, and beside latest once the stop wrote it, the same recording as a Standard
// MIDI File, made when the hex text is safe: latest's is a copy of the take's when latest holds
// the take.
void RunRecorder::keepMidiFiles(bool latestWritten) {
    bool takeHasMidi = false;
    if (!lastTake_.empty()) takeHasMidi = takes::writeMidiBeside(lastTake_, &midiFault_) == 0;
    if (!latestWritten) return;  // the stop says so; the MIDI file beside it stays as it was
    std::string why;
    if (takeHasMidi) {
        if (takes::copyToLatest(smfPathBeside(lastTake_), "", smfPathBeside(latest_), &why) != 0)
            midiFault_ = why + "; the recording is kept in " + latest_;
    } else if (takes::writeMidiBeside(latest_, &why) != 0) {
        midiFault_ += (midiFault_.empty() ? "" : "\n") + why;
    }
}

}  // namespace tembrix
