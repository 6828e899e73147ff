/*
 * Builds, on a background worker, the page list of a printer: the standard forms matched with the
 * printer's, followed by the printer's remaining own forms. RequestBuild leaves a printer and two
 * flags for DoWork, which runs the build and signals m_ready; readers wait for that event before
 * they take a list. Finished lists are replaced whole and shared by reference, so a reader keeps
 * the one it has. Where locks nest, the order is m_standard_guard, m_request_mutex, then the
 * manager's lock. A wait for m_ready must hold none of them, because the worker needs them to
 * finish.
 */
#include "printers/form_list_manager.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "locked.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "printers/printer_manager.h"

namespace pressroom {

namespace {

// An envelope by its name: "envelope" or "env " after the first character.
bool namedLikeEnvelope(const std::string& name) {
    std::string lower = name;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which plain char can hold for accented letters.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "C5 Envelope" counts, "Envelope C5" does not: its match would start at 0. For an empty name,
    // find from 1 answers npos.
    const auto envelope = lower.find("envelope", 1);
    const auto env = lower.find("env ", 1);
    return envelope != std::string::npos || env != std::string::npos;
}

// The first form of the list with that paper id, in name order.
CForm* firstWithId(const CFormList& list, WORD id) {
    CForm* found = nullptr;
    list.forEach([&](CForm& form) {
        if (!found && form.GetPaperId() == id) found = &form;
    });
    return found;
}

// The pointers belong to the list and last until their form is replaced or removed.
std::vector<CForm*> formsOf(const CFormList& list) {
    std::vector<CForm*> forms;
    list.forEach([&](CForm& form) { forms.push_back(&form); });
    return forms;
}

}  // namespace

// The edit guard comes first and the manager's lock second. A build holds the guard while it takes
// the lock for short steps, so the opposite order could leave both waiting for each other.
CFormListManager::EditLock::EditLock(CFormListManager& manager)
    : m_manager(manager), m_builds(manager.m_standard_guard) {
    m_manager.Lock();
}

CFormListManager::EditLock::~EditLock() { m_manager.Unlock(); }

// The event is manual-reset and starts signalled, so waits before Start go through and one signal
// frees all waiting threads.
CFormListManager::CFormListManager(CPrinterManager* printers, IPrintSpooler* spooler)
    : CBackgroundExecutionManagerEx(THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST),
      m_printers(printers),
      m_spooler(spooler),
      m_ready(CreateEventA(nullptr, TRUE, TRUE, nullptr)),
      m_empty_printer_forms(spooler) {}

CFormListManager::~CFormListManager() {
    Stop();
    Shutdown();
}

BOOL CFormListManager::Start() {
    if (m_started) return TRUE;
    // Done before the worker exists, since build reads these forms on that thread.
    m_standard.Load();
    {
        // Reset before the worker runs: a build requested before the start is its first step,
        // and that step's signal must not be erased after it.
        Locked lock(*this);
        ResetEvent(m_ready.get());
        m_started = TRUE;
    }
    if (!CBackgroundExecutionManager::Start()) {
        // No worker would ever signal: waits go on at once, as before a start.
        Locked lock(*this);
        m_started = FALSE;
        SetEvent(m_ready.get());
    }
    return m_started;
}

void CFormListManager::Stop() {
    if (!m_started) return;
    {
        std::lock_guard lock(m_request_mutex);
        m_cancel_requested = TRUE;
    }
    // Declared outside the block so that the reference, perhaps the printer's last, is dropped
    // after the lock is released.
    PrinterRef released;
    {
        Locked lock(*this);
        released = std::move(m_requested);
        m_requested.reset();
        ResetEvent(m_ready.get());
        // Requests from here on are left for no worker, and do not reset the event.
        m_started = FALSE;
    }
    Wake();
    // The Wake gives an idle worker one more step, and the end of DoWork signals the event that
    // was reset above. Without that step this wait would not end.
    WaitForSingleObject(m_ready.get(), INFINITE);
    CBackgroundExecutionManagerEx::Stop();
}

// Raises the priority while the caller waits. Call it without the manager's lock, the request
// mutex or an EditLock: the worker needs them to reach its SetEvent.
bool CFormListManager::waitReady() {
    RaisePriority();
    const bool ready = WaitForSingleObject(m_ready.get(), INFINITE) == WAIT_OBJECT_0;
    LowerPriority();
    return ready;
}

bool CFormListManager::cancelRequested() {
    std::lock_guard lock(m_request_mutex);
    return m_cancel_requested;
}

// The callers here ask for the printer before they take the manager's lock, and the reference
// keeps it alive through their work.
PrinterRef CFormListManager::currentPrinter() {
    return m_printers ? m_printers->GetSelectedPrinter(TRUE) : PrinterRef();
}

CStandardFormList& CFormListManager::GetStandardList() {
    RaisePriority();
    // Waits out an edit in progress and protects nothing afterwards; a caller that must keep edits
    // away while reading holds the manager's lock itself.
    Lock();
    Unlock();
    LowerPriority();
    return m_standard;
}

// Call with the manager's lock held, since m_empty_page_list is exchanged under it. The shared
// pointer keeps the list alive after the lock is gone, even if a rebuild replaces it.
std::shared_ptr<CFormList> CFormListManager::pageListOf(CPrinter* printer) {
    if (printer)
        if (std::shared_ptr<CFormList> list = printer->SharePageList()) return list;
    return m_empty_page_list;
}

FormListRef CFormListManager::GetPageList() {
    waitReady();
    const PrinterRef printer = currentPrinter();
    Locked lock(*this);
    return FormListRef(pageListOf(printer.get()));
}

FormListRef CFormListManager::GetPrinterFormList() {
    waitReady();
    PrinterRef printer = currentPrinter();
    Locked lock(*this);
    if (printer) {
        // Fetched before `printer` is moved into the result, which holds the printer so that its
        // list stays alive.
        CFormList& forms = printer->GetPrinterFormList();
        return FormListRef(std::move(printer), forms);
    }
    return FormListRef(m_empty_printer_forms);
}

tagFORM* CFormListManager::GetDefaultForm(tagFORM* out) {
    const EditLock lock(*this);
    return m_standard.GetDefaultForm(out);
}

void CFormListManager::RequestBuild(CPrinter* printer) {
    // A printer that has a page list is not built again, so a rebuild must call DiscardPageList
    // first. A null printer asks for the list used without a printer.
    if (printer && printer->SharePageList()) return;
    // Outlives both locks, so a replaced printer is not released under them.
    PrinterRef replaced;
    {
        // The flags and the printer change together: a step that begins meanwhile takes the
        // whole request, or leaves the flags set for the next step, never the flags alone.
        std::lock_guard request(m_request_mutex);
        Locked lock(*this);
        // Stops a build under way for the earlier request; the second flag tells the end of DoWork
        // that another step must follow before it signals.
        m_cancel_requested = TRUE;
        m_build_requested = TRUE;
        replaced = std::move(m_requested);
        m_requested = PrinterRef(printer);
        // Only a running worker signals the event again; before the start the build waits for
        // the worker, and waits do not wait for it.
        if (m_started) ResetEvent(m_ready.get());
    }
    Wake();
}

CFormList& CFormListManager::WaitForPrinter(CPrinter* printer) {
    bool requested = false;
    {
        Locked lock(*this);
        requested = printer && m_requested.get() == printer;
    }
    // Waits only when this printer's build is pending or running, and after the lock is released,
    // because DoWork needs it to signal.
    if (requested) waitReady();
    if (!printer) return m_empty_printer_forms;
    return printer->GetPrinterFormList();
}

void CFormListManager::DiscardPageList(CPrinter* printer) {
    if (!printer) return;
    bool requested = false;
    {
        Locked lock(*this);
        // m_requested stays set until DoWork ends, so this covers a running build too. Unless it
        // is waited out, that build could set a new page list after the old one was taken.
        requested = m_requested.get() == printer;
    }
    if (requested) {
        {
            std::lock_guard lock(m_request_mutex);
            m_cancel_requested = TRUE;
        }
        waitReady();
    }
    // Declared before the lock, hence destroyed after it: the list's forms are freed with the lock
    // already released.
    std::shared_ptr<CFormList> discarded;
    Locked lock(*this);
    discarded = printer->TakePageList();
}

void CFormListManager::RebuildCurrentPrinter() {
    const PrinterRef printer = currentPrinter();
    if (!printer) return;
    // Comes first, because RequestBuild does nothing while the printer still has a page list, and
    // outside the EditLock, because it may wait for the worker.
    DiscardPageList(printer.get());
    {
        // Readers of the printer's forms (the dialogs, the job server's form matching) hold the
        // manager's lock, and a build reads them under the edit guard.
        const EditLock lock(*this);
        printer->GetPrinterFormList().UpdateFromSource();
    }
    RequestBuild(printer.get());
}

void CFormListManager::ReloadAll() {
    {
        std::lock_guard lock(m_request_mutex);
        m_cancel_requested = TRUE;
    }
    waitReady();
    {
        const EditLock lock(*this);
        if (m_printers) m_printers->ReleaseFormLists();
        // A new list instead of clearing the old one, which callers may still share. Being empty,
        // it also lets build fill it again.
        m_empty_page_list = std::make_shared<CFormList>();
        m_standard.UpdateFromSource();
    }
    const PrinterRef printer = currentPrinter();
    RequestBuild(printer.get());
}

BOOL CFormListManager::LoadFormLists() {
    const PrinterRef printer = currentPrinter();
    BOOL loaded = TRUE;
    {
        // Taking the EditLock may have to wait for a running build, so the priority is raised
        // until the lock is held.
        RaisePriority();
        const EditLock lock(*this);
        LowerPriority();
        m_standard.Load();
        // The answer is the printer list's alone; without a printer it stays TRUE.
        if (printer) loaded = printer->GetPrinterFormList().Load(printer.get());
    }
    if (printer) {
        // After the EditLock is gone: this may wait for the worker, whose build needs the guard.
        DiscardPageList(printer.get());
        RequestBuild(printer.get());
    }
    return loaded;
}

BOOL CFormListManager::SaveFormLists() {
    const PrinterRef printer = currentPrinter();
    RaisePriority();
    const EditLock lock(*this);
    LowerPriority();
    BOOL saved = m_standard.SaveToRegistry();
    // The printer's forms are saved even when the standard list failed; either failure gives
    // FALSE.
    if (printer && !printer->GetPrinterFormList().SaveToRegistry()) saved = FALSE;
    return saved;
}

BOOL CFormListManager::GetFormPrintableArea(const char* name, RECT* out) {
    if (!name || !out) return FALSE;
    waitReady();
    const PrinterRef printer = currentPrinter();
    // Once the lock is released the form in the list may be replaced, so the driver works on this
    // copy. It is filled through a record because CForm cannot be assigned.
    CForm copy;
    {
        Locked lock(*this);
        const std::shared_ptr<CFormList> list = pageListOf(printer.get());
        const CForm* form = list->FindByName(name);
        if (!form) return FALSE;
        BOOL known = FALSE;
        const FormRect area = form->GetPrintableArea(&known);
        if (known) {
            *out = RECT{area.left, area.top, area.right, area.bottom};
            return TRUE;
        }
        tagFORM record{};
        form->ToRecord(record);
        copy.FromRecord(record);
    }
    // Computed outside the lock: the driver may be slow, and readers need not wait for it.
    FormRect area{0, 0, copy.GetWidth(), copy.GetHeight()};
    if (printer) {
        // The spooler is held across the driver's work; `area` goes in as the whole form.
        m_spooler->Lock();
        printer->GetFormPrintableArea(area, copy);
        m_spooler->Unlock();
    }
    {
        Locked lock(*this);
        // Looked up again by name, since the list may have been exchanged meanwhile. If the form
        // is gone, the area is still answered but not kept.
        if (CForm* form = pageListOf(printer.get())->FindByName(name)) form->SetPrintableArea(area);
    }
    *out = RECT{area.left, area.top, area.right, area.bottom};
    return TRUE;
}

// Answers at once, without waiting for a build or asking the driver. When the name is not found,
// `out` and `known` stay untouched; when the area is unknown, the whole form is given with known
// 0.
void CFormListManager::GetStoredPrintableArea(const char* name, RECT* out, BOOL* known) {
    if (!name || !out) return;
    const PrinterRef printer = currentPrinter();
    Locked lock(*this);
    const CForm* form = pageListOf(printer.get())->FindByName(name);
    if (!form) return;
    BOOL is_known = FALSE;
    const FormRect area = form->GetPrintableArea(&is_known);
    *out = RECT{area.left, area.top, area.right, area.bottom};
    if (known) *known = is_known;
}

void CFormListManager::DoWork() {
    {
        // Cleared before the printer is read. A request arriving in between sets the flags again,
        // and the next step does it in full; in the opposite order its flags would be erased while
        // the old printer was built.
        std::lock_guard lock(m_request_mutex);
        m_cancel_requested = FALSE;
        m_build_requested = FALSE;
    }
    PrinterRef printer;
    {
        Locked lock(*this);
        printer = m_requested;
    }
    build(printer.get());
    // Declared before the two locks, so the printer is released after both.
    PrinterRef released;
    std::lock_guard request(m_request_mutex);
    Locked lock(*this);
    // Both locks are held, as in RequestBuild, so a new request falls either before this test or
    // after the signal, which it then resets. In the first case m_requested and the unsignalled
    // event are left for the next step.
    if (!m_build_requested) {
        released = std::move(m_requested);
        m_requested.reset();
        SetEvent(m_ready.get());
    }
    m_cancel_requested = FALSE;
    m_build_requested = FALSE;
}

void CFormListManager::build(CPrinter* printer) {
    // Held shared for the whole build: edits of the standard and printer lists wait, while readers
    // using only the manager's lock go on.
    const std::shared_lock standard_guard(m_standard_guard);
    CPrinterFormList empty_source(m_spooler);
    CFormList* source = &empty_source;
    if (printer) {
        source = &printer->GetPrinterFormList();
    } else {
        Locked lock(*this);
        // Without a printer the list is built once and kept until ReloadAll empties it.
        if (m_empty_page_list->GetCount() > 0) return;
    }
    // Always a new list: the present one may be in a caller's hands.
    auto made = std::make_unique<CFormList>();
    CFormList* target = made.get();

    bool cancelled = false;
    for (CForm* standard : formsOf(m_standard)) {
        if (cancelRequested()) {
            cancelled = true;
            break;
        }
        CForm* match = nullptr;
        if (printer) {
            // Many forms share the user-defined id, so there only the name can match. Otherwise a
            // form with both name and id is preferred, then the first with the id: a standard
            // "Letter" with id 1 can match a printer's "US Letter" with id 1.
            if (standard->GetPaperId() == kUserDefinedPaperId) {
                match = source->FindByName(standard->GetName());
            } else {
                CForm* named = source->FindByName(standard->GetName());
                match = named && named->GetPaperId() == standard->GetPaperId()
                            ? named
                            : firstWithId(*source, standard->GetPaperId());
            }
        }
        tagFORM record{};
        standard->ToRecord(record);
        if (!match) {
            // A standard form that the printer lacks stays in the page list, marked as a user form
            // without a paper source.
            record.paperSource = 0;
            record.paperId = kUserDefinedPaperId;
        } else {
            record.paperSource = match->GetPaperSource();
            if (match->GetWidth() != standard->GetWidth() ||
                match->GetHeight() != standard->GetHeight() ||
                match->GetName() != standard->GetName()) {
                // The driver's form takes the standard name; its display size is the standard's.
                tagFORM renamed{};
                match->ToRecord(renamed);
                SetRecordName(renamed, standard->GetName());
                const FormSize display{standard->GetWidth(), standard->GetHeight()};
                // Readers of the printer's forms hold the manager's lock.
                Locked lock(*this);
                // Destroys `match`, which must not be used after this; its paper source is already
                // in `record`.
                source->ReplaceForm(match->GetName(), renamed, &display);
            }
        }
        target->AddRecord(record);
    }
    if (printer && !cancelled) {
        // Listed only now, because ReplaceForm in the loop above destroys forms of the source and
        // earlier pointers to them would dangle.
        for (CForm* own : formsOf(*source)) {
            if (cancelRequested()) {
                cancelled = true;
                break;
            }
            const WORD id = own->GetPaperId();
            const CForm* standard = firstWithId(m_standard, id);
            tagFORM record{};
            own->ToRecord(record);
            // Added are user forms, forms whose id no standard form has, and, as user forms, those
            // sharing a standard id under a name the standard list lacks. The others are already
            // represented by their standard form.
            bool add = false;
            if (id == kUserDefinedPaperId || !standard) {
                add = true;
            } else if (standard->GetName() != own->GetName() &&
                       !m_standard.FindByName(own->GetName())) {
                add = true;
                record.paperId = kUserDefinedPaperId;
            }
            if (!add) continue;
            if (namedLikeEnvelope(own->GetName())) record.kind = kFormKindEnvelope;
            target->AddRecord(record);
        }
    }
    // A partial list must not be published: readers would take it for complete, and RequestBuild
    // would then skip the printer.
    if (cancelled) return;  // the list made here goes with `made`
    if (printer) {
        printer->SetPageList(std::move(made));
    } else {
        Locked lock(*this);
        m_empty_page_list = std::move(made);
    }
}

}  // namespace pressroom
