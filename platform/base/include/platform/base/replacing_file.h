#pragma once
// A file written in place of another: the bytes go to a temporary file beside the target, which
// is renamed over the target only when everything was written and flushed, and removed otherwise.
// Readers see the old file or the new one, never a part.
//
// Only a regular file is ever replaced. A folder, a device, a FIFO or a socket at the target is
// refused before a byte is written: renaming over one would swap a device node or a pipe that
// others use for a plain file. A symbolic link at the target is either replaced itself (private
// files, whose links nobody should be able to redirect) or followed to the regular file it names,
// which is then replaced (outputs a person names, where the link is theirs).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"

namespace platform {

enum class LinkAtTarget : std::uint8_t {
    Replace,  // the link itself gives way to the new file
    Follow,   // the regular file it names is replaced; a dangling link or one to anything else
              // is refused
};

class PLATFORM_BASE_EXPORT ReplacingFile {
public:
    // The new file gets `mode`, or the existing target's mode when `keep_existing_mode` is set and
    // there is one. Win32 errors: ERROR_PATH_NOT_FOUND when the folder (or a followed link's file)
    // is missing, ERROR_ACCESS_DENIED when the target is not a regular file, else the temporary
    // file not made.
    static Expected<ReplacingFile, DWORD> create(const std::filesystem::path& target, mode_t mode,
                                                 bool keep_existing_mode,
                                                 LinkAtTarget link = LinkAtTarget::Replace);

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ~ReplacingFile();

    // False once any write failed; later writes and the commit then fail too.
    bool write(std::string_view bytes);
    // Flushes and renames over the target; false leaves the target as it was, also when something
    // other than a regular file has taken the target's place in the meantime.
    bool commit();

private:
    ReplacingFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd,
                  LinkAtTarget link);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_fd;
    LinkAtTarget m_link = LinkAtTarget::Replace;
    bool m_failed = false;
};

}  // namespace platform
