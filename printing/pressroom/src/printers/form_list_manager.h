#pragma once
// CFormListManager: the engine's owner of the paper form lists. It keeps the standard forms and,
// on its worker, builds each printer's page list (the forms offered for that printer: the
// standard page definitions with the printer's own forms, named as the standard names them).
// Client calls that need a list wait until the build in progress is done (the ready event),
// raising the worker's priority meanwhile. A printer's page list, once handed over, is owned by
// the printer.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "engine/background_execution_manager.h"
#include "foundation/sync_access.h"
#include "platform/base/geometry.h"
#include "platform/kernel/handles.h"
#include "printers/printer.h"
#include "printers/printer_form_list.h"
#include "printers/standard_form_list.h"

namespace pressroom {

class CPrinterManager;

// A form list handed to a caller, with what keeps it alive while the caller holds it: the
// printer whose own forms it is, or a share of a printer's page list. A printer's page list is
// replaced, never rebuilt in place, so a list handed out stays whole. The manager's own lists
// (no printer) live as long as the manager.
class FormListRef {
public:
    FormListRef() = default;
    explicit FormListRef(CFormList& list) : m_list(&list) {}
    FormListRef(PrinterRef printer, CFormList& list)
        : m_printer(std::move(printer)), m_list(&list) {}
    explicit FormListRef(std::shared_ptr<CFormList> list)
        : m_shared(std::move(list)), m_list(m_shared.get()) {}

    CFormList& operator*() const { return *m_list; }
    CFormList* operator->() const { return m_list; }
    explicit operator bool() const { return m_list != nullptr; }

private:
    PrinterRef m_printer;
    std::shared_ptr<CFormList> m_shared;
    CFormList* m_list = nullptr;
};

class CFormListManager : public CBackgroundExecutionManagerEx, public foundation::CSyncAccess {
public:
    // Held while the standard list or a printer's forms change: no build reads them meanwhile,
    // and the manager's lock keeps out readers. (Builds take the manager's lock only while they
    // hold off edits, so this order, edits first, is the only one.)
    class EditLock {
    public:
        explicit EditLock(CFormListManager& manager);
        ~EditLock();
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;

    private:
        CFormListManager& m_manager;
        std::unique_lock<std::shared_mutex> m_builds;
    };

    // `printers` gives the current printer (its selected printer once complete); `spooler` is
    // held across a printable-area computation.
    CFormListManager(CPrinterManager* printers, IPrintSpooler* spooler);
    ~CFormListManager() override;

    // FALSE, and still not started, when the worker cannot be made.
    BOOL Start();
    void Stop() override;
    CStandardFormList& GetStandardList();
    // The user's default form from the standard list, which takes it in when it lacks it; the
    // addition waits for a build that reads the list.
    tagFORM* GetDefaultForm(tagFORM* out);
    FormListRef GetPageList();
    FormListRef GetPrinterFormList();
    // Nothing when the printer has a page list; else an unfinished build stops and one for
    // `printer` (null: no printer) begins. Before the start the build is kept for the worker,
    // and waits meanwhile end at once.
    void RequestBuild(CPrinter* printer);
    CFormList& WaitForPrinter(CPrinter* printer);
    void DiscardPageList(CPrinter* printer);
    void RebuildCurrentPrinter();
    void ReloadAll();
    // The standard list and the current printer's forms read again from where they are stored
    // (their sources when nothing is), and the printer's page list built again from them; TRUE
    // when both were read.
    BOOL LoadFormLists();
    // The standard list and the current printer's forms stored; TRUE when both were.
    BOOL SaveFormLists();
    // The form's printable area on the current printer, computed once and then kept in the form.
    BOOL GetFormPrintableArea(const char* name, RECT* out);
    void GetStoredPrintableArea(const char* name, RECT* out, BOOL* known);

protected:
    void DoWork() override;

private:
    bool waitReady();
    PrinterRef currentPrinter();
    // The printer's page list, the empty one without; under the manager's lock. The share keeps
    // it whole while the worker replaces it.
    std::shared_ptr<CFormList> pageListOf(CPrinter* printer);
    void build(CPrinter* printer);
    bool cancelRequested();

    CPrinterManager* m_printers;
    IPrintSpooler* m_spooler;
    CStandardFormList m_standard;
    // Held shared by a build, which reads the standard list and the printer's forms without the
    // operation lock, and exclusively by what changes them (EditLock).
    std::shared_mutex m_standard_guard;
    // Set, under the manager's lock, while a worker runs: only then does a request reset the
    // ready event, since nothing else would signal it again.
    BOOL m_started = FALSE;
    std::mutex m_request_mutex;  // guards the two flags
    BOOL m_cancel_requested = FALSE;
    BOOL m_build_requested = FALSE;
    platform::kernel::UniqueKernelHandle m_ready;
    PrinterRef m_requested;
    // Replaced by a build or a reload, never changed in place: a caller may hold it.
    std::shared_ptr<CFormList> m_empty_page_list = std::make_shared<CFormList>();
    CPrinterFormList m_empty_printer_forms;
};

}  // namespace pressroom
