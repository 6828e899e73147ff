#include "files.h"

#include <filesystem>

#include "platform/base/file_image.h"

namespace cvtconv {
namespace {

namespace fs = std::filesystem;

// Why a path could not be opened as a regular file, in words.
std::string whyNotReadable(const std::string& path) {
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

}  // namespace

platform::Expected<Bytes, std::string> readInputFile(const std::string& path, std::uint64_t cap) {
    const auto file = platform::ReadOnlyFile::open(path);
    if (!file) return platform::Unexpected{whyNotReadable(path)};
    const auto size = file->size();
    if (!size) return platform::Unexpected{path + ": its size cannot be read"};
    if (*size > cap)
        return platform::Unexpected{path + ": " + std::to_string(*size) +
                                    " bytes, above the limit of " + std::to_string(cap >> 20) +
                                    " MiB"};
    const auto image = platform::FileImage::readWhole(*file, *size);
    if (!image) return platform::Unexpected{path + ": cannot be read"};
    return Bytes(image->data(), image->data() + image->size());
}

}  // namespace cvtconv
