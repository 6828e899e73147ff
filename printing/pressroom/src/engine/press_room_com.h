#pragma once
// CPressRoomCom: the engine, one per process, shared by every document and application print
// object. Each of those objects holds one reference for its whole life. The engine builds its
// members lazily in Start, under its lock: the spooler object, the printer manager, the form
// list manager, the settings list and the dialog facade, and starts their workers. A start that
// failed is run again by the next Start; members built by it stay. The last Release stops the
// workers and destroys the members in a fixed order (see the destructor).
#include <atomic>
#include <memory>
#include <string>

#include "engine/press_room_engine.h"
#include "foundation/sync_access.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/com/com_ptr.h"

namespace pressroom {

class IPrintSpooler;

class CPressRoomCom : public foundation::CSyncAccess, public IPressRoomEngine {
public:
    // A new engine with no references; it becomes the process's engine (PressRoomEngine).
    CPressRoomCom();
    CPressRoomCom(const CPressRoomCom&) = delete;
    CPressRoomCom& operator=(const CPressRoomCom&) = delete;

    void AddRef() override;
    // At 0 the engine deletes itself and the process has no engine any more.
    ULONG Release() override;

    // Builds what is missing and runs the start sequence once it has not yet succeeded: loads
    // the language bundle when the language changed, initialises the spooler object, starts the
    // printer manager and the form list manager, loads the settings list for `appCode` with the
    // user's default form, and initialises the facade. TRUE once a whole start succeeded.
    BOOL Start(DWORD appCode, const char* language) override;
    BOOL IsStarted() const { return m_initialized; }

    IPrintSpooler* GetSpooler() const { return m_spooler.get(); }
    CPrinterManager* GetPrinterManager() override { return m_printers.get(); }
    CFormListManager* GetFormListManager() override { return m_form_lists.get(); }
    CPrintUIInterface* GetUIInterface() override { return m_ui.get(); }
    CPrintSettingsList* GetSettingsList() override { return m_settings.get(); }
    void SetApplicationName(const char* name);
    std::string GetCaptionText() const override;

    // The language name cut to size - 1 bytes and terminated: S_OK; E_UNEXPECTED for a null
    // buffer (nothing written).
    HRESULT GetLanguage(UINT size, char* buffer) override;
    // The window that pressroom's dialogs take as parent when the caller gives none: the
    // program's main window when its application object has one, else the active window of the
    // calling thread, null when the thread has none.
    HWND GetMainWindow();
    // Loads the module's language bundle for the user-interface language and makes it the
    // module's resource source; only then is the earlier bundle freed. FALSE when no bundle
    // could be loaded: the module's built-in texts are then its source.
    BOOL ReloadLanguageLibrary();

    // Deletes the process's engine when no object holds it (one that a CreateInstance for an
    // unknown interface left behind); the module calls it when it is unloaded.
    static void DeleteUnreferenced();

private:
    ~CPressRoomCom() override;
    void buildMembers();
    BOOL runStart(DWORD appCode, const char* language);

    std::atomic<LONG> m_refs{0};
    BOOL m_initialized = FALSE;
    bool m_loaded_language = false;  // a reload ran: the module's bundle is the engine's to free
    std::string m_language;
    std::string m_application_name;
    platform::com::ComPtr<IPrintSpooler> m_spooler;
    std::unique_ptr<CPrinterManager> m_printers;
    std::unique_ptr<CFormListManager> m_form_lists;
    std::unique_ptr<CPrintUIInterface> m_ui;
    std::unique_ptr<CPrintSettingsList> m_settings;
};

// The process's engine, or null.
CPressRoomCom* PressRoomEngine();

// now - then in 32-bit arithmetic, one less when the counter wrapped (now below then), as the
// printer model counts its cache ages.
DWORD ElapsedTicks(DWORD now, DWORD then);

}  // namespace pressroom
