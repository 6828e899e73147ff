// The printer-file backend: printers from a JSON file, documents into an output folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend.h"
#include "platform/base/checked_io.h"
#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"
#include "printer_file.h"

namespace platform::spooler {

namespace {

struct FileStamp {
    bool exists = false;
    std::int64_t mtime_ns = 0;
    std::int64_t size = 0;
    ino_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return FileStamp{true,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size), st.st_ino};
}

std::filesystem::path defaultOutputFolder() {
    auto runtime = runtimeFolder();
    return runtime ? *runtime / "spool" : std::filesystem::temp_directory_path() / "flarion-spool";
}

std::string devModeJson(const FullDevMode& d) {
    const DEVMODEA& dm = d.dm;
    nlohmann::json j = {
        {"device", fieldText(dm.dmDeviceName, sizeof dm.dmDeviceName)},
        {"fields", dm.dmFields},
        {"orientation", dm.dmOrientation},
        {"paper_size", dm.dmPaperSize},
        {"paper_width", dm.dmPaperWidth},
        {"paper_length", dm.dmPaperLength},
        {"form_name", fieldText(dm.dmFormName, sizeof dm.dmFormName)},
        {"scale", dm.dmScale},
        {"copies", dm.dmCopies},
        {"default_source", dm.dmDefaultSource},
        {"print_quality", dm.dmPrintQuality},
        {"y_resolution", dm.dmYResolution},
        {"color", dm.dmColor},
        {"duplex", dm.dmDuplex},
        {"collate", dm.dmCollate},
        {"media_type", dm.dmMediaType},
        {"paper_keyword", fieldText(d.tail.paper_keyword, sizeof d.tail.paper_keyword)},
        {"bin_keyword", fieldText(d.tail.bin_keyword, sizeof d.tail.bin_keyword)},
    };
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

std::error_code makeOutputFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (const std::error_code above = makeOutputFolder(folder.parent_path())) return above;
    if (::mkdir(folder.c_str(), 0755) == 0) return {};
    if (errno != EEXIST) return std::error_code(errno, std::generic_category());
    // Something else in the folder's place (or another process made it meanwhile).
    return std::filesystem::is_directory(folder, ec)
               ? std::error_code()
               : std::make_error_code(std::errc::not_a_directory);
}

namespace {

// Says in the log why a document did not reach its printer, and answers `error`: the job only
// learns the number, the person reading the log needs the path and the system's reason.
DWORD undelivered(const std::string& printer, const std::filesystem::path& path,
                  const std::error_code& reason, DWORD error) {
    const std::string words =
        "the document could not be written to " + path.string() + ": " + reason.message();
    std::fprintf(stderr, "spooler: printer \"%s\": %s\n", printer.c_str(), words.c_str());
    noteDocumentFailure(words);
    return error;
}

// The same for a file that could not take its place; its message names the path.
DWORD unplaced(const std::string& printer, const PathError& why) {
    const std::string words = "the document was not delivered: " + why.message;
    std::fprintf(stderr, "spooler: printer \"%s\": %s\n", printer.c_str(), words.c_str());
    noteDocumentFailure(words);
    return why.code == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_CANTWRITE;
}

}  // namespace

void noteNameTaken(const std::string& printer, DWORD job, const PathError& why) {
    std::fprintf(stderr, "spooler: printer \"%s\": job %u: %s\n", printer.c_str(), job,
                 why.message.c_str());
}

namespace {

// Says in the log where a document went: the file names begin with the job's number, which the
// program that printed it can tell its user.
void delivered(const std::string& printer, DWORD job, const std::string& where) {
    std::fprintf(stderr, "spooler: printer \"%s\": job %u written to %s\n", printer.c_str(), job,
                 where.c_str());
}

// Many times what a printer file with every printer of an office holds.
constexpr std::uint64_t kMaxPrinterFileBytes = std::uint64_t{16} << 20;

class FileBackend : public Backend {
public:
    explicit FileBackend(std::filesystem::path file) : m_file(std::move(file)) {}

    const char* name() const override { return "file"; }

    Expected<PrinterSet, DWORD> printers() override {
        std::lock_guard lock(m_mutex);
        const FileStamp stamp = stampOf(m_file);
        if (!stamp.exists) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        if (!(stamp == m_stamp)) reload(stamp);
        // A file that cannot be read or is not valid answers like a spooler that is not there:
        // an empty list would tell callers that there are simply no printers.
        if (!m_valid || m_set.spooler_down) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
        return m_set;
    }

    DWORD deliver(const Printer& printer, const Delivery& d) override {
        const char* extension = d.format == DocumentFormat::Pdf ? ".pdf" : ".ps";
        if (!d.output.empty()) {
            const DWORD error = placeDocument(printer.name, d.file, d.output);
            if (error == 0) delivered(printer.name, d.job_id, d.output);
            return error;
        }
        std::error_code ec = makeOutputFolder(printer.output_folder);
        if (!std::filesystem::is_directory(printer.output_folder))
            return undelivered(printer.name, printer.output_folder,
                               ec ? ec : std::make_error_code(std::errc::not_a_directory),
                               ERROR_PATH_NOT_FOUND);
        // Neither file takes the place of one there: ERROR_FILE_EXISTS, with nothing placed,
        // asks for another number.
        const std::string stem = std::to_string(d.number) + "-" + d.document;
        const auto target = printer.output_folder / (stem + extension);
        if (d.format != DocumentFormat::None) {
            const auto placed = placeFile(d.file, target, Existing::Keep);
            if (!placed && placed.error().code == ERROR_FILE_EXISTS) {
                noteNameTaken(printer.name, d.job_id, placed.error());
                return ERROR_FILE_EXISTS;
            }
            if (!placed) return unplaced(printer.name, placed.error());
        }
        // The side file tells that the document is complete: it is written whole and flushed,
        // and without it the document does not count as delivered.
        const auto side = printer.output_folder / (stem + ".json");
        auto json = ReplacingFile::create(side, 0644, false, Existing::Keep);
        if (json && json->write(devModeJson(d.devmode)) && json->commit()) {
            delivered(printer.name, d.job_id,
                      d.format != DocumentFormat::None
                          ? target.string()
                          : (printer.output_folder / (stem + "-*.png")).string());
            return 0;
        }
        const PathError why = json ? json->failure() : json.error();
        // The document goes back to be placed under the next number with its side file.
        if (why.code == ERROR_FILE_EXISTS &&
            (d.format == DocumentFormat::None || placeFile(target, d.file))) {
            noteNameTaken(printer.name, d.job_id, why);
            return ERROR_FILE_EXISTS;
        }
        if (d.format != DocumentFormat::None) std::filesystem::remove(target, ec);
        return unplaced(printer.name, why);
    }

    std::string whyUnavailable() override {
        std::lock_guard lock(m_mutex);
        const FileStamp stamp = stampOf(m_file);
        if (!stamp.exists) return "is not there";
        if (!(stamp == m_stamp)) reload(stamp);
        if (!m_valid) {
            // The fault names the file first; the message around it names it already.
            const std::string origin = m_file.string() + ": ";
            const bool named = m_fault.compare(0, origin.size(), origin) == 0;
            return "cannot be used: " + (named ? m_fault.substr(origin.size()) : m_fault);
        }
        if (m_set.spooler_down) return "says that the spooler is down (\"spooler_down\": true)";
        return {};
    }

private:
    void reload(const FileStamp& stamp) {
        m_stamp = stamp;
        // Only a regular file of a sensible size: a FIFO would block every printer call and a
        // device or a huge file would be read into memory without end.
        const auto text = readInputFile(m_file, kMaxPrinterFileBytes);
        auto parsed = text ? parsePrinterFile(*text, m_file.string(), m_file.parent_path(),
                                              defaultOutputFolder())
                           : Expected<PrinterSet, std::string>(Unexpected{text.error()});
        m_valid = parsed.has_value();
        m_fault.clear();
        if (parsed) {
            m_set = std::move(*parsed);
        } else {
            m_fault = parsed.error();
            // One message per version of the file; the printers are gone until it is mended.
            std::fprintf(stderr, "%s\n", parsed.error().c_str());
            m_set = PrinterSet{};
        }
    }

    std::mutex m_mutex;
    std::filesystem::path m_file;
    FileStamp m_stamp;
    PrinterSet m_set;
    bool m_valid = false;
    std::string m_fault;  // why the file cannot be used, when it cannot
};

}  // namespace

DWORD placeDocument(const std::string& printer, const std::filesystem::path& from,
                    const std::filesystem::path& to) {
    const auto placed = placeFile(from, to);
    return placed ? 0 : unplaced(printer, placed.error());
}

std::filesystem::path printerFilePath() {
    if (const char* named = std::getenv("FLARION_PRINTERS"); named && *named) return named;
    auto config = configFolder();
    return config ? *config / "printers.json" : std::filesystem::path();
}

std::unique_ptr<Backend> makeFileBackend(std::filesystem::path file) {
    return std::make_unique<FileBackend>(std::move(file));
}

}  // namespace platform::spooler
