/*
 * Tells advised sinks when the printer list or the selected printer's status changes. The window
 * thread's timer drives it: each tick reports the status text left by the last poll, hands the
 * selected printer to the worker for the next poll, then turns a pending change into an
 * enumeration request and a list notice. Worker and window share the two status texts, the polled
 * printer and the change flag under the object's lock, and an atomic flag admits one poll at a
 * time. Create must run first, on a thread that pumps messages.
 */
#include "printers/printer_info_update.h"

#include <algorithm>
#include <chrono>

#include "locked.h"
#include "platform/base/text.h"
#include "platform/kernel/thread.h"
#include "platform/spooler/watcher.h"
#include "printers/printer_manager.h"

namespace pressroom {

namespace {

LRESULT monitorWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* monitor =
        reinterpret_cast<CPrinterInfoUpdateMonitor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // The object pointer arrives with WM_NCCREATE as the last argument of CreateWindowExA.
    // Messages before it find no pointer in the window's user data and take the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (monitor && (message == WM_WININICHANGE || message == WM_TIMER))
        return monitor->OnMessage(message, wparam, lparam);
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

HRESULT CPrinterInfoUpdateServer::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPrinterInfoUpdateServer) {
        *ppvObject = static_cast<IPrinterInfoUpdateServer*>(this);
        // The caller receives a counted reference and must release it.
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT CPrinterInfoUpdateServer::Advise(IPrinterInfoUpdate* sink) {
    return m_manager ? m_manager->Advise(sink) : E_UNEXPECTED;
}

HRESULT CPrinterInfoUpdateServer::Unadvise(IPrinterInfoUpdate* sink) {
    return m_manager ? m_manager->Unadvise(sink) : E_UNEXPECTED;
}

// The owned form of the server base starts the count at 1, so balanced AddRef and Release calls by
// clients never delete a monitor that its manager holds by unique_ptr.
CPrinterInfoUpdateMonitor::CPrinterInfoUpdateMonitor(CPrinterManager* manager)
    : CBackgroundExecutionManager(THREAD_PRIORITY_NORMAL),
      CPrinterInfoUpdateServer(manager, OwnedByMember{}),
      m_manager(manager) {}

CPrinterInfoUpdateMonitor::~CPrinterInfoUpdateMonitor() {
    Destroy();
    Shutdown();
}

HRESULT CPrinterInfoUpdateMonitor::Advise(IPrinterInfoUpdate* sink) {
    if (!sink) return S_FALSE;
    Locked lock(*this);
    m_sinks.push_back(sink);
    return S_OK;
}

HRESULT CPrinterInfoUpdateMonitor::Unadvise(IPrinterInfoUpdate* sink) {
    if (!sink) return S_FALSE;
    Locked lock(*this);
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    return S_OK;
}

BOOL CPrinterInfoUpdateMonitor::Create() {
    if (m_window) return TRUE;
    Start();
    WNDCLASSA window_class{};
    window_class.style = CS_CLASSDC;
    window_class.lpfnWndProc = monitorWindowProc;
    window_class.lpszClassName = kMonitorClassName;
    RegisterClassA(&window_class);  // already registered by an earlier monitor: fine
    m_window = CreateWindowExA(WS_EX_NOPARENTNOTIFY | WS_EX_TRANSPARENT, kMonitorClassName,
                               kMonitorWindowTitle, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr,
                               nullptr, nullptr, this);
    if (!m_window) return FALSE;
    // The timer is stopped and set again around each tick, so the period is the pause between
    // ticks, not a fixed rate.
    SetTimer(m_window, kMonitorTimerId, kMonitorTimerPeriod, nullptr);
    WatchPrinters();
    return TRUE;
}

void CPrinterInfoUpdateMonitor::WatchPrinters() {
    if (!m_watcher)
        m_watcher = std::make_unique<platform::spooler::PrinterWatcher>(
            std::chrono::seconds(2), platform::spooler::PrinterWatcher::FirstLook::NextList);
}

void CPrinterInfoUpdateMonitor::Destroy() {
    m_watcher.reset();
    if (m_window) {
        KillTimer(m_window, kMonitorTimerId);
        Stop();
        // The member is cleared before the window goes, so code that tests m_window during the
        // destruction already sees none.
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Declared before the lock, so the printer reference is released after the lock is left.
    PrinterRef dropped;
    Locked lock(*this);
    dropped = std::move(m_polled);
    m_polled.reset();
}

void CPrinterInfoUpdateMonitor::SetChangePending() {
    Locked lock(*this);
    m_change_pending = TRUE;
}

void CPrinterInfoUpdateMonitor::NotifyPrinterListChanged() {
    std::vector<IPrinterInfoUpdate*> sinks;
    {
        Locked lock(*this);
        // Sinks are called from a copy with the lock released, so a sink may call Advise or
        // Unadvise from inside its notice.
        sinks = m_sinks;
    }
    for (IPrinterInfoUpdate* sink : sinks)
        if (sink) sink->OnPrinterListChanged();
}

void CPrinterInfoUpdateMonitor::NotifyPrinterStatusChanged() {
    std::vector<IPrinterInfoUpdate*> sinks;
    {
        Locked lock(*this);
        sinks = m_sinks;
    }
    for (IPrinterInfoUpdate* sink : sinks)
        if (sink) sink->OnPrinterStatusChanged();
}

LRESULT CPrinterInfoUpdateMonitor::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_WININICHANGE) {
        // For WM_WININICHANGE, lparam names the changed section and may be null. The change is
        // only marked here; the next timer tick acts on it.
        const char* section = reinterpret_cast<const char*>(lparam);
        if (section && (platform::asciiEqualIgnoringCase(section, "windows") ||
                        platform::asciiEqualIgnoringCase(section, "devices")))
            SetChangePending();
    } else if (message == WM_TIMER && wparam == kMonitorTimerId) {
        onTimer();
    }
    return m_window ? DefWindowProcA(m_window, message, wparam, lparam) : 0;
}

void CPrinterInfoUpdateMonitor::onTimer() {
    // Stopped while the tick runs: a sink that pumps messages, say in a dialog, would otherwise
    // enter this method again.
    if (m_window) KillTimer(m_window, kMonitorTimerId);
    bool report_status = false;
    {
        Locked lock(*this);
        // Each new text is reported once, and an empty text is not reported. With "Paused" latest
        // and "Ready" reported, this tick notifies and the next stays silent.
        if (m_latest_status != m_reported_status && !m_latest_status.empty()) {
            report_status = true;
            m_reported_status = m_latest_status;
        }
    }
    if (report_status) NotifyPrinterStatusChanged();

    if (m_worker_idle.load()) {
        PrinterRef selected = m_manager->GetSelectedPrinter(FALSE);
        {
            Locked lock(*this);
            // Another printer starts with both texts empty, so its first status is reported even
            // if it equals the old printer's.
            if (!(selected == m_polled)) {
                m_latest_status.clear();
                m_reported_status.clear();
            }
            m_polled = selected;
        }
        // Cleared before the wake, since the worker sets it again when its poll ends; the other
        // order could overwrite that and stop the polling.
        m_worker_idle.store(false);
        Wake();
    }

    bool pending = false;
    {
        Locked lock(*this);
        pending = m_change_pending;
    }
    // While the manager is held the flag stays set, and a later tick tries again.
    if (pending && !m_manager->IsHeld()) {
        m_manager->HoldLock();
        m_manager->RequestEnumeration();
        m_manager->HoldUnlock();
        NotifyPrinterListChanged();
        Locked lock(*this);
        m_change_pending = FALSE;
    }
    // A sink may have destroyed the window by now, and SetTimer with a null window would make a
    // timer that belongs to no window.
    if (m_window) SetTimer(m_window, kMonitorTimerId, kMonitorTimerPeriod, nullptr);
}

void CPrinterInfoUpdateMonitor::DoWork() {
    PrinterRef printer;
    {
        Locked lock(*this);
        printer = m_polled;
    }
    IPrintSpooler* spooler = m_manager->GetSpooler();
    if (printer && !m_manager->IsHeld() && spooler && spooler->IsLocked() == S_FALSE) {
        std::string text;
        if (SUCCEEDED(printer->QueryStatus(text))) {
            // A printer whose data is not yet loaded goes to the manager's queue, so polling also
            // gets it completed.
            if (!printer->IsComplete()) m_manager->QueueBack(printer);
        }
        Locked lock(*this);
        m_latest_status = text;
    }
    // Set even when the poll was skipped, for no printer, a hold or a locked spooler; else onTimer
    // would never start another.
    m_worker_idle.store(true);
}

}  // namespace pressroom
