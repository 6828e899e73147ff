// The themed base of pressroom's dialogs, with context help.
#include "ui/print_base_dialog.h"

#include <string>
#include <vector>

#include "engine/module_state.h"
#include "foundation/basekit.h"
#include "platform/resources/resources.h"
#include "platform/window/help_info.h"
#include "ui/plug_in_routing.h"

namespace pressroom {

using VtrTheming::CThemedDialog;

namespace {

// Gives dialogs context help and a common path for window messages. WindowProc hands each message
// to the plug-in routing together with a factory for the help plug-in and a continuation,
// ClientWindowProc, which leads on to the themed base class. The help handlers rely on the file
// path that OnInitDialog stores, and on the template id to say which dialog is asking.
constexpr const char* kHelpFileName = "PressRoom.CHM";
// basekit writes the folder into a caller's buffer: grown until it fits, within reason.
constexpr int kFirstHelpBuffer = 260;
constexpr int kLargestHelpBuffer = 1 << 16;

}  // namespace

std::string GetHelpFilePath() {
    // Tries 260, 1040, 4160 and 16640 bytes; the next size, 66560, exceeds the limit of 65536, so
    // the result is then an empty path. The file name is appended without a separator, so the
    // folder has to end with one.
    for (int size = kFirstHelpBuffer; size <= kLargestHelpBuffer; size *= 4) {
        std::vector<char> folder(static_cast<std::size_t>(size), '\0');
        if (INIGetHelpFileDir(folder.data(), size))
            return std::string(folder.data()) + kHelpFileName;
    }
    return {};
}

HINSTANCE HelpResourceHandle() {
    const HMODULE bundle = pressRoomModule().resourceHandle();
    // Falls back to the platform's resource source when no bundle is loaded, so callers can look
    // up icons and help either way.
    return bundle != nullptr ? bundle : platform::resourceSource();
}

IMPLEMENT_DYNAMIC(CPrintBaseDialog, CThemedDialog)

BEGIN_MESSAGE_MAP(CPrintBaseDialog, VtrTheming::CThemedDialog)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMessage)
ON_MESSAGE(WM_HELP, OnHelpMessage)
END_MESSAGE_MAP()

CPrintBaseDialog::CPrintBaseDialog(UINT templateId, CWnd* parent)
    : VtrTheming::CThemedDialog(templateId, parent), m_template_id(templateId) {}

BOOL CPrintBaseDialog::OnInitDialog() {
    VtrTheming::CThemedDialog::OnInitDialog();
    m_help_file = GetHelpFilePath();
    return TRUE;
}

LRESULT CPrintBaseDialog::OnContextMenuMessage(WPARAM wparam, LPARAM lparam) {
    UTLStandardContextMenu(HelpResourceHandle(), m_help_file.c_str(), wparam, lparam,
                           m_template_id);
    return 0;
}

LRESULT CPrintBaseDialog::OnHelpMessage(WPARAM wparam, LPARAM lparam) {
    UTLStandardHelp(HelpResourceHandle(), m_help_file.c_str(), wparam, lparam, m_template_id);
    return 1;
}

LRESULT CPrintBaseDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const int help_id = static_cast<int>(m_template_id);
    return RoutePlugInMessage(
        *this, *this, m_plugins, "CPrintBaseDialog",
        [help_id]() -> WWndPlugIn* { return new WPlugInHelp(help_id); }, message, wparam, lparam,
        [&] { return ClientWindowProc(message, wparam, lparam); });
}

LRESULT CPrintBaseDialog::ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RunClientWindowProc(*this, *this, message, wparam, lparam, [&] {
        return VtrTheming::CThemedDialog::WindowProc(message, wparam, lparam);
    });
}

}  // namespace pressroom
