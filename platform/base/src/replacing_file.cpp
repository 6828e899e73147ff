#include "platform/base/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/gcc_warnings.h"

namespace platform {

namespace {

// Whether what stands at `path` now may give way to the new file: nothing, a regular file, or a
// link that is itself replaced.
bool replaceable(const std::filesystem::path& path, LinkAtTarget link) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    return S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && link == LinkAtTarget::Replace);
}

}  // namespace

Expected<ReplacingFile, DWORD> ReplacingFile::create(const std::filesystem::path& given,
                                                     mode_t mode, bool keep_existing_mode,
                                                     LinkAtTarget link) {
    std::filesystem::path target = given;
    struct stat found {};
    if (link == LinkAtTarget::Follow && ::lstat(given.c_str(), &found) == 0 &&
        S_ISLNK(found.st_mode)) {
        // The file the link names, through any further links; the rename then lands on it.
        char* real = ::realpath(given.c_str(), nullptr);
        if (real == nullptr) return Unexpected{ERROR_PATH_NOT_FOUND};
        target = real;
        std::free(real);
    }
    if (!replaceable(target, link)) return Unexpected{ERROR_ACCESS_DENIED};
    const auto folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return Unexpected{ERROR_PATH_NOT_FOUND};
    // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
    PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    PLATFORM_GCC_IGNORE_END
    UniqueFd fd(::mkstemp(name.data()));  // mode 0600 until changed below
    if (!fd) return Unexpected{errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE};
    struct stat existing {};
    if (keep_existing_mode && ::stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    if (::fchmod(fd.get(), mode) != 0) {
        ::unlink(name.c_str());
        return Unexpected{ERROR_ACCESS_DENIED};
    }
    return ReplacingFile(target, std::filesystem::path(name), std::move(fd), link);
}

ReplacingFile::ReplacingFile(std::filesystem::path target, std::filesystem::path temporary,
                             UniqueFd fd, LinkAtTarget link)
    : m_target(std::move(target)),
      m_temporary(std::move(temporary)),
      m_fd(std::move(fd)),
      m_link(link) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::move(other.m_fd)),
      m_link(other.m_link),
      m_failed(other.m_failed) {}

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::write(std::string_view bytes) {
    if (!m_fd || m_failed) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReplacingFile::commit() {
    if (!m_fd || m_failed || ::fsync(m_fd.get()) != 0) {
        discard();
        return false;
    }
    m_fd.reset();
    // Checked again just before the rename: a device or a pipe may have been put in its place.
    if (!replaceable(m_target, m_link)) {
        discard();
        errno = EEXIST;
        return false;
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

void ReplacingFile::discard() {
    m_fd.reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace platform
