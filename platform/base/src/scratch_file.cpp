/*
 * Creates uniquely named files and rewrites files in place, leaving them readable and writable by
 * their owner alone.
 */
#include "platform/base/scratch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/base/unique_handle.h"
#include "write_all.h"

namespace platform {

std::filesystem::path createUniqueFile(const std::filesystem::path& folder, std::string_view stem) {
    std::string pattern = (folder / (std::string(stem) + "XXXXXX")).string();
    // mkostemp writes the chosen name into the pattern itself. The descriptor closes on return,
    // but the empty file stays for the caller to remove.
    const UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    return fd ? std::filesystem::path(pattern) : std::filesystem::path();
}

bool overwriteFile(const std::filesystem::path& path, std::string_view bytes) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An existing file keeps its mode: it is made private here, before anything is written.
    if (!fd || ::fchmod(fd.get(), 0600) != 0) return false;
    // The file is opened without truncation, so the old tail is cut off afterwards: 4 bytes
    // written over 10 would otherwise leave 6 old ones.
    return writeAll(fd.get(), bytes) &&
           ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0;
}

}  // namespace platform
