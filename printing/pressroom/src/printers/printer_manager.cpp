/*
 * Keeps the printer list, the default and the selected printer, and loads printer data on a
 * background worker. Callers set a flag or queue a printer and wake the worker, whose DoWork
 * enumerates when asked and then handles at most one queued printer per pass. Readers of the list
 * wait for the enumeration event before they take the lock, while a selecting thread waits on a
 * condition variable for its own printer. Initialize must start the worker before such readers can
 * get through. Printer references are mostly moved out of the shared members under the lock and
 * released after it.
 */
#include "printers/printer_manager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/print_reg_key.h"
#include "locked.h"
#include "platform/base/text.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "platform/spooler/spooler.h"
#include "printers/form_list_manager.h"
#include "settings/utilities.h"

namespace pressroom {

namespace {

bool sameNameNoCase(const std::string& a, const std::string& b) {
    return platform::asciiEqualIgnoringCase(a.c_str(), b.c_str());
}

// Manual reset and not signalled at first: once set, the event lets every waiter through until
// ResetEvent is called.
platform::kernel::UniqueKernelHandle manualEvent() {
    return platform::kernel::UniqueKernelHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
}

// Room for 100 records and their strings on the first try.
constexpr DWORD kEnumerationRecords = 100;
// Bytes set aside per record for its strings, so 100 records start with more than 104000 bytes.
constexpr DWORD kStringRoom = 1040;

}  // namespace

// The server base gets no manager because this class overrides Advise and Unadvise itself and
// passes them to the monitor.
CPrinterManager::CPrinterManager(IPrintSpooler* spooler)
    : CPrinterInfoUpdateServer(nullptr, OwnedByMember{}),
      CBackgroundExecutionManagerEx(THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST),
      m_spooler(spooler),
      m_selection_ready(manualEvent()),
      m_default_ready(manualEvent()),
      m_enumeration_done(manualEvent()),
      m_monitor(std::make_unique<CPrinterInfoUpdateMonitor>(this)) {}

// The worker is shut down first, as its passes use both the monitor and the lists that go next.
CPrinterManager::~CPrinterManager() {
    Shutdown();
    m_monitor->Destroy();
    Clear();
}

BOOL CPrinterManager::Initialize() {
    {
        Locked lock(*this);
        const std::string path = GetPressRoomRegistryPath() + kTimeoutsKey;
        foundation::CPrintRegKey key(path.c_str(), foundation::kDefaultKeyAccess);
        if (key.handle()) {
            const struct {
                const char* name;
                DWORD* field;
                DWORD fallback;
            } values[] = {
                {"WaitForSelectOnInit", &m_wait_for_select, 2000},
                {"WaitForStagedInit", &m_wait_for_staged, 1500},
                {"TimeBetweenEnumJobs", &m_time_between_jobs, 120000},
                {"TimeBetweenDevmodeGet", &m_time_between_devmode, 2000},
            };
            for (const auto& value : values) {
                // A value absent from the registry gets its fallback and is written back, so it
                // can be found and edited there. If the key cannot be opened, the fields keep the
                // values they had.
                if (!key.GetDWORD(value.name, value.field)) {
                    *value.field = value.fallback;
                    key.SetDWORD(value.name, value.fallback);
                }
            }
        }
    }
    // Without its worker no enumeration would ever end, and every reader would wait for it
    // forever: a worker that cannot be started fails the start instead.
    if (!Start()) return FALSE;
    // The monitor's printer watcher takes its first look from the list that the worker's first
    // pass fetches: made before the worker is woken, it is waiting for that list.
    m_monitor->WatchPrinters();
    Wake();
    return m_monitor->Create();
}

void CPrinterManager::Stop() {
    // Raised so that a pass still under way ends sooner while Stop waits for the worker.
    RaisePriority();
    CBackgroundExecutionManagerEx::Stop();
    m_monitor->Destroy();
    Clear();
}

void CPrinterManager::Clear() {
    std::deque<PrinterRef> queue;
    std::vector<PrinterRef> printers;
    std::map<std::string, PrinterRef> by_name;
    PrinterRef selected;
    PrinterRef fallback;
    {
        Locked lock(*this);
        ResetEvent(m_selection_ready.get());
        ResetEvent(m_enumeration_done.get());
        // Moved out so that the printers are released after the lock is left.
        queue.swap(m_queue);
        printers.swap(m_printers);
        by_name.swap(m_by_name);
        m_printer_names.clear();
        m_port_names.clear();
        selected = std::move(m_selected);
        fallback = std::move(m_default);
        m_selected.reset();
        m_default.reset();
    }
    // With no selection left, a thread in waitForSelected finds its printer no longer selected and
    // returns at once instead of using up its wait.
    notifySelecting();
}

HRESULT CPrinterManager::Advise(IPrinterInfoUpdate* sink) { return m_monitor->Advise(sink); }

HRESULT CPrinterManager::Unadvise(IPrinterInfoUpdate* sink) { return m_monitor->Unadvise(sink); }

DWORD CPrinterManager::SetSelectWaitTime(DWORD milliseconds) {
    Locked lock(*this);
    // Returns the earlier wait, so a caller can put it back afterwards.
    return std::exchange(m_wait_for_select, milliseconds);
}

void CPrinterManager::RequestEnumeration() {
    {
        Locked lock(*this);
        // Kept by name so that enumerate can select the same printer again in the new list.
        if (m_selected) m_selected_name = m_selected->GetName();
        // Reset before the wake, so readers arriving from here on wait for the new list rather
        // than take the old one.
        ResetEvent(m_enumeration_done.get());
        m_enumeration_needed = TRUE;
    }
    Wake();
}

// Raises the worker's priority for as long as a caller is blocked on it, whether the wait succeeds
// or times out. Must not be called with the lock held, since the worker needs that lock to reach
// the signal.
bool CPrinterManager::waitFor(HANDLE event, DWORD milliseconds) {
    RaisePriority();
    const bool set = WaitForSingleObject(event, milliseconds) == WAIT_OBJECT_0;
    LowerPriority();
    return set;
}

INT CPrinterManager::GetPrinterCount() {
    waitFor(m_enumeration_done.get(), INFINITE);
    Locked lock(*this);
    return static_cast<INT>(m_printers.size());
}

void CPrinterManager::GetPrinterNames(CStringArray& out) {
    waitFor(m_enumeration_done.get(), INFINITE);
    Locked lock(*this);
    out.RemoveAll();
    for (const std::string& name : m_printer_names) out.Add(name.c_str());
}

void CPrinterManager::GetPortNames(CStringArray& out) {
    waitFor(m_enumeration_done.get(), INFINITE);
    Locked lock(*this);
    out.RemoveAll();
    for (const std::string& name : m_port_names) out.Add(name.c_str());
}

std::string CPrinterManager::GetDefaultPrinterName() {
    waitFor(m_enumeration_done.get(), INFINITE);
    Locked lock(*this);
    return m_default_name;
}

PrinterRef CPrinterManager::GetDefaultPrinter() {
    // Set when the default printer is loaded, but also when the worker finds its queue empty. The
    // printer returned may therefore be incomplete or null.
    waitFor(m_default_ready.get(), INFINITE);
    Locked lock(*this);
    return m_default;
}

// Does not wait: a null reference means nothing is selected or, with onlyComplete, that the
// selected printer is still loading.
PrinterRef CPrinterManager::GetSelectedPrinter(BOOL onlyComplete) {
    Locked lock(*this);
    if (!m_selected || (onlyComplete && !m_selected->IsComplete())) return PrinterRef();
    return m_selected;
}

// Makes the named printer current and gives the worker a limited time to load it. FALSE does not
// always mean the selection failed: after a timeout the printer stays selected and its loading
// goes on, whereas an unknown name leaves the earlier selection in place.
BOOL CPrinterManager::SelectPrinter(const char* name) {
    waitFor(m_enumeration_done.get(), INFINITE);
    PrinterRef found;
    {
        Locked lock(*this);
        // The lookup is exact in case, and null counts as an empty name.
        const auto at = m_by_name.find(name ? name : "");
        if (at != m_by_name.end()) found = at->second;
    }
    if (!found) {
        if (m_form_lists) m_form_lists->RequestBuild(nullptr);
        return FALSE;
    }
    DWORD wait = 0;
    {
        Locked lock(*this);
        // Selected before it is queued, because the worker compares the loaded printer with
        // m_selected to decide whether to signal.
        m_selected = found;
        wait = m_wait_for_select;
    }
    notifySelecting();  // a thread still waiting for the printer selected before
    if (!found->IsComplete()) {
        // Reset before the printer is queued, so that the worker's signal cannot come first.
        ResetEvent(m_selection_ready.get());
        QueueFront(found);
        waitForSelected(found, wait);
    }
    // Both tests are needed: the wait also ends when another thread selects a different printer,
    // and it can run out before loading is done.
    const bool ready = found->IsComplete() && isSelected(found);
    if (m_form_lists) m_form_lists->RequestBuild(ready ? found.get() : nullptr);
    return ready ? TRUE : FALSE;
}

bool CPrinterManager::isSelected(const PrinterRef& printer) {
    Locked lock(*this);
    return m_selected == printer;
}

void CPrinterManager::waitForSelected(const PrinterRef& printer, DWORD milliseconds) {
    // Each selecting thread tests its own printer whenever it is told to look again; the shared
    // event, which one waiter's reset would take from another, is not waited on here.
    const auto ready = [&] { return printer->IsComplete() || !isSelected(printer); };
    RaisePriority();
    {
        // The predicate is tested before the first sleep and after each wake, so a printer that
        // completes early costs no wait, and a notice meant for another thread only causes a new
        // test.
        std::unique_lock lock(m_selection_lock);
        if (milliseconds == INFINITE)
            m_selection_changed.wait(lock, ready);
        else
            m_selection_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    }
    LowerPriority();
}

void CPrinterManager::notifySelecting() {
    // Taking the lock orders this after a waiter's test of its printer: a change made before it
    // is seen by that test, or the waiter is already waiting and hears the notice.
    { const std::lock_guard lock(m_selection_lock); }
    m_selection_changed.notify_all();
}

// Serves both kinds of waiter: the event for WaitForSelection, the condition variable for threads
// inside SelectPrinter.
void CPrinterManager::signalSelection() {
    SetEvent(m_selection_ready.get());
    notifySelecting();
}

BOOL CPrinterManager::WaitForSelection(DWORD milliseconds) {
    return WaitForSingleObject(m_selection_ready.get(), milliseconds) == WAIT_OBJECT_0;
}

// Queues all printers for loading in order of likely need: the default, then local ones, then
// network ones. Those already queued keep their place.
void CPrinterManager::PreloadAll() {
    waitFor(m_enumeration_done.get(), INFINITE);
    PrinterRef fallback;
    std::vector<PrinterRef> local;
    std::vector<PrinterRef> network;
    {
        Locked lock(*this);
        fallback = m_default;
        for (const PrinterRef& printer : m_printers) {
            if (printer == m_default) continue;
            (printer->IsNetworkPrinter() ? network : local).push_back(printer);
        }
    }
    if (fallback) QueueBack(fallback);
    for (PrinterRef& printer : local) QueueBack(std::move(printer));
    for (PrinterRef& printer : network) QueueBack(std::move(printer));
}

void CPrinterManager::ReleaseFormLists() {
    waitFor(m_enumeration_done.get(), INFINITE);
    // Declared before the lock, so the form lists taken from the printers are destroyed only after
    // it is left.
    std::vector<std::shared_ptr<CFormList>> lists;
    Locked lock(*this);
    for (const PrinterRef& printer : m_printers) lists.push_back(printer->TakePageList());
}

BOOL CPrinterManager::GetPrinterSummary(const CPrintSettings& settings, DeviceValuesRecord* out) {
    if (!out) return FALSE;
    waitFor(m_enumeration_done.get(), INFINITE);
    PrinterRef printer;
    {
        Locked lock(*this);
        DWORD general = 0, layout = 0, output = 0;
        settings.GetMasks(general, layout, output);
        // With this bit set the settings name the printer, and an empty name means the default.
        // Without it the selected printer is used.
        if (general & 0x1) {
            std::string name = settings.GetPrinterName();
            if (name.empty()) name = m_default_name;
            const auto at = m_by_name.find(name);
            if (at != m_by_name.end()) printer = at->second;
        } else {
            printer = m_selected;
        }
    }
    // Never loads anything itself: an unknown or still incomplete printer gives FALSE and leaves
    // the caller's record untouched.
    if (!printer || !printer->IsComplete()) return FALSE;
    CDevMode devmode;
    if (printer->GetDevMode(devmode) != S_OK) return FALSE;
    *out = DeviceValuesRecord{};
    out->Color = printer->IsColorCapable() && devmode.GetColor() == DMCOLOR_COLOR;
    out->Collate = devmode.GetCollate() == 1;
    out->Copies = devmode.GetCopies();
    // Vertical duplex becomes 4, horizontal 5, and everything else, simplex included, 0.
    out->Duplex = devmode.GetDuplex() == DMDUP_VERTICAL     ? 4
                  : devmode.GetDuplex() == DMDUP_HORIZONTAL ? 5
                                                            : 0;
    const std::string name = printer->GetName();
    // Copies at most one byte less than the field holds; the record was cleared above, so a longer
    // name is cut and still ends in a zero.
    std::strncpy(out->PrinterName, name.c_str(), sizeof out->PrinterName - 1);
    return TRUE;
}

void CPrinterManager::QueueFront(PrinterRef printer) {
    {
        Locked lock(*this);
        // An entry already waiting is removed first, so the printer moves to the head instead of
        // standing twice in the queue.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), printer), m_queue.end());
        m_queue.push_front(std::move(printer));
    }
    Wake();
}

void CPrinterManager::QueueBack(PrinterRef printer) {
    {
        Locked lock(*this);
        // A printer already queued keeps its position, which lets the monitor ask for the same one
        // again and again without growing the queue.
        if (std::find(m_queue.begin(), m_queue.end(), printer) == m_queue.end())
            m_queue.push_back(std::move(printer));
    }
    Wake();
}

std::vector<std::string> CPrinterManager::GetQueueNames() {
    // The references are copied so that the printers are asked for their names without the
    // manager's lock.
    std::vector<PrinterRef> queue;
    {
        Locked lock(*this);
        queue.assign(m_queue.begin(), m_queue.end());
    }
    std::vector<std::string> names;
    for (const PrinterRef& printer : queue) names.push_back(printer->GetName());
    return names;
}

// One pass of the worker. It takes a single printer and wakes itself for the next, so a new
// enumeration request or a printer put at the front is served between two loads rather than after
// the whole queue.
void CPrinterManager::DoWork() {
    bool needed = false;
    {
        Locked lock(*this);
        needed = m_enumeration_needed;
    }
    if (needed) {
        enumerate();
        {
            Locked lock(*this);
            m_enumeration_needed = FALSE;
        }
        // Set even when enumerate kept the previous list, for instance because the spooler failed;
        // readers wait without limit and would otherwise hang.
        SetEvent(m_enumeration_done.get());
    }

    PrinterRef printer;
    bool had_work = false;
    DWORD budget = 0, interval = 0, age = 0;
    {
        Locked lock(*this);
        if (!m_queue.empty()) {
            printer = std::move(m_queue.front());
            m_queue.pop_front();
            had_work = true;
        }
        budget = m_wait_for_staged;
        interval = m_time_between_jobs;
        age = m_time_between_devmode;
    }
    if (printer && !printer->IsComplete()) {
        // The times are handed over before each refresh, so a changed registry value or wait
        // reaches the printer with its next load.
        printer->SetTimings(budget, interval, age);
        const HRESULT hr = printer->Refresh();
        bool selected = false;
        {
            Locked lock(*this);
            selected = printer == m_selected;
        }
        if (printer->IsComplete()) {
            if (printer->IsDefault()) SetEvent(m_default_ready.get());
            if (selected) {
                signalSelection();
                // Makes the monitor's next free tick notify the sinks, so dialogs learn that the
                // selected printer's data has arrived.
                m_monitor->SetChangePending();
            }
        } else if (selected && hr == E_ABORT) {
            // An aborted load of the selected printer is tried again ahead of the others. Any
            // other incomplete printer leaves the queue until someone queues it again.
            QueueFront(printer);
        }
    } else if (printer) {
        bool selected = false;
        {
            Locked lock(*this);
            selected = printer == m_selected;
        }
        // A printer that was complete already needs no refresh, but its waiters must still be
        // released.
        if (printer->IsDefault()) SetEvent(m_default_ready.get());
        if (selected) signalSelection();
    }
    if (had_work) {
        Wake();
    } else {
        // An empty queue means nothing more is coming, so waiters are let go even if their printer
        // failed to load; they must test the result themselves.
        signalSelection();
        SetEvent(m_default_ready.get());
    }
}

// Rebuilds the list from the spooler, keeping the existing object of every printer whose name is
// still there so that its loaded data survives. Runs on the worker; the spooler is asked without
// the lock, and the new list is put in place under one lock so readers never see half of it.
void CPrinterManager::enumerate() {
    // The default printer's name and the printers come from one list of the spooler's.
    const platform::spooler::PrinterListScope one_list;
    char device[261] = {};
    GetProfileStringA("windows", "device", "", device, sizeof device);
    std::string default_name = device;
    // The entry has the form name,driver,port: "Laser,winspool,Ne00:" gives "Laser". Without a
    // comma the whole text is the name.
    default_name = default_name.substr(0, default_name.find(','));

    const INT kind = m_os_version.GetKind();
    // The level decides the record type, and its size is also the step through the buffer below,
    // so the two must change together.
    const DWORD level = kind >= DADVersion::kNT3 && kind <= DADVersion::kNT5 ? 4 : 5;
    const DWORD record = level == 4 ? sizeof(PRINTER_INFO_4A) : sizeof(PRINTER_INFO_5A);
    DWORD size = kEnumerationRecords * (record + kStringRoom);
    std::vector<BYTE> buffer;
    DWORD count = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        buffer.assign(size, 0);
        DWORD needed = 0;
        BOOL result = FALSE;
        const HRESULT hr =
            m_spooler->EnumPrinters(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level,
                                    buffer.data(), size, &needed, &count, &result);
        if (hr == kRpcServerUnavailable || (SUCCEEDED(hr) && result)) break;
        count = 0;
        // When the buffer was large enough, the call failed for another reason and more room would
        // not help. Otherwise the second and last try uses the size asked for: needed 200000 gives
        // 200001.
        if (needed <= size) break;
        size = needed + 1;
    }
    if (count == 0) return;  // the previous printers stay

    std::map<std::string, PrinterRef> old;
    {
        Locked lock(*this);
        old = m_by_name;
    }
    std::vector<PrinterRef> fresh;
    for (DWORD i = 0; i < count; ++i) {
        PrinterRef printer(new CPrinter(m_spooler));
        printer->ApplyPrinterInfo(level, buffer.data() + i * record);
        const std::string name = printer->GetName();
        // A known name takes over its old object, and the new one served only to read the name.
        // Erasing the match leaves in old just the printers that are gone.
        const auto at = old.find(name);
        if (at != old.end()) {
            fresh.push_back(at->second);
            old.erase(at);
        } else {
            fresh.push_back(printer);
        }
    }
    {
        Locked lock(*this);
        // Printers that no longer exist leave the queue, so the worker spends no time loading
        // them.
        for (const auto& [name, gone] : old)
            m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), gone), m_queue.end());
    }

    PrinterRef selected;
    // Holds the last references to dropped printers until the method ends, well after the lock is
    // left.
    std::vector<PrinterRef> released;
    {
        Locked lock(*this);
        m_default_name = default_name;
        if (m_default) m_default->SetDefault(FALSE);
        released.push_back(std::move(m_default));
        m_default.reset();
        // The name outlives the selection: a printer missing from this list is selected again when
        // a later enumeration finds it.
        if (m_selected) m_selected_name = m_selected->GetName();
        released.push_back(std::move(m_selected));
        m_selected.reset();
        for (auto& printer : m_printers) released.push_back(std::move(printer));
        m_printers.clear();
        m_by_name.clear();
        m_printer_names.clear();
        m_port_names.clear();
        for (const PrinterRef& printer : fresh) {
            const std::string name = printer->GetName();
            std::string port;
            (void)printer->GetPort(port);
            m_printer_names.push_back(name);
            m_port_names.push_back(port);
            // The first match wins, and case is ignored here, unlike in the lookups through
            // m_by_name.
            if (!m_default && sameNameNoCase(name, m_default_name)) {
                m_default = printer;
                printer->SetDefault(TRUE);
            }
            if (!m_selected_name.empty() && sameNameNoCase(name, m_selected_name))
                m_selected = printer;
            m_printers.push_back(printer);
            m_by_name.emplace(name, printer);
        }
        // If the system names no default or one not in the list, the first printer takes its
        // place, and the stored name follows so that both agree.
        if (!m_default && !m_printers.empty()) {
            m_default = m_printers.front();
            m_default->SetDefault(TRUE);
            m_default_name = m_default->GetName();
        }
        selected = m_selected;
    }
    notifySelecting();  // the selection is a new printer object now
    // Queued even when complete: the worker then skips the refresh and signals the selection.
    if (selected) QueueFront(selected);
}

// Starts the page without waiting for it, and drops the result, so a failed start is not reported
// to the caller.
void CPrinterManager::OpenPrintersFolder() {
    if (foundation::CPrintRegKey::IsTruesheetInstalled()) return;
    const std::string page = platform::spooler::printerAdminPage();
    if (page.empty()) return;  // printers from a printer file have no page of their own
    // A fixed program with the page as its one argument: nothing here goes through a shell.
    (void)platform::spawnProgram("/usr/bin/xdg-open", {page});
}

}  // namespace pressroom
