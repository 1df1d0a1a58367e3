#include "debug_log.h"

#include <cstdarg>
#include <mutex>

namespace tembrix {
namespace {

std::mutex logMutex;
std::FILE* logStream = nullptr;  // guarded by logMutex

void closeLocked() {
    if (logStream != nullptr && logStream != stdout) std::fclose(logStream);
    logStream = nullptr;
}

}  // namespace

int openLog(int append) {
    std::lock_guard<std::mutex> lock(logMutex);
    closeLocked();
    logStream = std::fopen("blah.dbg", append != 0 ? "a" : "w");
    return 0;
}

int closeLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    closeLocked();
    return 0;
}

bool logIsOpen() {
    std::lock_guard<std::mutex> lock(logMutex);
    return logStream != nullptr;
}

void logPrintf(const char* format, ...) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logStream == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(logStream, format, args);
    va_end(args);
    std::fflush(logStream);
}

void logWrite(const char* text, std::size_t n) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (logStream == nullptr) return;
    std::fwrite(text, 1, n, logStream);
    std::fflush(logStream);
}

void errPrintf(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
    std::fwrite(line, 1, len, stderr);  // one locked write: the line stays whole
}

}  // namespace tembrix
