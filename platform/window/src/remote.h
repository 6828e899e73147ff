#pragma once
// Windows of other processes: one Unix SEQPACKET socket per top-level window, named by its id
// in the runtime folder. This process's sockets are served by one I/O thread, which hands posted
// and sent messages to the window's thread. (What a window is called, others read from what it
// published: published.h.)
#include <poll.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/expected.h"
#include "platform/base/unique_handle.h"
#include "platform/window/window.h"
#include "wire.h"

namespace platform::window {

// Opens and closes the socket of a window of this process.
DWORD openToOtherProcesses(HWND hwnd);
void closeToOtherProcesses(HWND hwnd);

// Whether a message may travel between processes (its parameters are plain values, or it is
// WM_COPYDATA, whose block is copied).
bool crossesProcesses(UINT message);

DWORD postRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// The datagram that sends the message to `hwnd` as SendMessageA takes it (WM_COPYDATA's block is
// copied), for the window only while its title is `title` (any title when it is empty: see
// Frame::title); the error when it cannot be sent at all.
Expected<std::vector<std::uint8_t>, DWORD> encodeSend(HWND hwnd, UINT message, WPARAM wparam,
                                                      LPARAM lparam, const std::string& title);

// Connects to a window of another process, checking that the socket and the process listening
// on it belong to this user; never waits. ERROR_TIMEOUT when the window's process takes no
// connection now: it is stopped or hung, and its backlog of connections is full (a Unix socket
// gives no readiness for that: the caller tries again later).
Expected<UniqueFd, DWORD> connectWindow(HWND hwnd);
// Sends one datagram without waiting: WAIT_TIMEOUT when the socket's buffer is full (the peer
// takes nothing), ERROR_INVALID_WINDOW_HANDLE when the peer hung up.
DWORD trySend(int fd, std::span<const std::uint8_t> bytes);
// Receives one datagram without waiting: WAIT_TIMEOUT when none is there yet,
// ERROR_INVALID_WINDOW_HANDLE when the peer hung up, ERROR_INVALID_DATA for a malformed one.
Expected<Frame, DWORD> receiveFrame(int fd);

// A message sent to a window of another process, moved on without ever waiting: connected (over
// a connection kept from an earlier send to the window when there is one), sent once the
// window's socket takes it, and answered once the answer came. The caller waits for what
// waitingFor() names. A connection that brought an answer is kept for the next send to the
// window; one given up is closed, so that a late answer never passes for another's.
class RemoteSend {
public:
    // The message as SendMessageA takes it (WM_COPYDATA's block is copied now), for the window
    // only while its title is `title` (any title when it is empty: see Frame::title); error()
    // tells at once when it cannot be sent at all.
    RemoteSend(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, const std::string& title);
    RemoteSend(RemoteSend&&) = default;
    RemoteSend& operator=(RemoteSend&&) = delete;
    RemoteSend(const RemoteSend&) = delete;
    ~RemoteSend();

    // Goes as far as it can now: connects, sends, reads the answer.
    void advance();
    bool done() const { return m_stage == Stage::Done; }
    // While not done: the descriptor and the poll events it waits for; a descriptor of -1 while
    // the window's process takes no connection (its backlog is full): advance() again after a
    // pause.
    pollfd waitingFor() const;
    // The time is up: ERROR_TIMEOUT, unless it is done.
    void giveUp();

    DWORD error() const { return m_error; }
    LRESULT result() const { return m_result; }

private:
    enum class Stage { Connect, Send, Reply, Done };
    void finish(DWORD error);

    HWND m_hwnd;
    std::vector<std::uint8_t> m_bytes;
    UniqueFd m_fd;
    bool m_looked_for_kept = false;
    // The connection came from the kept ones: its window may have closed it since, and one new
    // connection is tried then.
    bool m_reused = false;
    bool m_keep = false;
    Stage m_stage = Stage::Connect;
    DWORD m_error = ERROR_SUCCESS;
    LRESULT m_result = 0;
};

// How many connections this process keeps open of each kind (those other processes made to its
// windows, those a courier keeps to theirs) at most: a quarter of its descriptors, and no more
// than 4096, so that however many windows it deals with, the rest are there for its own files.
std::size_t connectionCap();

// Closes the kept connections whose windows hung up (they went); a process that sends to many
// windows in turn keeps no more than it can use.
void dropStaleConnections();

// The socket path of a window id: kSocketPrefix and the id in 8 hexadecimal digits.
inline constexpr char kSocketPrefix[] = "wnd.";
Expected<std::filesystem::path, DWORD> socketPath(std::uint32_t id);

}  // namespace platform::window
