/*
 * Keeps the recording of a run in a file while it is made, then turns that file into a take.
 * Events become hex text in a string in memory, writeIfDue and writeNow move the string to the
 * file, and a separate thread syncs the file. Both threads use the descriptor, so it may be closed
 * only after the thread has been joined; the count of written bytes tells the thread when there is
 * something to sync. A journal is opened, fed and finished in that order, and the functions in
 * takes then rename, recover or copy files by path.
 */
#include "relay/core/recording_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "events/mev_base.h"
#include "events/replace_file.h"
#include "log/debug_log.h"
#include "platform/midi_services/clock.h"
#include "relay/core/take_midi.h"

namespace tembrix {

namespace {

// A stream whose writes append to a string.
ssize_t appendToString(void* cookie, const char* data, size_t n) {
    static_cast<std::string*>(cookie)->append(data, n);
    return static_cast<ssize_t>(n);
}

// The string must outlive the stream. Text can sit in the stream's own buffer until fflush or
// fclose, so the string is complete only after one of them.
std::FILE* stringStream(std::string* text) {
    cookie_io_functions_t io{};
    io.write = appendToString;
    return fopencookie(text, "w", io);
}

int closeStream(std::FILE* stream) { return stream != nullptr ? std::fclose(stream) : 0; }

}  // namespace

std::string JournalStatus::problem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
}

// Returns whether the text changed. The same problem set again calls nobody, so a failure met at
// every retry is announced once. The callback must not call back into this object, as the mutex is
// still held.
bool JournalStatus::set(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (problem == problem_) return false;
    problem_ = problem;
    if (onChange_) onChange_();  // under the lock: setOnChange({}) waits for a call under way
    return true;
}

void JournalStatus::setOnChange(std::function<void()> onChange) {
    std::lock_guard<std::mutex> lock(mutex_);
    onChange_ = std::move(onChange);
}

RecordingJournal::RecordingJournal() : text_(nullptr, closeStream) {}

// Does nothing after finish, which leaves fd_ at -1. Otherwise the waiting text gets one last
// write, and the thread is joined before the close because it uses fd_.
RecordingJournal::~RecordingJournal() {
    if (fd_ < 0) return;
    writePending();
    stopSyncing();
    close(fd_);
}

bool RecordingJournal::open(const std::string& path, std::string* why) {
    // O_EXCL makes this fail when the path exists already, so an earlier recording is not
    // overwritten.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const std::string reason = std::strerror(errno);
        if (why != nullptr) *why = reason;
        // A caller that passes why gets the reason and does the telling; the log is used only when
        // nobody asked for it.
        if (why == nullptr)
            logPrintf("ERROR: cannot make the recording journal %s: %s.\n", path.c_str(), reason.c_str());
        return false;
    }
    path_ = path;
    pending_.clear();
    text_.reset(stringStream(&pending_));
    hex_ = std::make_unique<HexTextStream>(text_.get());
    timed_ = false;
    failing_ = false;
    lastError_.clear();
    written_ = 0;
    stopSync_ = false;
    // Started last, because the thread reads fd_, stopSync_ and written_ without waiting for open
    // to return.
    syncer_ = std::thread([this] { syncLoop(); });
    return true;
}

// Touches memory only; the file is left to writeIfDue and writeNow. Without an open journal the
// events are passed over.
void RecordingJournal::take(MevBase* first, const MevBase* end) {
    if (!hex_) return;
    hex_->write(first, end);
    std::fflush(text_.get());  // into pending_, at an event boundary
}

void RecordingJournal::writeIfDue(uint32_t nowMs) {
    if (fd_ < 0 || pending_.empty()) return;
    if (!timed_) {  // the first text of the run waits its half second from now
        lastWriteMs_ = nowMs;
        timed_ = true;
    }
    if (pending_.size() < kWriteAtBytes && msDiff(nowMs, lastWriteMs_) < static_cast<int32_t>(kWriteEveryMs)) return;
    // Set before the attempt, so a failed write also waits out the interval, unless kWriteAtBytes
    // or more are pending.
    lastWriteMs_ = nowMs;
    writePending();
}

// Writes without waiting for the interval, except while writes are failing: then it too tries only
// once per interval.
void RecordingJournal::writeNow() {
    if (fd_ < 0 || pending_.empty()) return;
    if (failing_ && timed_ && msDiff(msClock(), lastWriteMs_) < static_cast<int32_t>(kWriteEveryMs)) return;
    lastWriteMs_ = msClock();
    timed_ = true;
    writePending();
}

// True when everything pending reached the file. On failure the unwritten rest stays in pending_
// for the next call.
bool RecordingJournal::writePending() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        // A signal interrupted the call before any byte was written, so the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastError_ = n < 0 ? std::strerror(errno) : "nothing written";
            if (!failing_) {
                logPrintf("ERROR: cannot write the recording journal %s: %s; the recording waits in memory.\n",
                          path_.c_str(), lastError_.c_str());
            }
            if (status_ != nullptr)
                status_->set("The recording journal " + path_ + " cannot be written: " + lastError_ +
                             ". Relaying goes on and the journal is tried again every half second; meanwhile the "
                             "recording waits in memory, and a crash would lose what the journal does not hold.");
            failing_ = true;
            // Drops just what the file has taken: of 10 bytes with 4 written, 6 stay and written_
            // grows by 4. The next attempt goes on there, with no gap and no repeat.
            pending_.erase(0, done);
            written_ += done;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (failing_) {
        logPrintf("The recording journal %s is written again.\n", path_.c_str());
        if (status_ != nullptr) status_->set("");
    }
    failing_ = false;
    lastError_.clear();
    written_ += done;
    pending_.clear();
    return true;
}

void RecordingJournal::syncLoop() {
    uint64_t synced = 0;
    std::unique_lock<std::mutex> lock(syncMutex_);
    while (!stopSync_) {
        // Waking early does no harm, since the count below decides whether there is anything to
        // sync.
        syncWake_.wait_for(lock, std::chrono::milliseconds(kWriteEveryMs));
        // Read before the sync: bytes written while it runs make the count differ again, and the
        // next round syncs them.
        const uint64_t written = written_.load();
        if (written == synced) continue;
        // Released during the sync, so that stopSyncing can set its flag without waiting for the
        // disk.
        lock.unlock();
        fdatasync(fd_);
        synced = written;
        lock.lock();
    }
}

void RecordingJournal::stopSyncing() {
    if (!syncer_.joinable()) return;
    {
        // The flag changes under the mutex, so it cannot fall between the loop's test and its
        // wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(syncMutex_);
        stopSync_ = true;
    }
    syncWake_.notify_one();
    syncer_.join();
}

// True only if all text was written, synced and closed without error. The order matters: the
// stream is emptied into pending_ before the write, and the thread has ended before the descriptor
// is closed.
bool RecordingJournal::finish() {
    if (fd_ < 0) return false;
    if (text_) std::fflush(text_.get());
    const bool whole = writePending();
    stopSyncing();
    bool synced = fsync(fd_) == 0;
    if (!synced) logPrintf("ERROR: cannot sync the recording journal %s: %s.\n", path_.c_str(), std::strerror(errno));
    if (close(fd_) != 0) synced = false;
    fd_ = -1;
    // The hex writer goes before the stream it was built on.
    hex_.reset();
    text_.reset();
    return whole && synced;
}

namespace takes {

namespace fs = std::filesystem;

// Local time to the second, so two runs can get the same stamp; freeTakeName then numbers the
// takes.
std::string stampOf(int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string journalPath(const std::string& stamp, std::string* why) {
    std::error_code error;
    fs::create_directory(kFolder, error);
    // A folder that exists already is no error for create_directory; the second test finds
    // something else under that name.
    if (error || !fs::is_directory(kFolder, error)) {
        const std::string reason = error ? error.message() : "a file of that name is in the way";
        if (why != nullptr) *why = reason;
        if (why == nullptr) logPrintf("ERROR: cannot make the folder %s for the takes: %s.\n", kFolder, reason.c_str());
        return "";
    }
    return std::string(kFolder) + "/" + stamp + ".journal";
}

namespace {

// takes/<base>.hp, or <base>-2.hp and so on: the first name not taken.
std::string freeTakeName(const std::string& base) {
    std::error_code error;
    std::string name = std::string(kFolder) + "/" + base + ".hp";
    // symlink_status looks at the link itself, so a symbolic link that leads nowhere also counts
    // as taken.
    for (int n = 2; fs::exists(fs::symlink_status(name, error)); ++n)
        name = std::string(kFolder) + "/" + base + "-" + std::to_string(n) + ".hp";
    return name;
}

void step(HandOverStep at) {
    if (handOverHook != nullptr) handOverHook(at);
}

bool renameTo(const std::string& from, const std::string& to) {
    // link + unlink never replaces a file that appeared meanwhile, as rename would.
    step(HandOverStep::kBeforeLink);
    // Fails if the target exists, with errno left for the caller to read. Between this call and
    // the unlink the file has both names, the state that takeOfJournal recognises.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    step(HandOverStep::kLinked);
    unlink(from.c_str());
    step(HandOverStep::kUnlinked);
    return true;
}

// The take in takes/ that is the very file journal is (a hand-over cut between its link and its
// unlink), or empty when there is none.
std::string takeOfJournal(const fs::path& journal) {
    struct stat of {};
    // A file with a single name cannot have a take beside it, which saves searching the folder.
    if (stat(journal.c_str(), &of) != 0 || of.st_nlink < 2) return "";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFolder, error)) {
        struct stat st {};
        if (entry.path().extension() == ".hp" && stat(entry.path().c_str(), &st) == 0 && st.st_dev == of.st_dev &&
            st.st_ino == of.st_ino)
            return entry.path().string();
    }
    return "";
}

}  // namespace

// Returns the path of the take, or an empty string when the link failed and the journal keeps its
// old name.
std::string keepJournal(const std::string& journal, const std::string& stamp, std::string* why) {
    std::string take = freeTakeName(stamp);
    if (!renameTo(journal, take)) {
        const std::string reason = std::strerror(errno);
        logPrintf("ERROR: cannot keep the recording journal %s as %s: %s.\n", journal.c_str(), take.c_str(),
                  reason.c_str());
        if (why != nullptr) *why = take + ": " + reason;
        return "";
    }
    return take;
}

int takeRecoveredJournals(std::vector<std::string>* taken) {
    std::error_code error;
    if (!fs::is_directory(kFolder, error)) return 0;
    // Collected first, because the loop below adds and removes names in the folder being listed.
    std::vector<fs::path> journals;
    for (const fs::directory_entry& entry : fs::directory_iterator(kFolder, error))
        if (entry.path().extension() == ".journal" && entry.is_regular_file(error)) journals.push_back(entry.path());
    int recovered = 0;
    for (const fs::path& journal : journals) {
        if (const std::string take = takeOfJournal(journal); !take.empty()) {
            unlink(journal.c_str());  // the take was kept; only the journal's name was left
            logPrintf("The recording of a run that did not end was kept as %s already.\n", take.c_str());
            // The hand-over that kept it was cut before it wrote the take's MIDI file.
            if (std::string why;
                !fs::exists(fs::path(take).replace_extension(".mid"), error) && writeMidiBeside(take, &why) != 0)
                errPrintf("tembrix: %s\n", why.c_str());
            continue;
        }
        // An empty journal holds no recording, so it is removed and not counted.
        if (fs::file_size(journal, error) == 0 && !error) {
            fs::remove(journal, error);
            continue;
        }
        // "X.journal" becomes "X-recovered.hp", or "X-recovered-2.hp" if that is taken.
        const std::string take = freeTakeName(journal.stem().string() + "-recovered");
        if (!renameTo(journal.string(), take)) {
            logPrintf("ERROR: cannot recover the recording journal %s: %s.\n", journal.c_str(), std::strerror(errno));
            continue;
        }
        logPrintf("Recovered the recording of a run that did not end as %s.\n", take.c_str());
        // Failing to write the MIDI file is only reported: the take itself is kept and still
        // counts as recovered.
        if (std::string why; writeMidiBeside(take, &why) != 0) errPrintf("tembrix: %s\n", why.c_str());
        if (taken != nullptr) taken->push_back(take);
        ++recovered;
    }
    return recovered;
}

// Writes the take followed by rest. The take is opened first, so one that cannot be opened ends
// the call before latest is touched.
int copyToLatest(const std::string& take, const std::string& rest, const std::string& latest, std::string* error) {
    std::FILE* from = std::fopen(take.c_str(), "rb");
    if (from == nullptr) {
        const std::string why = take + ": cannot read the take: " + std::strerror(errno);
        logPrintf("ERROR: %s\n", why.c_str());
        if (error != nullptr) *error = why;
        return -1;
    }
    std::string why;
    const int result = replaceFile(
        latest.c_str(),
        [from, &rest](std::FILE* to) {
            char buffer[1 << 16];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
                if (std::fwrite(buffer, 1, n, to) != n) return -1;
            // fread returns 0 at the end of the file and on an error alike; this tells them apart,
            // so a take read in part is not passed off as complete.
            if (std::ferror(from)) return -1;
            return std::fwrite(rest.data(), 1, rest.size(), to) == rest.size() ? 0 : -1;
        },
        &why);
    std::fclose(from);
    if (result != 0) {
        logPrintf("ERROR: cannot write the recording %s from %s: %s\n", latest.c_str(), take.c_str(), why.c_str());
        if (error != nullptr) *error = why;
    }
    return result;
}

}  // namespace takes

}  // namespace tembrix
