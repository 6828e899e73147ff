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
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/text.h"
#include "platform/program/program.h"

namespace {

// Turns the command line into one request for the PDF reader, runs it once for each file or once
// for a password check, and prints a record for each result. Control passes from main through
// runProgram to probe, which calls run and hands its exit status to closeOutput. Records go to
// standard output and the reasons for failures to standard error, so the two can be captured
// apart. Standard output is closed only after run has returned, and nothing may be printed there
// afterwards.
constexpr int kExitOutput = 3;

// The same text serves runProgram and usageError. The status numbers and exit statuses in it are
// written by hand, so a change in statusMeaning, run or kExitOutput has to be carried over here.
constexpr platform::ProgramText kProgram{
    "pdfprobe",
    "pdfprobe [--password PW] [--whole-file] [--json] FILE...\n"
    "pdfprobe [--whole-file] --check-password PW FILE\n",
    "Prints the document information of PDF files (title, subject, author, keywords, creator,\n"
    "producer, dates, pages, first page size in points, version), or checks a password.\n"
    "\n"
    "  --password PW        open an encrypted file with the user or owner password PW\n"
    "  --whole-file         read each file whole rather than mapped (safe when another\n"
    "                       program may shorten the file meanwhile)\n"
    "  --json               one JSON object a file\n"
    "  --check-password PW  print only whether PW opens FILE\n"
    "\n"
    "Each record starts with the file's status and its meaning (with several files, after a\n"
    "line naming the file): 0 read; 4 cannot be opened; 5 too short; 8 syntax error; 9 not a\n"
    "PDF file; 10 encryption it cannot read (AES); 11 wrong password; 18 a PostScript file;\n"
    "19 structure missing or inconsistent (as a PDF 1.5 cross-reference stream gives).\n"
    "\n"
    "Exit status: 0 every file was read (or the password opens the file); 1 one was not (or\n"
    "the password does not open it); 2 usage error (or a file the check cannot read);\n"
    "3 the output cannot be written.\n"};

// The statuses in words, as the reader defines them.
const char* statusMeaning(PDFDocStatus status) {
    // The phrase goes into the text record, the JSON "meaning" and the message on standard error
    // alike. tool_test.cpp compares the wording for statuses 0, 3 and 4 exactly, so rewording
    // those breaks it.
    switch (status) {
        case PDF_STATUS_OK:
            return "read";
        case PDF_STATUS_BAD_ARGUMENT:
            return "bad argument";
        case PDF_STATUS_OUT_OF_MEMORY:
            return "out of memory, or a file above 1 GiB read whole";
        case PDF_STATUS_CANNOT_OPEN:
            return "the file cannot be opened for reading";
        case PDF_STATUS_BAD_SIZE:
            return "the file's size cannot be read, or it is shorter than 128 bytes";
        case PDF_STATUS_READ_FAILED:
            return "the file could not be read whole";
        case PDF_STATUS_MAP_FAILED:
            return "the file cannot be mapped";
        case PDF_STATUS_SYNTAX:
            return "syntax error in the header, cross-reference table, trailer or an object";
        case PDF_STATUS_NOT_PDF:
            return "not a PDF file: its first line does not begin with %PDF-";
        case PDF_STATUS_UNSUPPORTED_ENCRYPTION:
            return "encrypted in a way this reader cannot open (only RC4 is read)";
        case PDF_STATUS_WRONG_PASSWORD:
            return "the password does not open the document";
        case PDF_STATUS_POSTSCRIPT:
            return "a PostScript file, not a PDF file";
        case PDF_STATUS_STRUCTURE:
            return "structure missing or inconsistent: no page tree or page size, or a "
                   "cross-reference stream (PDF 1.5 and later), which this reader does not read";
        // A status without a case of its own still yields a printable string, so callers can pass
        // the result straight to printf.
        default:
            return "unknown status";
    }
}

// Why a file that the reader cannot open cannot be read, in the system's words.
std::string whyUnreadable(const std::string& path) {
    std::error_code ec;
    // This test comes before fopen because opening a FIFO that has no writer would block. With an
    // error_code the test does not throw: a missing path just counts as not regular, and
    // whyNotRegularFile supplies the reason.
    if (!std::filesystem::is_regular_file(path, ec)) return platform::whyNotRegularFile(path);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return path + ": " + std::strerror(errno);
    std::fclose(file);
    // Reached when the file opens here although the reader reported that it could not open it, so
    // there is no system error to quote.
    return path + ": cannot be read";
}

// Says on standard error why a file was not read: the system's words when it cannot be
// opened, else what the reader found wrong in it.
void tellFailure(const std::string& path, PDFDocStatus status) {
    if (status == PDF_STATUS_CANNOT_OPEN)
        std::fprintf(stderr, "pdfprobe: %s\n", whyUnreadable(path).c_str());
    else
        std::fprintf(stderr, "pdfprobe: %s: %s (status %u)\n", path.c_str(), statusMeaning(status),
                     status);
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // The bytes are taken as unsigned so that those from 0x80 up do not compare as negative and
    // fall under the 0x20 test; they are copied unchanged, which keeps UTF-8 sequences whole.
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

void print(const std::string& file, bool name_file, const PDFDocInfoW& info, bool json) {
    // The pairs point into info rather than copy its strings. Both output forms walk these two
    // tables, so a field added here appears in each, and the order here is the order printed.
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
        // The file name is always part of the JSON object, whatever name_file says, and a failed
        // file gets the same keys as one that was read. Strings pass through jsonString, while
        // numbers are printed bare.
        std::printf("{\"file\": %s, \"status\": %u, \"meaning\": %s", jsonString(file).c_str(),
                    info.status, jsonString(statusMeaning(info.status)).c_str());
        for (const auto& [key, text] : texts)
            std::printf(", \"%s\": %s", key, jsonString(platform::utf16ToUtf8(*text)).c_str());
        for (const auto& [key, value] : numbers)
            std::printf(", \"%s\": %lld", key, static_cast<long long>(value));
        std::printf(", \"version\": %s}\n", jsonString(version).c_str());
        return;
    }
    if (name_file) std::printf("file: %s\n", file.c_str());
    std::printf("status: %u (%s)\n", info.status, statusMeaning(info.status));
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
            // The next argument is taken as the password even when it starts with a dash; only a
            // missing one is an error.
            if (i + 1 >= argc)
                return platform::usageError(kProgram, std::string(arg) + " needs a value");
            password = argv[++i];
            have_password = true;
            // Once set, check stays set, while the password is that of the last option given:
            // "--check-password a --password b FILE" checks b.
            check = check || arg == "--check-password";
        } else if (arg == "--whole-file") {
            whole_file = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--") {
            // Everything after "--" is a file name, so names that begin with a dash can be given.
            // The inner loop uses up the arguments, which also ends the outer one.
            for (++i; i < argc; ++i) files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and is taken as a file name.
            return platform::usageError(kProgram, "unknown option " + std::string(arg));
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return platform::usageError(kProgram, "no file");
    if (check && files.size() != 1)
        return platform::usageError(kProgram, "--check-password takes one file");

    PDFDocRequestW request;
    request.flags = whole_file ? PDF_READ_WHOLE_FILE : 0;
    // A null pointer means that no password was given; an empty one given explicitly has a
    // non-null pointer and length 0. The request borrows the bytes of password, which must stay
    // unchanged while the request is in use.
    request.password =
        have_password ? reinterpret_cast<const std::uint8_t*>(password.data()) : nullptr;
    request.password_length = static_cast<std::uint32_t>(password.size());

    if (check) {
        const std::u16string path = platform::utf8ToUtf16(files[0]);
        request.path = path.c_str();
        const PDFDocStatus status = PDFIsPasswordValidW(&request);
        // A wrong password is an answer to the question asked, not a failure, so it gets no
        // message on standard error. The status line below is printed in every case, and as plain
        // text even with --json.
        if (status != PDF_STATUS_OK && status != PDF_STATUS_WRONG_PASSWORD)
            tellFailure(files[0], status);
        std::printf("status: %u (%s)\n", status, statusMeaning(status));
        if (status == PDF_STATUS_OK) return 0;
        return status == PDF_STATUS_WRONG_PASSWORD ? 1 : 2;
    }

    bool all_ok = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The request is reused for each file but only borrows this string, which lasts for one
        // pass, so the path must be set anew before each call.
        const std::u16string path = platform::utf8ToUtf16(files[i]);
        request.path = path.c_str();
        PDFDocInfoW info;
        GetPDFDocInfoW(&request, &info);
        // A failed file does not stop the loop: its reason is told, its record is still printed,
        // and the files after it are read.
        if (info.status != PDF_STATUS_OK) tellFailure(files[i], info.status);
        // A blank line separates text records; JSON output stays at one object a line.
        if (i > 0 && !json) std::printf("\n");
        print(files[i], files.size() > 1, info, json);
        all_ok = all_ok && info.status == PDF_STATUS_OK;
    }
    return all_ok ? 0 : 1;
}

// An answer that did not arrive is a failure: a full disk or a closed pipe may show only when
// the buffer is flushed, so standard output is closed and checked before the exit.
int closeOutput(int status) {
    // Lost output overrides whatever status run gave, so even a file that was read ends in 3 when
    // standard output is a full device.
    return platform::closeStandardOutput("pdfprobe") ? status : kExitOutput;
}

// The call to run is complete before closeOutput starts, so the records of all files, and early
// returns for usage errors too, pass through the one check.
int probe(int argc, char** argv) { return closeOutput(run(argc, argv)); }

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, probe); }
