// The kernel's own description of TCP state: the C library's copy of it stops before the byte
// counts, and the two cannot be included together (the CUPS headers bring the C library's).
#include "socket_bytes.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::spooler {

std::uint64_t tcpBytesReceived(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    // An older kernel fills less and leaves the count at 0.
    return info.tcpi_bytes_received;
}

}  // namespace platform::spooler
