#include "platform/midi_services/jack_watch.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/midi_services/midi_services.h"
#include "log/debug_log.h"

namespace tembrix::midisys {
namespace {

std::mutex watchMutex;
jack_client_t* watchClient = nullptr;  // guarded by watchMutex
std::string watchedServer;             // JACK_DEFAULT_SERVER when it connected; watchMutex
std::atomic<bool> serverGone{false};
uint64_t generation = 0;  // counts connections to a server; watchMutex

void onShutdown(void*) { serverGone.store(true); }

// On libjack's notification thread: other clients' ports came, went or were renamed.
void onPortRegistration(jack_port_id_t, int, void*) { notifyDevicesChanged(); }
void onPortRename(jack_port_id_t, const char*, const char*, void*) { notifyDevicesChanged(); }

thread_local bool probing = false;  // connecting: a missing server is no news

// libjack's own messages go to the debug log instead of the standard error stream.
void jackError(const char* text) {
    if (!probing) logPrintf("JACK: %s\n", text);
}
void jackInfo(const char*) {}

bool connectedLocked() {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        jack_set_error_function(jackError);
        jack_set_info_function(jackInfo);
    });
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const std::string wanted = server != nullptr ? server : "";
    if (watchClient != nullptr && (serverGone.load() || wanted != watchedServer)) {
        // A client of a server that has gone is left alone: closing it upsets libjack's
        // process-wide state, and later clients then fail to connect.
        watchClient = nullptr;
    }
    if (watchClient != nullptr) return true;
    serverGone.store(false);
    jack_status_t status;
    probing = true;
    watchClient = jack_client_open("Tembrix watch", JackNoStartServer, &status);
    probing = false;
    if (watchClient == nullptr) return false;
    watchedServer = wanted;
    ++generation;
    jack_on_shutdown(watchClient, onShutdown, nullptr);
    jack_set_port_registration_callback(watchClient, onPortRegistration, nullptr);
    jack_set_port_rename_callback(watchClient, onPortRename, nullptr);
    if (jack_activate(watchClient) != 0) {
        jack_client_close(watchClient);
        watchClient = nullptr;
        return false;
    }
    return true;
}

}  // namespace

bool jackServerRunning() {
    std::lock_guard<std::mutex> lock(watchMutex);
    return connectedLocked();
}

bool jackPortExists(const std::string& fullName) {
    std::lock_guard<std::mutex> lock(watchMutex);
    return connectedLocked() && jack_port_by_name(watchClient, fullName.c_str()) != nullptr;
}

uint64_t jackServerGeneration() {
    std::lock_guard<std::mutex> lock(watchMutex);
    return connectedLocked() ? generation : 0;
}

}  // namespace tembrix::midisys
