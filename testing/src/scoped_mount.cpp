/*
 * Mounts a tmpfs, or a folder bound onto itself, for the lifetime of a ScopedMount. Both factories
 * create the folder first, then mount, and return either an owner or nullopt with the reason in
 * why, which may be null.
 */
#include "testing/scoped_mount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace testing_support {
namespace {

bool made(const std::filesystem::path& at, std::string* why) {
    std::error_code error;
    // A folder that already exists leaves the error code clear, so it counts as made.
    std::filesystem::create_directories(at, error);
    if (error && why != nullptr) *why = "cannot make " + at.string() + ": " + error.message();
    return !error;
}

// Reads errno, so it has to run before any other call can overwrite the failed mount's error.
std::string refusal(const char* what, const std::filesystem::path& at) {
    return std::string("no ") + what + " can be mounted at " + at.string() + " here (" +
           std::strerror(errno) + "; only root, or a user namespace, may mount)";
}

}  // namespace

std::optional<ScopedMount> ScopedMount::tmpfs(const std::filesystem::path& at, std::uint64_t bytes,
                                              std::string* why) {
    if (!made(at, why)) return std::nullopt;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        if (why != nullptr) *why = refusal("tmpfs", at);
        return std::nullopt;
    }
    return ScopedMount(at);
}

std::optional<ScopedMount> ScopedMount::bind(const std::filesystem::path& at, std::string* why) {
    if (!made(at, why)) return std::nullopt;
    // Binding the folder onto itself keeps its contents visible but makes it a mount point, which
    // setReadOnly can remount.
    if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        if (why != nullptr) *why = refusal("bound folder", at);
        return std::nullopt;
    }
    return ScopedMount(at);
}

// The source is left with an empty path, which its destructor takes as nothing to unmount.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

ScopedMount::~ScopedMount() {
    // MNT_DETACH removes the mount from the tree at once, even while files in it are still open.
    if (!m_path.empty()) ::umount2(m_path.c_str(), MNT_DETACH);
}

bool ScopedMount::setReadOnly(bool read_only) {
    // Together, MS_REMOUNT and MS_BIND change the flags of this mount point alone, not those of
    // the filesystem behind it.
    const unsigned long flags = MS_REMOUNT | MS_BIND | (read_only ? MS_RDONLY : 0);
    return ::mount(nullptr, m_path.c_str(), nullptr, flags, nullptr) == 0;
}

}  // namespace testing_support
