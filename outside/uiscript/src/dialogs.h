#pragma once
// The dialogs uiscript opens by name. Each is a class of its own file; the table in dialogs.cpp
// has one line per dialog: {"name", open<TheClass>}. A class opens itself from its default
// constructor (a template in memory or from a bundle).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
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

// One opened dialog or property sheet.
class Openable {
public:
    virtual ~Openable() = default;
    virtual INT_PTR run() = 0;
    virtual CWnd& window() = 0;
    // A property sheet's pages (none for a dialog).
    virtual std::vector<PageInfo> pages() { return {}; }
};

template <typename Dialog>
class Opened : public Openable {
public:
    INT_PTR run() override { return m_dialog.DoModal(); }
    CWnd& window() override { return m_dialog; }
    std::vector<PageInfo> pages() override {
        std::vector<PageInfo> out;
        if constexpr (std::is_base_of_v<CPropertySheet, Dialog>) {
            for (int i = 0; i < m_dialog.GetPageCount(); ++i) {
                CPropertyPage* page = m_dialog.GetPage(i);
                PageInfo info;
                info.created = page != nullptr && page->GetSafeHwnd() != nullptr;
                if (info.created) info.caption = page->windowText();
                info.active = m_dialog.GetActiveIndex() == i;
                out.push_back(std::move(info));
            }
        }
        return out;
    }

private:
    Dialog m_dialog;
};

template <typename Dialog>
std::unique_ptr<Openable> open() {
    return std::make_unique<Opened<Dialog>>();
}

struct DialogEntry {
    const char* name;
    std::unique_ptr<Openable> (*make)();
};

// Every dialog by name, in the table's order.
const std::vector<DialogEntry>& dialogs();
std::unique_ptr<Openable> openDialog(std::string_view name);

}  // namespace uiscript
