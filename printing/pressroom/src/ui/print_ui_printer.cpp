// The dialog facade's questions about the current printer. Each takes the printer with a
// reference for the one call and answers its neutral value when there is none.
#include "engine/texts.h"
#include "platform/base/text.h"
#include "printers/printer_manager.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

// Text ids handed to loadText: the first text goes in front of the status of the default printer,
// the second stands in for a bin id that has no name.
constexpr std::uint32_t kTextDefaultPrinterPrefix = 30028;
constexpr std::uint32_t kTextUnknownBin = 30044;

}  // namespace

// An empty reference comes back without a manager, so callers test the result before using it.
// With readyOnly set, a printer whose information is incomplete counts as no printer at all.
PrinterRef CPrintUIInterface::currentPrinter(BOOL readyOnly) const {
    CPrinterManager* manager = printerManager();
    return manager ? manager->GetSelectedPrinter(readyOnly) : PrinterRef();
}

void CPrintUIInterface::GetPrinterNames(CStringArray& out) const {
    if (CPrinterManager* manager = printerManager()) manager->GetPrinterNames(out);
}

// Reads the name list afresh on each call and compares without regard to ASCII case, so "Laser"
// matches "LASER". Without a manager the list stays empty and the answer is 0.
BOOL CPrintUIInterface::IsPrinterNameKnown(const char* name) const {
    if (!name) return 0;
    CStringArray names;
    GetPrinterNames(names);
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (platform::asciiEqualIgnoringCase(names[i].c_str(), name)) return 1;
    return 0;
}

std::string CPrintUIInterface::GetDefaultPrinterName() const {
    CPrinterManager* manager = printerManager();
    return manager ? manager->GetDefaultPrinterName() : std::string();
}

std::string CPrintUIInterface::GetPrinterName() const {
    const PrinterRef printer = currentPrinter(FALSE);
    return printer ? printer->GetName() : std::string();
}

std::string CPrintUIInterface::GetPrinterDriverName() const {
    const PrinterRef printer = currentPrinter(FALSE);
    return printer ? printer->GetDriverName() : std::string();
}

// Takes the printer even while its information is incomplete, so a status can be shown before the
// ready-only queries answer. The prefix goes straight before the status with no separator added
// here.
std::string CPrintUIInterface::GetPrinterStatusText() const {
    const PrinterRef printer = currentPrinter(FALSE);
    if (!printer) return {};
    std::string status;
    printer->GetStatusMessage(status);
    return printer->IsDefault() ? loadText(kTextDefaultPrinterPrefix) + status : status;
}

std::string CPrintUIInterface::GetPrinterPortName() const {
    std::string port;
    if (const PrinterRef printer = currentPrinter(TRUE)) printer->GetPort(port);
    return port;
}

std::string CPrintUIInterface::GetPrinterComment() const {
    std::string comment;
    if (const PrinterRef printer = currentPrinter(TRUE)) printer->GetComment(comment);
    return comment;
}

INT CPrintUIInterface::GetPrinterMaxCopies() const {
    const PrinterRef printer = currentPrinter(TRUE);
    // The neutral value is 1 rather than 0, so a caller using it as an upper limit still allows a
    // single copy.
    return printer ? printer->GetMaxCopies() : 1;
}

BOOL CPrintUIInterface::IsPrinterReady() const {
    // Asks for the printer without the ready-only filter and tests IsComplete itself, which keeps
    // "no printer" and "incomplete printer" on the same answer, 0.
    const PrinterRef printer = currentPrinter(FALSE);
    return printer && printer->IsComplete() ? 1 : 0;
}

BOOL CPrintUIInterface::IsPrinterAccessible() const {
    const PrinterRef printer = currentPrinter(TRUE);
    return printer && printer->IsReachable() ? 1 : 0;
}

INT CPrintUIInterface::GetPrinterCapability1() const {
    const PrinterRef printer = currentPrinter(TRUE);
    return printer ? printer->IsDuplexCapable() : 0;
}

INT CPrintUIInterface::GetPrinterCapability2() const {
    const PrinterRef printer = currentPrinter(TRUE);
    return printer ? printer->HasMoreThanTwoColors() : 0;
}

INT CPrintUIInterface::GetPrinterCapability3() const {
    const PrinterRef printer = currentPrinter(TRUE);
    return printer ? printer->IsGraphicsModeKnown() : 0;
}

BOOL CPrintUIInterface::HasCurrentPrinter() const { return currentPrinter(TRUE) ? 1 : 0; }

void CPrintUIInterface::GetPrinterBinNames(CStringArray& out) const {
    if (const PrinterRef printer = currentPrinter(TRUE)) printer->GetBinNames(out);
}

// Bin names and bin ids are two parallel lists joined by index. With names {"Upper", "Lower"} and
// ids {1, 2}, "Lower" is found at index 1 and gives 2. The comparison is exact, including case,
// unlike the one for printer names. Since 0 also stands for failure, a caller can't tell a bin
// whose id is 0 from a missing one.
WORD CPrintUIInterface::GetPrinterBinId(const char* name) const {
    const PrinterRef printer = currentPrinter(TRUE);
    if (!printer || !name) return 0;
    CStringArray names;
    std::vector<WORD> ids;
    if (FAILED(printer->GetBinNames(names)) || FAILED(printer->GetBins(ids))) return 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        if (names[i] != name) continue;
        const auto at = static_cast<std::size_t>(i);
        // The id list may be shorter than the name list, so the index is checked first. The first
        // matching name ends the search even when it has no id.
        return at < ids.size() ? ids[at] : 0;
    }
    return 0;
}

// The reverse of GetPrinterBinId. Without a ready printer the answer is empty, while a printer
// that doesn't list the id gives the unknown-bin text, so the two cases stay distinguishable.
std::string CPrintUIInterface::GetPrinterBinName(WORD id) const {
    const PrinterRef printer = currentPrinter(TRUE);
    if (!printer) return {};
    CStringArray names;
    std::vector<WORD> ids;
    printer->GetBinNames(names);
    printer->GetBins(ids);
    // An id without a name at its index is passed over and the search goes on, so a later
    // duplicate of the id that has a name can still answer.
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id && static_cast<INT_PTR>(i) < names.GetSize())
            return names[static_cast<INT_PTR>(i)];
    return loadText(kTextUnknownBin);
}

DWORD CPrintUIInterface::GetPaperFeedCode() const {
    const PrinterRef printer = currentPrinter(TRUE);
    return printer ? printer->GetPaperFeed() : 0;
}

void CPrintUIInterface::SetPaperFeedCode(DWORD code) {
    // Without a ready printer the code is dropped silently; GetPaperFeedCode then answers 0.
    if (const PrinterRef printer = currentPrinter(TRUE)) printer->SetPaperFeed(code);
}

}  // namespace pressroom
