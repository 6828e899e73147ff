// pdfprobe: prints the document information of PDF files, or checks a password.
//   pdfprobe [--password PW] [--whole-file] [--json] FILE...
//   pdfprobe [--whole-file] --check-password PW FILE
// Exit status: 0 when every file was read (or the password opens the file), 1 when one was not
// (or the password does not open it), 2 for a usage error (or a file the check cannot read),
// 3 when the output cannot be written.
#include "pdfprobe/pdfprobe.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/text.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitOutput = 3;

void usage() {
    std::fprintf(stderr,
                 "usage: pdfprobe [--password PW] [--whole-file] [--json] FILE...\n"
                 "       pdfprobe [--whole-file] --check-password PW FILE\n");
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void print(const PDFDocInfoW& info, bool json) {
    const std::pair<const char*, const std::u16string*> texts[] = {
        {"title", &info.Title},       {"subject", &info.Subject}, {"author", &info.Author},
        {"keywords", &info.Keywords}, {"creator", &info.Creator}, {"producer", &info.Producer},
    };
    const std::pair<const char*, std::int64_t> numbers[] = {
        {"creation_date", info.creation_date},
        {"modification_date", info.modification_date},
        {"pages", info.page_count},
        {"width", info.page_width},
        {"height", info.page_height},
    };
    const std::string version =
        std::to_string(info.version_major) + "." + std::to_string(info.version_minor);
    if (json) {
        std::printf("{\"status\": %u", info.status);
        for (const auto& [key, text] : texts)
            std::printf(", \"%s\": %s", key, jsonString(platform::utf16ToUtf8(*text)).c_str());
        for (const auto& [key, value] : numbers)
            std::printf(", \"%s\": %lld", key, static_cast<long long>(value));
        std::printf(", \"version\": %s}\n", jsonString(version).c_str());
        return;
    }
    std::printf("status: %u\n", info.status);
    for (const auto& [key, text] : texts)
        std::printf("%s: %s\n", key, platform::utf16ToUtf8(*text).c_str());
    for (const auto& [key, value] : numbers)
        std::printf("%s: %lld\n", key, static_cast<long long>(value));
    std::printf("version: %s\n", version.c_str());
}

int run(int argc, char** argv) {
    std::string password;
    bool have_password = false, whole_file = false, json = false, check = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--password" || arg == "--check-password") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "pdfprobe: %s needs a value\n", argv[i]);
                usage();
                return kExitUsage;
            }
            password = argv[++i];
            have_password = true;
            check = check || arg == "--check-password";
        } else if (arg == "--whole-file") {
            whole_file = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "pdfprobe: unknown option %s\n", argv[i]);
            usage();
            return kExitUsage;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty() || (check && files.size() != 1)) {
        usage();
        return kExitUsage;
    }

    PDFDocRequestW request;
    request.flags = whole_file ? PDF_READ_WHOLE_FILE : 0;
    request.password =
        have_password ? reinterpret_cast<const std::uint8_t*>(password.data()) : nullptr;
    request.password_length = static_cast<std::uint32_t>(password.size());

    if (check) {
        const std::u16string path = platform::utf8ToUtf16(files[0]);
        request.path = path.c_str();
        const PDFDocStatus status = PDFIsPasswordValidW(&request);
        std::printf("status: %u\n", status);
        if (status == PDF_STATUS_OK) return 0;
        return status == PDF_STATUS_WRONG_PASSWORD ? 1 : 2;
    }

    bool all_ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::u16string path = platform::utf8ToUtf16(files[i]);
        request.path = path.c_str();
        PDFDocInfoW info;
        GetPDFDocInfoW(&request, &info);
        if (i > 0 && !json) std::printf("\n");
        print(info, json);
        all_ok = all_ok && info.status == PDF_STATUS_OK;
    }
    return all_ok ? 0 : 1;
}

// An answer that did not arrive is a failure: a full disk or a closed pipe may show only when
// the buffer is flushed, so standard output is closed and checked before the exit.
int closeOutput(int status) {
    return platform::closeStandardOutput("pdfprobe") ? status : kExitOutput;
}

}  // namespace

int main(int argc, char** argv) { return closeOutput(run(argc, argv)); }
