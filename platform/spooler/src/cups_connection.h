#pragma once
// Connections to the CUPS scheduler, each call under a deadline, kept open from one call to the
// next: printing one page asks the scheduler a few dozen things, and a new connection for each
// cost more than the questions.
#include <cups/cups.h>

#include <memory>
#include <string>

namespace platform::spooler {

class Connection;

// The scheduler that CUPS_SERVER and the client configuration name now, read afresh (tests start
// their own): a connection to one scheduler, or what it said, never serves another.
std::string currentServer();

// The connection of one call to the scheduler `server` (from currentServer() on this thread):
// one kept from an earlier call when there is one still open, else a new one; none, without
// asking, while the server is held as stalled. When the call ends it is kept for the next,
// unless the call ran out of time (the server is then held as stalled for a while: no call
// waits on it again meanwhile) or took in too much.
class CallConnection {
public:
    static CallConnection open(const std::string& server);

    CallConnection() = default;
    CallConnection(CallConnection&& other) noexcept;
    CallConnection& operator=(CallConnection&&) = delete;
    ~CallConnection();

    explicit operator bool() const { return m_connection != nullptr; }
    http_t* get() const;
    // A new full span from now: a job's data moving on counts as the server answering.
    void extend();

private:
    CallConnection(std::unique_ptr<Connection> connection, std::string server);

    std::unique_ptr<Connection> m_connection;
    std::string m_server;
};

}  // namespace platform::spooler
