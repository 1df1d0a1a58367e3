/*
 * Listens to the ALSA sequencer's announce port on a thread of its own and turns changes of
 * clients and ports into devices-changed notices. The first call of hearAlsaAnnouncements creates
 * the one listener, whose start opens the sequencer, subscribes and launches the thread. That
 * thread sleeps in poll until events arrive or stop writes to the quit descriptor.
 */
#include "platform/midi_services/alsa_announcements.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "log/debug_log.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

// Other events, such as ports being connected to each other, leave the device lists as they are
// and cause no notice.
bool isAnnouncement(int type) {
    switch (type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE: return true;
    default: return false;
    }
}

class Announcements {
public:
    ~Announcements() { stop(); }

    void start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable() || tried_) return;
        // Set before the first attempt, so a failed start is not repeated and its log line appears
        // at most once.
        tried_ = true;
        if (::access("/dev/snd/seq", R_OK | W_OK) != 0) return;
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return;
        snd_seq_set_client_name(seq_, "Tembrix announcements");
        const int port = snd_seq_create_simple_port(
            seq_, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || snd_seq_connect_from(seq_, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
            logPrintf(
                "GLITCH: the ALSA sequencer's announcements cannot be heard; the device lists follow only "
                "what Tembrix sees itself.\n");
            snd_seq_close(seq_);
            seq_ = nullptr;
            return;
        }
        // Both seq_ and quit_ must be set before the thread starts, because run reads them without
        // the mutex.
        quit_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        if (!thread_.joinable()) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(quit_, &one, sizeof one);
        // The write above wakes the poll. The descriptor and the sequencer may be closed only
        // after the join, since run uses both until it returns.
        thread_.join();
        ::close(quit_);
        snd_seq_close(seq_);
    }

private:
    // Waits on the sequencer and the quit descriptor; every announcement is a notice.
    void run() {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        // One slot more than the sequencer needs; the last holds the quit descriptor.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
        fds.back() = pollfd{quit_, POLLIN, 0};
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal
            if ((fds.back().revents & POLLIN) != 0) return;
            bool changed = false;
            snd_seq_event_t* event = nullptr;
            // Drains the queue until the non-blocking read reports nothing left. A client that
            // starts with two ports can thus cause one notice instead of three.
            while (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) {
                if (isAnnouncement(event->type)) changed = true;
                event = nullptr;
            }
            if (changed) notifyDevicesChanged();
        }
    }

    std::mutex mutex_;
    bool tried_ = false;
    snd_seq_t* seq_ = nullptr;
    int quit_ = -1;
    std::thread thread_;
};

}  // namespace

void hearAlsaAnnouncements() {
    // Its destructor stops and joins the thread at program exit.
    static Announcements announcements;
    announcements.start();
}

}  // namespace tembrix::midisys
