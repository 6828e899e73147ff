#pragma once
// The file a document is written to: a temporary file beside the target, renamed over the
// target only when the whole document was written, and removed otherwise.
#include <filesystem>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/expected.h"
#include "platform/base/unique_handle.h"

namespace platform::pdfwriter {

class OutputFile {
public:
    // Refuses a path that is not absolute, names a folder, or whose folder does not exist.
    static Expected<OutputFile, HRESULT> create(const std::filesystem::path& target);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    bool write(std::string_view bytes);
    // Flushes the bytes to disk and renames the file over the target; false leaves the target
    // as it was and removes the temporary file.
    bool commit();

private:
    OutputFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd fd);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_fd;
    bool m_failed = false;
};

}  // namespace platform::pdfwriter
