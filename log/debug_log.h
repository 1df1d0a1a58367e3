#pragma once

#include <cstdio>

namespace tembrix {

// The debug log "blah.dbg" in the current directory: one global stream, written from the
// dialog's thread and the MIDI callback thread. Every write, open and close holds one mutex, so a
// line is always written whole and never to a closed stream. When the file cannot be opened the
// program goes on without a log and lines are dropped.

// Closes the log if open, then opens "blah.dbg" with "a" (append != 0) or "w". Returns 0.
int openLog(int append);
int closeLog();  // Returns 0; nothing to do when the log is not open.
bool logIsOpen();

// One printf-style log line (the text carries its own line end).
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes n raw bytes to the log as one piece.
void logWrite(const char* text, std::size_t n);

// A line to the standard error stream, written whole.
void errPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tembrix
