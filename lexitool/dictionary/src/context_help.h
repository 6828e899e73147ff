#pragma once
// Context help: F1 and right-clicks in the pane and the Display Options dialog ask the HTML Help
// control for a what's-this pop-up of the control concerned, from the tool's help file. The
// control is bound once per process from the path registered for its class id; when it cannot
// be bound, help does nothing from then on.
#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/window/html_help.h"
#include "platform/window/window.h"

namespace lexitool::dictionary {

// The context-help id of a pane control: this base plus the control's id.
inline constexpr DWORD kPaneHelpIdBase = 0x81CD0000;

// The tool's help file: "ZEDA.CHM" in the tool's folder.
std::string HelpFile();
// Asks for help of `command` (8 pop-up, 10 context menu) on a control of `dialog`: `controlId`,
// or with 0 the first child whose screen rectangle holds (x, y). Nothing without a control.
void ContextHelp(UINT command, HWND dialog, int controlId, int x, int y);
// Maps a classic help command onto the HTML Help control.
HWND HelpAdapter(HWND window, const std::string& file, UINT command, void* data);
// The HTML Help call; 0 when the control is not bound.
HWND CallHtmlHelp(HWND window, const char* file, UINT command, DWORD_PTR data);
// Tests bind the control afresh.
void ResetHtmlHelpBinding();

}  // namespace lexitool::dictionary
