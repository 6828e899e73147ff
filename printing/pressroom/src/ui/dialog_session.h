#pragma once
// DialogSession: what an application does before it opens pressroom's dialogs, for programs
// that stand in for one (uiscript) and for tests: the process's engine started for an
// application code, one document initialised on it with its printer selected and made the
// facade's current document, and the application's main window (active, the document's parent).
// Everything underneath is the real model: the spooler layer's printers, the registry, the settings
// list and the form lists.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/doc_print.h"
#include "platform/base/types.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/wnd.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

// "SR9" as its application code; none for a text that is not three characters.
std::optional<DWORD> ParseApplicationCode(std::string_view text);

class DialogSession {
public:
    // `printer` empty: the settings' printer, else the default one.
    DialogSession(DWORD appCode, const std::string& printer = {});
    ~DialogSession();
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    // Whether the engine started and the document has its settings.
    bool IsReady() const { return m_ready; }
    CDocPrint& GetDocument() { return *m_document; }
    // Null when the engine did not start.
    CPrintUIInterface* GetUIInterface() const;
    CWnd& GetMainWindow() { return m_main_window; }
    // Runs `call` in pressroom's module state (its language bundle the resource source), as a
    // call through the document interface runs.
    INT_PTR Run(const std::function<INT_PTR()>& call);

private:
    CWnd m_main_window;
    platform::com::ComPtr<CDocPrint> m_document;
    bool m_ready = false;
};

}  // namespace pressroom
