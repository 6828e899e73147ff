#pragma once
// What a bundle holds besides texts: dialog templates, menus, accelerator tables, and the file
// names of icons and bitmaps (PNG files in the bundle's own folder).
//
// In the bundle file, beside "strings":
//   "dialogs": {"1000": {"caption": "Page Setup", "x": 0, "y": 0, "width": 260, "height": 180,
//                        "style": ["WS_POPUP", "WS_CAPTION", "DS_MODALFRAME"], "ex_style": 0,
//                        "font": {"face": "Liberation Sans", "size": 8},
//                        "controls": [{"id": 1, "class": "Button", "text": "OK",
//                                      "x": 200, "y": 160, "width": 50, "height": 14,
//                                      "style": ["BS_DEFPUSHBUTTON", "WS_TABSTOP"]}]}},
//   "menus": {"200": [{"text": "&File", "items": [{"id": 100, "text": "&Open"},
//                                                 {"separator": true}]}]},
//   "accelerators": {"300": [{"key": "F1", "id": 57670}, {"key": "P", "ctrl": true, "id": 101}]},
//   "icons": {"400": "print.png"}, "bitmaps": {"500": "preview.png"}
// Positions and sizes are dialog units. A style is a number, a "0x" hexadecimal text, or a list
// of style names (and numbers) whose bits are or-ed. Ids are numbers from 0 to 65535.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

struct DialogItemTemplate {
    std::uint32_t id = 0;
    std::string class_name;  // "Button", "Edit", "Static", "ComboBox", "SysListView32", ...
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct DialogTemplate {
    std::string caption;
    DWORD style = 0;
    DWORD ex_style = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::string font_face;
    std::uint16_t font_size = 0;  // points; 0 for the system's dialog font
    std::vector<DialogItemTemplate> controls;
};

struct MenuTemplateItem {
    std::uint32_t id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuTemplateItem> items;  // a popup's items
};

// One accelerator, as the system's ACCEL record holds it.
struct AcceleratorTemplate {
    BYTE flags = 0;  // FVIRTKEY 0x01, FSHIFT 0x04, FCONTROL 0x08, FALT 0x10
    WORD key = 0;    // a virtual key
    WORD command = 0;
};

// Nesting of menus stops here; a deeper menu is refused rather than followed.
inline constexpr int kMaxMenuDepth = 8;

}  // namespace platform
