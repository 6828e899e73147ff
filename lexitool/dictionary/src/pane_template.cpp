/*
 * Builds in code what the pane would otherwise load as resources: its dialog template, two pop-up
 * menus and a few strings. The template is one shared object, while each menu call makes a new
 * menu through makePopup. Both menus use the same ids for Select All, Copy and Display, so one
 * command handler can serve the two.
 */
#include "pane_template.h"

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/window.h"

namespace lexitool::dictionary {

const platform::DialogTemplate& PaneTemplate() {
    // The lambda runs on the first call only; later calls return the same object, so callers may
    // keep the reference.
    static const platform::DialogTemplate pane = [] {
        platform::DialogTemplate t;
        // DS_SETFONT makes the dialog use the font face and size below, and WS_EX_CONTROLPARENT
        // lets Tab move into the pane's controls from the window around it.
        t.style = WS_CHILD | DS_SETFONT;
        t.ex_style = WS_EX_CONTROLPARENT;
        t.width = 345;
        t.height = 74;
        t.font_face = "MS Shell Dlg";
        t.font_size = 8;
        // The look-up and search controls share rectangles (inputs at 3,3 and lists at 3,17), so
        // only one pair can be in view at a time.
        const DWORD child = WS_CHILD | WS_VISIBLE;
        // In tab order; the placeholders are replaced by the pane's own controls at set-up.
        t.controls = {
            {kLookupInputId, "Static", "", child | WS_TABSTOP, 0, 3, 3, 90, 60},
            {kLookupListId, "Static", "", child | WS_TABSTOP, 0, 3, 17, 90, 53},
            {kSearchInputId, "Static", "", child | WS_TABSTOP, 0, 3, 3, 90, 60},
            {kSearchListId, "Static", "", child | WS_TABSTOP, 0, 3, 17, 90, 53},
            {kLogoId, "Button", "", child | BS_PUSHBUTTON, 0, 3, 72, 90, 0},
            {kGoButtonId, "Button", "&Go", child | WS_TABSTOP | BS_PUSHBUTTON, 0, 95, 3, 55, 12},
            {kModeLabelId, "Static", " &Mode:", child | SS_RIGHT | SS_CENTERIMAGE, 0, 190, 3, 38,
             12},
            {kModeComboId, "ComboBox", "", child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
             230, 3, 55, 40},
            {kOptionsButtonId, kOptionsButtonClass, "Op&tions", child | WS_TABSTOP, 0, 287, 3, 55,
             12},
            {kViewId, "Static", "", child | WS_BORDER, 0, 95, 17, 248, 55},
        };
        return t;
    }();
    return pane;
}

namespace {

struct Item {
    unsigned id;  // 0: a separator
    const char* text;
};

// N comes from the array itself, so the item tables need no end mark.
template <std::size_t N>
HMENU makePopup(const Item (&items)[N]) {
    const HMENU popup = CreatePopupMenu();
    if (popup == nullptr) return nullptr;
    for (const Item& item : items)
        AppendMenuA(popup, item.id == 0 ? MF_SEPARATOR : MF_STRING, item.id, item.text);
    return popup;
}

}  // namespace

// Gives an empty string, not null, for an unknown id: ShowMessage turns the result into a
// string_view, which must not be built from a null pointer.
const char* PaneString(unsigned id) {
    switch (id) {
        case 10:
            return "Look Up";
        case 11:
            return "Search";
        case 63:
            return "You have entered a misformatted search condition.The correct format is: "
                   "<BR><b>TERM1</b> [ +|*|- <b>TERM2</b> [+|*|- <b>TERM3</b>]]";
        case 64:
            return "Nothing found for the condition you have entered.";
        default:
            return "";
    }
}

HMENU CreateViewPopup() {
    static constexpr Item kItems[] = {
        {kCommandSelectAll, "Select &All"},
        {kCommandCopy, "&Copy"},
        {0, nullptr},
        {kCommandDisplay, "&Display..."},
    };
    return makePopup(kItems);
}

// Items come enabled and unchecked; the caller sets any state before showing the menu, as
// showContextMenu does when it greys Copy.
HMENU CreateOptionsPopup() {
    static constexpr Item kItems[] = {
        {kCommandAutoLook, "Auto &Look Up"},
        {0, nullptr},
        {kCommandEnglishUS, "English (U&S)"},
        {kCommandEnglishUK, "English (U&K)"},
        {0, nullptr},
        {kCommandAlphabetical, "Alpha&betical"},
        {kCommandIncremental, "&Incremental"},
        {kCommandOperators, "&Operators"},
        {0, nullptr},
        {kCommandSelectAll, "Select &All"},
        {kCommandCopy, "&Copy"},
        {0, nullptr},
        {kCommandDisplay, "&Display..."},
    };
    return makePopup(kItems);
}

}  // namespace lexitool::dictionary
