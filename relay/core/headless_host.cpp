/*
 * Runs the dialog logic without a window: handlers and other threads append messages to one queue,
 * and runModal takes them off oldest first and hands them to the attached core. Posting queues the
 * message and then writes the event descriptor, which is what ends a sleep in waitForWork. The
 * mutex covers the queue alone; the control values have no lock, so they belong to the dialog's
 * thread.
 */
#include "relay/core/headless_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "relay/core/tembrix_dlg_core.h"
#include "relay/core/tuning_files_here.h"

namespace tembrix {

// Non-blocking, so a read of an empty counter or a write to a full one fails at once instead of
// stalling the caller.
HeadlessHost::HeadlessHost() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

HeadlessHost::~HeadlessHost() {
    if (wakeFd_ >= 0) close(wakeFd_);
}

int HeadlessHost::runModal() {
    result_.reset();
    while (!result_) {
        if (core_ != nullptr) core_->pollCancelRequest();
        // The cancel request may just have ended the dialog; going on to wait could then sleep
        // with nothing left to wake it.
        if (result_) break;
        if (peekMessage()) {
            // A quit message leaves the loop with no result set, so the return value is 0.
            if (pumpMessage() == 0) break;
        } else {
            waitForWork(-1);
        }
    }
    return result_.value_or(0);
}

void HeadlessHost::post(const Message& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(message);
    }
    wake();
}

std::optional<HeadlessHost::Message> HeadlessHost::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return std::nullopt;
    Message message = queue_.front();
    queue_.pop_front();
    return message;
}

std::vector<HeadlessHost::Message> HeadlessHost::queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return {queue_.begin(), queue_.end()};
}

bool HeadlessHost::peekMessage() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty();
}

int HeadlessHost::pumpMessage() {
    // take drops the lock before the handler runs, so a handler can post without deadlocking on
    // mutex_.
    std::optional<Message> message = take();
    if (!message) return 1;
    if (message->kind == Kind::Quit) return 0;
    if (core_ == nullptr) return 1;
    if (message->kind == Kind::Command) core_->onCommand(message->id, message->code);
    if (message->kind == Kind::User) core_->onUserMessage(message->id);
    return 1;
}

void HeadlessHost::waitForWork(int timeoutMs) {
    if (peekMessage()) return;
    pollfd fd{wakeFd_, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) {
        // One read sets the counter back to zero, so three wakes before it end one wait, not
        // three.
        uint64_t count;
        [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
    }
}

void HeadlessHost::wake() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
}

void HeadlessHost::selectComboEntry(int id, int index) {
    Combo& combo = combos_[id];
    combo.selection = index >= 0 && index < static_cast<int>(combo.entries.size()) ? index : -1;
}

std::string HeadlessHost::comboText(int id, int index) {
    const Combo& combo = combos_[id];
    if (index < 0 || index >= static_cast<int>(combo.entries.size())) return "";
    return combo.entries[static_cast<std::size_t>(index)];
}

void HeadlessHost::addTuningFile(const std::string& name) {
    tunings_.insert(tunings_.begin() + tuningFilePlace(*this, name), {name, false});
}

std::string HeadlessHost::tuningFileText(int index) {
    return index >= 0 && index < tuningFileCount() ? tunings_[static_cast<std::size_t>(index)].first : "";
}

bool HeadlessHost::tuningFileChecked(int index) {
    return index >= 0 && index < tuningFileCount() && tunings_[static_cast<std::size_t>(index)].second;
}

void HeadlessHost::setTuningFileChecked(int index, bool checked) {
    if (index >= 0 && index < tuningFileCount()) tunings_[static_cast<std::size_t>(index)].second = checked;
}

bool HeadlessHost::isEnabled(int id) const {
    auto it = enabled_.find(id);
    // An id that was never set counts as enabled.
    return it == enabled_.end() || it->second;
}

}  // namespace tembrix
