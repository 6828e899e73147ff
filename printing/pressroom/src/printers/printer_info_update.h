#pragma once
// Registrations of dialogs that want to hear when the printers change. A sink is advised through
// IPrinterInfoUpdateServer (the document, the dialog interface and the printer manager all offer
// it); every registration ends in the printer manager's one CPrinterInfoUpdateMonitor. The
// monitor is a hidden window: it hears the system's WM_WININICHANGE broadcasts, and once a second
// it reports what changed and has its worker poll the selected printer's status. Sinks are called
// on the window's thread, never on the worker.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/background_execution_manager.h"
#include "foundation/sync_access.h"
#include "platform/com/ref_counted.h"
#include "platform/com/unknown.h"
#include "platform/window/window.h"
#include "printers/printer.h"

namespace platform::spooler {
class PrinterWatcher;
}

namespace pressroom {

// The window class of the monitor's hidden window; the module unregisters it when it unloads.
inline constexpr const char* kMonitorClassName = "PressRoomPrinterChangeListener";

class CPrinterManager;

inline constexpr IID IID_IPrinterInfoUpdateServer = {
    0xA239A0F7, 0x29C2, 0x4EA7, {0x89, 0x9C, 0x78, 0xF7, 0x97, 0xEB, 0x9E, 0x96}};

// The sink; no reference counting, no interface query. Results are ignored.
class IPrinterInfoUpdate {
public:
    virtual HRESULT OnPrinterListChanged() = 0;
    virtual HRESULT OnPrinterStatusChanged() = 0;

protected:
    ~IPrinterInfoUpdate() = default;
};

class IPrinterInfoUpdateServer : public IUnknown {
public:
    virtual HRESULT Advise(IPrinterInfoUpdate* sink) = 0;
    virtual HRESULT Unadvise(IPrinterInfoUpdate* sink) = 0;

protected:
    ~IPrinterInfoUpdateServer() = default;
};

class CPrinterInfoUpdateServer : public platform::com::RefCounted<IPrinterInfoUpdateServer> {
public:
    // Advise and Unadvise go to `manager` (the engine's printer manager).
    // The count starts at 0: the object goes at the last Release of its callers.
    explicit CPrinterInfoUpdateServer(CPrinterManager* manager = nullptr)
        : RefCounted(0), m_manager(manager) {}
    ~CPrinterInfoUpdateServer() override = default;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    HRESULT Advise(IPrinterInfoUpdate* sink) override;
    HRESULT Unadvise(IPrinterInfoUpdate* sink) override;

protected:
    // For an object that its owner (the engine, the printer manager) holds and destroys: the
    // owner's reference is counted from the start, so a caller's QueryInterface and Release
    // leave the object alive.
    struct OwnedByMember {};
    CPrinterInfoUpdateServer(CPrinterManager* manager, OwnedByMember)
        : RefCounted(1), m_manager(manager) {}

private:
    CPrinterManager* m_manager;
};

inline constexpr const char* kMonitorWindowTitle = "Printer Change Listener14.0";
inline constexpr UINT_PTR kMonitorTimerId = 1;
inline constexpr UINT kMonitorTimerPeriod = 1000;

class CPrinterInfoUpdateMonitor : public CBackgroundExecutionManager,
                                  public foundation::CSyncAccess,
                                  public CPrinterInfoUpdateServer {
public:
    explicit CPrinterInfoUpdateMonitor(CPrinterManager* manager);
    ~CPrinterInfoUpdateMonitor() override;

    // S_FALSE for a null sink. A sink may stand more than once; Unadvise removes every entry.
    HRESULT Advise(IPrinterInfoUpdate* sink) override;
    HRESULT Unadvise(IPrinterInfoUpdate* sink) override;

    // Starts the worker and makes the window and its timer on the calling thread, which must
    // run a message loop. 1 when the window exists.
    BOOL Create();
    void Destroy();
    // Makes the printer watcher that tells this window of printer changes, unless it exists;
    // Create makes it too. Its first look is the next printer list the process fetches.
    void WatchPrinters();
    void SetChangePending();
    virtual void NotifyPrinterListChanged();
    virtual void NotifyPrinterStatusChanged();

    HWND GetWindow() const { return m_window; }
    // The window procedure's work, also for tests that deliver messages themselves.
    LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

protected:
    // One status poll of the polled printer.
    void DoWork() override;

private:
    void onTimer();

    CPrinterManager* m_manager;
    HWND m_window = nullptr;
    BOOL m_change_pending = FALSE;
    std::string m_latest_status;
    std::string m_reported_status;
    std::atomic<bool> m_worker_idle{true};
    PrinterRef m_polled;
    std::vector<IPrinterInfoUpdate*> m_sinks;
    // Stands in for the system's broadcasts of printer changes while the window exists.
    std::unique_ptr<platform::spooler::PrinterWatcher> m_watcher;
};

}  // namespace pressroom
