// The printer's status text for the user: an access result, else the spooler's status bits.
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/texts.h"
#include "locked.h"
#include "platform/base/format_message.h"
#include "platform/kernel/handles.h"
#include "printers/printer.h"

namespace pressroom {

namespace {

struct StatusBitText {
    DWORD bit;
    std::uint32_t text;
};

// In the order the texts are joined: the table's columns read top to bottom, left to right.
constexpr std::array<StatusBitText, 25> kStatusBits = {{
    {0x200, 30002},    {0x400000, 30003}, {0x2, 30004},       {0x8000, 30405}, {0x100, 30006},
    {0x20, 30007},     {0x40000, 30008},  {0x1000, 30009},    {0x80, 30010},   {0x200000, 30011},
    {0x800, 30012},    {0x80000, 30013},  {0x8, 30014},       {0x10, 30015},   {0x40, 30016},
    {0x1, 30017},      {0x4, 30018},      {0x1000000, 30019}, {0x400, 30020},  {0x4000, 30021},
    {0x800000, 30022}, {0x20000, 30023},  {0x100000, 30024},  {0x2000, 30025}, {0x10000, 30026},
}};

// Text 30407 with the result in it: its one "%08X" becomes the result's hexadecimal digits.
std::string printerErrorText(HRESULT hr) {
    std::string text = loadText(kTextPrinterError);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(hr));
    const auto at = text.find("%08X");
    if (at == std::string::npos) return text + " " + digits;
    return text.replace(at, 4, digits);
}

}  // namespace

std::string CPrinter::GetStatusText(HRESULT hr, DWORD status) {
    if (hr == E_ACCESSDENIED) return loadText(kTextAccessDenied);
    if (hr == kRpcServerUnavailable || hr == kRpcCallFailed || hr == kRpcCallFailedDne)
        return loadText(kTextServiceDown);
    if (hr == kPrinterDeleted) return loadText(kTextPrinterDeleted);
    if (hr != 0) {
        // The system's text when it fits in 64 characters.
        char message[64] = {};
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(hr) & 0xFFFF, 0, message, sizeof message, nullptr);
        if (length > 0 && message[0] != '\0') return std::string(message, length);
        return printerErrorText(hr);
    }
    std::string text;
    for (const StatusBitText& entry : kStatusBits) {
        if (status & entry.bit) text += loadText(entry.text) + " ";
    }
    if (text.empty()) text = loadText(IsComplete() ? kTextReady : kTextAsking);
    return text;
}

HRESULT CPrinter::QueryStatus(std::string& text) {
    const HRESULT hr = EnumJobs(nullptr, nullptr, INVALID_HANDLE_VALUE);
    DWORD status = 0;
    if (SUCCEEDED(hr)) {
        std::vector<BYTE> record;
        if (SUCCEEDED(GetPrinterInfo(2, record, INVALID_HANDLE_VALUE))) {
            PRINTER_INFO_2A info;
            std::memcpy(&info, record.data(), sizeof info);
            status = info.Status;
        }
    }
    text = GetStatusText(hr, status);
    setStatusText(text);
    return hr;
}

}  // namespace pressroom
