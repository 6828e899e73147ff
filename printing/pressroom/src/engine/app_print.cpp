/*
 * Lets a client start the engine, reload the printer list and read one text through a counted COM
 * object. The entry points that reach the engine or the text first put a ModuleStateGuard on the
 * stack and hold it until they return. The two text calls share one lookup and are meant as a
 * pair: ask for the length, provide that many bytes, then fetch.
 */
#include "engine/app_print.h"

#include <cstring>
#include <optional>
#include <string>

#include "engine/module.h"
#include "engine/module_state.h"
#include "engine/press_room_com.h"
#include "engine/texts.h"
#include "printers/printer_manager.h"

namespace pressroom {
namespace {

// The text behind `id` in the module's own resources; none for an unknown id or a missing text.
std::optional<std::string> appText(UINT id) {
    if (id != kAppTextId) return std::nullopt;
    std::string text = loadText(kAppTextBundleId);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

CAppPrint::CAppPrint(CPressRoomCom* engine) : m_engine(engine) { ModuleObjectCreated(); }

CAppPrint::~CAppPrint() {
    // Member destructors run after this body, so without the explicit reset the engine reference
    // would outlive the module's count of this object.
    m_engine.reset();  // before the module may count itself unloadable
    ModuleObjectDestroyed();
}

HRESULT CAppPrint::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IAppPrint) {
        *ppvObject = static_cast<IAppPrint*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT CAppPrint::Initialize(DWORD appCode, const char* applicationName, const char* language,
                              DWORD /*reserved*/) {
    ModuleStateGuard state;
    const BOOL started = m_engine->Start(appCode, language);
    // Runs even after a failed start, so the result depends on `started` alone.
    m_engine->SetApplicationName(applicationName);
    return started ? S_OK : E_UNEXPECTED;
}

HRESULT CAppPrint::RefreshPrinters() {
    ModuleStateGuard state;
    // Without a printer manager nothing is queued, and the caller still gets S_OK.
    if (CPrinterManager* printers = m_engine->GetPrinterManager(); printers != nullptr)
        printers->PreloadAll();
    return S_OK;
}

HRESULT CAppPrint::GetTextLength(UINT textId, DWORD* length) {
    ModuleStateGuard state;
    if (length == nullptr) return E_FAIL;
    const auto text = appText(textId);
    if (!text) return E_INVALIDARG;
    *length = static_cast<DWORD>(text->size() + 1);
    return S_OK;
}

HRESULT CAppPrint::GetText(UINT textId, DWORD size, BYTE* buffer) {
    ModuleStateGuard state;
    if (buffer == nullptr) return E_FAIL;
    const auto text = appText(textId);
    if (!text) return E_INVALIDARG;
    // The terminator counts: a text of 5 characters needs a size of 6, the value GetTextLength
    // reports, and 5 is refused.
    if (size < text->size() + 1) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return S_OK;
}

}  // namespace pressroom
