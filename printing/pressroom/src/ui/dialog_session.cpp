// An application's first steps before pressroom's dialogs, for stand-ins and tests.
#include "ui/dialog_session.h"

#include "engine/module_state.h"
#include "engine/press_room_com.h"
#include "settings/print_settings_list.h"

namespace pressroom {

std::optional<DWORD> ParseApplicationCode(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    // Accepts '!' to '~'. The unsigned cast rejects bytes above 127 where char is unsigned; where
    // it is signed they are negative and fail the first test.
    for (const char c : text)
        if (c <= ' ' || static_cast<unsigned char>(c) > '~') return std::nullopt;
    return makeAppCode(text[0], text[1], text[2]);
}

DialogSession::DialogSession(DWORD appCode, const std::string& printer) {
    // The lowest byte is the first character: 0x00395253 becomes "SR9", the window's title.
    const char name[] = {static_cast<char>(appCode & 0xFF),
                         static_cast<char>((appCode >> 8) & 0xFF),
                         static_cast<char>((appCode >> 16) & 0xFF), '\0'};
    m_main_window.CreateEx(0, nullptr, name, WS_POPUP | WS_CAPTION, RECT{0, 0, 640, 480}, nullptr,
                           0);
    // The engine is the process's one; the document's reference keeps it.
    CPressRoomCom* engine = PressRoomEngine();
    if (engine == nullptr) engine = new CPressRoomCom;
    m_document = platform::com::ComPtr<CDocPrint>::adopt(new CDocPrint(engine));
    // This and the later early returns leave m_ready false. m_document is already set, so
    // GetDocument() has an object to refer to even then.
    if (m_document->Initialize(0, "EN", appCode, printer.empty() ? nullptr : printer.c_str(), 1) !=
        S_OK)
        return;
    CPrintUIInterface* ui = GetUIInterface();
    if (ui == nullptr || m_document->GetSettings() == nullptr) return;
    // The document becomes current only after it has been initialised and has its settings.
    ui->SetCurrentDocument(m_document.get());
    if (m_main_window.GetSafeHwnd() == nullptr) return;
    m_document->SetParentWindow(m_main_window.GetSafeHwnd());
    SetActiveWindow(m_main_window.GetSafeHwnd());
    m_ready = true;
}

DialogSession::~DialogSession() {
    m_document.reset();  // before its parent window goes
    if (m_main_window.GetSafeHwnd() != nullptr) m_main_window.DestroyWindow();
}

INT_PTR DialogSession::Run(const std::function<INT_PTR()>& call) {
    // The guard lasts until `call` has returned or thrown, so the whole call runs in the module
    // state.
    const ModuleStateGuard state;
    return call();
}

CPrintUIInterface* DialogSession::GetUIInterface() const {
    // The engine is looked up on every call and no pointer to it is kept in the session.
    CPressRoomCom* engine = PressRoomEngine();
    return engine != nullptr ? engine->GetUIInterface() : nullptr;
}

}  // namespace pressroom
