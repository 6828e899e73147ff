#pragma once
// What a TCP connection has taken in so far, as the kernel counts it.
#include <cstdint>

namespace platform::spooler {

// 0 for a descriptor that is not a TCP socket (a local socket's server is the machine's own).
std::uint64_t tcpBytesReceived(int fd);

}  // namespace platform::spooler
