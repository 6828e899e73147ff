// prclient: prints through pressroom as an application does. It loads pressroom.so by path,
// creates the document print object and the spooler object, starts the document object as the
// word processor ("SR9", English), and then lists the printers or prints a few pages: the form
// matched on the printer, the options put into the printer's DEVMODE and validated by the driver,
// then a device context and a document of framed pages with filled shapes, or a PostScript file
// sent through the driver's pass-through escape.
//
//   prclient list [--json]
//   prclient print [--printer NAME] [--form NAME] [--landscape] [--copies N]
//                  [--duplex long|short] [--postscript FILE] [--pages N]
// Both take --pressroom PATH (default: the pressroom.so built beside this program).
// Exit status: 0 done; 1 a step failed (named on standard error with its result); 2 usage.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/classlib/collections.h"
#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/program/program.h"
#include "platform/spooler/spooler.h"
#include "platform/window/message_box.h"
#include "printing/print_interface.h"

namespace {

using namespace pressroom;

struct Options {
    std::string command;
    std::string pressroom = PRCLIENT_PRESSROOM;
    bool json = false;
    std::string printer;
    std::string form = "A4";
    bool landscape = false;
    int copies = 1;
    SHORT duplex = DMDUP_SIMPLEX;
    std::string postscript;
    int pages = 1;
};

constexpr platform::ProgramText kProgram{
    "prclient",
    "prclient list [--json] [--pressroom PATH]\n"
    "prclient print [--printer NAME] [--form NAME] [--landscape] [--copies N]\n"
    "               [--duplex long|short] [--postscript FILE] [--pages N] [--pressroom PATH]\n",
    "Prints through the printing services (pressroom.so) as an application of the suite does.\n"
    "\n"
    "  list    the printers, one a line; \"*\" marks the default printer (with --json:\n"
    "          name, default, and current: the printer a new document prints to)\n"
    "  print   a few framed pages of shapes, or a PostScript file passed through to a\n"
    "          PostScript printer, on the paper matched to --form (A4; Letter, Legal, A3, A5\n"
    "          or a form of the printer)\n"
    "\n"
    "  --printer NAME    a printer of the list (else the default printer)\n"
    "  --copies N, --pages N   1 to 999\n"
    "  --postscript FILE a PostScript file to pass through; the printer must take PostScript\n"
    "  --pressroom PATH  the printing services' module (else the one built beside this program)\n"
    "\n"
    "The printers come from the printer file (FLARION_PRINTERS, else printers.json in the\n"
    "configuration folder) or from CUPS; a printer file's printers write to their folders.\n"
    "\n"
    "Exit status: 0 done; 1 a step failed (named on standard error with its result);\n"
    "2 usage error.\n"};

int usage(const std::string& why) { return platform::usageError(kProgram, why); }

std::optional<int> number(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Fills `options`; an error text when the arguments are not usable.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    if (argc < 2) return "no command";
    options.command = argv[1];
    if (options.command != "list" && options.command != "print")
        return "unknown command " + options.command;
    const bool printing = options.command == "print";
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--pressroom") {
            const char* v = value();
            if (v == nullptr) return "--pressroom needs a path";
            options.pressroom = v;
        } else if (arg == "--json" && !printing) {
            options.json = true;
        } else if (arg == "--landscape" && printing) {
            options.landscape = true;
        } else if ((arg == "--printer" || arg == "--form" || arg == "--postscript") && printing) {
            const char* v = value();
            if (v == nullptr || *v == '\0') return std::string(arg) + " needs a value";
            (arg == "--printer" ? options.printer
             : arg == "--form"  ? options.form
                                : options.postscript) = v;
        } else if ((arg == "--copies" || arg == "--pages") && printing) {
            const char* v = value();
            const auto n = v != nullptr ? number(v, 1, 999) : std::nullopt;
            if (!n) return std::string(arg) + " needs a number from 1 to 999";
            (arg == "--copies" ? options.copies : options.pages) = *n;
        } else if (arg == "--duplex" && printing) {
            const char* v = value();
            const std::string_view side = v != nullptr ? v : "";
            if (side == "long")
                options.duplex = DMDUP_VERTICAL;
            else if (side == "short")
                options.duplex = DMDUP_HORIZONTAL;
            else
                return "--duplex needs long or short";
        } else {
            return "unknown option " + std::string(arg);
        }
    }
    return std::nullopt;
}

// A failed step: its name and result on standard error, exit status 1.
// A PostScript file to pass through is read whole, up to this size.
constexpr std::uint64_t kMaxPostScriptBytes = std::uint64_t{256} << 20;

// HRESULTs of facility 7 carry a Win32 error, which has words.
std::string resultWords(HRESULT result) {
    const auto code = static_cast<DWORD>(result);
    if ((code & 0xFFFF0000u) != 0x80070000u) return "";
    char text[256] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code & 0xFFFFu, 0, text, sizeof text,
                       nullptr) == 0)
        return "";
    std::string words = text;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
    return " (" + words + ")";
}

int failed(const char* step, HRESULT result) {
    std::fprintf(stderr, "prclient: %s failed: 0x%08X%s\n", step, static_cast<unsigned>(result),
                 resultWords(result).c_str());
    return 1;
}

// Standard paper sizes the client asks for by name, in 1/1200 inch, with their Windows paper
// ids; pressroom matches them against the printer's forms.
struct Paper {
    const char* name;
    INT paper_id;
    INT width;
    INT height;
};
constexpr Paper kPapers[] = {
    {"Letter", 1, 10200, 13200}, {"Legal", 5, 10200, 16800}, {"A3", 8, 14031, 19842},
    {"A4", 9, 9921, 14031},      {"A5", 11, 6992, 9921},
};

std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The objects one run uses, released in reverse order; the server is unloaded last, and only
// when it says it can be.
struct Session {
    std::unique_ptr<platform::com::InProcessServer> server;
    platform::com::ComPtr<IDocPrint> document;
    platform::com::ComPtr<IPrintSpooler> spooler;
};

// A spooler that cannot answer (a printer file that is missing or not valid, no printing
// system) lists no printers, which is not "there are none": says so, with where it looked, and
// answers true. False when the spooler answers.
bool saidWhyNoPrinters() {
    DWORD needed = 0, count = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0,
                      &needed, &count) ||
        GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return false;
    const DWORD error = GetLastError();
    std::fprintf(stderr, "prclient: the spooler lists no printers: %s\n",
                 platform::spooler::whyNoPrinters(error).c_str());
    return true;
}

int list(IDocPrint& document, bool json) {
    CStringArray names;
    if (const HRESULT hr = document.GetPrinterNameLists(&names, nullptr); hr != 0)
        return failed("GetPrinterNameLists", hr);
    if (names.GetSize() == 0 && saidWhyNoPrinters()) return 1;
    char current[260] = {};
    document.GetPrinterName(sizeof current, current);
    char standard[260] = {};
    document.QueryDefaultPrinterName(sizeof standard, standard);
    if (json) std::printf("[");
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const std::string& name = names.GetAt(i);
        // The default printer is marked as lsprinters marks it.
        if (json) {
            std::printf("%s{\"name\": %s, \"default\": %s, \"current\": %s}", i > 0 ? ", " : "",
                        jsonText(name).c_str(), name == standard ? "true" : "false",
                        name == current ? "true" : "false");
        } else {
            std::printf("%s%s\n", name == standard ? "* " : "  ", name.c_str());
        }
    }
    if (json) std::printf("]\n");
    return 0;
}

// One page of filled shapes inside a frame at the printable area.
bool drawPage(HDC dc, const INT area[4], int page) {
    const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    const int offset_x = GetDeviceCaps(dc, PHYSICALOFFSETX);
    const int offset_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
    auto x = [&](INT v) {
        return static_cast<int>(static_cast<long long>(v) * dpi_x / 1200) - offset_x;
    };
    auto y = [&](INT v) {
        return static_cast<int>(static_cast<long long>(v) * dpi_y / 1200) - offset_y;
    };
    const int left = x(area[0]), top = y(area[1]), right = x(area[2]), bottom = y(area[3]);
    const int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return false;

    HPEN pen = CreatePen(PS_SOLID, std::max(1, dpi_x / 100), RGB(0, 0, 0));
    HBRUSH paper = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, paper);
    bool drawn = Rectangle(dc, left, top, right, bottom) != 0;
    // A row of squares, one more on every page, and a disc below them.
    const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 140, 30), RGB(30, 60, 200)};
    const int cell = width / 12;
    for (int i = 0; i <= page && i < 10; ++i) {
        HBRUSH brush = CreateSolidBrush(colours[i % 3]);
        SelectObject(dc, brush);
        const int l = left + cell + i * cell;
        drawn = Rectangle(dc, l, top + cell, l + cell * 3 / 4, top + cell * 7 / 4) != 0 && drawn;
        SelectObject(dc, paper);
        DeleteObject(brush);
    }
    HBRUSH disc = CreateSolidBrush(colours[page % 3]);
    SelectObject(dc, disc);
    drawn = Ellipse(dc, left + width / 4, top + height / 3, right - width / 4,
                    top + height / 3 + width / 2) != 0 &&
            drawn;
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(disc);
    DeleteObject(pen);
    return drawn;
}

// The PostScript file through PASSTHROUGH, in chunks that fit the escape's 16-bit count.
bool passThrough(HDC dc, const std::string& data) {
    constexpr std::size_t kChunk = 32000;
    for (std::size_t at = 0; at < data.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, data.size() - at);
        std::vector<char> packet(2 + n);
        packet[0] = static_cast<char>(n & 0xFF);
        packet[1] = static_cast<char>(n >> 8);
        std::memcpy(packet.data() + 2, data.data() + at, n);
        if (Escape(dc, PASSTHROUGH, static_cast<int>(packet.size()), packet.data(), nullptr) <= 0)
            return false;
    }
    return true;
}

int print(IDocPrint& document, IPrintSpooler& spooler, const Options& options) {
    std::string postscript;
    if (!options.postscript.empty()) {
        auto read = platform::readInputFile(options.postscript, kMaxPostScriptBytes);
        if (!read) {
            std::fprintf(stderr, "prclient: %s\n", read.error().c_str());
            return 1;
        }
        postscript = std::move(*read);
    }
    if (!options.printer.empty())
        if (const HRESULT hr = document.SelectPrinter(options.printer.c_str()); hr != 0) {
            if (saidWhyNoPrinters()) return 1;
            std::fprintf(stderr,
                         "prclient: SelectPrinter failed: 0x%08X: no printer \"%s\" (prclient "
                         "list shows the printers)\n",
                         static_cast<unsigned>(hr), options.printer.c_str());
            return 1;
        }
    char printer[260] = {};
    char driver[260] = {};
    document.GetPrinterName(sizeof printer, printer);
    document.GetDriverName(sizeof driver, driver);
    if (printer[0] == '\0') {
        if (!saidWhyNoPrinters())
            std::fputs("prclient: no printer to print on: the spooler lists none\n", stderr);
        return 1;
    }

    tagFORM wanted{};
    const Paper* paper = nullptr;
    for (const Paper& p : kPapers)
        if (options.form == p.name) paper = &p;
    std::strncpy(wanted.name, options.form.c_str(), sizeof wanted.name - 1);
    wanted.kind = 1;
    wanted.orientation = options.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (paper != nullptr) {
        wanted.paperId = paper->paper_id;
        wanted.width = paper->width;
        wanted.height = paper->height;
    }
    tagFORM form{};
    BOOL matched = FALSE;
    // The printer's own forms first, then the forms offered for it (the standard page
    // definitions it can print).
    if (const HRESULT hr = document.MatchPrinterForm(&wanted, &form, &matched); hr != 0)
        return failed("MatchPrinterForm", hr);
    if (!matched) {
        if (const HRESULT hr = document.MatchPageForm(&wanted, &form, &matched);
            hr != 0 || !matched)
            return failed("MatchPageForm", hr != 0 ? hr : E_FAIL);
    }

    DWORD size = 0;
    if (const HRESULT hr = document.GetDevModeSize(&size); hr != 0 || size < sizeof(DEVMODEA))
        return failed("GetDevModeSize", hr != 0 ? hr : E_FAIL);
    std::vector<BYTE> bytes(size);
    if (const HRESULT hr = document.GetDevMode(bytes.data()); hr != 0)
        return failed("GetDevMode", hr);
    DEVMODEA devmode{};
    std::memcpy(&devmode, bytes.data(), sizeof devmode);
    devmode.dmOrientation =
        static_cast<SHORT>(form.orientation == 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
    devmode.dmPaperSize = static_cast<SHORT>(form.paperId);
    devmode.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DUPLEX;
    if (form.paperId == kUserDefinedPaperId) {
        // 1/1200 inch to 0.1 mm.
        devmode.dmPaperWidth = static_cast<SHORT>(form.width * 254LL / 1200);
        devmode.dmPaperLength = static_cast<SHORT>(form.height * 254LL / 1200);
        devmode.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
    devmode.dmCopies = static_cast<SHORT>(options.copies);
    devmode.dmDuplex = options.duplex;
    std::memcpy(bytes.data(), &devmode, sizeof devmode);

    HANDLE handle = nullptr;
    BOOL ok = FALSE;
    if (const HRESULT hr = spooler.OpenPrinter(printer, &handle, nullptr, &ok); hr != S_OK || !ok)
        return failed("OpenPrinter", hr != S_OK ? hr : E_FAIL);
    LONG answer = 0;
    auto* merged = reinterpret_cast<DEVMODEA*>(bytes.data());
    HRESULT hr = spooler.DocumentProperties(nullptr, handle, printer, merged, merged,
                                            DM_IN_BUFFER | DM_OUT_BUFFER, &answer);
    spooler.ClosePrinter(handle, &ok);
    if (hr != S_OK || answer != IDOK) return failed("DocumentProperties", hr != S_OK ? hr : E_FAIL);

    INT area[4] = {};
    if (const HRESULT r = document.GetFormPrintableArea(area, &form); r != 0)
        return failed("GetFormPrintableArea", r);
    HDC dc = nullptr;
    if (hr = spooler.CreateDC(driver, printer, nullptr, merged, &dc); hr != S_OK || dc == nullptr)
        return failed("CreateDC", hr != S_OK ? hr : E_FAIL);
    BOOL deleted = FALSE;
    // PostScript goes only to a printer that takes it: a raster printer would drop it.
    if (int escape = PASSTHROUGH;
        !postscript.empty() && Escape(dc, QUERYESCSUPPORT, sizeof escape,
                                      reinterpret_cast<const char*>(&escape), nullptr) <= 0) {
        spooler.DeleteDC(dc, &deleted);
        std::fprintf(stderr,
                     "prclient: the printer %s takes no PostScript (it prints raster pages): "
                     "print to a PostScript printer (see prclient list) or without --postscript\n",
                     printer);
        return 1;
    }
    const std::string title = "prclient " + options.form;
    DOCINFOA info{static_cast<int>(sizeof(DOCINFOA)), title.c_str(), nullptr, nullptr, 0};
    int job = 0;
    int result = 0;
    auto abandon = [&](const char* step, HRESULT why) {
        spooler.AbortDoc(dc, &result);
        spooler.DeleteDC(dc, &deleted);
        return failed(step, why);
    };
    if (hr = spooler.StartDoc(dc, &info, &job); hr != S_OK || job <= 0) {
        spooler.DeleteDC(dc, &deleted);
        return failed("StartDoc", hr != S_OK ? hr : E_FAIL);
    }
    for (int page = 0; page < options.pages; ++page) {
        if (hr = spooler.StartPage(dc, &result); hr != S_OK || result <= 0)
            return abandon("StartPage", hr != S_OK ? hr : E_FAIL);
        const bool drawn =
            postscript.empty() ? drawPage(dc, area, page) : passThrough(dc, postscript);
        if (!drawn) return abandon(postscript.empty() ? "drawing" : "PASSTHROUGH", E_FAIL);
        if (hr = spooler.EndPage(dc, &result); hr != S_OK || result <= 0)
            return abandon("EndPage", hr != S_OK ? hr : E_FAIL);
    }
    if (hr = spooler.EndDoc(dc, &result); hr != S_OK || result <= 0)
        return abandon("EndDoc", hr != S_OK ? hr : E_FAIL);
    spooler.DeleteDC(dc, &deleted);
    return 0;
}

int run(int argc, char** argv) {
    Options options;
    if (const auto error = parse(argc, argv, options)) return usage(*error);

    Session session;
    auto server = platform::com::InProcessServer::load(options.pressroom);
    if (!server) {
        std::fprintf(stderr, "prclient: loading %s failed: %s\n", options.pressroom.c_str(),
                     server.error().c_str());
        return 1;
    }
    session.server = std::move(*server);
    if (const HRESULT hr = session.server->createInstance(CLSID_PressRoom, IID_IDocPrint,
                                                          session.document.putVoid());
        hr != S_OK)
        return failed("CreateInstance IDocPrint", hr);
    if (const HRESULT hr = session.server->createInstance(CLSID_PrintSpooler, IID_IPrintSpooler,
                                                          session.spooler.putVoid());
        hr != S_OK)
        return failed("CreateInstance IPrintSpooler", hr);
    if (const HRESULT hr = session.document->Initialize(0, "EN", kAppCodeSR9, nullptr, 1); hr != 0)
        return failed("Initialize", hr);

    return options.command == "list" ? list(*session.document, options.json)
                                     : print(*session.document, *session.spooler, options);
}

// A list that does not reach the standard output is a failure, not a silent exit 0.
int printThrough(int argc, char** argv) {
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, printThrough); }
