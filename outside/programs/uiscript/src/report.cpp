// The JSON state of a dialog's controls.
#include "report.h"

#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/tree_view.h"
#include "platform/window/combo_box.h"

namespace uiscript {

namespace {

// Turns the windows under a dialog into JSON by sending messages to each control. descendants
// collects the windows, controlsJson writes the fields common to them, and kindState adds what the
// control's class holds. Such an addition is either empty or starts with a comma, so it fits
// between the last common field and the closing brace. findControl uses the same walk to look up a
// control by id. The two limits bound the nesting followed and the items read from a control.
constexpr int kMaxDepth = 16;
constexpr int kMaxItems = 10000;

void descendants(HWND parent, std::vector<HWND>& out, int depth) {
    // Direct children are depth 0, so windows are collected down to depth 16, which makes 17
    // levels.
    if (depth > kMaxDepth) return;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // A parent goes in before its own children, and siblings follow in Z order.
        out.push_back(child);
        descendants(child, out, depth + 1);
    }
}

std::string textOf(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return std::string();
    // One byte more than the length, for the terminating null that GetWindowTextA writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window, text.data(), length + 1);
    // The length asked for beforehand can be larger than the text, so the string is cut to what
    // was really copied.
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// BOOL results and masked flags arrive converted to bool, so any nonzero value gives "true".
std::string boolean(bool value) { return value ? "true" : "false"; }

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + platform::jsonString(items[i]);
    return out + "]";
}

std::string comboItems(HWND combo) {
    std::vector<std::string> items;
    // An error gives a negative count, and the loop then does not run.
    const auto count = std::min<LRESULT>(SendMessageA(combo, CB_GETCOUNT, 0, 0), kMaxItems);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // A failed length query gives -1, which is raised to 0 so that the buffer still has room
        // for the null.
        std::string text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        items.push_back(text);
    }
    // The selected index is -1 when nothing is chosen.
    return ", \"items\": " + list(items) +
           ", \"selected\": " + std::to_string(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

std::string listItems(HWND list_view) {
    // The columns are counted by asking for column 0, 1, 2 and so on until the message fails, with
    // 256 as the limit.
    int columns = 0;
    for (LVCOLUMNA column{LVCF_WIDTH, 0, 0, nullptr, 0, 0};
         columns < 256 && SendMessageA(list_view, LVM_GETCOLUMNA, static_cast<WPARAM>(columns),
                                       reinterpret_cast<LPARAM>(&column));)
        ++columns;
    std::string rows = "[";
    std::vector<std::string> selected;
    const auto count =
        std::min<LRESULT>(SendMessageA(list_view, LVM_GETITEMCOUNT, 0, 0), kMaxItems);
    for (LRESULT i = 0; i < count; ++i) {
        std::vector<std::string> cells;
        // A list without columns, such as an icon view, still gives one cell per item.
        for (int c = 0; c < std::max(columns, 1); ++c) {
            // Room for 1023 characters and the null; longer cell text is cut.
            std::string text(1024, '\0');
            LVITEMA record{};
            record.iSubItem = c;
            record.pszText = text.data();
            record.cchTextMax = static_cast<int>(text.size());
            const LRESULT length = SendMessageA(list_view, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                                                reinterpret_cast<LPARAM>(&record));
            text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
            cells.push_back(text);
        }
        rows += (i ? ", " : "") + list(cells);
        // Several rows may be selected, so their indices are collected. With rows 1 and 3 selected
        // the result ends in "selected": [1, 3].
        if (SendMessageA(list_view, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED))
            selected.push_back(std::to_string(i));
    }
    std::string chosen = "[";
    // Joined here and not with list(), which would write the indices as quoted strings.
    for (std::size_t i = 0; i < selected.size(); ++i) chosen += (i ? ", " : "") + selected[i];
    return ", \"items\": " + rows + "], \"selected\": " + chosen + "]";
}

std::string tabItems(HWND tabs) {
    std::vector<std::string> items;
    const auto count = std::min<LRESULT>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), kMaxItems);
    for (LRESULT i = 0; i < count; ++i) {
        std::string text(1024, '\0');
        TCITEMA record{};
        record.mask = TCIF_TEXT;
        record.pszText = text.data();
        record.cchTextMax = static_cast<int>(text.size());
        SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&record));
        // The buffer starts zeroed, so a tab whose text is not filled in gives an empty string.
        text.resize(std::char_traits<char>::length(text.c_str()));
        items.push_back(text);
    }
    return ", \"items\": " + list(items) +
           ", \"selected\": " + std::to_string(SendMessageA(tabs, TCM_GETCURSEL, 0, 0));
}

std::string treeText(HWND tree, HTREEITEM item) {
    std::string text(1024, '\0');
    TVITEMA record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = text.data();
    record.cchTextMax = static_cast<int>(text.size());
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

std::string treeItems(HWND tree) {
    std::vector<std::string> items;
    const auto next = [&](HTREEITEM item, WPARAM code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    int n = 0;
    // Starts at the first row in view and goes down; children of collapsed items are not reached.
    for (HTREEITEM item = next(nullptr, TVGN_FIRSTVISIBLE); item != nullptr && n < kMaxItems;
         item = next(item, TVGN_NEXTVISIBLE), ++n)
        items.push_back(treeText(tree, item));
    // The selection is asked for separately and given as text, not as an index, so it is reported
    // even when its row is not among the items.
    const HTREEITEM selected = next(nullptr, TVGN_CARET);
    return ", \"items\": " + list(items) + ", \"selected\": " +
           (selected ? platform::jsonString(treeText(tree, selected)) : std::string("null"));
}

std::string toolbarItems(HWND toolbar) {
    std::string out = ", \"buttons\": [";
    const auto count = std::min<LRESULT>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0), kMaxItems);
    // Separators count as buttons and appear in the array too.
    for (LRESULT i = 0; i < count; ++i) {
        TBBUTTON button{};
        SendMessageA(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&button));
        out += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(button.idCommand) +
               ", \"checked\": " + boolean(button.fsState & TBSTATE_CHECKED) +
               ", \"enabled\": " + boolean(button.fsState & TBSTATE_ENABLED) + "}";
    }
    return out + "]";
}

std::string kindState(HWND control, const std::string& cls) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    if (cls == "Button") {
        const DWORD type = style & BS_TYPEMASK;
        // Push buttons and group boxes have no check state. The other button types report 0, 1 or,
        // for the third state, 2.
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_GROUPBOX) return "";
        return ", \"checked\": " + std::to_string(SendMessageA(control, BM_GETCHECK, 0, 0));
    }
    if (cls == "ComboBox") return comboItems(control);
    if (cls == WC_LISTVIEWA) return listItems(control);
    if (cls == WC_TABCONTROLA) return tabItems(control);
    if (cls == WC_TREEVIEWA) return treeItems(control);
    if (cls == TOOLBARCLASSNAMEA) return toolbarItems(control);
    if (cls == TRACKBAR_CLASSA)
        return ", \"position\": " + std::to_string(SendMessageA(control, TBM_GETPOS, 0, 0));
    if (cls == PROGRESS_CLASSA)
        return ", \"position\": " + std::to_string(SendMessageA(control, PBM_GETPOS, 0, 0));
    // Other classes, such as Static and Edit, add nothing, because their text is already among the
    // common fields.
    return "";
}

}  // namespace

std::string classOf(HWND window) {
    // Zeroed, so a failed call gives an empty name.
    char name[256] = {};
    GetClassNameA(window, name, static_cast<int>(sizeof name));
    return name;
}

HWND findControl(HWND dialog, int id) {
    std::vector<HWND> all;
    descendants(dialog, all, 0);
    HWND hidden = nullptr;
    // The first visible match in the walk wins. The first hidden one is kept as a fallback, so a
    // caller can tell a hidden control from a missing one.
    for (HWND window : all) {
        if (GetDlgCtrlID(window) != id) continue;
        if (IsWindowVisible(window)) return window;
        if (hidden == nullptr) hidden = window;
    }
    return hidden;
}

std::string controlsJson(HWND dialog) {
    std::vector<HWND> all;
    descendants(dialog, all, 0);
    std::string out = "[";
    bool first = true;
    // IsWindowVisible looks at the parents too, so a control on a hidden page is reported as not
    // visible.
    for (HWND control : all) {
        const std::string cls = classOf(control);
        if (!first) out += ",\n    ";
        first = false;
        out += "{\"id\": " + std::to_string(GetDlgCtrlID(control)) +
               ", \"class\": " + platform::jsonString(cls) +
               ", \"text\": " + platform::jsonString(textOf(control)) +
               ", \"enabled\": " + boolean(IsWindowEnabled(control)) +
               ", \"visible\": " + boolean(IsWindowVisible(control)) + kindState(control, cls) +
               "}";
    }
    return out + "]";
}

}  // namespace uiscript
