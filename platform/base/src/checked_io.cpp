/*
 * Reads whole input files, writes output files and closes standard output, turning failures into
 * messages a user can read. Reading opens the file first and looks for the reason only once that
 * has failed. Writing goes through ReplacingFile, so a failure leaves the old file in place.
 * Closing standard output must come after its last use.
 */
#include "platform/base/checked_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/base/file_image.h"
#include "platform/base/replacing_file.h"

namespace platform {

// Tries the causes in order: stat's own error, a wrong file type, then a second open for its
// errno. The general text remains for when that open gives no reason.
std::string whyNotRegularFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return name + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return name + ": " + notRegularReason(info.st_mode);
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    if (const auto file = ReadOnlyFile::open(path); !file && errno != 0)
        return name + ": " + std::strerror(errno);
    return name + ": cannot be opened";
}

std::string whyNotReadableFile(const std::filesystem::path& path) {
    return ReadOnlyFile::open(path) ? std::string() : whyNotRegularFile(path);
}

Expected<std::string, std::string> readInputFile(const std::filesystem::path& path,
                                                 std::uint64_t cap) {
    using Failed = Unexpected<std::string>;
    const auto file = ReadOnlyFile::open(path);
    if (!file) return Failed{whyNotRegularFile(path)};
    const auto size = file->size();
    if (!size) return Failed{path.string() + ": its size cannot be read"};
    // Checked before anything is read; a file of exactly `cap` bytes passes. The message rounds
    // limits from 1 MiB down to whole MiB, so 1572864 shows as "1 MiB".
    if (*size > cap)
        return Failed{path.string() + ": " + std::to_string(*size) + " bytes, above the limit of " +
                      (cap >= (1u << 20) ? std::to_string(cap >> 20) + " MiB"
                                         : std::to_string(cap) + " bytes")};
    const auto image = FileImage::readWhole(*file, *size);
    if (!image) return Failed{path.string() + ": cannot be read"};
    return std::string(reinterpret_cast<const char*>(image->data()),
                       static_cast<std::size_t>(image->size()));
}

Expected<bool, std::string> writeOutputFile(const std::filesystem::path& path,
                                            std::string_view bytes, mode_t mode) {
    using Failed = Unexpected<std::string>;
    // With true, `mode` matters only for a new file; an existing one keeps its own.
    auto file = ReplacingFile::create(path, mode, true);
    if (!file) return Failed{file.error().message};
    if (!file->write(bytes) || !file->commit())
        return Failed{"cannot write " + path.string() + ": " + std::strerror(errno)};
    return true;
}

bool closeStandardOutput(const char* program) {
    std::cout.flush();
    // Read before fclose, after which the stream may no longer be asked. fclose can still fail on
    // its last flush, so both results count.
    const bool failed_before = std::cout.fail() || std::ferror(stdout) != 0;
    errno = 0;
    const bool failed_close = std::fclose(stdout) != 0;
    if (!failed_before && !failed_close) return true;
    const int error = errno;
    std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", program,
                 error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    return false;
}

// A failing status is kept; only 0 turns into 1 when the output was lost.
int finishStandardOutput(const char* program, int status) {
    if (closeStandardOutput(program)) return status;
    return status != 0 ? status : 1;
}

}  // namespace platform
