// Which backend answers, chosen afresh at every call so that a printer file that appears, or a
// change of FLARION_SPOOLER, takes effect at once.
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "backend.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/types.h"

namespace platform::spooler {

namespace {

// Picks a printing backend on each call, from the environment and the presence of a printer file,
// and reads the printer list through it. While a thread has a PrinterListScope open,
// currentPrinters() fetches once and later calls copy that result until the outermost scope
// closes. whatKeepsThePrinters() walks the same choices as currentBackend() to word a failure, so
// the two must change together. g_mutex guards the map of file backends, and callers of
// fileBackendFor() must hold it.
std::mutex g_mutex;

std::shared_ptr<Backend> fileBackendFor(const std::filesystem::path& file) {
    // One backend per file, so that its parsed printers are kept between calls.
    static std::map<std::filesystem::path, std::shared_ptr<Backend>> backends;
    auto& slot = backends[file];
    if (!slot) slot = makeFileBackend(file);
    return slot;
}

// FLARION_SPOOLER: "file", "cups", or empty for the first that is there.
std::string chosenSpooler() {
    const char* choice = std::getenv("FLARION_SPOOLER");
    return choice ? choice : "";
}

}  // namespace

std::shared_ptr<Backend> currentBackend() {
    std::lock_guard lock(g_mutex);
    const std::string wanted = chosenSpooler();
    const std::filesystem::path file = printerFilePath();
    if (wanted == "file") return file.empty() ? nullptr : fileBackendFor(file);
    if (wanted == "cups") return cupsBackend();
    // An unknown word selects nothing rather than falling back, and whatKeepsThePrinters() then
    // quotes it.
    if (!wanted.empty()) return nullptr;
    std::error_code ec;
    // With no choice made, an existing file wins and the scheduler is not probed. The error_code
    // form turns a failed lookup into false instead of an exception.
    if (!file.empty() && std::filesystem::exists(file, ec)) return fileBackendFor(file);
    return cupsServerAnswers() ? cupsBackend() : nullptr;
}

namespace {

// The list of this thread's open PrinterListScope, once a call has fetched it.
struct ListScope {
    int depth = 0;
    // The optional tells whether a fetch has happened. The Expected inside may hold an error, so a
    // failure is also kept for the rest of the scope.
    std::optional<Expected<PrinterSet, DWORD>> list;
};
thread_local ListScope t_scope;

}  // namespace

PrinterListScope::PrinterListScope() { ++t_scope.depth; }

PrinterListScope::~PrinterListScope() {
    // Scopes nest: with two open, closing the inner takes depth from 2 to 1 and keeps the list,
    // and closing the outer reaches 0 and drops it.
    if (--t_scope.depth == 0) t_scope.list.reset();
}

Expected<PrinterSet, DWORD> currentPrinters() {
    if (t_scope.depth > 0 && t_scope.list) return *t_scope.list;
    const auto backend = currentBackend();
    Expected<PrinterSet, DWORD> list =
        backend ? backend->printers()
                : Expected<PrinterSet, DWORD>(Unexpected{RPC_S_SERVER_UNAVAILABLE});
    if (t_scope.depth > 0) t_scope.list = list;
    if (list) offerFirstLook(*list);
    return list;
}

std::string whatKeepsThePrinters() {
    const std::string wanted = chosenSpooler();
    const std::filesystem::path file = printerFilePath();
    std::error_code ec;
    const bool file_there = !file.empty() && std::filesystem::exists(file, ec);
    std::string file_fault = "is not there";
    if (file_there) {
        // Taken only around the file backend: g_mutex is not recursive, so nothing called in this
        // block may lock it again.
        std::lock_guard lock(g_mutex);
        file_fault = fileBackendFor(file)->whyUnavailable();
        if (file_fault.empty()) file_fault = "cannot be used";
    }
    const std::string file_text = file.empty()
                                      ? std::string("no printer file (no configuration folder)")
                                      : "the printer file " + file.string() + " " + file_fault;
    const std::string cups_text =
        "the CUPS scheduler at " + cupsSchedulerName() + " does not answer";
    if (wanted == "file") return file_text;
    if (wanted == "cups") return cups_text;
    if (!wanted.empty())
        return "FLARION_SPOOLER=" + wanted + " names no printing system (file or cups)";
    if (file_there) return file_text;
    return file_text + ", and " + cups_text +
           "; write a printer file there or name one with FLARION_PRINTERS (docs/printers.md), "
           "or start CUPS";
}

std::string whyNoPrinters(DWORD error) {
    const std::string wanted = chosenSpooler();
    std::string why =
        error == RPC_S_SERVER_UNAVAILABLE ? "no printing system answers" : "the spooler failed";
    why += " (error " + std::to_string(error) + "): ";
    if (wanted == "file" || wanted == "cups") why += "FLARION_SPOOLER=" + wanted + ", and ";
    return why + whatKeepsThePrinters();
}

// Works byte by byte, so "a/b: c.ps" becomes "ab c.ps" and every byte of a non-ASCII letter is
// dropped. At most 64 characters are kept. "../.." is reduced to "....", which has no real
// character left and so becomes "document".
std::string safeDocumentName(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-' || c == '_';
        if (keep && out.size() < 64) out += c;
    }
    if (out.find_first_not_of(". ") == std::string::npos) out = "document";
    return out;
}

}  // namespace platform::spooler
