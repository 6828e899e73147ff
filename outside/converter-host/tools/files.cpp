/*
 * Moves whole files between disk and memory and reports each failure as a sentence that names the
 * path. Reading goes from open to size to cap to contents, and stops at the first step that fails.
 * Writing checks each stage down to the close, since buffered output can fail late.
 */
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/base/file_image.h"

namespace cvtconv {
namespace {

namespace fs = std::filesystem;

// Why a path could not be opened as a regular file, in words.
std::string whyNotReadable(const std::string& path) {
    // With the error code, a failed status query does not throw; its type falls to the default
    // message.
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::not_found:
            return path + ": no such file";
        case fs::file_type::directory:
            return path + ": is a directory, not a regular file";
        case fs::file_type::fifo:
            return path + ": is a FIFO, not a regular file";
        case fs::file_type::socket:
            return path + ": is a socket, not a regular file";
        case fs::file_type::character:
        case fs::file_type::block:
            return path + ": is a device, not a regular file";
        default:
            return path + ": cannot be opened for reading";
    }
}

// Closes the stream on the early error returns of writeOutputFile.
struct FileClose {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};

// Reads errno, so call it straight after the failing call, before anything else can change it.
std::string systemError(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

platform::Expected<Bytes, std::string> readInputFile(const std::string& path, std::uint64_t cap) {
    const auto file = platform::ReadOnlyFile::open(path);
    // The reason comes from a second look at the path, made only once the open has failed.
    if (!file) return platform::Unexpected{whyNotReadable(path)};
    const auto size = file->size();
    if (!size) return platform::Unexpected{path + ": its size cannot be read"};
    // The size is compared before any contents are read. The message shifts the cap down to MiB:
    // 16777216 >> 20 gives 16.
    if (*size > cap)
        return platform::Unexpected{path + ": " + std::to_string(*size) +
                                    " bytes, above the limit of " + std::to_string(cap >> 20) +
                                    " MiB"};
    const auto image = platform::FileImage::readWhole(*file, *size);
    if (!image) return platform::Unexpected{path + ": cannot be read"};
    // Copies the bytes out, because the image is destroyed when the function returns.
    return Bytes(image->data(), image->data() + image->size());
}

platform::Expected<bool, std::string> writeOutputFile(const std::string& path,
                                                      std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::FILE, FileClose> out(std::fopen(path.c_str(), "wb"));
    if (!out) return platform::Unexpected{systemError("create", path)};
    // An empty span may have a null data pointer, so nothing is written and the file is simply
    // left empty.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
        return platform::Unexpected{systemError("write", path)};
    // Pushes the buffered bytes out while the stream is still owned here. The close that follows
    // releases the pointer first, so that the deleter does not close it a second time.
    if (std::fflush(out.get()) != 0) return platform::Unexpected{systemError("write", path)};
    // The close can still report a failed write (a full disk on some file systems, a network file).
    if (std::fclose(out.release()) != 0) return platform::Unexpected{systemError("write", path)};
    return true;
}

// The error flag is read before the close, since the stream cannot be queried afterwards. Clearing
// errno keeps an old error out of the message: if only an earlier write failed, the message ends
// without a reason.
bool closeStandardOutput() {
    const bool failed_before = std::ferror(stdout) != 0;
    errno = 0;
    const bool failed_close = std::fclose(stdout) != 0;
    if (!failed_before && !failed_close) return true;
    std::fprintf(stderr, "cvtconv: cannot write the standard output%s%s\n", errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return false;
}

}  // namespace cvtconv
