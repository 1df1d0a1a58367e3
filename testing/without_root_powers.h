#pragma once

// For tests of what happens where the user may not write: the superuser may write anywhere, so
// a test that runs as root first drops, for its own thread, the powers that pass over file
// permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), and takes them back at the
// end. Threads made meanwhile inherit the thread's powers as they stand. Header-only.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tembrix::test {

class WithoutRootPowers {
public:
    WithoutRootPowers() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutRootPowers() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutRootPowers(const WithoutRootPowers&) = delete;
    WithoutRootPowers& operator=(const WithoutRootPowers&) = delete;

    // False when the powers could not be dropped (then a root test cannot see permissions).
    bool holds() const { return active_ || geteuid() != 0; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace tembrix::test
