// The template sections of a bundle: dialogs, menus, accelerators, icons and bitmaps.
#include "templates.h"

#include <charconv>
#include <map>

namespace platform {

namespace {

using nlohmann::json;

// A dialog or text over these limits is refused, not cut short.
constexpr std::size_t kMaxControls = 4096;
constexpr std::size_t kMaxTextBytes = 65536;

// One flat table serves windows, dialogs and controls, so the same value appears under many names:
// BS_DEFPUSHBUTTON, ES_CENTER and SS_CENTER are all 1. Nothing checks that a name suits the
// control's class. Some names cover several bits (WS_CAPTION is WS_BORDER with WS_DLGFRAME), and
// some are numbered kinds, not flags: BS_DEFPUSHBUTTON combined with BS_CHECKBOX gives 3, which is
// BS_AUTOCHECKBOX.
const std::map<std::string, DWORD>& styleNames() {
    static const std::map<std::string, DWORD> names = {
        {"WS_OVERLAPPED", 0},
        {"WS_POPUP", 0x80000000u},
        {"WS_CHILD", 0x40000000u},
        {"WS_MINIMIZE", 0x20000000u},
        {"WS_VISIBLE", 0x10000000u},
        {"WS_DISABLED", 0x08000000u},
        {"WS_CLIPSIBLINGS", 0x04000000u},
        {"WS_CLIPCHILDREN", 0x02000000u},
        {"WS_MAXIMIZE", 0x01000000u},
        {"WS_CAPTION", 0x00C00000u},
        {"WS_BORDER", 0x00800000u},
        {"WS_DLGFRAME", 0x00400000u},
        {"WS_VSCROLL", 0x00200000u},
        {"WS_HSCROLL", 0x00100000u},
        {"WS_SYSMENU", 0x00080000u},
        {"WS_THICKFRAME", 0x00040000u},
        {"WS_GROUP", 0x00020000u},
        {"WS_TABSTOP", 0x00010000u},
        {"WS_EX_DLGMODALFRAME", 0x00000001u},
        {"WS_EX_NOPARENTNOTIFY", 0x00000004u},
        {"WS_EX_TOPMOST", 0x00000008u},
        {"WS_EX_TRANSPARENT", 0x00000020u},
        {"WS_EX_TOOLWINDOW", 0x00000080u},
        {"WS_EX_WINDOWEDGE", 0x00000100u},
        {"WS_EX_CLIENTEDGE", 0x00000200u},
        {"WS_EX_CONTEXTHELP", 0x00000400u},
        {"WS_EX_CONTROLPARENT", 0x00010000u},
        {"WS_EX_STATICEDGE", 0x00020000u},
        {"DS_3DLOOK", 0x0004},
        {"DS_FIXEDSYS", 0x0008},
        {"DS_SETFONT", 0x0040},
        {"DS_MODALFRAME", 0x0080},
        {"DS_CONTROL", 0x0400},
        {"DS_CENTER", 0x0800},
        {"DS_SHELLFONT", 0x0048},
        {"BS_PUSHBUTTON", 0x0000},
        {"BS_DEFPUSHBUTTON", 0x0001},
        {"BS_CHECKBOX", 0x0002},
        {"BS_AUTOCHECKBOX", 0x0003},
        {"BS_RADIOBUTTON", 0x0004},
        {"BS_3STATE", 0x0005},
        {"BS_AUTO3STATE", 0x0006},
        {"BS_GROUPBOX", 0x0007},
        {"BS_AUTORADIOBUTTON", 0x0009},
        {"BS_OWNERDRAW", 0x000B},
        {"BS_LEFTTEXT", 0x0020},
        {"BS_ICON", 0x0040},
        {"BS_BITMAP", 0x0080},
        {"BS_LEFT", 0x0100},
        {"BS_RIGHT", 0x0200},
        {"BS_CENTER", 0x0300},
        {"BS_TOP", 0x0400},
        {"BS_BOTTOM", 0x0800},
        {"BS_VCENTER", 0x0C00},
        {"BS_PUSHLIKE", 0x1000},
        {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        {"ES_LEFT", 0x0000},
        {"ES_CENTER", 0x0001},
        {"ES_RIGHT", 0x0002},
        {"ES_MULTILINE", 0x0004},
        {"ES_UPPERCASE", 0x0008},
        {"ES_LOWERCASE", 0x0010},
        {"ES_PASSWORD", 0x0020},
        {"ES_AUTOVSCROLL", 0x0040},
        {"ES_AUTOHSCROLL", 0x0080},
        {"ES_NOHIDESEL", 0x0100},
        {"ES_READONLY", 0x0800},
        {"ES_WANTRETURN", 0x1000},
        {"ES_NUMBER", 0x2000},
        {"SS_LEFT", 0x0000},
        {"SS_CENTER", 0x0001},
        {"SS_RIGHT", 0x0002},
        {"SS_ICON", 0x0003},
        {"SS_BLACKRECT", 0x0004},
        {"SS_GRAYRECT", 0x0005},
        {"SS_WHITERECT", 0x0006},
        {"SS_BLACKFRAME", 0x0007},
        {"SS_LEFTNOWORDWRAP", 0x000C},
        {"SS_OWNERDRAW", 0x000D},
        {"SS_BITMAP", 0x000E},
        {"SS_ETCHEDHORZ", 0x0010},
        {"SS_ETCHEDVERT", 0x0011},
        {"SS_ETCHEDFRAME", 0x0012},
        {"SS_NOPREFIX", 0x0080},
        {"SS_NOTIFY", 0x0100},
        {"SS_CENTERIMAGE", 0x0200},
        {"SS_SUNKEN", 0x1000},
        {"CBS_SIMPLE", 0x0001},
        {"CBS_DROPDOWN", 0x0002},
        {"CBS_DROPDOWNLIST", 0x0003},
        {"CBS_OWNERDRAWFIXED", 0x0010},
        {"CBS_AUTOHSCROLL", 0x0040},
        {"CBS_SORT", 0x0100},
        {"CBS_HASSTRINGS", 0x0200},
        {"CBS_NOINTEGRALHEIGHT", 0x0400},
        {"LBS_NOTIFY", 0x0001},
        {"LBS_SORT", 0x0002},
        {"TBS_HORZ", 0x0000},
        {"TBS_AUTOTICKS", 0x0001},
        {"TBS_VERT", 0x0002},
        {"TBS_NOTICKS", 0x0010},
        {"TVS_HASBUTTONS", 0x0001},
        {"TVS_HASLINES", 0x0002},
        {"TVS_LINESATROOT", 0x0004},
        {"TVS_SHOWSELALWAYS", 0x0020},
        {"TVS_CHECKBOXES", 0x0100},
        {"LVS_REPORT", 0x0001},
        {"LVS_SINGLESEL", 0x0004},
        {"LVS_SHOWSELALWAYS", 0x0008},
        {"LVS_SORTASCENDING", 0x0010},
        {"LVS_NOCOLUMNHEADER", 0x4000},
    };
    return names;
}

// Key names of accelerators: virtual keys other than letters and digits.
const std::map<std::string, WORD>& keyNames() {
    // Names match with their exact case, so "enter" is unknown. F1 to F24 are not listed because
    // readAccelerator computes them.
    static const std::map<std::string, WORD> names = {
        {"Backspace", 0x08}, {"Tab", 0x09},    {"Enter", 0x0D},  {"Escape", 0x1B},
        {"Space", 0x20},     {"PgUp", 0x21},   {"PgDn", 0x22},   {"End", 0x23},
        {"Home", 0x24},      {"Left", 0x25},   {"Up", 0x26},     {"Right", 0x27},
        {"Down", 0x28},      {"Insert", 0x2D}, {"Delete", 0x2E}, {"Help", 0x2F},
    };
    return names;
}

// Reading fails with a message naming the field; the caller adds the entry.
struct Fault {
    // Each level that catches a fault puts its own position in front and throws again, until
    // readSection returns the whole as text, for example: dialogs entry "100": control 3: "x" is
    // not a number from -32768 to 32767.
    std::string message;
};

// Leaves *out alone on failure, so a caller's default survives. A number written with a fraction,
// such as 3.0, is not an integer here.
bool integerIn(const json& value, std::int64_t low, std::int64_t high, std::int64_t* out) {
    if (!value.is_number_integer()) return false;
    // A value above the signed range would turn negative in a plain cast: 18446744073709551615
    // would become -1 and pass as the id -1 in entryId. Capping it at 2^62 keeps it positive and
    // above every upper bound used in this file, so the range test refuses it.
    const std::int64_t v = value.is_number_unsigned()
                               ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                     value.get<std::uint64_t>(), std::uint64_t{1} << 62))
                               : value.get<std::int64_t>();
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

// A missing field means 0, but a field that is present with the wrong type, null included, is a
// fault. text, flag, style and entryId draw the same line, each with its own empty value.
std::int32_t coordinate(const json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end()) return 0;
    std::int64_t v = 0;
    if (!integerIn(*found, -32768, 32767, &v))
        throw Fault{std::string("\"") + field + "\" is not a number from -32768 to 32767"};
    return static_cast<std::int32_t>(v);
}

std::string text(const json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end()) return {};
    if (!found->is_string()) throw Fault{std::string("\"") + field + "\" is not text"};
    // The limit counts bytes, not characters. Looking through a reference avoids copying a text
    // that is about to be refused.
    if (found->get_ref<const std::string&>().size() > kMaxTextBytes)
        throw Fault{std::string("\"") + field + "\" is too long"};
    return found->get<std::string>();
}

bool flag(const json& object, const char* field) {
    const auto found = object.find(field);
    if (found == object.end()) return false;
    if (!found->is_boolean()) throw Fault{std::string("\"") + field + "\" is not true or false"};
    return found->get<bool>();
}

// A style is a number, a known name, a hexadecimal text, or a list of these whose bits are
// combined. For example ["WS_CHILD", "WS_VISIBLE", 1] gives 0x40000000 | 0x10000000 | 1 =
// 0x50000001. An empty list gives 0.
DWORD styleBits(const json& value, const char* field) {
    std::int64_t v = 0;
    // The range runs to 0xFFFFFFFF because WS_POPUP uses the top bit; the 64-bit v holds that
    // without a sign problem.
    if (integerIn(value, 0, 0xFFFFFFFF, &v)) return static_cast<DWORD>(v);
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (const auto known = styleNames().find(s); known != styleNames().end())
            return known->second;
        // Ten characters are "0x" and eight digits, the most a 32-bit value can need. A bare "0x"
        // is too short and ends as an unknown style.
        if (s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            DWORD bits = 0;
            const auto result = std::from_chars(s.data() + 2, s.data() + s.size(), bits, 16);
            // from_chars stops at the first character it cannot use and still reports success, so
            // "0x10g" would pass as 0x10 without the test of the end pointer.
            if (result.ec == std::errc{} && result.ptr == s.data() + s.size()) return bits;
        }
        throw Fault{std::string("\"") + field + "\": unknown style \"" + s.substr(0, 64) + "\""};
    }
    if (value.is_array()) {
        DWORD bits = 0;
        for (const auto& part : value) {
            // Refusing a list inside a list keeps the recursion below to one level, whatever the
            // file contains.
            if (part.is_array()) throw Fault{std::string("\"") + field + "\" nests lists"};
            bits |= styleBits(part, field);
        }
        return bits;
    }
    throw Fault{std::string("\"") + field + "\" is not a style"};
}

DWORD style(const json& object, const char* field) {
    const auto found = object.find(field);
    return found == object.end() ? 0 : styleBits(*found, field);
}

// Dialog controls may use -1, the usual Windows id for a control nobody addresses; it is stored as
// kMaxResourceId, its 16-bit form. Menu items and accelerators pass false, so -1 is a fault there.
// A missing id is 0.
std::uint32_t entryId(const json& object, const char* field, bool allow_minus_one) {
    const auto found = object.find(field);
    if (found == object.end()) return 0;
    std::int64_t v = 0;
    if (allow_minus_one && integerIn(*found, -1, -1, &v)) return kMaxResourceId;
    if (!integerIn(*found, 0, kMaxResourceId, &v))
        throw Fault{std::string("\"") + field + "\" is not a number from 0 to 65535"};
    return static_cast<std::uint32_t>(v);
}

// Returns the reference it was given, so the value must outlive the result. Callers inside a list
// pass "it" because the message then reads well after the prefix: control 3: it is not an object.
const json& objectIn(const json& value, const std::string& what) {
    if (!value.is_object()) throw Fault{what + " is not an object"};
    return value;
}

// Every field of the dialog itself may be missing; a control must at least name its class. The
// first fault ends the reading, and no partly read dialog is returned.
DialogTemplate readDialog(const json& value) {
    const json& d = objectIn(value, "the dialog");
    DialogTemplate dialog;
    dialog.caption = text(d, "caption");
    dialog.style = style(d, "style");
    dialog.ex_style = style(d, "ex_style");
    dialog.x = coordinate(d, "x");
    dialog.y = coordinate(d, "y");
    dialog.width = coordinate(d, "width");
    dialog.height = coordinate(d, "height");
    if (const auto font = d.find("font"); font != d.end()) {
        const json& f = objectIn(*font, "\"font\"");
        dialog.font_face = text(f, "face");
        // A Windows font description holds 32 characters for the face name, the last one being the
        // terminator. The count here is in bytes.
        if (dialog.font_face.size() > 31) throw Fault{"\"font\": the face name is too long"};
        // Stays 0 when the font gives no size. A given size is at least 1, so 0 cannot be mistaken
        // for one.
        std::int64_t size = 0;
        if (const auto s = f.find("size"); s != f.end()) {
            if (!integerIn(*s, 1, 72, &size))
                throw Fault{"\"font\": \"size\" is not a number from 1 to 72"};
        }
        dialog.font_size = static_cast<std::uint16_t>(size);
    }
    const auto controls = d.find("controls");
    if (controls == d.end()) return dialog;
    if (!controls->is_array()) throw Fault{"\"controls\" is not a list"};
    if (controls->size() > kMaxControls) throw Fault{"\"controls\" has too many entries"};
    for (std::size_t i = 0; i < controls->size(); ++i) {
        // The try block sits inside the loop so that the handler still knows which control failed.
        // Positions count from 0.
        try {
            const json& c = objectIn((*controls)[i], "it");
            DialogItemTemplate item;
            item.id = entryId(c, "id", true);
            item.class_name = text(c, "class");
            // text returns an empty string for a missing field and for "", so both are refused
            // here.
            if (item.class_name.empty()) throw Fault{"\"class\" is missing"};
            item.text = text(c, "text");
            item.style = style(c, "style");
            item.ex_style = style(c, "ex_style");
            item.x = coordinate(c, "x");
            item.y = coordinate(c, "y");
            item.width = coordinate(c, "width");
            item.height = coordinate(c, "height");
            dialog.controls.push_back(std::move(item));
        } catch (const Fault& fault) {
            throw Fault{"control " + std::to_string(i) + ": " + fault.message};
        }
    }
    return dialog;
}

// readSection starts at depth 1, so a menu can have kMaxMenuDepth levels of lists. The check comes
// before anything else because the file decides how deep the recursion goes.
std::vector<MenuTemplateItem> readMenuItems(const json& value, int depth) {
    if (depth > kMaxMenuDepth) throw Fault{"menus nest too deeply"};
    if (!value.is_array()) throw Fault{"the items are not a list"};
    std::vector<MenuTemplateItem> items;
    for (std::size_t i = 0; i < value.size(); ++i) {
        try {
            const json& m = objectIn(value[i], "it");
            MenuTemplateItem item;
            item.separator = flag(m, "separator");
            item.id = entryId(m, "id", false);
            item.text = text(m, "text");
            item.grayed = flag(m, "grayed");
            item.checked = flag(m, "checked");
            // Having "items" is what makes a submenu be read; its id, text and flags are still
            // taken like those of a plain item. An empty list leaves no trace that the field was
            // there.
            if (const auto sub = m.find("items"); sub != m.end())
                item.items = readMenuItems(*sub, depth + 1);
            items.push_back(std::move(item));
        } catch (const Fault& fault) {
            // Each level of nesting adds its own prefix, so a fault in a submenu reads as a path:
            // item 2: item 0: the message.
            throw Fault{"item " + std::to_string(i) + ": " + fault.message};
        }
    }
    return items;
}

AcceleratorTemplate readAccelerator(const json& value) {
    const json& a = objectIn(value, "it");
    AcceleratorTemplate accelerator;
    accelerator.flags = 0x01;  // FVIRTKEY: every key here is a virtual key
    const auto key = a.find("key");
    if (key == a.end() || !key->is_string()) throw Fault{"\"key\" is not a key name"};
    const auto& name = key->get_ref<const std::string&>();
    // The virtual-key codes of capital letters and digits equal their ASCII codes, so "A" becomes
    // 0x41. A lower-case letter matches none of the three forms and is refused. A lone "F" is
    // taken here as the letter and never reaches the function-key branch.
    if (name.size() == 1 &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        accelerator.key = static_cast<WORD>(name[0]);
    } else if (const auto known = keyNames().find(name); known != keyNames().end()) {
        accelerator.key = known->second;
    } else {
        int f = 0;
        // A name that does not start with F gets a made-up failure result, so one test below
        // covers every bad name. That test also refuses "F5x", where characters are left over, and
        // "F0" or "F25", which are out of range.
        const auto result = name.size() >= 2 && name[0] == 'F'
                                ? std::from_chars(name.data() + 1, name.data() + name.size(), f)
                                : std::from_chars_result{name.data(), std::errc::invalid_argument};
        if (result.ec != std::errc{} || result.ptr != name.data() + name.size() || f < 1 || f > 24)
            throw Fault{"unknown key \"" + name.substr(0, 32) + "\""};
        // F1 is 0x70 and the others follow in order: F5 gives 0x70 + 5 - 1 = 0x74.
        accelerator.key = static_cast<WORD>(0x70 + f - 1);
    }
    // These bits are the Windows FSHIFT, FCONTROL and FALT. Ctrl+Shift with a virtual key
    // therefore gives 0x01 | 0x04 | 0x08 = 0x0D.
    if (flag(a, "shift")) accelerator.flags |= 0x04;
    if (flag(a, "ctrl")) accelerator.flags |= 0x08;
    if (flag(a, "alt")) accelerator.flags |= 0x10;
    // The cast loses nothing, since entryId returns at most 65535.
    accelerator.command = static_cast<WORD>(entryId(a, "id", false));
    return accelerator;
}

// Checks and keeps the name only; the image file is not opened here, so a missing one goes
// unnoticed at this point.
std::string imageName(const json& value) {
    if (!value.is_string()) throw Fault{"the file name is not text"};
    const auto& name = value.get_ref<const std::string&>();
    // The length test refuses a bare ".png", and the ending must be in lower case.
    const bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    // isBareBundleName lets no path separator through, so the name cannot lead to another folder.
    if (!png || !isBareBundleName(name))
        throw Fault{"\"" + name.substr(0, 64) + "\" is not a PNG file name of the bundle's folder"};
    return name;
}

}  // namespace

// Five digits are enough for 65535 and cannot overflow the 32-bit id. The id may be written even
// when the answer is false, as with "70000", so use it only after true. Signs and spaces are
// refused, but leading zeros are not: "7" and "007" name the same id.
bool parseId(std::string_view key, std::uint32_t& id) {
    if (key.empty() || key.size() > 5) return false;
    const auto* end = key.data() + key.size();
    const auto result = std::from_chars(key.data(), end, id);
    return result.ec == std::errc{} && result.ptr == end && id <= kMaxResourceId;
}

// Keep this list in step with the branches of readSection. The last branch there takes whatever is
// left as bitmaps, so a section added only here would be read as image names.
bool isTemplateSection(const std::string& key) {
    return key == "dialogs" || key == "menus" || key == "accelerators" || key == "icons" ||
           key == "bitmaps";
}

// Returns an empty text on success and the message of the first fault otherwise. Entries stored
// before the fault stay in data, so after a failure data holds only part of the section.
std::string readSection(const std::string& key, const json& value, BundleData& data) {
    if (!value.is_object()) return "\"" + key + "\" is not an object";
    for (const auto& [entry, body] : value.items()) {
        std::uint32_t id = 0;
        // The key can be of any length at this point, so the message shows at most 64 bytes of it.
        // Past this check it has five characters at most, and the handler below prints it whole.
        if (!parseId(entry, id))
            return key + " entry \"" + entry.substr(0, 64) +
                   "\": the id is not a number from 0 to 65535";
        try {
            if (key == "dialogs") {
                // The right side of an assignment is evaluated first, so when readDialog throws,
                // no empty dialog is left under this id. The other sections rely on the same
                // order.
                data.dialogs[id] = readDialog(body);
            } else if (key == "menus") {
                data.menus[id] = readMenuItems(body, 1);
            } else if (key == "accelerators") {
                if (!body.is_array()) throw Fault{"the table is not a list"};
                // The table is built aside and stored only when every entry has been read, so a
                // fault never leaves half a table in data.
                std::vector<AcceleratorTemplate> table;
                for (std::size_t i = 0; i < body.size(); ++i) {
                    try {
                        table.push_back(readAccelerator(body[i]));
                    } catch (const Fault& fault) {
                        throw Fault{"entry " + std::to_string(i) + ": " + fault.message};
                    }
                }
                data.accelerators[id] = std::move(table);
            } else if (key == "icons") {
                data.icons[id] = imageName(body);
            } else {
                data.bitmaps[id] = imageName(body);
            }
        } catch (const Fault& fault) {
            return key + " entry \"" + entry + "\": " + fault.message;
        }
    }
    return {};
}

}  // namespace platform
