#pragma once
// Where printers come from and where documents go. One interface, two backends: the printer file
// (the default, and what tests use) and the Linux printing system.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "devmode.h"
#include "model.h"
#include "platform/base/errors.h"
#include "platform/base/expected.h"
#include "platform/base/paths.h"

namespace platform::spooler {

// A finished document handed to a backend.
struct Delivery {
    DWORD job_id = 0;
    DWORD number = 0;            // begins the names of the document's files in the folder
    std::string document;        // the document name, safe as a file name part
    std::filesystem::path file;  // the finished document (PDF or PostScript)
    DocumentFormat format = DocumentFormat::Pdf;
    std::string output;  // DOCINFO's output file, empty for the printer's own
    FullDevMode devmode{};
};

// What a call needs of a printer: its settings and abilities, which a backend may answer from
// what it learned a moment ago, or its state now (status, whether it is the default), for the
// calls that report it.
enum class Need { Settings, State };

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // The printers as they are now; a Win32 error when the backend cannot answer.
    virtual Expected<PrinterSet, DWORD> printers() = 0;
    // One printer by name (names compared without case); ERROR_INVALID_PRINTER_NAME when none.
    virtual Expected<Printer, DWORD> printer(const std::string& name, Need need) {
        (void)need;
        auto set = printers();
        if (!set) return Unexpected{set.error()};
        const Printer* p = set->find(name);
        if (!p) return Unexpected{ERROR_INVALID_PRINTER_NAME};
        return *p;
    }
    // Sends a finished document on; 0 or a Win32 error. The file may be moved away.
    virtual DWORD deliver(const Printer& printer, const Delivery& delivery) = 0;
    // The jobs the backend itself holds for the printer (documents already handed over), the
    // first `limit` of them.
    virtual std::vector<JobEntry> jobs(const Printer& printer, std::size_t limit) {
        (void)printer;
        (void)limit;
        return {};
    }
    // Why the backend answers no printers, in words for a message ("" when it has nothing to
    // add to the error).
    virtual std::string whyUnavailable() { return {}; }
    // JOB_CONTROL_ commands on those jobs; ERROR_INVALID_PARAMETER for a job it does not hold.
    virtual DWORD controlJob(const Printer& printer, DWORD id, DWORD command) {
        (void)printer;
        (void)id;
        (void)command;
        return ERROR_INVALID_PARAMETER;
    }
};

// Puts the finished document `from` in place of `to` (a DOCINFO output file, or a document in a
// printer's output folder) under the rule every output follows: only a link of the user's own
// or root's is followed, a device or a pipe is never replaced, and a copy across file systems
// that fails part way (a full disk) leaves nothing, never a cut document. 0, or a Win32 error
// after a line in the log that names the printer, the path and why.
DWORD placeDocument(const std::string& printer, const std::filesystem::path& from,
                    const std::filesystem::path& to);

// Says in the log that a name of job `job`'s files is taken, and by what (`why` names the path):
// the job's files then move on to another number.
void noteNameTaken(const std::string& printer, DWORD job, const PathError& why);

// The printer file named by FLARION_PRINTERS, else printers.json in the configuration folder.
std::filesystem::path printerFilePath();
std::unique_ptr<Backend> makeFileBackend(std::filesystem::path file);

// Notes what the log says of the calling thread's current document failing (documentFailure()
// answers it); "" forgets it, as a new document begins.
void noteDocumentFailure(std::string words);

// The CUPS backend (one per process) and whether a CUPS server answers at all.
std::shared_ptr<Backend> cupsBackend();
bool cupsServerAnswers();
// The scheduler CUPS would ask now, for messages: "localhost:631" or a socket's path.
std::string cupsSchedulerName();

// The backend in force: FLARION_SPOOLER=file|cups; unset, the printer file when it exists, else
// CUPS when a server answers; null when there is none (callers answer RPC_S_SERVER_UNAVAILABLE).
std::shared_ptr<Backend> currentBackend();

// The printers of the backend in force, or the error to report; within a PrinterListScope of
// the calling thread, the scope's list once it has one.
Expected<PrinterSet, DWORD> currentPrinters();

// Hands a list just fetched to the printer watchers still waiting for their first look (see
// watcher.h).
void offerFirstLook(const PrinterSet& set);

// Makes a printer's output folder and the missing folders above it, each 0755 less the umask
// (std::filesystem's own would make them 0777 less the umask). The error of the first folder
// that could not be made; none when the folder is there.
std::error_code makeOutputFolder(const std::filesystem::path& folder);

// Makes a document name safe as a part of a file name: letters, digits, blank and ".-_" kept,
// anything else dropped, at most 64 bytes, never empty or only dots.
std::string safeDocumentName(const std::string& name);

}  // namespace platform::spooler
