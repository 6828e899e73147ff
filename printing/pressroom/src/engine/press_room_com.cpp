/*
 * Runs the process's one printing engine. The constructor publishes it in g_engine, Start builds
 * the members and brings them up in order of dependence, and the Release that reaches zero tears
 * them down. Start and the destructor work under the engine's own lock. The members are given raw
 * pointers to each other, so the order of destruction matters as much as the order of building.
 */
#include "engine/press_room_com.h"

#include <new>

#include "../printers/locked.h"
#include "engine/module_state.h"
#include "engine/print_spooler_object.h"
#include "foundation/language_resources.h"
#include "platform/resources/resources.h"
#include "platform/ui/win_app.h"
#include "platform/window/window.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"
#include "settings/print_settings_list.h"
#include "settings/utilities.h"
#include "ui/print_ui_interface.h"

namespace pressroom {
namespace {

std::atomic<CPressRoomCom*> g_engine{nullptr};

// A member the engine could not allocate stays null; the start then fails at its step.
template <class T, class... Args>
std::unique_ptr<T> tryMake(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace

CPressRoomCom* PressRoomEngine() { return g_engine; }

// With then = 0xFFFFFFFE and now = 5 the unsigned difference is 7; now is below then, so the
// answer is 6. Without a wrap the plain difference is returned.
DWORD ElapsedTicks(DWORD now, DWORD then) {
    const DWORD elapsed = now - then;
    return now < then ? elapsed - 1 : elapsed;
}

CPressRoomCom::CPressRoomCom() { g_engine = this; }

CPressRoomCom::~CPressRoomCom() {
    {
        Locked lock(*this);
        // Both managers are stopped before either is destroyed, because each was given a raw
        // pointer to the other. The spooler object goes last, since both were built on it.
        if (m_form_lists) m_form_lists->Stop();
        if (m_printers) m_printers->Stop();
        m_form_lists.reset();
        m_printers.reset();
        m_settings.reset();
        m_ui.reset();
        m_spooler.reset();
        if (m_loaded_language) {
            auto& module = pressRoomModule();
            // The flag only says that a reload was tried. A failed reload leaves the handle null,
            // and then there is no bundle left to free here.
            if (module.resourceHandle() != nullptr) {
                foundation::TzFreeLanguageResources();
                module.setResourceHandle(nullptr);
            }
        }
    }
    // The exchange clears g_engine only while it still names this engine, so one published later
    // stays. It needs a local copy because a failed exchange overwrites its first argument.
    CPressRoomCom* self = this;
    g_engine.compare_exchange_strong(self, nullptr);
}

void CPressRoomCom::AddRef() { ++m_refs; }

void CPressRoomCom::DeleteUnreferenced() {
    CPressRoomCom* engine = g_engine;
    if (engine != nullptr && engine->m_refs == 0) delete engine;
}

ULONG CPressRoomCom::Release() {
    ModuleStateGuard state;
    // The count is kept in a local because no member may be read after the delete. The state guard
    // is a local too, so it still covers the destructor.
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// Each step skips a member that exists, so a repeated Start makes only what is missing. Without a
// spooler there is no printer manager, and without that no form list manager; runStart then
// reports the failure.
void CPressRoomCom::buildMembers() {
    if (!m_spooler)
        m_spooler = platform::com::ComPtr<IPrintSpooler>::adopt(new (std::nothrow) CPrintSpooler);
    if (!m_printers && m_spooler) m_printers = tryMake<CPrinterManager>(m_spooler.get());
    if (!m_form_lists && m_printers)
        m_form_lists = tryMake<CFormListManager>(m_printers.get(), m_spooler.get());
    // The two managers refer to each other, so the printer manager gets its pointer only after the
    // form list manager has been built from it.
    if (m_printers && m_form_lists) m_printers->SetFormListManager(m_form_lists.get());
    if (!m_settings) m_settings = tryMake<CPrintSettingsList>();
    if (!m_ui) m_ui = tryMake<CPrintUIInterface>(this);
}

BOOL CPressRoomCom::Start(DWORD appCode, const char* language) {
    ModuleStateGuard state;
    Locked lock(*this);
    buildMembers();
    // After one success the arguments no longer count: a later Start with another application code
    // or language returns TRUE and keeps the first settings and texts.
    if (!m_initialized) m_initialized = runStart(appCode, language);
    return m_initialized;
}

BOOL CPressRoomCom::runStart(DWORD appCode, const char* language) {
    const std::string wanted = language != nullptr ? language : "";
    if (wanted != m_language) {
        // The name is kept only once its texts are loaded: a start retried after a failed load
        // loads them again instead of going on without texts.
        if (!ReloadLanguageLibrary()) return FALSE;
        m_language = wanted;
    }
    // From here each step relies on the ones before it. A failure leaves the earlier steps done,
    // and the next Start runs them again, except for the language load once its name is kept.
    if (!m_spooler || m_spooler->Initialize() != S_OK) return FALSE;
    if (!m_printers || !m_printers->Initialize()) return FALSE;
    if (!m_form_lists || !m_form_lists->Start()) return FALSE;
    if (!m_settings || !m_ui) return FALSE;
    tagFORM form{};
    // The default form comes from the form list manager, so that manager must have started before
    // the settings are loaded.
    m_form_lists->GetDefaultForm(&form);
    if (!m_settings->LoadForApplication(appCode, &form, "")) return FALSE;
    return m_ui->Init();
}

void CPressRoomCom::SetApplicationName(const char* name) {
    m_application_name = name != nullptr ? name : "";
}

std::string CPressRoomCom::GetCaptionText() const { return m_application_name; }

HRESULT CPressRoomCom::GetLanguage(UINT size, char* buffer) {
    ModuleStateGuard state;
    if (buffer == nullptr) return E_UNEXPECTED;
    copyToBuffer(m_language, buffer, size);
    return S_OK;
}

HWND CPressRoomCom::GetMainWindow() {
    // The program's main window when it has an application object with one; else the calling
    // thread's active window.
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->GetSafeHwnd() != nullptr)
        return main->GetSafeHwnd();
    return GetActiveWindow();
}

BOOL CPressRoomCom::ReloadLanguageLibrary() {
    ModuleStateGuard state;
    m_loaded_language = true;
    auto& module = pressRoomModule();
    const std::string file = module.fileName();
    // Only the extension is cut: "C:\Print\Room.dll" gives the stem "C:\Print\Room" and the bundle
    // "C:\Print\RoomIntl.DLL". A name without a dot is used whole.
    const std::string stem = file.substr(0, file.find_last_of('.'));
    // The new bundle is loaded and made current before the earlier one goes (the load lets the
    // earlier reference go), so no freed bundle is ever the module's source.
    const HMODULE bundle = foundation::TzLoadLanguageResources((stem + "Intl.DLL").c_str());
    if (bundle == nullptr) {
        if (module.resourceHandle() != nullptr) foundation::TzFreeLanguageResources();
        module.setResourceHandle(nullptr);
        platform::setResourceSource(nullptr);
        return FALSE;
    }
    module.setResourceHandle(bundle);
    platform::setResourceSource(bundle);
    return TRUE;
}

}  // namespace pressroom
