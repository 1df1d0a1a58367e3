/*
 * Polls for a JACK server on a background thread and calls notifyDevicesChanged once when one
 * answers. The watch then ends by itself, and a later start begins a new one; starting while it
 * runs does nothing. The caller and the thread share running_ and quit_ under one mutex.
 */
#include "platform/midi_services/server_watch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/midi_services/jack_client.h"
#include "platform/midi_services/midi_services.h"

namespace tembrix::midisys {
namespace {

constexpr auto kAskEvery = std::chrono::milliseconds(500);

class ServerWatch {
public:
    ~ServerWatch() { stop(); }

    void start() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return;
        // Assigning to a joinable std::thread would end the program. The old thread no longer
        // needs mutex_ once running_ is false, so joining under the lock cannot deadlock on it.
        if (thread_.joinable()) thread_.join();  // a watch that ended by itself
        running_ = true;
        quit_ = false;
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        // Joined without mutex_, which the thread must take to see quit_ and finish.
        if (thread_.joinable()) thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!quit_) {
            // Unlocked while asking, so that stop() can set quit_ without waiting for the answer.
            lock.unlock();
            const bool answered = jackServerRunning();
            lock.lock();
            if (answered) break;
            wake_.wait_for(lock, kAskEvery, [this] { return quit_; });
        }
        // stop() may have come while the server was being asked; then nobody is told.
        const bool told = !quit_;
        running_ = false;
        lock.unlock();
        if (told) notifyDevicesChanged();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;  // guarded by mutex_
    bool quit_ = false;
    std::thread thread_;
};

ServerWatch& watch() {
    static ServerWatch instance;
    return instance;
}

}  // namespace

void watchForJackServer() { watch().start(); }
void stopJackServerWatch() { watch().stop(); }

}  // namespace tembrix::midisys
