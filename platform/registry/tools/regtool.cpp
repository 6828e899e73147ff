// regtool: the registry of the configuration folder ($FLARION_CONFIG_DIR) as REGEDIT4 text.
//   regtool import FILE.reg     write the keys and values of the file (a regular file, 256 MiB at
//   most) regtool export KEY [FILE]   the key and everything below it, to FILE or standard output
//   regtool dump KEY            the same, for people: types, protection and links decoded
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/file_image.h"
#include "platform/registry/store_control.h"
#include "regfile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: regtool import FILE.reg\n"
                 "       regtool export KEY [FILE.reg]\n"
                 "       regtool dump KEY\n");
    return 2;
}

int report(const std::string& message) {
    std::fprintf(stderr, "regtool: %s\n", message.c_str());
    return 1;
}

int report(const regfile::Error& error) { return report(error.message); }

// A file to import is read whole, up to this size (many times what a registry export holds).
constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;

// The bytes of a regular file. Anything else (a folder, a FIFO, a device) is refused before a
// byte is read: it could block, never end, or not be readable at all.
platform::Expected<std::string, std::string> readInput(const std::string& path) {
    using Failed = platform::Unexpected<std::string>;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Failed{path + ": " + std::strerror(errno)};
    if (!S_ISREG(info.st_mode)) return Failed{path + ": not a regular file"};
    auto file = platform::ReadOnlyFile::open(path);
    if (!file) return Failed{path + ": cannot open it, or it is not a regular file"};
    const auto size = file->size();
    if (!size) return Failed{path + ": cannot tell its size"};
    if (*size > kMaxImportBytes)
        return Failed{path + ": larger than " + std::to_string(kMaxImportBytes >> 20) +
                      " MiB, more than an import reads"};
    auto image = platform::FileImage::readWhole(*file, *size);
    if (!image) return Failed{path + ": cannot read it"};
    return std::string(reinterpret_cast<const char*>(image->data()), image->size());
}

// Writes all of `text` and closes the stream; false when any step failed, the flush and the
// close included (a full disk often shows only there).
bool writeAll(std::FILE* out, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const bool flushed = std::fflush(out) == 0;
    const bool clean = std::ferror(out) == 0;
    const bool closed = std::fclose(out) == 0;
    return written && flushed && clean && closed;
}

// A store that cannot be opened is a fault of the setup, not of the text or the key: say what
// it is before anything is written.
bool storeReady() {
    const std::string problem = platform::registry::storeProblem();
    if (problem.empty()) return true;
    report(problem);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "import" && argc == 3) {
        const auto text = readInput(argv[2]);
        if (!text) return report(text.error());
        if (!storeReady()) return 1;
        const auto done = regfile::importText(*text);
        return done ? 0 : report(done.error());
    }
    if ((command == "export" && (argc == 3 || argc == 4)) || (command == "dump" && argc == 3)) {
        if (!storeReady()) return 1;
        const auto text =
            command == "export" ? regfile::exportText(argv[2]) : regfile::dumpText(argv[2]);
        if (!text) return report(text.error());
        if (argc == 4) {
            std::FILE* out = std::fopen(argv[3], "wb");
            if (!out || !writeAll(out, *text))
                return report(std::string("cannot write ") + argv[3] + ": " + std::strerror(errno));
            return 0;
        }
        if (!writeAll(stdout, *text)) return report("cannot write the standard output");
        return 0;
    }
    return usage();
}
