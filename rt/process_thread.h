#pragma once

// The mark of the real-time thread: the JACK process thread while it runs a cycle (or a test's
// thread standing in for it). Code below every layer asks it where work must not allocate from
// the general heap, take a lock or write a file: the block pools hand out preallocated blocks
// there, and log lines go to a lock-free queue for the writer thread.
//
// One thread at a time holds the mark; a second thread entering a scope while another holds it
// gets no mark (it then allocates and logs as any thread does) and is counted as an overload.
namespace tembrix::rt {

// True on the thread that holds the mark.
bool onProcessThread() noexcept;

// Holds the mark for its lifetime, on the thread that made it. Real-time safe.
class ProcessThreadScope {
public:
    ProcessThreadScope() noexcept;
    ~ProcessThreadScope();
    ProcessThreadScope(const ProcessThreadScope&) = delete;
    ProcessThreadScope& operator=(const ProcessThreadScope&) = delete;
    bool holds() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace tembrix::rt
