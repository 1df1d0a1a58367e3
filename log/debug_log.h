#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tembrix {

// The debug log "blah.dbg" in the current directory: one global stream, written from the
// dialog's thread, the MIDI callback threads and the JACK process thread. Every write, open and
// close holds one mutex, so a line is always written whole and never to a closed stream. The file
// is opened as every output is (log/regular_file.h): a regular file or a free name, never
// waited on, never through a symbolic link. When it cannot be opened (a FIFO, a device or a link
// of that name, a folder that may not be written) the reason goes to standard error, once, and
// the program goes on without a log: its lines are dropped.
//
// On the process thread (rt/process_thread.h) nothing is written there: the line goes into a
// lock-free queue that the writer side empties (the service thread, or the next line written
// by any other thread, first), so lines keep the order in which the threads wrote them.

// Closes the log if open, then opens "blah.dbg" to append (append != 0) or anew. Returns 0, opened
// or not (logIsOpen says which).
int openLog(int append);
int closeLog();  // Returns 0; nothing to do when the log is not open.
bool logIsOpen();

// One printf-style log line (the text carries its own line end).
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes n raw bytes to the log as one piece.
void logWrite(const char* text, std::size_t n);

// A line to the standard error stream, written whole.
void errPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Called, when set, with each piece errPrintf has written to the standard error stream, on the
// thread that wrote it (never the process thread, whose lines are written by another): a session
// manager is told what the program says there. Null stops it; a call under way may finish.
using ErrorTee = void (*)(const char* text, std::size_t n);
void setErrorTee(ErrorTee tee);

// What the process thread cannot format itself: write(payload, n) runs on the writer side, in
// the order of the lines around it, and writes with logWrite. At most kDeferredPayload bytes.
using DeferredLogWriter = void (*)(const uint8_t* payload, std::size_t n);
inline constexpr std::size_t kDeferredPayload = 256;
void logDeferred(DeferredLogWriter write, const uint8_t* payload, std::size_t n);

// Where the log's lines go besides "blah.dbg": a plugin hands them to its host's log. Called with
// each line (its text, its line end included) on the thread that writes it to the log, never the
// process thread, one line at a time; none (the start value) hands them nowhere.
using LogLineSink = void (*)(const char* text, std::size_t n);
void setLogLineSink(LogLineSink sink);

// Writes every line the process thread has queued, and reports the overloads counted since the
// last report ("GLITCH: ..."). Any thread but the process thread; the service runs it.
void flushProcessThreadLines();

}  // namespace tembrix
