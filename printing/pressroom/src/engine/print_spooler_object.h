#pragma once
// CPrintSpooler: IPrintSpooler over the platform's spooler and printer device context calls.
// Each call takes, in this order, the object's counted hold (waited out, not kept), its
// operation lock and the session-wide spooler mutex, and saves the floating-point environment;
// the environment is put back, the mutex and the lock released on every way out.
// CPrintSpoolerFactory is its class object.
#include <memory>

#include "engine/class_factory.h"
#include "engine/version.h"
#include "platform/com/ref_counted.h"
#include "printing/print_spooler.h"

namespace pressroom {

class CPrintSpooler final : public platform::com::RefCounted<IPrintSpooler> {
public:
    // Reference count 1; counts itself in the module's live objects until it is deleted.
    CPrintSpooler();

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

    HRESULT Initialize() override;
    HRESULT GetOSVersion(INT* kind) override;
    HRESULT EnumPrinters(DWORD flags, const char* name, DWORD level, BYTE* buffer, DWORD size,
                         DWORD* needed, DWORD* returned, BOOL* result) override;
    HRESULT EnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                      DWORD* returned, BOOL* result) override;
    HRESULT DeviceCapabilities(const char* device, const char* port, WORD capability, char* output,
                               const DEVMODEA* devmode, int* result) override;
    HRESULT DocumentProperties(HWND window, HANDLE printer, const char* device, DEVMODEA* out,
                               const DEVMODEA* in, DWORD mode, LONG* result) override;
    HRESULT OpenPrinter(const char* name, HANDLE* printer, const PRINTER_DEFAULTSA* defaults,
                        BOOL* result) override;
    HRESULT ClosePrinter(HANDLE printer, BOOL* result) override;
    HRESULT GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                       BOOL* result) override;
    HRESULT CreateDC(const char* driver, const char* device, const char* output,
                     const DEVMODEA* devmode, HDC* dc) override;
    HRESULT CreateIC(const char* driver, const char* device, const char* output,
                     const DEVMODEA* devmode, HDC* dc) override;
    HRESULT DeleteDC(HDC dc, BOOL* result) override;
    HRESULT ResetDC(HDC dc, const DEVMODEA* devmode, HDC* result) override;
    HRESULT GetDeviceCaps(HDC dc, int index, int* value) override;
    HRESULT GetPrinterDriver(HANDLE printer, const char* environment, DWORD level, BYTE* buffer,
                             DWORD size, DWORD* needed, BOOL* result) override;
    HRESULT GetGraphicsMode(HDC dc, int* mode) override;
    HRESULT StartDoc(HDC dc, const DOCINFOA* info, int* job) override;
    HRESULT EndDoc(HDC dc, int* result) override;
    HRESULT AbortDoc(HDC dc, int* result) override;
    HRESULT StartPage(HDC dc, int* result) override;
    HRESULT EndPage(HDC dc, int* result) override;
    HRESULT SetJob(HANDLE printer, DWORD job, DWORD level, BYTE* info, DWORD command,
                   BOOL* result) override;
    HRESULT EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer,
                     DWORD size, DWORD* needed, DWORD* returned, BOOL* result) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;
    HRESULT IsLocked() override;
    BOOL IsInvalidHandle(HANDLE handle) override;

private:
    class CallLock;
    ~CPrintSpooler() override;

    DADVersion m_version;
    std::unique_ptr<CallLock> m_lock;
};

class CPrintSpoolerFactory final : public CClassFactoryBase {
public:
    // CLASS_E_NOAGGREGATION for an outer object; else the new object's answer to `riid`.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL lock) override;
};

}  // namespace pressroom
