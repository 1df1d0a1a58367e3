#pragma once

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

// The relay's log lines (log/debug_log.h) to the hosts' log feature (log:log). The debug log is
// one for the process, so its lines go to the log of the first living instance that was given
// one; none, and they are dropped (a plugin writes no "blah.dbg"). Lines starting "ERROR" go as
// log:Error, "GLITCH" and "WARNING" as log:Warning, the rest as log:Note. The lines reach the host
// on the thread that writes them to the log: the service thread for run()'s lines, the worker or
// the host's own thread for the others; never on the real-time thread.
namespace tembrix::lv2 {

// An instance's log, from instantiate (log may be none) to cleanup; not on the real-time thread.
void addHostLog(const void* instance, const LV2_Log_Log* log, LV2_URID_Map* map);
void removeHostLog(const void* instance);

}  // namespace tembrix::lv2
