#pragma once

// An OSC server thread (liblo) on a port the kernel has just found free. Left to choose a port
// itself, liblo draws it from an unseeded rand(): programs started in the same second draw the
// same ports and all but the first fail to bind (a session manager starts its clients together).
#include <lo/lo.h>

namespace tembrix::session {

// proto: LO_UDP or LO_TCP on a free port of this machine; any other (LO_UNIX) as liblo makes
// it. Not started; null when no server could be made.
lo_server_thread newOscServerThread(int proto, lo_err_handler onError);

}  // namespace tembrix::session
