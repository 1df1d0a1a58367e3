#pragma once

// For tests of a full disk: while a FileSizeLimit stands, files of the process may grow to its
// limit and no further, so a write beyond fails with EFBIG (SIGXFSZ is ignored meanwhile). The
// old limit and handler come back at its end, also when an assertion ends the test early.
// Header-only.
#include <sys/resource.h>

#include <csignal>

namespace tembrix::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, old_.rlim_max};
        holds_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (holds_) setrlimit(RLIMIT_FSIZE, &old_);
        if (oldHandler_ != SIG_ERR) std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (then nothing is limited).
    bool holds() const { return holds_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_ERR;
    bool holds_ = false;
};

}  // namespace tembrix::test
