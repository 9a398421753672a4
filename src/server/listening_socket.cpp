/*
 * Opens a stream socket on a numeric address and gives back either a listening descriptor with its
 * real port, or a sentence saying what failed. On success the caller owns the descriptor; on
 * failure it stays -1, and a socket opened on the way is closed here.
 */
#include "server/listening_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talmiro {

ListeningSocket listenOn(const std::string& address, int port, int backlog) {
    ListeningSocket result;
    const std::string where = address + " port " + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST rules out a name lookup: a host name ends in the problem text below.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        result.problem = "talmiro: '" + address + "' is not an address of this machine";
        return result;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    if (fd >= 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    }
    const bool bound =
        fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, backlog) == 0;
    // Kept at once, because freeaddrinfo and close may change errno. The chain above stops at its
    // first failure, so this is that call's error.
    const int error = errno;
    ::freeaddrinfo(found);
    if (!bound) {
        if (fd >= 0) {
            ::close(fd);
        }
        if (error == EADDRINUSE) {
            result.problem = "talmiro: cannot serve on " + where +
                             ": the port is already in use (another server runs there; choose "
                             "one with --port)";
        } else {
            result.problem = "talmiro: cannot serve on " + where + ": " + std::strerror(error);
        }
        return result;
    }
    // Asked for port 0, the system picks one, and only the bound socket knows which. The storage
    // type has room for either address family.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    result.port = local.ss_family == AF_INET6
                      ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                      : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    result.fd = fd;
    return result;
}

}  // namespace talmiro
