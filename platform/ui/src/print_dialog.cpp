/*
 * Answers a print dialog call by asking the current question policy instead of drawing the dialog.
 * PrintDlgA lists the installed printers, derives the starting choice from the caller's DEVNAMES
 * and DEVMODE blocks, and puts the question until an answer passes the checks the dialog would
 * make. The chosen printer's driver then validates a DEVMODE with the copies filled in. The
 * results go back as new global memory blocks that replace the caller's. The caller's structure
 * stays unchanged until both blocks exist, so a cancel or a failure leaves it as it was.
 */
#include "platform/ui/print_dialog.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/global_memory.h"
#include "platform/base/unique_handle.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/types.h"
#include "platform/window/message_box.h"

namespace {

// A policy that keeps answering choices the dialog refuses would hold the caller forever; after
// this many refusals the dialog counts as cancelled.
constexpr int kMaxRefusals = 16;

// Holds its own copies of the strings, because those in PRINTER_INFO_2A point into the enumeration
// buffer, which is gone when installedPrinters returns.
struct Installed {
    std::string name;
    std::string driver;
    std::string port;
};

// Building a std::string from a null pointer is undefined behaviour, so a missing field becomes an
// empty string.
std::string orEmpty(const char* text) { return text != nullptr ? text : std::string(); }

std::vector<Installed> installedPrinters() {
    constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    // This first call has no buffer and only reports the bytes needed; its return value says
    // nothing useful. The second call fetches the data.
    EnumPrintersA(kWhich, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return {};
    // Declared as records so that the memory is aligned for them. `needed` also covers the strings
    // after the records, so it need not be a multiple of the record size: room for two and a half
    // records gives 2 + 1 = 3.
    std::vector<PRINTER_INFO_2A> buffer(needed / sizeof(PRINTER_INFO_2A) + 1);
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(PRINTER_INFO_2A));
    // Can still fail, for example when a printer was added between the two calls; the list is then
    // empty.
    if (!EnumPrintersA(kWhich, nullptr, 2, bytes, size, &needed, &returned)) return {};
    std::vector<Installed> printers;
    for (DWORD i = 0; i < returned; ++i)
        printers.push_back({orEmpty(buffer[i].pPrinterName), orEmpty(buffer[i].pDriverName),
                            orEmpty(buffer[i].pPortName)});
    return printers;
}

std::string defaultPrinter() {
    char name[256] = {};
    DWORD size = sizeof name;
    // Empty when there is no default printer, and also when its name does not fit in the 256
    // bytes.
    return GetDefaultPrinterA(name, &size) ? std::string(name) : std::string();
}

// The caller's DEVMODE block, whole, or nothing when the block is too small to be one.
std::optional<std::vector<BYTE>> callerDevMode(HGLOBAL block) {
    // GlobalSize gives 0 for a null handle, so a caller without a DEVMODE ends at the next line,
    // before anything is locked.
    const std::size_t size = GlobalSize(block);
    if (size < sizeof(DEVMODEA)) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    DEVMODEA head;
    std::memcpy(&head, bytes, sizeof head);
    std::optional<std::vector<BYTE>> whole;
    // The sizes stated in the block must fit in the block itself: dmSize 156 with dmDriverExtra
    // 100 needs at least 256 bytes. Without this check the copy could read past the end.
    if (head.dmSize >= sizeof(DEVMODEA) && std::size_t{head.dmSize} + head.dmDriverExtra <= size)
        whole.emplace(bytes, bytes + head.dmSize + head.dmDriverExtra);
    GlobalUnlock(block);
    return whole;
}

std::string deviceNameOf(const std::vector<BYTE>& devmode) {
    const auto* name = reinterpret_cast<const char*>(devmode.data());
    // The device name is the first field of a DEVMODEA and has a fixed length. A name that fills
    // it has no terminator, so the search stops at CCHDEVICENAME.
    return std::string(name, strnlen(name, CCHDEVICENAME));
}

// The printer the dialog opens with: the caller's DEVNAMES, else the caller's DEVMODE, else the
// default printer, else the first one.
std::string initialPrinter(const PRINTDLGA& dialog, const std::optional<std::vector<BYTE>>& devmode,
                           const std::vector<Installed>& printers) {
    // The first source that gives a name wins, even if that printer is not installed; PrintDlgA
    // then fails and does not try the next source.
    if (std::string device = platform::ui::devNamesDevice(dialog.hDevNames); !device.empty())
        return device;
    if (devmode) return deviceNameOf(*devmode);
    std::string name = defaultPrinter();
    // front() needs a list that is not empty; PrintDlgA has already returned when there are no
    // printers.
    return name.empty() ? printers.front().name : name;
}

// Tells UniqueHandle which value means no printer and how to close one, so each return after the
// printer is opened also closes it.
struct PrinterTraits {
    static HANDLE empty() { return nullptr; }
    static void close(HANDLE printer) { ClosePrinter(printer); }
};

// The chosen printer's DEVMODE with the copies chosen, as its driver validates it: the caller's
// DEVMODE when it was made for this printer, else the printer's own.
std::optional<std::vector<BYTE>> chosenDevMode(const PRINTDLGA& dialog, const std::string& name,
                                               const std::optional<std::vector<BYTE>>& given,
                                               WORD copies) {
    HANDLE raw = nullptr;
    if (!OpenPrinterA(name.c_str(), &raw, nullptr)) return std::nullopt;
    const platform::UniqueHandle<PrinterTraits> printer(raw);
    // Without buffers and with mode 0 the driver returns the size of its DEVMODE, private data
    // included.
    const LONG size = DocumentPropertiesA(dialog.hwndOwner, raw, name.c_str(), nullptr, nullptr, 0);
    // The comparison is made in LONG because a failure is negative; as an unsigned number it would
    // look like a huge size.
    if (size < static_cast<LONG>(sizeof(DEVMODEA))) return std::nullopt;
    std::vector<BYTE> start;
    // The bytes after the public part are private to one driver, so the caller's DEVMODE is reused
    // only when it names this printer.
    if (given && deviceNameOf(*given) == name) {
        start = *given;
    } else {
        start.resize(static_cast<std::size_t>(size));
        if (DocumentPropertiesA(dialog.hwndOwner, raw, name.c_str(),
                                reinterpret_cast<DEVMODEA*>(start.data()), nullptr,
                                DM_OUT_BUFFER) < 0)
            return std::nullopt;
    }
    DEVMODEA head;
    std::memcpy(&head, start.data(), sizeof head);
    // dmCopies is signed, so larger counts are capped: 40000 becomes 32767 instead of a negative
    // number.
    head.dmCopies = static_cast<SHORT>(std::min<WORD>(copies, 0x7FFF));
    // The driver heeds a field only when its bit is set in dmFields.
    head.dmFields |= DM_COPIES;
    std::memcpy(start.data(), &head, sizeof head);
    std::vector<BYTE> chosen(static_cast<std::size_t>(size));
    // The driver merges `start` into its own settings and writes a complete, consistent result to
    // `chosen`.
    if (DocumentPropertiesA(
            dialog.hwndOwner, raw, name.c_str(), reinterpret_cast<DEVMODEA*>(chosen.data()),
            reinterpret_cast<const DEVMODEA*>(start.data()), DM_IN_BUFFER | DM_OUT_BUFFER) < 0)
        return std::nullopt;
    return chosen;
}

// The caller owns the block returned and must free it; null means that the allocation failed.
HGLOBAL blockOf(const void* bytes, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (block == nullptr) return nullptr;
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

HGLOBAL devNamesBlock(const Installed& printer, bool is_default) {
    DEVNAMES names{};
    std::string strings;
    const auto append = [&strings](const std::string& text) {
        // The offset counts from the start of the block and is taken before the text is added.
        // With an 8 byte header, driver "drv" and device "Lab", the driver is at 8, the device at
        // 12 and the port at 16.
        const auto at = static_cast<WORD>(sizeof(DEVNAMES) + strings.size());
        strings += text;
        strings += '\0';
        return at;
    };
    names.wDriverOffset = append(printer.driver);
    names.wDeviceOffset = append(printer.name);
    names.wOutputOffset = append(printer.port);
    names.wDefault = is_default ? DN_DEFAULTPRN : 0;
    std::vector<BYTE> bytes(sizeof names + strings.size());
    std::memcpy(bytes.data(), &names, sizeof names);
    std::memcpy(bytes.data() + sizeof names, strings.data(), strings.size());
    return blockOf(bytes.data(), bytes.size());
}

// Why the dialog refuses `choice`, telling the person through a message box where the dialog
// would; empty when it takes it.
std::string refusal(const platform::PrintChoice& choice, const platform::PrintQuestion& question) {
    using Range = platform::PrintChoice::Range;
    // Checked first and against the same list the question carries, so an accepted choice names a
    // printer PrintDlgA can find again.
    if (std::find(question.printers.begin(), question.printers.end(), choice.printer) ==
        question.printers.end())
        return "The printer is not installed.";
    if (choice.range == Range::Selection && (question.flags & PD_NOSELECTION) != 0)
        return "There is no selection to print.";
    if (choice.range == Range::Pages && (question.flags & PD_NOPAGENUMS) != 0)
        return "Pages cannot be chosen.";
    if (choice.copies == 0) return "At least one copy is printed.";
    // Both ends must lie within the limits and be in order. With pages 1 to 10, a choice of 5 to
    // 12 is refused, and so is 7 to 3.
    if (choice.range == Range::Pages &&
        (choice.from_page < question.min_page || choice.to_page > question.max_page ||
         choice.from_page > choice.to_page)) {
        const std::string text =
            "This value is not within the page range.\nEnter a number between " +
            std::to_string(question.min_page) + " and " + std::to_string(question.max_page) + ".";
        MessageBoxA(question.owner, text.c_str(), "Print", MB_OK | MB_ICONWARNING);
        return text;
    }
    return {};
}

}  // namespace

namespace platform::ui {

std::string devNamesDevice(HGLOBAL names) {
    const std::size_t size = GlobalSize(names);
    // A block no bigger than the header has no room for strings; a null handle has size 0 and ends
    // here too.
    if (size <= sizeof(DEVNAMES)) return {};
    const auto* bytes = static_cast<const char*>(GlobalLock(names));
    DEVNAMES offsets;
    std::memcpy(&offsets, bytes, sizeof offsets);
    std::string device;
    // The offset comes from the caller's block, so it must point inside it, and the search for the
    // terminator stops at the block's end.
    if (offsets.wDeviceOffset < size)
        device.assign(bytes + offsets.wDeviceOffset,
                      strnlen(bytes + offsets.wDeviceOffset, size - offsets.wDeviceOffset));
    GlobalUnlock(names);
    return device;
}

}  // namespace platform::ui

BOOL PrintDlgA(PRINTDLGA* dialog) {
    using platform::ui::commonDialogFails;
    // Called with 0 before any check. The cancelled exits below return plain FALSE without another
    // call, so they can be told from failures, which pass a code.
    commonDialogFails(0);
    if (dialog == nullptr || dialog->lStructSize != sizeof(PRINTDLGA))
        return commonDialogFails(CDERR_STRUCTSIZE);
    const std::vector<Installed> printers = installedPrinters();
    if (printers.empty()) return commonDialogFails(PDERR_NODEFAULTPRN);
    const std::optional<std::vector<BYTE>> given = callerDevMode(dialog->hDevMode);

    platform::PrintQuestion question;
    question.owner = dialog->hwndOwner;
    for (const Installed& printer : printers) question.printers.push_back(printer.name);
    question.flags = dialog->Flags;
    question.min_page = dialog->nMinPage;
    question.max_page = dialog->nMaxPage;
    platform::PrintChoice& initial = question.initial;
    initial.printer = initialPrinter(*dialog, given, printers);
    if (std::find(question.printers.begin(), question.printers.end(), initial.printer) ==
        question.printers.end())
        return commonDialogFails(PDERR_PRINTERNOTFOUND);
    using Range = platform::PrintChoice::Range;
    // PD_PAGENUMS is tested first, so it wins when both range flags are set; with neither, the
    // whole document is chosen.
    initial.range = (dialog->Flags & PD_PAGENUMS) != 0    ? Range::Pages
                    : (dialog->Flags & PD_SELECTION) != 0 ? Range::Selection
                                                          : Range::All;
    initial.from_page = dialog->nFromPage;
    initial.to_page = dialog->nToPage;
    // A count of 0 would be refused later, so it starts as 1.
    initial.copies = dialog->nCopies == 0 ? 1 : dialog->nCopies;

    const auto policy = platform::currentQuestionPolicy();
    std::optional<platform::PrintChoice> chosen;
    // The counter runs from 0 to kMaxRefusals, so the policy is asked 17 times at most.
    for (int refusals = 0; !chosen && refusals <= kMaxRefusals; ++refusals) {
        std::optional<platform::PrintChoice> answer = policy->answerPrint(question);
        if (!answer) return FALSE;
        // The reason goes back with the next question, so the policy can see why its answer was
        // refused. An empty reason means that the answer was accepted.
        question.refused_reason = refusal(*answer, question);
        if (question.refused_reason.empty()) chosen = std::move(answer);
    }
    if (!chosen) return FALSE;

    const std::optional<std::vector<BYTE>> devmode =
        chosenDevMode(*dialog, chosen->printer, given, chosen->copies);
    if (!devmode) return commonDialogFails(PDERR_GETDEVMODEFAIL);
    // Always finds a printer, because refusal() checked the name against this same list; that is
    // why the iterator is used below without a test.
    const auto printer = std::find_if(printers.begin(), printers.end(), [&](const Installed& p) {
        return p.name == chosen->printer;
    });
    HGLOBAL devmode_block = blockOf(devmode->data(), devmode->size());
    HGLOBAL names_block = devNamesBlock(*printer, printer->name == defaultPrinter());
    if (devmode_block == nullptr || names_block == nullptr) {
        // One of the two may have been allocated. GlobalFree ignores a null handle, so both can be
        // passed.
        GlobalFree(devmode_block);
        GlobalFree(names_block);
        return commonDialogFails(CDERR_MEMALLOCFAILURE);
    }
    // The caller's old blocks are freed here, so handles it copied before the call are no longer
    // valid. `given` was a copy and does not depend on them.
    GlobalFree(dialog->hDevMode);
    GlobalFree(dialog->hDevNames);
    dialog->hDevMode = devmode_block;
    dialog->hDevNames = names_block;
    // Only the two range flags are rewritten; the caller's other flags stay. For a range other
    // than pages, nFromPage and nToPage keep the caller's values.
    dialog->Flags &= ~(PD_SELECTION | PD_PAGENUMS);
    if (chosen->range == Range::Pages) {
        dialog->Flags |= PD_PAGENUMS;
        dialog->nFromPage = chosen->from_page;
        dialog->nToPage = chosen->to_page;
    } else if (chosen->range == Range::Selection) {
        dialog->Flags |= PD_SELECTION;
    }
    dialog->nCopies = chosen->copies;
    return TRUE;
}
