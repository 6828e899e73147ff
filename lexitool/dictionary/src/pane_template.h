#pragma once
// The pane's dialog template (256), its control ids and private messages.
#include "platform/resources/templates.h"
#include "platform/window/menu.h"

namespace lexitool::dictionary {

inline constexpr unsigned kPaneTemplateId = 256;

enum PaneControl : int {
    kLookupInputId = 0x110,
    kLookupListId = 0x111,
    kSearchInputId = 0x120,
    kSearchListId = 0x121,
    kViewId = 0x131,
    kModeLabelId = 0x132,
    kModeComboId = 0x133,
    kOptionsButtonId = 0x135,
    kLogoId = 0x136,
    kGoButtonId = 0x137,
};

// Commands of the Options menu.
enum PaneCommand : unsigned {
    kCommandAutoLook = 0x311,
    kCommandEnglishUS = 0x312,
    kCommandEnglishUK = 0x313,
    kCommandAlphabetical = 0x314,
    kCommandIncremental = 0x315,
    kCommandOperators = 0x316,
    kCommandSelectAll = 0x317,
    kCommandCopy = 0x318,
    kCommandDisplay = 0x319,
};

// The host's windows around the pane: the focus coming from these moves into the pane at its
// first (1000) or last (1001) tab stop.
inline constexpr int kHostBeforePaneId = 1000;
inline constexpr int kHostAfterPaneId = 1001;

// Posted to the pane: fetch the host's text and look it up. Sent to the Options button: a key
// down for it (wParam and lParam of the key message).
inline constexpr unsigned kFetchHostTextMessage = 0x464;
// Sent to the Options button with the pop-up menu handle in lParam: open that menu.
inline constexpr unsigned kOpenOptionsMenuMessage = 0x465;
// The Options button's window class, registered by the host.
inline constexpr const char* kOptionsButtonClass = "MENUDROPDOWNBUTTON";

const platform::DialogTemplate& PaneTemplate();
// The pop-up of menu 768 (Options), made afresh; the caller destroys it.
HMENU CreateOptionsPopup();
// The pop-up of menu 769 (the view's context menu), made afresh; the caller destroys it.
HMENU CreateViewPopup();
// The tool's strings: 10 and 11 (mode names), 63 and 64 (search messages); empty for others.
const char* PaneString(unsigned id);

}  // namespace lexitool::dictionary
