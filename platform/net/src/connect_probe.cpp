/*
 * Looks up the host, starts a non-blocking connect to the first address returned and polls until
 * it ends or the time runs out. Each step that fails returns at once with its error number.
 */
#include "platform/net/connect_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "platform/base/unique_handle.h"

namespace platform::net {

ConnectProbe probeConnection(const std::string& host, std::uint16_t port, DWORD timeout_ms) {
    ConnectProbe probe;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        probe.error = EHOSTUNREACH;
        return probe;
    }
    // Frees the address list on every return; connect still reads the address from it.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    UniqueFd fd(::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         found->ai_protocol));
    if (!fd) {
        probe.error = errno;
        return probe;
    }
    probe.socket_made = true;
    // A connect may finish at once, leaving the error at 0; EINPROGRESS means it is still under
    // way.
    if (::connect(fd.get(), found->ai_addr, found->ai_addrlen) == 0) return probe;
    if (errno != EINPROGRESS) {
        probe.error = errno;
        return probe;
    }
    pollfd wait{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(timeout_ms));
    if (ready <= 0) {
        probe.error = ready == 0 ? ETIMEDOUT : errno;
        return probe;
    }
    // A ready socket only means that the attempt has ended. SO_ERROR tells how: 0 when connected,
    // or for example ECONNREFUSED.
    int error = 0;
    socklen_t length = sizeof error;
    probe.error =
        ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 ? errno : error;
    return probe;
}

}  // namespace platform::net
