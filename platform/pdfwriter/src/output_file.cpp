/*
 * Builds a file under a temporary name and moves it into place by a rename. create() opens it,
 * write() appends, and commit() syncs, closes and renames. A failed write sticks, so later writes
 * and the commit fail too. An empty m_temporary means there is nothing left to remove, which lets
 * discard() run again from the destructor.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"

namespace platform::pdfwriter {

Expected<OutputFile, HRESULT> OutputFile::create(const std::filesystem::path& target) {
    if (!target.is_absolute() || !target.has_filename()) return Unexpected{E_INVALIDARG};
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) return Unexpected{E_INVALIDARG};
    if (!std::filesystem::is_directory(target.parent_path(), ec))
        return Unexpected{HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)};
    // The same folder means the same file system, which rename() needs.
    std::string pattern = target.string() + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd)
        return Unexpected{
            HRESULT_FROM_WIN32(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE)};
    // An existing target keeps its permissions; a new one gets the usual ones of a document.
    struct stat existing {};
    // mkstemp() opens the file to its owner alone, so the mode has to be set; the mask drops the
    // file type bits.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    ::fchmod(fd.get(), mode);
    return OutputFile(target, std::filesystem::path(name.data()), std::move(fd));
}

OutputFile::OutputFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd)
    : m_target(std::move(target)), m_temporary(std::move(temporary)), m_fd(std::move(fd)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::move(other.m_fd)),
      m_failed(other.m_failed) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::write(std::string_view bytes) {
    if (!m_fd || m_failed) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            return false;
        }
        // A write may be partial: of 100 bytes with 60 taken, the loop goes on with 40.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool OutputFile::commit() {
    // Synced before the rename, so that the target's name does not pass to data still on its way
    // to disk.
    if (!m_fd || m_failed || ::fsync(m_fd.get()) != 0) {
        discard();
        return false;
    }
    m_fd.reset();
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        discard();
        return false;
    }
    m_temporary.clear();
    return true;
}

void OutputFile::discard() {
    m_fd.reset();
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

}  // namespace platform::pdfwriter
