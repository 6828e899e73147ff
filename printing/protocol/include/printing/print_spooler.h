#pragma once
// IPrintSpooler: every print spooler and printer device context call of pressroom and spoolhost,
// made one at a time across all processes of the session and with the caller's floating-point
// environment kept. Each call answers an HRESULT; the system call's own answer goes to the last
// (out) argument. spoolhost shares this header.
#include "platform/com/unknown.h"
#include "platform/gdi/types.h"
#include "platform/spooler/types.h"

namespace pressroom {

inline constexpr CLSID CLSID_PrintSpooler = {
    0x8F85EC06, 0x7F14, 0x4875, {0xA7, 0x56, 0x07, 0x23, 0x05, 0x24, 0xC0, 0xA0}};
inline constexpr IID IID_IPrintSpooler = {
    0xE477978E, 0xDF4A, 0x49E9, {0xA3, 0xBE, 0x98, 0xEA, 0x24, 0x16, 0xD8, 0x06}};

// The session-wide mutex that serialises the calls.
inline constexpr const char* kSpoolerMutexName = "Scriptora FlarionPRESSROOM14_SPOOLER_MUTEX";

class IPrintSpooler : public IUnknown {
public:
    virtual HRESULT Initialize() = 0;
    // The DADVersion kind of the running system.
    virtual HRESULT GetOSVersion(INT* kind) = 0;
    virtual HRESULT EnumPrinters(DWORD flags, const char* name, DWORD level, BYTE* buffer,
                                 DWORD size, DWORD* needed, DWORD* returned, BOOL* result) = 0;
    virtual HRESULT EnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                              DWORD* returned, BOOL* result) = 0;
    virtual HRESULT DeviceCapabilities(const char* device, const char* port, WORD capability,
                                       char* output, const DEVMODEA* devmode, int* result) = 0;
    virtual HRESULT DocumentProperties(HWND window, HANDLE printer, const char* device,
                                       DEVMODEA* out, const DEVMODEA* in, DWORD mode,
                                       LONG* result) = 0;
    // `printer` becomes INVALID_HANDLE_VALUE when the printer cannot be opened.
    virtual HRESULT OpenPrinter(const char* name, HANDLE* printer,
                                const PRINTER_DEFAULTSA* defaults, BOOL* result) = 0;
    virtual HRESULT ClosePrinter(HANDLE printer, BOOL* result) = 0;
    virtual HRESULT GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                               BOOL* result) = 0;
    virtual HRESULT CreateDC(const char* driver, const char* device, const char* output,
                             const DEVMODEA* devmode, HDC* dc) = 0;
    virtual HRESULT CreateIC(const char* driver, const char* device, const char* output,
                             const DEVMODEA* devmode, HDC* dc) = 0;
    // `result` may be null.
    virtual HRESULT DeleteDC(HDC dc, BOOL* result) = 0;
    virtual HRESULT ResetDC(HDC dc, const DEVMODEA* devmode, HDC* result) = 0;
    // S_OK whatever the value.
    virtual HRESULT GetDeviceCaps(HDC dc, int index, int* value) = 0;
    virtual HRESULT GetPrinterDriver(HANDLE printer, const char* environment, DWORD level,
                                     BYTE* buffer, DWORD size, DWORD* needed, BOOL* result) = 0;
    virtual HRESULT GetGraphicsMode(HDC dc, int* mode) = 0;
    virtual HRESULT StartDoc(HDC dc, const DOCINFOA* info, int* job) = 0;
    virtual HRESULT EndDoc(HDC dc, int* result) = 0;
    virtual HRESULT AbortDoc(HDC dc, int* result) = 0;
    virtual HRESULT StartPage(HDC dc, int* result) = 0;
    virtual HRESULT EndPage(HDC dc, int* result) = 0;
    virtual HRESULT SetJob(HANDLE printer, DWORD job, DWORD level, BYTE* info, DWORD command,
                           BOOL* result) = 0;
    virtual HRESULT EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer,
                             DWORD size, DWORD* needed, DWORD* returned, BOOL* result) = 0;
    // A hold across several calls: other threads of this process wait until it ends.
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
    // S_OK while a hold is outstanding, S_FALSE otherwise.
    virtual HRESULT IsLocked() = 0;
    // 1 for the handles 0 and INVALID_HANDLE_VALUE (also in its 32-bit form), else 0.
    virtual BOOL IsInvalidHandle(HANDLE handle) = 0;

protected:
    ~IPrintSpooler() = default;
};

}  // namespace pressroom
