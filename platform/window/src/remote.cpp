#include "remote.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "messages.h"
#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/tick.h"
#include "platform/base/unique_handle.h"
#include "window_table.h"

namespace platform::window {
namespace {

constexpr char kSocketPrefix[] = "wnd.";

Expected<sockaddr_un, DWORD> addressOf(std::uint32_t id) {
    auto path = socketPath(id);
    if (!path) return Unexpected<DWORD>{path.error()};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path->string();
    if (text.size() >= sizeof address.sun_path) return Unexpected<DWORD>{ERROR_INVALID_NAME};
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

bool sendFrame(int fd, const Frame& frame, int flags) {
    const auto bytes = encodeFrame(frame);
    for (;;) {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags) ==
            static_cast<ssize_t>(bytes.size()))
            return true;
        if (errno != EINTR) return false;
    }
}

// Receives one datagram without waiting: WAIT_TIMEOUT when none is there yet,
// ERROR_INVALID_WINDOW_HANDLE when the peer hung up, ERROR_INVALID_DATA for a malformed one.
Expected<Frame, DWORD> receiveFrame(int fd) {
    thread_local std::vector<std::uint8_t> buffer(kFrameHeaderSize + kMaxFrameData + 1);
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    ssize_t got = 0;
    do {
        got = ::recvmsg(fd, &header, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Unexpected<DWORD>{WAIT_TIMEOUT};
    if (got <= 0) return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    if ((header.msg_flags & MSG_TRUNC) != 0) return Unexpected<DWORD>{ERROR_INVALID_DATA};
    return decodeFrame(buffer.data(), static_cast<std::size_t>(got));
}

// Connects to a window of another process, checking that the socket and the process listening
// on it belong to this user.
Expected<UniqueFd, DWORD> connectWindow(HWND hwnd) {
    const auto address = addressOf(idOf(hwnd));
    if (!address) return Unexpected<DWORD>{address.error()};
    struct stat info {};
    if (::lstat(address->sun_path, &info) != 0) return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return Unexpected<DWORD>{ERROR_ACCESS_DENIED};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};
    int result = 0;
    do {
        result = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Nobody listens: the window's process ended without removing its socket.
        if (errno == ECONNREFUSED) ::unlink(address->sun_path);
        return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    }
    if (!peerIsThisUser(fd.get())) return Unexpected<DWORD>{ERROR_ACCESS_DENIED};
    return fd;
}

// Waits for the reply to a request on `fd`, handling messages sent to the calling thread.
Expected<Frame, DWORD> awaitReply(int fd, DWORD timeout) {
    const auto queue = currentQueue();
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        queue->clearWake();
        handleSentMessages(*queue);
        auto frame = receiveFrame(fd);
        if (frame || frame.error() != WAIT_TIMEOUT) return frame;
        const auto now = Clock::now();
        if (now >= deadline) return Unexpected<DWORD>{ERROR_TIMEOUT};
        pollfd entries[] = {{fd, POLLIN, 0}, {queue->wakeFd(), POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        ::poll(entries, 2, static_cast<int>(left.count()));
    }
}

// One socket of this process: a window's listening socket, or a connection accepted on it.
struct Endpoint {
    HWND hwnd = nullptr;
    bool listening = false;
    UniqueFd fd;
    std::mutex send_lock;
};

class IoService {
public:
    IoService() : m_epoll(::epoll_create1(EPOLL_CLOEXEC)) {
        std::thread([this] { run(); }).detach();
    }

    DWORD open(HWND hwnd) {
        const auto address = addressOf(idOf(hwnd));
        if (!address) return address.error();
        auto endpoint = std::make_shared<Endpoint>();
        endpoint->hwnd = hwnd;
        endpoint->listening = true;
        endpoint->fd.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!endpoint->fd) return ERROR_NOT_ENOUGH_MEMORY;
        // An id is never reused while its window lives, so a socket file of the same name was
        // left by a process that ended.
        ::unlink(address->sun_path);
        if (::bind(endpoint->fd.get(), reinterpret_cast<const sockaddr*>(&*address),
                   sizeof *address) != 0 ||
            ::chmod(address->sun_path, 0600) != 0 || ::listen(endpoint->fd.get(), 16) != 0) {
            ::unlink(address->sun_path);
            return ERROR_ACCESS_DENIED;
        }
        add(std::move(endpoint));
        return ERROR_SUCCESS;
    }

    void close(HWND hwnd) {
        std::lock_guard guard(m_lock);
        for (auto it = m_endpoints.begin(); it != m_endpoints.end();) {
            if (it->second->hwnd != hwnd) {
                ++it;
                continue;
            }
            ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, it->second->fd.get(), nullptr);
            if (it->second->listening) {
                if (const auto address = addressOf(idOf(hwnd))) ::unlink(address->sun_path);
            } else {
                // Senders still waiting see the end at once; a late reply goes nowhere.
                ::shutdown(it->second->fd.get(), SHUT_RDWR);
            }
            it = m_endpoints.erase(it);
        }
    }

private:
    void add(std::shared_ptr<Endpoint> endpoint) {
        std::lock_guard guard(m_lock);
        const std::uint64_t token = ++m_next_token;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = token;
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, endpoint->fd.get(), &event);
        m_endpoints.emplace(token, std::move(endpoint));
    }

    std::shared_ptr<Endpoint> find(std::uint64_t token) {
        std::lock_guard guard(m_lock);
        const auto it = m_endpoints.find(token);
        return it == m_endpoints.end() ? nullptr : it->second;
    }

    void drop(std::uint64_t token) {
        std::lock_guard guard(m_lock);
        const auto it = m_endpoints.find(token);
        if (it == m_endpoints.end()) return;
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, it->second->fd.get(), nullptr);
        ::shutdown(it->second->fd.get(), SHUT_RDWR);
        m_endpoints.erase(it);
    }

    void run() {
        epoll_event events[16];
        for (;;) {
            const int count = ::epoll_wait(m_epoll.get(), events, 16, -1);
            for (int i = 0; i < count; ++i) {
                const auto endpoint = find(events[i].data.u64);
                if (!endpoint) continue;
                if (endpoint->listening)
                    accept(*endpoint);
                else
                    serve(events[i].data.u64, endpoint);
            }
        }
    }

    void accept(const Endpoint& listener) {
        for (;;) {
            UniqueFd fd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd) return;
            // A window title is no proof of who is talking: only this user's processes may.
            if (!peerIsThisUser(fd.get())) {
                ucred credentials{};
                socklen_t length = sizeof credentials;
                ::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length);
                std::fprintf(stderr, "window %08x: refused a connection from user %u\n",
                             idOf(listener.hwnd), static_cast<unsigned>(credentials.uid));
                continue;
            }
            auto endpoint = std::make_shared<Endpoint>();
            endpoint->hwnd = listener.hwnd;
            endpoint->fd = std::move(fd);
            add(std::move(endpoint));
        }
    }

    void serve(std::uint64_t token, const std::shared_ptr<Endpoint>& endpoint) {
        for (;;) {
            auto frame = receiveFrame(endpoint->fd.get());
            if (!frame) {
                if (frame.error() != WAIT_TIMEOUT) drop(token);
                return;
            }
            if (!handle(*frame, endpoint)) {
                drop(token);
                return;
            }
        }
    }

    static void reply(const std::shared_ptr<Endpoint>& endpoint, DWORD status, LRESULT result,
                      std::vector<std::uint8_t> data = {}) {
        Frame answer;
        answer.kind = data.empty() ? FrameKind::Reply : FrameKind::Info;
        answer.target = idOf(endpoint->hwnd);
        answer.status = status;
        answer.lparam = result;
        answer.data = std::move(data);
        std::lock_guard guard(endpoint->send_lock);
        sendFrame(endpoint->fd.get(), answer, MSG_DONTWAIT);
    }

    // False for a datagram that has no business on this connection.
    static bool handle(Frame& frame, const std::shared_ptr<Endpoint>& endpoint) {
        if (frame.target != idOf(endpoint->hwnd)) return false;
        const auto window = WindowState::get().find(endpoint->hwnd);
        switch (frame.kind) {
            case FrameKind::Query: {
                if (!window) {
                    reply(endpoint, ERROR_INVALID_WINDOW_HANDLE, 0);
                    return true;
                }
                WindowInfo info;
                {
                    std::lock_guard guard(window->lock);
                    info.style = window->style;
                    info.title = window->title;
                }
                info.class_name = window->class_name;
                info.process_id = GetCurrentProcessId();
                reply(endpoint, ERROR_SUCCESS, 0, encodeInfo(info));
                return true;
            }
            case FrameKind::Post:
                if (!crossesProcesses(frame.message) || frame.message == WM_COPYDATA) return false;
                if (window)
                    window->queue->post(MSG{window->hwnd, frame.message, frame.wparam,
                                            frame.lparam, GetTickCount(), {0, 0}});
                return true;
            case FrameKind::Send: {
                if (!crossesProcesses(frame.message)) {
                    reply(endpoint, ERROR_MESSAGE_SYNC_ONLY, 0);
                    return true;
                }
                if (frame.message != WM_COPYDATA && !frame.data.empty()) return false;
                auto sent = std::make_shared<SentMessage>();
                sent->hwnd = endpoint->hwnd;
                sent->message = frame.message;
                sent->wparam = frame.wparam;
                sent->lparam = frame.lparam;
                if (frame.message == WM_COPYDATA) {
                    sent->data = std::move(frame.data);
                    sent->copy_data = true;
                    sent->copy.dwData = frame.data_word;
                    sent->copy.cbData = static_cast<DWORD>(sent->data.size());
                    sent->copy.lpData = sent->data.empty() ? nullptr : sent->data.data();
                }
                sent->complete = [endpoint](LRESULT result, DWORD error) {
                    reply(endpoint, error, result);
                };
                if (!window || !window->queue->pushSent(sent))
                    reply(endpoint, ERROR_INVALID_WINDOW_HANDLE, 0);
                return true;
            }
            case FrameKind::Reply:
            case FrameKind::Info: break;
        }
        return false;
    }

    UniqueFd m_epoll;
    std::mutex m_lock;
    std::map<std::uint64_t, std::shared_ptr<Endpoint>> m_endpoints;
    std::uint64_t m_next_token = 0;
};

// Connections kept for posting, so that the messages one process posts to a window arrive in
// the order they were posted.
struct PostConnections {
    std::mutex lock;
    std::map<std::uint32_t, UniqueFd> connections;
};

}  // namespace

Expected<std::filesystem::path, DWORD> socketPath(std::uint32_t id) {
    auto folder = runtimeFolder();
    if (!folder) return Unexpected<DWORD>{folder.error().code};
    char name[32];
    std::snprintf(name, sizeof name, "%s%08x", kSocketPrefix, id);
    return *folder / name;
}

DWORD openToOtherProcesses(HWND hwnd) { return perProcess<IoService>().open(hwnd); }

void closeToOtherProcesses(HWND hwnd) { perProcess<IoService>().close(hwnd); }

bool crossesProcesses(UINT message) {
    return message >= WM_USER || message == WM_NULL || message == WM_CLOSE ||
           message == WM_COMMAND || message == WM_QUERYENDSESSION || message == WM_ENDSESSION ||
           message == WM_COPYDATA;
}

DWORD postRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Frame frame;
    frame.kind = FrameKind::Post;
    frame.target = idOf(hwnd);
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    auto& cache = perProcess<PostConnections>();
    std::lock_guard guard(cache.lock);
    // A kept connection may have been closed by the other side; one new connection is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = cache.connections.find(frame.target);
        if (it == cache.connections.end()) {
            auto fd = connectWindow(hwnd);
            if (!fd) return fd.error();
            it = cache.connections.emplace(frame.target, std::move(*fd)).first;
        }
        if (sendFrame(it->second.get(), frame, 0)) return ERROR_SUCCESS;
        cache.connections.erase(it);
    }
    return ERROR_INVALID_WINDOW_HANDLE;
}

DWORD sendRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout,
                 LRESULT* result) {
    Frame frame;
    frame.kind = FrameKind::Send;
    frame.target = idOf(hwnd);
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (copy == nullptr) return ERROR_INVALID_PARAMETER;
        if (copy->cbData > kMaxFrameData) return ERROR_NOT_ENOUGH_MEMORY;
        if (copy->cbData != 0 && copy->lpData == nullptr) return ERROR_INVALID_PARAMETER;
        frame.data_word = copy->dwData;
        const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
        if (copy->cbData != 0) frame.data.assign(bytes, bytes + copy->cbData);
        frame.lparam = 0;
    }
    auto fd = connectWindow(hwnd);
    if (!fd) return fd.error();
    if (!sendFrame(fd->get(), frame, 0)) return ERROR_INVALID_WINDOW_HANDLE;
    auto answer = awaitReply(fd->get(), timeout);
    if (!answer) return answer.error();
    if (answer->kind != FrameKind::Reply) return ERROR_INVALID_DATA;
    *result = static_cast<LRESULT>(answer->lparam);
    return answer->status;
}

Expected<WindowInfo, DWORD> queryRemote(HWND hwnd) {
    // Queries are answered by the other process's I/O thread, never by a busy window thread.
    constexpr DWORD kQueryTimeout = 2000;
    auto fd = connectWindow(hwnd);
    if (!fd) return Unexpected<DWORD>{fd.error()};
    Frame frame;
    frame.kind = FrameKind::Query;
    frame.target = idOf(hwnd);
    if (!sendFrame(fd->get(), frame, 0)) return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    auto answer = awaitReply(fd->get(), kQueryTimeout);
    if (!answer) return Unexpected<DWORD>{answer.error()};
    if (answer->kind != FrameKind::Info) {
        return Unexpected<DWORD>{answer->status != ERROR_SUCCESS ? answer->status
                                                                 : ERROR_INVALID_DATA};
    }
    return decodeInfo(answer->data);
}

std::vector<HWND> remoteWindows() {
    std::vector<HWND> found;
    auto folder = runtimeFolder();
    if (!folder) return found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kSocketPrefix, 0) != 0 || name.size() != 12) continue;
        std::uint32_t id = 0;
        const char* digits = name.c_str() + 4;
        const auto parsed = std::from_chars(digits, digits + 8, id, 16);
        if (parsed.ec != std::errc() || parsed.ptr != digits + 8 || id == 0) continue;
        const HWND hwnd = hwndOf(id);
        if (!WindowState::get().find(hwnd)) found.push_back(hwnd);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace platform::window
