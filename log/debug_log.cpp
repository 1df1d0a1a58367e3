#include "debug_log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "log/regular_file.h"
#include "rt/message_ring.h"
#include "rt/overload.h"
#include "rt/process_thread.h"
#include "rt/service.h"

namespace tembrix {
namespace {

constexpr const char* kLogFile = "blah.dbg";

std::mutex logMutex;
std::FILE* logStream = nullptr;  // guarded by logMutex
LogLineSink lineSink = nullptr;  // guarded by logMutex
// Why the log did not open, as said on standard error. Never destroyed: a static object's
// destructor may still open or close the log.
struct Refusal {
    std::mutex mutex;
    std::string said;  // guarded by mutex
};
Refusal& refusal() {
    static Refusal* made = new Refusal;
    return *made;
}

void closeLocked() {
    if (logStream != nullptr && logStream != stdout) std::fclose(logStream);
    logStream = nullptr;
}

void writeLog(const char* text, std::size_t n) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (lineSink != nullptr) lineSink(text, n);
    if (logStream == nullptr) return;
    std::fwrite(text, 1, n, logStream);
    std::fflush(logStream);
}

std::atomic<ErrorTee> errorTee{nullptr};

void writeErr(const char* text, std::size_t n) {
    std::fwrite(text, 1, n, stderr);  // one locked write: the line stays whole
    if (ErrorTee tee = errorTee.load()) tee(text, n);
}

// --- The process thread's lines ---

// A queued record: its kind, then the text (or a writer and its payload).
enum class Kind : uint8_t { kLog, kErr, kDeferred };
constexpr std::size_t kLineMax = 1024;

// Made on first use and never destroyed: the process thread may log until the very end.
struct ProcessLines {
    rt::MessageRing ring{1u << 20};
    std::mutex drainMutex;  // one drainer at a time, so lines come out in order
    uint64_t reported[static_cast<int>(rt::Overload::kCount)] = {};  // guarded by drainMutex
    int task = rt::addServiceTask([](void*) { flushProcessThreadLines(); }, nullptr);
};

ProcessLines& processLines() {
    static ProcessLines* lines = new ProcessLines;
    return *lines;
}
// Made before main, so that the service task exists before any service turn runs (a turn holds
// the lock that registering takes).
[[maybe_unused]] const bool processLinesMade = (processLines(), true);

// Set while this thread writes the queued lines: a deferred writer's own logWrite goes straight
// to the file, in its place among them.
thread_local bool draining = false;

void queue(Kind kind, const void* head, std::size_t headSize, const void* body, std::size_t bodySize) {
    uint8_t record[1 + sizeof(DeferredLogWriter) + kLineMax];
    record[0] = static_cast<uint8_t>(kind);
    if (headSize != 0) std::memcpy(record + 1, head, headSize);
    if (bodySize != 0) std::memcpy(record + 1 + headSize, body, bodySize);
    if (!processLines().ring.push(record, 1 + headSize + bodySize)) rt::countOverload(rt::Overload::kLogLinesLost);
    rt::wakeService();
}

void queueText(Kind kind, const char* format, va_list args) {
    char text[kLineMax];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return;
    queue(kind, nullptr, 0, text,
          static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

void writeRecord(const uint8_t* record, std::size_t n) {
    const auto kind = static_cast<Kind>(record[0]);
    const char* text = reinterpret_cast<const char*>(record + 1);
    if (kind == Kind::kLog) writeLog(text, n - 1);
    if (kind == Kind::kErr) writeErr(text, n - 1);
    if (kind == Kind::kDeferred && n >= 1 + sizeof(DeferredLogWriter)) {
        DeferredLogWriter write;
        std::memcpy(&write, record + 1, sizeof write);
        write(record + 1 + sizeof write, n - 1 - sizeof write);
    }
}

void reportOverloadsLocked(ProcessLines& lines) {
    for (int i = 0; i < static_cast<int>(rt::Overload::kCount); ++i) {
        const auto what = static_cast<rt::Overload>(i);
        const uint64_t now = rt::overloadCount(what);
        if (now == lines.reported[i]) continue;
        char text[256];
        const int n = std::snprintf(text, sizeof text, "GLITCH: %s: %llu time(s) since the last report.\n",
                                    rt::overloadText(what), static_cast<unsigned long long>(now - lines.reported[i]));
        lines.reported[i] = now;
        if (n > 0)
            writeLog(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
    }
}

// Before a line of another thread: the process thread's lines written so far come first.
void drainBeforeWriting() {
    if (draining) return;
    ProcessLines& lines = processLines();
    if (lines.ring.empty()) return;
    flushProcessThreadLines();
}

}  // namespace

int openLog(int append) {
    drainBeforeWriting();
    std::string error;
    std::FILE* stream = openRegularOutput(kLogFile, append != 0, error);
    {
        std::lock_guard<std::mutex> lock(logMutex);
        closeLocked();
        logStream = stream;
    }
    // Said once, not at every reopen of the run: the program goes on without its log.
    std::lock_guard<std::mutex> lock(refusal().mutex);
    if (stream == nullptr && error != refusal().said) errPrintf("%s; going on without the debug log.\n", error.c_str());
    refusal().said = error;
    return 0;
}

int closeLog() {
    drainBeforeWriting();
    {
        std::lock_guard<std::mutex> lock(logMutex);
        closeLocked();
    }
    std::lock_guard<std::mutex> lock(refusal().mutex);
    refusal().said.clear();
    return 0;
}

bool logIsOpen() {
    std::lock_guard<std::mutex> lock(logMutex);
    return logStream != nullptr;
}

void logPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (rt::onProcessThread()) {
        queueText(Kind::kLog, format, args);
        va_end(args);
        return;
    }
    drainBeforeWriting();
    std::unique_lock<std::mutex> lock(logMutex);
    if (lineSink == nullptr) {
        if (logStream != nullptr) {
            std::vfprintf(logStream, format, args);
            std::fflush(logStream);
        }
    } else {  // the line whole, for the sink and the file alike
        lock.unlock();
        char text[kLineMax];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        if (n > 0) writeLog(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
    }
    va_end(args);
}

void logWrite(const char* text, std::size_t n) {
    if (rt::onProcessThread()) {
        std::size_t done = 0;
        do {  // a long piece in lines of kLineMax at most, in order
            const std::size_t part = n - done < kLineMax ? n - done : kLineMax;
            queue(Kind::kLog, nullptr, 0, text + done, part);
            done += part;
        } while (done < n);
        return;
    }
    drainBeforeWriting();
    writeLog(text, n);
}

void errPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (rt::onProcessThread()) {
        queueText(Kind::kErr, format, args);
        va_end(args);
        return;
    }
    char line[kLineMax];
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    drainBeforeWriting();
    writeErr(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

void setErrorTee(ErrorTee tee) { errorTee.store(tee); }

void logDeferred(DeferredLogWriter write, const uint8_t* payload, std::size_t n) {
    if (n > kDeferredPayload) n = kDeferredPayload;
    if (!rt::onProcessThread()) {
        drainBeforeWriting();
        write(payload, n);
        return;
    }
    queue(Kind::kDeferred, &write, sizeof write, payload, n);
}

void setLogLineSink(LogLineSink sink) {
    std::lock_guard<std::mutex> lock(logMutex);
    lineSink = sink;
}

void flushProcessThreadLines() {
    if (rt::onProcessThread() || draining) return;
    ProcessLines& lines = processLines();
    std::lock_guard<std::mutex> lock(lines.drainMutex);
    draining = true;
    lines.ring.drain(writeRecord);
    reportOverloadsLocked(lines);
    draining = false;
}

}  // namespace tembrix
