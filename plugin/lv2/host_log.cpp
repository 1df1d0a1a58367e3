#include "plugin/lv2/host_log.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "log/debug_log.h"

namespace tembrix::lv2 {
namespace {

struct HostLog {
    const void* instance;
    const LV2_Log_Log* log;
    LV2_URID error, warning, note;
};

// Never destroyed: the service thread may write a line while the host unloads.
struct HostLogs {
    std::mutex mutex;
    std::vector<HostLog> logs;  // guarded by mutex
};
HostLogs& hostLogs() {
    static auto* logs = new HostLogs;
    return *logs;
}

bool startsWith(const char* text, std::size_t n, const char* head) {
    const std::size_t h = std::strlen(head);
    return n >= h && std::memcmp(text, head, h) == 0;
}

void toHost(const char* text, std::size_t n) {
    HostLogs& all = hostLogs();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (const HostLog& host : all.logs) {
        if (host.log == nullptr) continue;
        LV2_URID type = host.note;
        if (startsWith(text, n, "ERROR")) type = host.error;
        if (startsWith(text, n, "GLITCH") || startsWith(text, n, "WARNING")) type = host.warning;
        host.log->printf(host.log->handle, type, "%.*s", static_cast<int>(n), text);
        return;
    }
}

}  // namespace

void addHostLog(const void* instance, const LV2_Log_Log* log, LV2_URID_Map* map) {
    HostLogs& all = hostLogs();
    HostLog host{instance, log, 0, 0, 0};
    if (log != nullptr && map != nullptr) {
        host.error = map->map(map->handle, LV2_LOG__Error);
        host.warning = map->map(map->handle, LV2_LOG__Warning);
        host.note = map->map(map->handle, LV2_LOG__Note);
    }
    // Not under the mutex: the log calls toHost with its own lock held, so that lock comes first.
    setLogLineSink(toHost);
    std::lock_guard<std::mutex> lock(all.mutex);
    all.logs.push_back(host);
}

void removeHostLog(const void* instance) {
    HostLogs& all = hostLogs();
    std::lock_guard<std::mutex> lock(all.mutex);
    std::erase_if(all.logs, [instance](const HostLog& host) { return host.instance == instance; });
}

}  // namespace tembrix::lv2
