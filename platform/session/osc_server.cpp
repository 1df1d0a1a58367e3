#include "platform/session/osc_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tembrix::session {
namespace {

// A port the kernel gives to a socket bound to port 0, released again; 0 when there is none.
int freePort(int proto) {
    const int fd = socket(AF_INET, proto == LO_TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

}  // namespace

lo_server_thread newOscServerThread(int proto, lo_err_handler onError) {
    if (proto != LO_UDP && proto != LO_TCP) return lo_server_thread_new_with_proto(nullptr, proto, onError);
    // Between the release and liblo's bind another program may take the port: try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int port = freePort(proto);
        if (port == 0) break;
        if (lo_server_thread thread = lo_server_thread_new_with_proto(std::to_string(port).c_str(), proto, onError))
            return thread;
    }
    return nullptr;
}

}  // namespace tembrix::session
