#pragma once
// A file written in place of another: the bytes go to a temporary file beside the target, which
// is renamed over the target only when everything was written and flushed, and removed otherwise.
// Readers see the old file or the new one, never a part; a symbolic link at the target is
// replaced, never followed.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"

namespace platform {

class PLATFORM_BASE_EXPORT ReplacingFile {
public:
    // The new file gets `mode`, or the existing target's mode when `keep_existing_mode` is set and
    // there is one. Win32 errors: the folder missing or the temporary file not made.
    static Expected<ReplacingFile, DWORD> create(const std::filesystem::path& target, mode_t mode,
                                                 bool keep_existing_mode);

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ~ReplacingFile();

    // False once any write failed; later writes and the commit then fail too.
    bool write(std::string_view bytes);
    // Flushes and renames over the target; false leaves the target as it was.
    bool commit();

private:
    ReplacingFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_fd;
    bool m_failed = false;
};

}  // namespace platform
