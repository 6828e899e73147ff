/*
 * Gives processes shared objects by name, each a file in the runtime folder. Every holder keeps a
 * shared lock on byte 0, which the kernel drops when a process dies, so an exclusive lock on that
 * byte proves nobody else is using the file. A new file is filled and locked under a temporary
 * name and then hard-linked to its real one, so others never find it half made. The last holder to
 * leave removes it, and open() replaces files whose holders all died. Byte 1 is a separate lock
 * for the object's contents, taken and released in pairs by lockState() and unlockState().
 */
#include "named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/uuid.h"

namespace platform::kernel {
namespace {

// Longest escaped name kept as it is; file names may have 255 bytes.
constexpr std::size_t kLongestName = 180;
// Attempts before giving up when other processes keep creating and removing the same name.
constexpr int kAttempts = 100;

// These locks belong to the open file, not the process: two opens of one name in the same process
// count as two holders, and closing one leaves the other's lock in place. Without `wait`, a
// conflicting lock returns false at once with errno set.
bool lockByte(int fd, short type, off_t at, bool wait) {
    // The zeroed l_pid is required; the F_OFD commands fail if it holds anything else.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// A link count of 0 means the file was removed after it was opened, so a lock on it says nothing
// about whatever has the name now.
bool isLinked(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// Removes `path` only while it still names the file open as `fd`.
void unlinkIfSame(const std::filesystem::path& path, int fd) {
    // Another process may have put a new file at `path` since `fd` was opened; removing by name
    // alone would take away its live object. Device and inode together identify a file.
    struct stat open_info {
    }, path_info{};
    if (::fstat(fd, &open_info) != 0 || ::lstat(path.c_str(), &path_info) != 0) return;
    if (open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino)
        ::unlink(path.c_str());
}

}  // namespace

DWORD win32FromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        // Opening with O_NOFOLLOW gives ELOOP when the name is a symbolic link.
        case ELOOP:
            return ERROR_ACCESS_DENIED;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOSPC:
        case EMFILE:
        case ENFILE:
            return ERROR_OUTOFMEMORY;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

DWORD sizeObjectFile(int fd, std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return win32FromErrno(errno);
    // A file system that cannot reserve space keeps the file sparse, as before.
    const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
    // posix_fallocate returns its error and does not set errno. Reserving the space now lets a
    // full disk fail here with a code, not later as a SIGBUS when a process writes to the mapped
    // file.
    return error == 0 || error == EOPNOTSUPP ? ERROR_SUCCESS : win32FromErrno(error);
}

std::string objectFileName(std::string_view kind, std::string_view name) {
    std::string out(kind);
    out += '.';
    // Kind "map" and name "Local\a b" give "map.Local%5Ca%20b". Slashes and dots are escaped, so a
    // name cannot lead out of the folder, and '%' is too, so different short names cannot meet in
    // one file. Case is kept: "A" and "a" are different objects.
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
            u == '-' || u == '_') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", u);
            out += escaped;
        }
    }
    // Cut to 180 bytes plus a 17-byte tail, 197 in all. Names alike in their first part still get
    // different files unless their 64-bit hashes agree. Every process must compute the same name,
    // so a change here parts it from processes running the old code.
    if (out.size() > kLongestName) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the whole name
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "~%016" PRIx64, hash);
        out.resize(kLongestName);
        out += tail;
    }
    return out;
}

DWORD checkPrivate(int fd, unsigned file_type) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return win32FromErrno(errno);
    if ((info.st_mode & S_IFMT) != file_type) return ERROR_ACCESS_DENIED;
    if (info.st_uid != ::geteuid()) return ERROR_ACCESS_DENIED;
    // Any permission for group or others is refused: 0600 passes, 0640 does not.
    if ((info.st_mode & 077) != 0) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Each pass either joins a live file, clears away a dead one and goes round again, or creates a
// new one. An empty `initialise` means open only. `remove` runs before a file is discarded, also
// after a failed initialise or a lost race to create, so it must cope with a half-finished object.
Expected<NamedFile, DWORD> NamedFile::open(std::string_view kind, std::string_view name,
                                           const Initialise& initialise, Remove remove) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return Unexpected<DWORD>{ERROR_INVALID_NAME};
    auto folder = runtimeFolder();
    if (!folder) return Unexpected<DWORD>{folder.error().code};

    NamedFile file;
    file.m_folder = *folder;
    file.m_path = *folder / objectFileName(kind, name);
    file.m_remove = std::move(remove);

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        UniqueFd fd(::open(file.m_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (fd) {
            if (const DWORD error = checkPrivate(fd.get(), S_IFREG); error != ERROR_SUCCESS)
                return Unexpected<DWORD>{error};
            if (lockByte(fd.get(), F_WRLCK, 0, false)) {
                // Nobody holds it: either the last holder is removing it right now, or every
                // holder died. A dead object is replaced, as the system would have freed it.
                if (isLinked(fd.get())) {
                    if (file.m_remove) file.m_remove(fd.get(), file.m_folder);
                    unlinkIfSame(file.m_path, fd.get());
                }
                // Leaving the pass closes fd and so drops the exclusive lock. The next pass
                // normally finds no file and creates one, or reports ERROR_FILE_NOT_FOUND when
                // opening only.
                continue;
            }
            // Waits, because another process may briefly hold the exclusive lock while it removes
            // the file.
            if (!lockByte(fd.get(), F_RDLCK, 0, true))
                return Unexpected<DWORD>{win32FromErrno(errno)};
            if (!isLinked(fd.get())) continue;  // removed by its last holder meanwhile
            file.m_fd = std::move(fd);
            file.m_created = false;
            return file;
        }
        if (errno != ENOENT) return Unexpected<DWORD>{win32FromErrno(errno)};
        if (!initialise) return Unexpected<DWORD>{ERROR_FILE_NOT_FOUND};

        const auto temporary = *folder / ("tmp." + newUuidString());
        UniqueFd created(
            ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!created) return Unexpected<DWORD>{win32FromErrno(errno)};
        // The umask may have taken bits from the mode given to open; fchmod sets exactly 0600.
        DWORD error = ::fchmod(created.get(), 0600) == 0 ? ERROR_SUCCESS : win32FromErrno(errno);
        if (error == ERROR_SUCCESS) error = initialise(created.get(), file.m_folder);
        // The shared lock must be held before the link below makes the file visible; otherwise
        // another process could lock it exclusively, take it for dead and remove it.
        if (error == ERROR_SUCCESS && !lockByte(created.get(), F_RDLCK, 0, false))
            error = win32FromErrno(errno);
        if (error != ERROR_SUCCESS) {
            if (file.m_remove) file.m_remove(created.get(), file.m_folder);
            ::unlink(temporary.c_str());
            return Unexpected<DWORD>{error};
        }
        // link fails with EEXIST if the name is taken, where rename would silently replace another
        // process's live object. errno is saved because the unlink may change it.
        const int linked = ::link(temporary.c_str(), file.m_path.c_str());
        const int link_error = errno;
        ::unlink(temporary.c_str());
        if (linked == 0) {
            file.m_fd = std::move(created);
            file.m_created = true;
            return file;
        }
        if (file.m_remove) file.m_remove(created.get(), file.m_folder);
        if (link_error != EEXIST) return Unexpected<DWORD>{win32FromErrno(link_error)};
        // Another process created it first: open theirs.
    }
    return Unexpected<DWORD>{ERROR_ACCESS_DENIED};
}

NamedFile::~NamedFile() {
    // Empty after a move or when open() failed, so only the object that finally holds the
    // descriptor cleans up.
    if (!m_fd) return;
    // Upgrading to an exclusive lock succeeds only for the last holder.
    if (lockByte(m_fd.get(), F_WRLCK, 0, false)) {
        // A process that opened the file meanwhile waits in open() for its shared lock, then sees
        // the link count of 0 and starts again. If two holders leave together both upgrades can
        // fail; the file then stays until a later open finds it without holders.
        if (isLinked(m_fd.get())) {
            if (m_remove) m_remove(m_fd.get(), m_folder);
            unlinkIfSame(m_path, m_fd.get());
        }
    }
}

// Blocks until no other open of the file holds byte 1. Threads sharing this NamedFile share one
// open file and do not exclude each other here, so they need a mutex as well.
void NamedFile::lockState() const { lockByte(m_fd.get(), F_WRLCK, 1, true); }

void NamedFile::unlockState() const {
    // Covers byte 1 alone; byte 0 must stay locked, or other processes would take the object for
    // dead.
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    ::fcntl(m_fd.get(), F_OFD_SETLK, &lock);
}

}  // namespace platform::kernel
