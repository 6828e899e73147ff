#pragma once
// What each dialog window keeps, from creation to WM_NCDESTROY.
#include "control_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dialog.h"

namespace platform::ui {

struct DialogState : ControlState {
    DLGPROC procedure = nullptr;
    LONG base_x = 0;  // dialog base units of the template's font, in pixels
    LONG base_y = 0;
    WORD default_id = 0;  // 0: IDOK
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    // The template's font (DS_SETFONT), made for the dialog and handed to each control; the
    // dialog's WM_GETFONT answers it.
    gdi::UniqueObject<HFONT> template_font;
};

DialogState* dialogState(HWND dialog);

// Runs a dialog made by the caller modally over `owner` (disabled meanwhile) and destroys it;
// EndDialog's result.
INT_PTR runModalDialog(HWND dialog, HWND owner);

// The base units of a font (face, points) at 96 dots per inch; the system font's for an empty
// face.
void fontBaseUnits(const std::string& face, int points, LONG* x, LONG* y);

}  // namespace platform::ui
