// The class server's listening socket, bound and listening before anything else starts, so that
// a taken port or a wrong address is told in words instead of a bare failure.
#pragma once

#include <string>

namespace talmiro {

struct ListeningSocket {
    int fd = -1;
    int port = 0;         // the port taken (the one asked for, or the system's choice for 0)
    std::string problem;  // empty when listening; otherwise one line saying why not
};

// Without SO_REUSEPORT: a second server on the same port fails to start instead of silently
// sharing the students between two score folders.
ListeningSocket listenOn(const std::string& address, int port, int backlog);

}  // namespace talmiro
