#pragma once
// The dialogs uiscript opens by name. Each is a class of its own file; the table in dialogs.cpp
// has one line per dialog: {"name", open<TheClass>}. A class opens itself from its default
// constructor (a template in memory or from a bundle). pressroom's dialogs are run as an
// application runs them (see pressroom_dialogs.h); they take the words after the dialog's name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/templates.h"
#include "platform/ui/controls.h"
#include "platform/ui/property_classes.h"

namespace uiscript {

// A visible child control of a dialog template, in dialog units.
inline platform::DialogItemTemplate templateItem(std::uint32_t id, const char* class_name,
                                                 const char* text, DWORD style, std::int32_t x,
                                                 std::int32_t y, std::int32_t width,
                                                 std::int32_t height) {
    platform::DialogItemTemplate i;
    i.id = id;
    i.class_name = class_name;
    i.text = text;
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = x;
    i.y = y;
    i.width = width;
    i.height = height;
    return i;
}

struct PageInfo {
    std::string caption;
    bool created = false;
    bool active = false;
};

// A property sheet's pages as they are now (none for a window that is no sheet).
std::vector<PageInfo> sheetPages(CWnd* window);

// One opened dialog or property sheet.
class Openable {
public:
    virtual ~Openable() = default;
    virtual INT_PTR run() = 0;
    // The dialog whose state the report shows, given the window that waits for input now.
    virtual HWND watched(HWND modal) = 0;
    // A property sheet's pages (none for a dialog).
    virtual std::vector<PageInfo> pages() { return {}; }
};

template <typename Dialog>
class Opened : public Openable {
public:
    INT_PTR run() override { return m_dialog.DoModal(); }
    HWND watched(HWND) override { return m_dialog.GetSafeHwnd(); }
    std::vector<PageInfo> pages() override { return sheetPages(&m_dialog); }

private:
    Dialog m_dialog;
};

// The words after the dialog's name on the command line.
using DialogArguments = std::vector<std::string>;

template <typename Dialog>
std::unique_ptr<Openable> open(const DialogArguments&) {
    return std::make_unique<Opened<Dialog>>();
}

struct DialogEntry {
    const char* name;
    // Null when the arguments do not suit the dialog.
    std::unique_ptr<Openable> (*make)(const DialogArguments&);
};

// Every dialog by name, in the table's order.
const std::vector<DialogEntry>& dialogs();
std::unique_ptr<Openable> openDialog(std::string_view name, const DialogArguments& arguments);

}  // namespace uiscript
