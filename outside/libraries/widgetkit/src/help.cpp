// The help plug-ins: the help command asks for the dialog's topic; a sheet's what's-this asks for
// the control under the point. Requests are kept, not shown.
#include <mutex>

#include "platform/window/window.h"
#include "pressroom/widgetkit.h"
#include "widgetkit/help_requests.h"

namespace widgetkit {

namespace {

std::mutex g_mutex;
std::vector<HelpRequest> g_requests;

}  // namespace

std::vector<HelpRequest> takeHelpRequests() {
    const std::lock_guard lock(g_mutex);
    return std::exchange(g_requests, {});
}

void recordHelpRequest(HelpRequest request) {
    const std::lock_guard lock(g_mutex);
    g_requests.push_back(std::move(request));
}

}  // namespace widgetkit

namespace {

constexpr WORD kIdHelp = 9;              // IDHELP, the dialog's Help button
constexpr WORD kIdHelpCommand = 0xE146;  // ID_HELP, the help command

}  // namespace

WPlugInHelp::WPlugInHelp(int help_id) : m_help_id(help_id) {}

std::string WPlugInHelp::GetHelpFile() { return m_help_file; }

BOOL WPlugInHelp::PLGINHandlePreTrapMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
    if (message != WM_COMMAND || HIWORD(static_cast<DWORD>(wparam)) != 0) return FALSE;
    const WORD id = LOWORD(static_cast<DWORD>(wparam));
    if (id != kIdHelp && id != kIdHelpCommand) return FALSE;
    OnCommandHelp();
    result = 0;
    return TRUE;
}

void WPlugInHelp::OnCommandHelp() {
    widgetkit::recordHelpRequest({"topic", GetHelpFile(), m_help_id, 0});
}

WPlugInSheetHelp::WPlugInSheetHelp(int help_id) : WPlugInHelp(help_id) {}

int WPlugInSheetHelp::ShowSheetWhatsThis(CWnd* window, CPoint point) {
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return 0;
    POINT local = point;
    ScreenToClient(window->GetSafeHwnd(), &local);
    const HWND control = ChildWindowFromPoint(window->GetSafeHwnd(), local);
    if (control == nullptr || control == window->GetSafeHwnd()) return 0;
    const int id = GetDlgCtrlID(control);
    if (id <= 0) return 0;
    widgetkit::recordHelpRequest({"what's this", "", 0, id});
    return 1;
}
