/*
 * Keeps one random 32-byte key in a file of the user's data folder. loadUserKey() reads it,
 * creates it when nothing stands at its path, and then reads the file back. A file that exists but
 * fails the checks is never replaced.
 */
#include "user_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/data_folders.h"
#include "platform/base/unique_handle.h"

namespace platform::protect {
namespace {

bool fillRandom(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the
        // loop.
        const ssize_t got = getrandom(out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes a fresh key beside `key_file` and links it into place, so that no reader ever sees a
// part of a key and two first users agree on one key.
bool createKey(const std::filesystem::path& key_file) {
    SecretBytes key(kKeyBytes);
    if (!fillRandom(key.data(), key.size())) return false;
    // The process id keeps two processes apart. A leftover under the same name is removed first,
    // since O_EXCL would fail on it.
    const auto temporary =
        key_file.parent_path() / (".user.key." + std::to_string(::getpid()) + ".tmp");
    ::unlink(temporary.c_str());
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return false;
    // The data reaches the disk before the file gets its final name.
    const bool written = writeAll(fd.get(), key.data(), key.size()) && ::fsync(fd.get()) == 0;
    fd.reset();
    // link() does not overwrite. EEXIST means another process was first, and its key is the one to
    // use.
    const bool linked =
        written && (::link(temporary.c_str(), key_file.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return linked;
}

std::optional<SecretBytes> readKey(const std::filesystem::path& key_file) {
    UniqueFd fd(::open(key_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat info {};
    // The checks look at the opened descriptor, so they concern the very file that is read. Mode
    // 0640 & 077 leaves 040 and is refused.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(kKeyBytes)) {
        return std::nullopt;
    }
    SecretBytes key(kKeyBytes);
    std::size_t have = 0;
    while (have < kKeyBytes) {
        const ssize_t got = ::read(fd.get(), key.data() + have, kKeyBytes - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        have += static_cast<std::size_t>(got);
    }
    return key;
}

}  // namespace

std::optional<SecretBytes> loadUserKey() {
    const auto data = userDataFolder();
    if (!data) return std::nullopt;
    const auto folder = createPrivateFolders(*data / "protect");
    if (!folder) return std::nullopt;
    const auto key_file = *folder / "user.key";
    if (auto key = readKey(key_file)) return key;
    struct stat present {};
    // lstat also sees a dangling link. A new key here would make earlier blobs unreadable.
    if (::lstat(key_file.c_str(), &present) == 0) return std::nullopt;  // there, but refused
    if (!createKey(key_file)) return std::nullopt;
    return readKey(key_file);
}

}  // namespace platform::protect
