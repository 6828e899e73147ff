// Lists the printers the spooler sees, with their papers and bins, as text or as JSON (--json).
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/last_error.h"
#include "platform/program/program.h"
#include "platform/spooler/spooler.h"

namespace {

// Asks the spooler for its printers and prints them as tab-separated lines or as JSON. main hands
// this text and listPrinters to runProgram; listPrinters calls run and passes its exit status
// through finishStandardOutput. run fetches the printer records, and describe turns each into a
// JSON object, adding papers and bins by way of capability. Both output forms are made from that
// one JSON list, so a field has to be in describe before either can show it.
constexpr platform::ProgramText kProgram{
    "lsprinters", "lsprinters [--json]\n",
    "Lists the printers the spooler sees: those of the printer file (FLARION_PRINTERS, else\n"
    "printers.json in the configuration folder) or, without one, of the CUPS scheduler.\n"
    "\n"
    "  (no option)  one printer a line under a header: \"*\" marks the default printer, then the\n"
    "               name, driver, port, status and the numbers of papers and bins\n"
    "  --json       every printer with its papers (id, name, size in 0.1 mm) and bins, as JSON\n"
    "\n"
    "Exit status: 0 listed; 1 no printing system answers, or the list cannot be written;\n"
    "2 usage error.\n"};

// The printer's status flags by name, as the printer file spells them; "ready" for none.
std::string statusWords(DWORD status) {
    // The order of the rows is the order of the words: a printer that is busy and paused gives
    // "paused,busy". A bit without a row adds no word.
    static const std::pair<DWORD, const char*> kNames[] = {
        {PRINTER_STATUS_PAUSED, "paused"},       {PRINTER_STATUS_ERROR, "error"},
        {PRINTER_STATUS_PAPER_JAM, "paper_jam"}, {PRINTER_STATUS_PAPER_OUT, "paper_out"},
        {PRINTER_STATUS_OFFLINE, "offline"},     {PRINTER_STATUS_BUSY, "busy"},
        {PRINTER_STATUS_PRINTING, "printing"},   {PRINTER_STATUS_TONER_LOW, "toner_low"},
        {PRINTER_STATUS_DOOR_OPEN, "door_open"},
    };
    std::string words;
    for (const auto& [flag, name] : kNames) {
        if ((status & flag) == 0) continue;
        if (!words.empty()) words += ',';
        words += name;
    }
    return words.empty() ? "ready" : words;
}

// Reads one list-valued capability of a printer, where `width` is the size in bytes of an entry in
// the driver's answer. A first call without a buffer gives the number of entries and a second
// fills them in. Three paper ids of 2 bytes take 6 bytes, and the third starts at byte 4. A
// capability that is missing or has no entries gives an empty vector.
template <typename T>
std::vector<T> capability(const char* printer, WORD index, std::size_t width) {
    const int count = DeviceCapabilitiesA(printer, nullptr, index, nullptr, nullptr);
    if (count <= 0) return {};
    std::vector<char> raw(static_cast<std::size_t>(count) * width);
    // The entries are used only if the second call reports the same count as the first; a failure
    // or a changed count gives an empty list.
    if (DeviceCapabilitiesA(printer, nullptr, index, raw.data(), nullptr) != count) return {};
    std::vector<T> out(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if constexpr (std::is_same_v<T, std::string>) {
            // A name that fills its whole field has no terminating zero, so the length is bounded
            // by the field's width.
            out[i] = std::string(raw.data() + i * width, strnlen(raw.data() + i * width, width));
        } else {
            std::memcpy(&out[i], raw.data() + i * width, sizeof(T));
        }
    }
    return out;
}

// Needs a printer name that is not null, since the name is also the key for the capability
// queries; a missing driver or port becomes an empty string. The strings are copied into the JSON,
// so the result does not depend on the record's buffer.
nlohmann::json describe(const PRINTER_INFO_2A& info) {
    const char* name = info.pPrinterName;
    nlohmann::json printer = {
        {"name", name},
        {"driver", info.pDriverName ? info.pDriverName : ""},
        {"port", info.pPortName ? info.pPortName : ""},
        {"default", (info.Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0},
        {"status", info.Status},
        {"papers", nlohmann::json::array()},
        {"bins", nlohmann::json::array()},
    };
    const auto ids = capability<WORD>(name, DC_PAPERS, sizeof(WORD));
    const auto sizes = capability<POINT>(name, DC_PAPERSIZE, sizeof(POINT));
    const auto names = capability<std::string>(name, DC_PAPERNAMES, kPaperNameChars);
    // Ids, sizes and names come from separate queries and belong together by index. Stopping at
    // the shortest list means that one failed query leaves the papers empty instead of pairing
    // wrong values.
    for (std::size_t i = 0; i < ids.size() && i < sizes.size() && i < names.size(); ++i)
        printer["papers"].push_back(
            {{"id", ids[i]}, {"name", names[i]}, {"width", sizes[i].x}, {"length", sizes[i].y}});
    const auto bins = capability<WORD>(name, DC_BINS, sizeof(WORD));
    const auto bin_names = capability<std::string>(name, DC_BINNAMES, kBinNameChars);
    for (std::size_t i = 0; i < bins.size() && i < bin_names.size(); ++i)
        printer["bins"].push_back({{"id", bins[i]}, {"name", bin_names[i]}});
    return printer;
}

int run(int argc, char** argv) {
    const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
    // With "--json x" the argument to blame is the second, while with "x" or "x y" it is the
    // first; "--json" alone passes.
    if (argc > 2 || (argc == 2 && !json))
        return platform::usageError(kProgram,
                                    "unknown argument " + std::string(argv[json ? 2 : 1]));
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // This call is only for the size in `needed`. Its result is ignored because the second call
    // decides between success and failure, also when there are no printers and the size is 0.
    EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        // Taken before anything else runs, because later calls may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        std::fprintf(stderr, "lsprinters: the spooler lists no printers: %s\n",
                     platform::spooler::whyNoPrinters(error).c_str());
        return 1;
    }
    nlohmann::json list = nlohmann::json::array();
    for (DWORD i = 0; i < count; ++i) {
        PRINTER_INFO_2A info;
        // The records stand one after another at the front of the buffer, and their string
        // pointers lead outside the copied record, so the buffer must stay alive until describe
        // has returned.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        list.push_back(describe(info));
    }
    if (json) {
        // A name that is not valid UTF-8 would make dump throw; with this handler the bad bytes
        // come out as replacement characters.
        std::printf("%s\n", nlohmann::json{{"printers", list}}
                                .dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
                                .c_str());
        return 0;
    }
    // Fields apart by tabs, so that a name with blanks stays one field for cut and awk.
    std::printf("  PRINTER\tDRIVER\tPORT\tSTATUS\tPAPERS\tBINS\n");
    // An empty list is still a success: the header stands alone and the status is 0.
    for (const auto& p : list) {
        std::printf("%s%s\t%s\t%s\t%s\t%zu\t%zu\n", p["default"].get<bool>() ? "* " : "  ",
                    p["name"].get<std::string>().c_str(), p["driver"].get<std::string>().c_str(),
                    p["port"].get<std::string>().c_str(),
                    statusWords(p["status"].get<DWORD>()).c_str(), p["papers"].size(),
                    p["bins"].size());
    }
    return 0;
}

// The list is the answer: one that does not reach the standard output is a failure.
int listPrinters(int argc, char** argv) {
    // run does not check its printf calls, so a failed write can only be noticed here, after its
    // status is known.
    return platform::finishStandardOutput(kProgram.name, run(argc, argv));
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, listPrinters); }
