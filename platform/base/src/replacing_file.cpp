#include "platform/base/replacing_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "write_all.h"

namespace platform {

namespace {

// The process's umask, read without changing it: umask() itself would have to set it for a
// moment, and another thread could create a file in that moment. Where the kernel does not say
// (before Linux 4.7), 022.
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;
// Room in a file name for the temporary name's dot and random tail.
constexpr std::size_t kMaxStemBytes = 200;

// Where a target lives: its folder, held open, and its name there.
struct Place {
    UniqueFd folder;
    std::string name;
    bool exists = false;
    mode_t mode = 0;  // the existing file's permission bits
};

// The parts of a path; a path that ends in a slash ends in ".", naming the folder itself.
void prependParts(std::deque<std::string>& parts, std::string_view path) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) found.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (!path.empty() && path.back() == '/') found.emplace_back(".");
    parts.insert(parts.begin(), found.begin(), found.end());
}

UniqueFd openRoot(bool absolute) {
    return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool mayFollow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// "a FIFO" and the like: what stands at a name, as a message tells it.
std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a device";
}

// A name kept for what stands there, `info` of it taken without following.
PathError taken(const std::string& shown, const struct stat& info) {
    return PathError{ERROR_FILE_EXISTS, shown + ": the name is taken by " + kindOf(info.st_mode) +
                                            " (uid " + std::to_string(info.st_uid) + ")"};
}

// The same for a name found taken by a rename that keeps it: what stands there now, else
// the system's words.
PathError takenNow(int folder, const std::string& name, const std::string& shown) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return taken(shown, info);
    return PathError{ERROR_FILE_EXISTS, "cannot write " + shown + ": " + std::strerror(EEXIST)};
}

// Why writing `shown` failed with `error`, an errno value.
PathError writeFailure(int error, const std::string& shown) {
    const DWORD code = error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED
                       : error == EEXIST                 ? ERROR_FILE_EXISTS
                                                         : ERROR_CANTWRITE;
    return PathError{code, "cannot write " + shown + ": " + std::strerror(error)};
}

// Walks `given` one part at a time, each folder opened from the last, so that what is checked is
// what the file is then made in. A name that `existing` keeps is never followed: anything there
// takes it.
Expected<Place, PathError> findPlace(const std::filesystem::path& given, Existing existing) {
    const std::string shown = given.string();
    const auto refused = [&](DWORD code, const std::string& why) {
        return Unexpected{PathError{code, shown + ": " + why}};
    };
    const auto cannot = [&](DWORD code, const std::string& why) {
        return Unexpected{PathError{code, "cannot create " + shown + ": " + why}};
    };
    // A folder on the way that could not be looked at: missing, or the system's own reason (no
    // descriptor left, no memory, a name too long), never a missing folder for all of them.
    const auto folderError = [&](int error) {
        if (error == EACCES) return cannot(ERROR_ACCESS_DENIED, "permission denied");
        if (error == ENOENT || error == ENOTDIR)
            return cannot(ERROR_PATH_NOT_FOUND, "its folder does not exist");
        return cannot(ERROR_CANTWRITE, std::strerror(error));
    };
    if (shown.empty()) return cannot(ERROR_PATH_NOT_FOUND, "no file is named");
    UniqueFd folder = openRoot(shown.front() == '/');
    if (!folder) return folderError(errno);
    std::deque<std::string> parts;
    prependParts(parts, shown);
    int links = 0;
    bool ends_in_link = false;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "." || part == "..") {
            if (last) return refused(ERROR_ACCESS_DENIED, notRegularReason(S_IFDIR));
            if (part == "..") {
                UniqueFd up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up) return folderError(errno);
                folder = std::move(up);
            }
            continue;
        }
        struct stat info {};
        if (::fstatat(folder.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                if (ends_in_link) return refused(ERROR_PATH_NOT_FOUND, "the link names no file");
                return Place{std::move(folder), part, false, 0};
            }
            return folderError(errno);
        }
        if (last && existing == Existing::Keep) return Unexpected{taken(shown, info)};
        if (S_ISLNK(info.st_mode)) {
            if (!mayFollow(info))
                return refused(ERROR_ACCESS_DENIED, std::string(last ? "is" : "goes through") +
                                                        " a link of another user (uid " +
                                                        std::to_string(info.st_uid) +
                                                        "), not followed");
            if (++links > kMaxLinks)
                return refused(ERROR_PATH_NOT_FOUND, "its links do not end at a file");
            std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
            const ssize_t n =
                ::readlinkat(folder.get(), part.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return refused(ERROR_PATH_NOT_FOUND, "the link names no file");
            target.resize(static_cast<std::size_t>(n));
            if (target.front() == '/') {
                folder = openRoot(true);
                if (!folder) return folderError(errno);
            }
            prependParts(parts, target);
            ends_in_link = last || ends_in_link;
            continue;
        }
        if (last) {
            if (!S_ISREG(info.st_mode))
                return refused(ERROR_ACCESS_DENIED, notRegularReason(info.st_mode));
            return Place{std::move(folder), part, true, info.st_mode & 07777};
        }
        if (!S_ISDIR(info.st_mode)) return folderError(ENOTDIR);
        // Without following: a link put here since the check is refused, not followed.
        UniqueFd next(
            ::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return folderError(errno);
        folder = std::move(next);
    }
    return refused(ERROR_ACCESS_DENIED, notRegularReason(S_IFDIR));
}

// Whether what stands at the place now may give way: nothing, or a regular file.
bool replaceable(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// What a rename came to: 0 or the errno value of its failure; `cannot_keep` when the file
// system takes neither renameat2's flag nor links (`error` is then the link's reason).
struct Renamed {
    int error = 0;
    bool cannot_keep = false;
};

// Renames `from` to `to` as `existing` says: over a file there, or never (EEXIST). A file
// system without renameat2's flag gets a hard link and an unlink, which refuse a name there
// alike. One that takes no links either is not written: a plain rename there could take the
// place of what another process put at the name since it was found free.
Renamed renameAs(int from_folder, const char* from, int to_folder, const char* to,
                 Existing existing) {
    if (existing == Existing::Replace)
        return {::renameat(from_folder, from, to_folder, to) == 0 ? 0 : errno};
    if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return {errno};
    if (::linkat(from_folder, from, to_folder, to, 0) != 0)
        return {errno, errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP};
    ::unlinkat(from_folder, from, 0);
    return {};
}

// Why a rename to `name` in `folder` failed, with the path `shown`.
PathError renameFailure(const Renamed& renamed, int folder, const std::string& name,
                        const std::string& shown) {
    if (renamed.cannot_keep)
        return PathError{ERROR_NOT_SUPPORTED,
                         "cannot write " + shown +
                             ": the file system of its folder cannot place a file without "
                             "perhaps replacing one there: it takes neither a rename that keeps "
                             "what is at the name nor a link (" +
                             std::strerror(renamed.error) + ")"};
    if (renamed.error == EEXIST) return takenNow(folder, name, shown);
    return writeFailure(renamed.error, shown);
}

std::string randomTail() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Only uniqueness matters (the file is made with O_EXCL): the clock and the process do.
        const auto seed = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                          static_cast<unsigned long long>(
                              std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string tail;
    for (const unsigned char b : bytes) tail += kLetters[b % (sizeof kLetters - 1)];
    return tail;
}

}  // namespace

std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory, not a regular file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISLNK(mode)) return "is a symbolic link, not a regular file";
    return "not a regular file";
}

Expected<ReplacingFile, PathError> ReplacingFile::create(const std::filesystem::path& target,
                                                         mode_t mode, bool keep_existing_mode,
                                                         Existing existing) {
    auto place = findPlace(target, existing);
    if (!place) return Unexpected{place.error()};
    // A new file's mode is limited by the umask, as the system's own creation of a file would
    // be; an existing file keeps what it has.
    if (keep_existing_mode && place->exists)
        mode = place->mode;
    else
        mode &= ~processUmask();
    // ".NAME." and a random tail, appended piece by piece: GCC 12 sees an overlap that cannot
    // happen in the same string built with + (its bug 105329).
    std::string stem(1, '.');
    stem.append(place->name, 0, kMaxStemBytes);
    stem += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temporary = stem + randomTail();
        UniqueFd fd(::openat(place->folder.get(), temporary.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd && errno == EEXIST) continue;
        if (!fd) {
            // The system's own reason: a read-only file system and a full disk are told apart
            // from a folder that may not be written.
            const int error = errno;
            return Unexpected{
                PathError{error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED
                                                                              : ERROR_CANTWRITE,
                          "cannot create " + target.string() + ": " + std::strerror(error)}};
        }
        if (::fchmod(fd.get(), mode) != 0) {
            ::unlinkat(place->folder.get(), temporary.c_str(), 0);
            return Unexpected{PathError{
                ERROR_ACCESS_DENIED, "cannot create " + target.string() + ": permission denied"}};
        }
        return ReplacingFile(std::move(place->folder), std::move(place->name), target.string(),
                             existing, std::move(temporary), std::move(fd));
    }
    return Unexpected{PathError{
        ERROR_CANTWRITE, "cannot create " + target.string() + ": cannot make a file beside it"}};
}

ReplacingFile::ReplacingFile(UniqueFd folder, std::string name, std::string target,
                             Existing existing, std::string temporary, UniqueFd fd)
    : m_folder(std::move(folder)),
      m_name(std::move(name)),
      m_target(std::move(target)),
      m_existing(existing),
      m_temporary(std::move(temporary)),
      m_fd(std::move(fd)) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_name(std::move(other.m_name)),
      m_target(std::move(other.m_target)),
      m_existing(other.m_existing),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::move(other.m_fd)),
      m_failed(other.m_failed),
      m_error(other.m_error),
      m_failure(std::move(other.m_failure)) {}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::write(std::string_view bytes) {
    if (m_failed) errno = m_error;
    if (!m_fd || m_failed) return false;
    m_failed = !writeAll(m_fd.get(), bytes);
    if (m_failed) {
        m_error = errno;
        if (m_failure.code == 0) m_failure = writeFailure(m_error, m_target);
        errno = m_error;
    }
    return !m_failed;
}

bool ReplacingFile::failWith(int error) {
    discard();
    if (m_failure.code == 0) m_failure = writeFailure(error, m_target);
    errno = error;
    return false;
}

bool ReplacingFile::commit(bool flush) {
    // The reason of the write that failed, or of the flush, outlives the cleaning up.
    if (m_failed) return failWith(m_error);
    if (!m_fd) return failWith(EBADF);
    if (flush && ::fsync(m_fd.get()) != 0) return failWith(errno);
    m_fd.reset();
    // Checked again just before the rename: a device, a pipe or a link may have been put in its
    // place.
    if (!replaceable(m_folder.get(), m_name)) {
        m_failure = takenNow(m_folder.get(), m_name, m_target);
        return failWith(EEXIST);
    }
    const Renamed renamed =
        renameAs(m_folder.get(), m_temporary.c_str(), m_folder.get(), m_name.c_str(), m_existing);
    if (renamed.error != 0) {
        m_failure = renameFailure(renamed, m_folder.get(), m_name, m_target);
        return failWith(renamed.error);
    }
    m_temporary.clear();
    return true;
}

void ReplacingFile::discard() {
    m_fd.reset();
    if (!m_temporary.empty() && m_folder) ::unlinkat(m_folder.get(), m_temporary.c_str(), 0);
    m_temporary.clear();
}

UniqueFd openForWriting(const std::filesystem::path& path, int flags, mode_t mode) {
    const auto place = findPlace(path, Existing::Replace);
    if (!place) {
        errno = place.error().code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return UniqueFd();
    }
    // Without following: what was checked is what is opened.
    return UniqueFd(::openat(place->folder.get(), place->name.c_str(), flags | O_NOFOLLOW, mode));
}

Expected<bool, PathError> placeFile(const std::filesystem::path& file,
                                    const std::filesystem::path& target, Existing existing) {
    const std::string shown = target.string();
    auto place = findPlace(target, existing);
    if (!place) return Unexpected{place.error()};
    const Renamed renamed =
        renameAs(AT_FDCWD, file.c_str(), place->folder.get(), place->name.c_str(), existing);
    if (renamed.error == 0) return true;
    if (renamed.error != EXDEV)
        return Unexpected{renameFailure(renamed, place->folder.get(), place->name, shown)};
    // Another file system: a copy, as whole as any replacing file.
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!in || ::fstat(in.get(), &info) != 0) return Unexpected{writeFailure(errno, shown)};
    auto out = ReplacingFile::create(target, info.st_mode & 07777, false, existing);
    if (!out) return Unexpected{out.error()};
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unexpected{writeFailure(errno, shown)};
        if (n == 0) break;
        if (!out->write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
    }
    if (!out->commit()) return Unexpected{out->failure()};
    ::unlink(file.c_str());
    return true;
}

}  // namespace platform
