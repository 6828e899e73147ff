#pragma once
// CPrinterManager: owns every printer of the engine. Its worker enumerates the printers, keeps
// the system's default printer and the documents' selected one, and refreshes printers one at a
// time from a queue; callers wait on its events until the list, the default or the selection is
// ready, raising the worker's priority while they wait. Its lock guards the lists and names and
// is never held across a spooler call or a wait.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/background_execution_manager.h"
#include "foundation/sync_access.h"
#include "platform/classlib/collections.h"
#include "platform/kernel/handles.h"
#include "printers/printer.h"
#include "printers/printer_info_update.h"
#include "settings/print_settings.h"

namespace pressroom {

class CFormListManager;

inline constexpr const char* kTimeoutsKey = "Timeouts";

class CPrinterManager : public CPrinterInfoUpdateServer,
                        public CBackgroundExecutionManagerEx,
                        public foundation::CSyncAccess {
public:
    explicit CPrinterManager(IPrintSpooler* spooler);
    ~CPrinterManager() override;

    // The form list manager told of each selection; may stay unset.
    void SetFormListManager(CFormListManager* manager) { m_form_lists = manager; }

    // Reads the time-outs, starts the worker (its first pass enumerates) and makes the monitor's
    // window: the monitor's answer.
    BOOL Initialize();
    void Stop() override;
    virtual void Clear();
    HRESULT Advise(IPrinterInfoUpdate* sink) override;
    HRESULT Unadvise(IPrinterInfoUpdate* sink) override;
    DWORD SetSelectWaitTime(DWORD milliseconds);
    void RequestEnumeration();

    INT GetPrinterCount();
    void GetPrinterNames(CStringArray& out);
    void GetPortNames(CStringArray& out);
    std::string GetDefaultPrinterName();
    PrinterRef GetDefaultPrinter();
    PrinterRef GetSelectedPrinter(BOOL onlyComplete);
    BOOL SelectPrinter(const char* name);
    BOOL WaitForSelection(DWORD milliseconds);
    void PreloadAll();
    void ReleaseFormLists();
    BOOL GetPrinterSummary(const CPrintSettings& settings, DeviceValuesRecord* out);
    void QueueFront(PrinterRef printer);
    void QueueBack(PrinterRef printer);
    // The printers in queue order, front first (for tests and diagnostics).
    std::vector<std::string> GetQueueNames();

    CPrinterInfoUpdateMonitor& GetMonitor() { return *m_monitor; }
    IPrintSpooler* GetSpooler() const { return m_spooler; }

    // Opens the system's printer list: the printing system's web page on a CUPS machine,
    // nothing for printers from a printer file.
    static void OpenPrintersFolder();

protected:
    void DoWork() override;

private:
    void enumerate();
    void selectFound(PrinterRef printer);
    // Waits with the worker raised to its high priority; true when the event was set in time.
    bool waitFor(HANDLE event, DWORD milliseconds);
    bool isSelected(const PrinterRef& printer);
    // Waits up to `milliseconds` for the selected `printer` to become complete or to be
    // replaced by another selection (or by none).
    void waitForSelected(const PrinterRef& printer, DWORD milliseconds);
    // After the worker's step on the selected printer: the selection-ready event, and every
    // selecting thread told to look again.
    void signalSelection();
    // Every selecting thread told to look again (the selection or a printer changed).
    void notifySelecting();

    IPrintSpooler* m_spooler;
    BOOL m_enumeration_needed = TRUE;
    std::deque<PrinterRef> m_queue;
    std::vector<PrinterRef> m_printers;
    std::map<std::string, PrinterRef> m_by_name;
    // Manual-reset events.
    platform::kernel::UniqueKernelHandle m_selection_ready;
    // What selecting threads wait on, each for its own printer: no waiter resets anything that
    // another one waits for. Never taken while the manager's lock is held: a waiter's test of
    // its printer takes the manager's lock inside it.
    std::mutex m_selection_lock;
    std::condition_variable m_selection_changed;
    platform::kernel::UniqueKernelHandle m_default_ready;
    platform::kernel::UniqueKernelHandle m_enumeration_done;
    std::string m_default_name;
    std::string m_selected_name;
    PrinterRef m_default;
    PrinterRef m_selected;
    DADVersion m_os_version;
    std::vector<std::string> m_printer_names;
    std::vector<std::string> m_port_names;
    std::unique_ptr<CPrinterInfoUpdateMonitor> m_monitor;
    DWORD m_wait_for_select = 2000;
    DWORD m_wait_for_staged = 1500;
    DWORD m_time_between_jobs = 120000;
    DWORD m_time_between_devmode = 2000;
    CFormListManager* m_form_lists = nullptr;
};

}  // namespace pressroom
