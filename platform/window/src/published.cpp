#include "published.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

#include "per_process.h"
#include "platform/base/byte_io.h"
#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/unique_handle.h"
#include "platform/kernel/handles.h"
#include "remote.h"

namespace platform::window {
namespace {

constexpr std::uint32_t kMagic = 0x49574C46;  // "FLWI" in little-endian order
constexpr std::uint16_t kVersion = 1;
constexpr char kInfoSuffix[] = ".info";
constexpr char kTemporarySuffix[] = ".info.new";

Unexpected<DWORD> failure(DWORD error) { return Unexpected<DWORD>{error}; }

// The window's socket path with `suffix`: its facts sit beside it.
Expected<std::filesystem::path, DWORD> besideSocket(std::uint32_t id, const char* suffix) {
    auto path = socketPath(id);
    if (!path) return failure(path.error());
    *path += suffix;
    return *path;
}

WindowInfo snapshot(const WindowRecord& record) {
    WindowInfo info;
    {
        std::lock_guard guard(record.lock);
        info.style = record.style;
        info.title = record.title;
    }
    info.class_name = record.class_name;
    info.process_id = GetCurrentProcessId();
    return info;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// A write lock of the open file description on the whole file: it is this descriptor's, and
// goes when the descriptor closes or the process ends, however it ends.
bool lockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether some open file holds the lock of lockWhole on the file open as `fd`: asked of the
// kernel, without taking it. One that cannot be told counts as held.
bool lockedWhole(int fd) {
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

DWORD writeError(int error) {
    return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
}

// The facts of this process's published windows, each file locked as long as its window lives.
class Publications {
public:
    // Writes the window's facts afresh; `first` publishes a window not published yet, else only a
    // published one is written, and only when its facts changed.
    DWORD publish(const WindowRecord& record, bool first) {
        const std::uint32_t id = idOf(record.hwnd);
        std::lock_guard guard(m_lock);
        const auto it = m_published.find(id);
        if (!first && it == m_published.end()) return ERROR_SUCCESS;
        WindowInfo info = snapshot(record);
        if (it != m_published.end() && it->second.info == info) return ERROR_SUCCESS;
        const auto path = besideSocket(id, kInfoSuffix);
        const auto temporary = besideSocket(id, kTemporarySuffix);
        if (!path || !temporary) return path ? temporary.error() : path.error();
        // Only this process writes this window's files; a temporary file left here was left by
        // a write that failed.
        ::unlink(temporary->c_str());
        UniqueFd fd(
            ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return writeError(errno);
        // Locked before it takes the name, so that no reader finds it without its holder.
        DWORD error = ERROR_SUCCESS;
        if (::fchmod(fd.get(), 0600) != 0 || !lockWhole(fd.get()) ||
            !writeAll(fd.get(), encodeInfo(info)) ||
            ::rename(temporary->c_str(), path->c_str()) != 0)
            error = writeError(errno);
        if (error != ERROR_SUCCESS) {
            ::unlink(temporary->c_str());
            return error;
        }
        // The file it replaced is let go only now: the name is held throughout.
        m_published[id] = Publication{std::move(fd), std::move(info)};
        return ERROR_SUCCESS;
    }

    void withdraw(HWND hwnd) {
        std::lock_guard guard(m_lock);
        const auto it = m_published.find(idOf(hwnd));
        if (it == m_published.end()) return;
        // Gone from the folder before its lock goes, so that it never looks left behind.
        if (const auto path = besideSocket(it->first, kInfoSuffix)) ::unlink(path->c_str());
        m_published.erase(it);
    }

private:
    struct Publication {
        UniqueFd fd;
        WindowInfo info;
    };

    std::mutex m_lock;
    std::map<std::uint32_t, Publication> m_published;
};

// The facts file at `path`, when it is this user's own private regular file of a sound size; a
// file that its process left behind when it ended is ERROR_INVALID_WINDOW_HANDLE, and removed
// with the window's other files.
Expected<WindowInfo, DWORD> readInfoFile(std::uint32_t id, const std::filesystem::path& path) {
    // Not through a link, and never blocking on a FIFO put in its place.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return failure(errno == ENOENT ? ERROR_INVALID_WINDOW_HANDLE : ERROR_ACCESS_DENIED);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid() || (opened.st_mode & 077) != 0)
        return failure(ERROR_ACCESS_DENIED);
    if (opened.st_size < static_cast<off_t>(kInfoHeaderSize) ||
        opened.st_size > static_cast<off_t>(kMaxInfoSize))
        return failure(ERROR_INVALID_DATA);
    // One byte more than the size said: a file that grew meanwhile is not taken for whole.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened.st_size) + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read =
            ::pread(fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return failure(ERROR_ACCESS_DENIED);
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    if (got != static_cast<std::size_t>(opened.st_size)) return failure(ERROR_INVALID_DATA);
    auto info = decodeInfo(bytes.data(), got);
    if (!info || lockedWhole(fd.get())) return info;
    // Unlocked: its process let it go. When the name holds another file now, the process put a
    // new version in its place (it lives, and what was read is only a moment old); when it
    // holds none, the window went; when it still holds this one, the process ended without
    // taking it away, since a live one holds the file under the name until it is replaced.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return failure(ERROR_INVALID_WINDOW_HANDLE);
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return info;
    ::unlink(path.c_str());
    if (const auto temporary = besideSocket(id, kTemporarySuffix)) ::unlink(temporary->c_str());
    if (const auto socket = socketPath(id)) ::unlink(socket->c_str());
    return failure(ERROR_INVALID_WINDOW_HANDLE);
}

// The window id of a facts file's name "wnd.XXXXXXXX.info"; 0 for any other name.
std::uint32_t idOfInfoFile(std::string_view name) {
    const std::size_t prefix = std::strlen(kSocketPrefix);
    if (name.size() != prefix + 8 + std::strlen(kInfoSuffix) || !name.starts_with(kSocketPrefix) ||
        !name.ends_with(kInfoSuffix))
        return 0;
    std::uint32_t id = 0;
    const char* digits = name.data() + prefix;
    const auto parsed = std::from_chars(digits, digits + 8, id, 16);
    return parsed.ec == std::errc() && parsed.ptr == digits + 8 ? id : 0;
}

}  // namespace

std::vector<std::uint8_t> encodeInfo(const WindowInfo& info) {
    const std::size_t class_length = std::min(
        info.class_name.size(), std::min<std::size_t>(0xFFFF, kMaxInfoSize - kInfoHeaderSize));
    const std::size_t title_length =
        std::min(info.title.size(), kMaxInfoSize - kInfoHeaderSize - class_length);
    std::vector<std::uint8_t> out;
    out.reserve(kInfoHeaderSize + class_length + title_length);
    appendLittle(out, kMagic, 4);
    appendLittle(out, kVersion, 2);
    appendLittle(out, class_length, 2);
    appendLittle(out, info.style, 4);
    appendLittle(out, info.process_id, 4);
    appendLittle(out, title_length, 4);
    out.insert(out.end(), info.class_name.begin(), info.class_name.begin() + class_length);
    out.insert(out.end(), info.title.begin(), info.title.begin() + title_length);
    return out;
}

Expected<WindowInfo, DWORD> decodeInfo(const std::uint8_t* bytes, std::size_t size) {
    if (size > kMaxInfoSize) return failure(ERROR_INVALID_DATA);
    ByteReader in(std::span<const std::uint8_t>(bytes, size));
    const std::uint32_t magic = in.u32();
    const std::uint16_t version = in.u16();
    const std::size_t class_length = in.u16();
    WindowInfo info;
    info.style = in.u32();
    info.process_id = in.u32();
    const std::size_t title_length = in.u32();
    if (!in.ok() || magic != kMagic || version != kVersion ||
        class_length + title_length != in.remaining())
        return failure(ERROR_INVALID_DATA);
    const auto class_name = in.bytes(class_length);
    const auto title = in.bytes(title_length);
    info.class_name.assign(class_name.begin(), class_name.end());
    info.title.assign(title.begin(), title.end());
    return info;
}

DWORD publishWindow(const WindowRecord& record) {
    return perProcess<Publications>().publish(record, true);
}

void republishWindow(const WindowRecord& record) {
    if (const DWORD error = perProcess<Publications>().publish(record, false);
        error != ERROR_SUCCESS) {
        std::fprintf(stderr,
                     "window %08x: its new title or style could not be published (error %u); "
                     "other processes see the former ones\n",
                     idOf(record.hwnd), static_cast<unsigned>(error));
    }
}

void withdrawWindow(HWND hwnd) { perProcess<Publications>().withdraw(hwnd); }

Expected<WindowInfo, DWORD> publishedInfo(HWND hwnd) {
    const std::uint32_t id = idOf(hwnd);
    const auto path = besideSocket(id, kInfoSuffix);
    if (!path) return failure(path.error());
    return readInfoFile(id, *path);
}

std::vector<HWND> publishedWindows() {
    std::vector<HWND> found;
    auto folder = runtimeFolder();
    if (!folder) return found;
    // Every program that waits on another looks here often, and the folder holds two files for
    // each window of the user: the names are read as they are, without a path made for each.
    WindowState& windows = WindowState::get();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
        const std::string& path = entry.path().native();
        const std::uint32_t id = idOfInfoFile(std::string_view(path).substr(path.rfind('/') + 1));
        if (id == 0) continue;
        const HWND hwnd = hwndOf(id);
        if (!windows.find(hwnd)) found.push_back(hwnd);
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace platform::window
