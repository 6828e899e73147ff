// List views: items with a text per column, laid out in one of four views; a person's clicks
// and keys select, check and activate items and are heard, the program's changes are not.
#include "platform/ui/list_view.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "custom_draw.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

constexpr int kHeaderHeight = 20;
// A floor for rowHeight; small icons taller than 16 pixels push rows above it.
constexpr int kMinRowHeight = 18;
constexpr int kIconCellWidth = 76;
constexpr int kIconCellHeight = 64;
constexpr int kCellWidth = 120;  // small icon and list views
constexpr int kCheckWidth = 16;
// 1,048,576 items, which also keeps every index and count well inside an int. insertItem answers
// -1 once it is reached.
constexpr std::size_t kMaxItems = 1u << 20;
// Bounds the columns as well as the subitem numbers, so a single setText can grow an item to 256
// texts at most.
constexpr int kMaxSubItems = 256;
// Marks a colour the program has not set; colourOr replaces it with a system colour at the time of
// use. Colours made with RGB have a zero top byte and so cannot be mistaken for it.
constexpr COLORREF kSystemColour = 0xFF000000;

struct Column {
    std::string heading;
    int width = 0;
    int format = LVCFMT_LEFT;
    // Which of an item's texts the column shows. It is separate from the column's place, so
    // inserting or deleting columns does not move texts between items' slots.
    int sub_item = 0;
};

struct Item {
    // May be shorter than the number of columns, as setText grows it on demand; read it through
    // text(), which answers an empty string for what is absent.
    std::vector<std::string> texts;  // by subitem
    int image = -1;
    // LVIS_ bits, with the state image number in bits 12 to 15. For check boxes, image 1 is
    // unchecked and 2 is checked; 0 draws no box.
    UINT state = 0;
    LPARAM param = 0;

    const std::string& text(int sub_item) const {
        // Static because the method returns a reference, which has to outlive the call.
        static const std::string none;
        return sub_item >= 0 && static_cast<std::size_t>(sub_item) < texts.size()
                   ? texts[static_cast<std::size_t>(sub_item)]
                   : none;
    }
};

// Everything one list view remembers between messages. Items carry their own selection, focus and
// check bits, so moving an item in the vector moves these with it, whereas mark is an index and
// has to be corrected on insert, delete and sort. The image lists are kept as bare handles, and
// nothing here destroys them.
struct ListState : ControlState {
    std::vector<Column> columns;
    std::vector<Item> items;
    HIMAGELIST normal = nullptr;
    HIMAGELIST small = nullptr;
    HIMAGELIST states = nullptr;
    DWORD extended = 0;
    int top = 0;    // the first row (report, small icon) or grid row (icon view) shown
    int mark = -1;  // where shift-selection starts
    COLORREF back = kSystemColour;
    COLORREF text = kSystemColour;
    COLORREF text_back = kSystemColour;
    // Follows WM_SETFOCUS and WM_KILLFOCUS; paint uses it to choose the selection's colours and to
    // decide on the focus rectangle.
    bool focused = false;
    // While set, the procedure turns down messages that would insert, delete, alter or sort items,
    // and sortItems refuses to start again.
    bool sorting = false;  // no change while the program's compare function runs

    bool valid(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < items.size();
    }
    int count() const { return static_cast<int>(items.size()); }
};

DWORD viewOf(HWND hwnd) { return styleOf(hwnd) & LVS_TYPEMASK; }
bool singleSelection(HWND hwnd) { return (styleOf(hwnd) & LVS_SINGLESEL) != 0; }

// Zero in every view but the report, and in a report with LVS_NOCOLUMNHEADER, so callers can
// subtract it from the client height without asking for the view.
int headerHeight(HWND hwnd) {
    return viewOf(hwnd) == LVS_REPORT && !(styleOf(hwnd) & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0;
}

// Gives 0 by 0 without an image list, so the layout simply leaves no room for icons.
SIZE iconSize(HIMAGELIST list) {
    int cx = 0, cy = 0;
    if (list == nullptr || !ImageList_GetIconSize(list, &cx, &cy)) return SIZE{0, 0};
    return SIZE{cx, cy};
}

// Small icons get two spare pixels: 16 high fits the minimum of 18, while 32 high makes rows of
// 34.
int rowHeight(const ListState& s) { return std::max(kMinRowHeight, iconSize(s.small).cy + 2); }

RECT clientOf(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return client;
}

// Cells that fit across the client area: 400 pixels hold 5 icon cells of 76 or 3 small cells of
// 120. At least 1, because the result is used as a divisor.
int perRow(HWND hwnd) {
    const RECT client = clientOf(hwnd);
    const int cell = viewOf(hwnd) == LVS_ICON ? kIconCellWidth : kCellWidth;
    return std::max(1, static_cast<int>((client.right - client.left) / cell));
}

// The list view fills columns downwards, and this is how many rows go in one. It is used as a
// divisor too, hence the minimum of 1.
int rowsPerColumn(HWND hwnd, const ListState& s) {
    const RECT client = clientOf(hwnd);
    return std::max(1, static_cast<int>((client.bottom - client.top) / rowHeight(s)));
}

int stateWidth(HWND hwnd, const ListState& s) {
    (void)hwnd;
    // A state image list set by the program takes precedence over drawn check boxes, here for the
    // width and in paint for the picture.
    if (s.states) return iconSize(s.states).cx;
    return (s.extended & LVS_EX_CHECKBOXES) ? kCheckWidth : 0;
}

int columnsWidth(const ListState& s) {
    int width = 0;
    for (const Column& c : s.columns) width += c.width;
    return width;
}

// Where the parts of an item lie in the client area.
struct ItemLayout {
    RECT bounds{};
    RECT state_icon{};
    RECT icon{};
    RECT label{};
};

// Works out an item's rectangles from its index, the view and the scroll position. Painting, hit
// testing and the rectangle messages all go through it, so what is drawn and what can be clicked
// agree. The index is not checked, and items scrolled out of view get coordinates outside the
// client area.
ItemLayout layoutOf(HWND hwnd, const ListState& s, int index) {
    ItemLayout l;
    const DWORD view = viewOf(hwnd);
    if (view == LVS_ICON) {
        const int across = perRow(hwnd);
        const int x = (index % across) * kIconCellWidth;
        // Items run across, then down: with 5 in a row and top 0, item 7 is in column 2 of row 1,
        // so its cell starts at x 152, y 64. Since top counts grid rows here, it is subtracted
        // after the division.
        const int y = (index / across - s.top) * kIconCellHeight;
        l.bounds = RECT{x, y, x + kIconCellWidth, y + kIconCellHeight};
        const SIZE icon = iconSize(s.normal);
        // An icon area of at least 32 by 32 is reserved even without images, so labels keep their
        // place.
        const int icon_width = std::max(32, static_cast<int>(icon.cx));
        const int icon_height = std::max(32, static_cast<int>(icon.cy));
        const int left = x + (kIconCellWidth - icon_width) / 2;
        l.icon = RECT{left, y + 2, left + icon_width, y + 2 + icon_height};
        const int state_width = stateWidth(hwnd, s);
        // The check box sits to the left of the centred icon, so that the icon does not shift when
        // check boxes are switched on.
        l.state_icon = RECT{left - state_width, y + 2, left, y + 2 + kCheckWidth};
        l.label = RECT{x + 2, l.icon.bottom + 2, x + kIconCellWidth - 2, y + kIconCellHeight};
        return l;
    }
    const int row = rowHeight(s);
    int x = 0, y = 0, width = kCellWidth;
    if (view == LVS_REPORT) {
        y = headerHeight(hwnd) + (index - s.top) * row;
        // A row is as wide as all its columns together; the minimum of 1 keeps its bounds from
        // being empty when there are none.
        width = std::max(columnsWidth(s), 1);
    } else if (view == LVS_SMALLICON) {
        const int across = perRow(hwnd);
        x = (index % across) * kCellWidth;
        y = (index / across - s.top) * row;
    } else {
        const int down = rowsPerColumn(hwnd, s);
        // Fills downwards first: with 10 rows in a column, item 23 is in column 2, row 3. This
        // view does not use top, which is why ensureVisible has nothing to do for it.
        x = (index / down) * kCellWidth;
        y = (index % down) * row;
    }
    l.bounds = RECT{x, y, x + width, y + row};
    int at = x + 2;
    const int state_width = stateWidth(hwnd, s);
    l.state_icon = RECT{at, y, at + state_width, y + row};
    at += state_width;
    const int icon_width = iconSize(s.small).cx;
    l.icon = RECT{at, y, at + icon_width, y + row};
    // The gap after the icon is added only when there is an icon, so labels without images start
    // right after the state image.
    at += icon_width + (icon_width ? 2 : 0);
    // In the report the label is what remains of the first column; in the other views it runs to
    // the end of the cell.
    const int label_end =
        view == LVS_REPORT && !s.columns.empty() ? x + s.columns.front().width : x + width;
    // A first column narrower than the check box and icon would put the right edge before the
    // left, so the label becomes empty instead.
    l.label = RECT{at, y, std::max(at, label_end), y + row};
    return l;
}

// The column under x in the report view, -1 when none.
int columnAt(const ListState& s, int x) {
    int left = 0;
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
        // The right edge belongs to the next column, and a column of width 0 is never found.
        if (x >= left && x < left + s.columns[c].width) return static_cast<int>(c);
        left += s.columns[c].width;
    }
    return -1;
}

// Column 0 answers with the label, which leaves out the check box and the icon; the others answer
// with their whole cell. A column past the last one gives an empty rectangle at the right end of
// the row.
RECT subItemRect(HWND hwnd, const ListState& s, int index, int column) {
    const ItemLayout l = layoutOf(hwnd, s, index);
    int left = 0;
    for (int c = 0; c < column && static_cast<std::size_t>(c) < s.columns.size(); ++c)
        left += s.columns[static_cast<std::size_t>(c)].width;
    const int width = static_cast<std::size_t>(column) < s.columns.size()
                          ? s.columns[static_cast<std::size_t>(column)].width
                          : 0;
    return column == 0 ? l.label : RECT{left, l.bounds.top, left + width, l.bounds.bottom};
}

// The left and top edges count as inside, the right and bottom ones do not, so a point on the
// border of two neighbouring cells belongs to one of them.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Fills in the caller's record from its point. The result starts as a miss and is changed only
// when an item is found, so each early return leaves iItem at -1.
void hitTest(HWND hwnd, const ListState& s, LVHITTESTINFO& hit) {
    hit.iItem = -1;
    hit.iSubItem = 0;
    hit.flags = LVHT_NOWHERE;
    // Needed because rows scrolled off the top are still laid out: with a header of 20 and rows of
    // 18, the row just above top spans y 2 to 20, and a click on the header would otherwise find
    // it.
    if (hit.pt.y < headerHeight(hwnd)) return;
    for (int i = 0; i < s.count(); ++i) {
        const ItemLayout l = layoutOf(hwnd, s, i);
        if (!inside(l.bounds, hit.pt)) continue;
        // In the report view the whole row answers for the item, as with full-row selection.
        if (inside(l.state_icon, hit.pt))
            hit.flags = LVHT_ONITEMSTATEICON;
        else if (inside(l.icon, hit.pt))
            hit.flags = LVHT_ONITEMICON;
        else if (inside(l.label, hit.pt) || viewOf(hwnd) == LVS_REPORT)
            hit.flags = LVHT_ONITEMLABEL;
        else
            return;
        hit.iItem = i;
        // Columns are looked up only in the report; the zero stands in when there are no columns
        // to find.
        if (viewOf(hwnd) == LVS_REPORT) hit.iSubItem = std::max(0, columnAt(s, hit.pt.x));
        return;
    }
    if (!s.items.empty() && hit.pt.y > layoutOf(hwnd, s, s.count() - 1).bounds.bottom)
        hit.flags = LVHT_NOWHERE | LVHT_BELOW;
}

NMHDR headerOf(HWND hwnd, UINT code) {
    return NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
}

template <typename Record>
LRESULT sendToParent(HWND hwnd, Record& record) {
    // Without a parent the answer is 0, which changeState takes as leave to go on. With one,
    // SendMessageA returns after the parent has handled the record, so the record may live on the
    // caller's stack.
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return 0;
    return SendMessageA(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

// Sends an NMLISTVIEW and returns the parent's answer, which matters for LVN_ITEMCHANGING. For a
// column click the index is -1 and sub_item carries the column, and no state is reported as
// changed.
LRESULT notifyItem(HWND hwnd, UINT code, int index, int sub_item, UINT old_state, UINT new_state,
                   LPARAM param, POINT at = POINT{-1, -1}) {
    NMLISTVIEW record{};
    record.hdr = headerOf(hwnd, code);
    record.iItem = index;
    record.iSubItem = sub_item;
    record.uOldState = old_state;
    record.uNewState = new_state;
    record.uChanged = code == LVN_COLUMNCLICK ? 0 : LVIF_STATE;
    record.ptAction = at;
    record.lParam = param;
    return sendToParent(hwnd, record);
}

void notifyActivate(HWND hwnd, UINT code, const LVHITTESTINFO& hit, const ListState& s) {
    NMITEMACTIVATE record{};
    record.hdr = headerOf(hwnd, code);
    record.iItem = hit.iItem;
    record.iSubItem = hit.iSubItem;
    record.ptAction = hit.pt;
    // The selection notices sent earlier in the same click may have led the parent to delete the
    // item, so its state and param are filled in only if the index still holds. The state is the
    // one after the click took effect.
    if (s.valid(hit.iItem)) {
        record.uNewState = s.items[static_cast<std::size_t>(hit.iItem)].state;
        record.lParam = s.items[static_cast<std::size_t>(hit.iItem)].param;
    }
    // GetKeyState is negative while the key is held down.
    if (GetKeyState(VK_CONTROL) < 0) record.uKeyFlags |= 0x0001;
    if (GetKeyState(VK_SHIFT) < 0) record.uKeyFlags |= 0x0002;
    sendToParent(hwnd, record);
}

void notifyPlain(HWND hwnd, UINT code) {
    NMHDR record = headerOf(hwnd, code);
    const HWND parent = GetParent(hwnd);
    if (parent) SendMessageA(parent, WM_NOTIFY, record.idFrom, reinterpret_cast<LPARAM>(&record));
}

// Changes the state bits of `mask` of one item. Focus is on one item at most, and with
// LVS_SINGLESEL so is the selection. A person's change asks the parent first (a non-zero
// answer keeps the item as it was) and tells it after; the program's changes are silent.
// The parent may change the list while it is told, so indices are checked again after.
bool changeState(HWND hwnd, ListState& s, int index, UINT state, UINT mask, bool by_person) {
    if (!s.valid(index)) return false;
    const UINT old = s.items[static_cast<std::size_t>(index)].state;
    // Bits outside the mask keep their old value: with selected and focused set, a mask of
    // LVIS_SELECTED and a state of 0 leave focused alone.
    const UINT next = (old & ~mask) | (state & mask);
    // No change counts as success, without asking or telling the parent and without a repaint.
    if (next == old) return true;
    // Copied now, because the parent may remove or move the item before the second notice is sent.
    const LPARAM param = s.items[static_cast<std::size_t>(index)].param;
    if (by_person && notifyItem(hwnd, LVN_ITEMCHANGING, index, 0, old, next, param) != 0)
        return false;
    const bool gains_focus = (next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED);
    const bool gains_selection = (next & LVIS_SELECTED) && !(old & LVIS_SELECTED);
    // The other items give up focus, or the single selection, before this one takes it. The inner
    // calls clear bits and gain none, so the recursion goes one level deep. The count is read
    // again on each pass, as the parent may shorten the list meanwhile.
    for (int i = 0; i < s.count(); ++i) {
        if (i == index) continue;
        UINT drop = 0;
        if (gains_focus) drop |= LVIS_FOCUSED;
        if (gains_selection && singleSelection(hwnd)) drop |= LVIS_SELECTED;
        if (drop && (s.items[static_cast<std::size_t>(i)].state & drop))
            changeState(hwnd, s, i, 0, drop, by_person);
    }
    // The notices for the other items may have led the parent to delete this one.
    if (!s.valid(index)) return false;
    s.items[static_cast<std::size_t>(index)].state = next;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (by_person) notifyItem(hwnd, LVN_ITEMCHANGED, index, 0, old, next, param);
    return true;
}

// Deselects all but one item; an except of -1 spares none. Each item goes through changeState, so
// for a person's change the parent hears of every item and may refuse it.
void clearSelection(HWND hwnd, ListState& s, int except, bool by_person) {
    for (int i = 0; i < s.count(); ++i)
        if (i != except && (s.items[static_cast<std::size_t>(i)].state & LVIS_SELECTED))
            changeState(hwnd, s, i, 0, LVIS_SELECTED, by_person);
}

// Switches image 2 to 1 and any other image to 2, always as a person's change. The index is used
// unchecked, so the callers make sure that it is valid.
void toggleCheck(HWND hwnd, ListState& s, int index) {
    const UINT image = (s.items[static_cast<std::size_t>(index)].state & LVIS_STATEIMAGEMASK) >> 12;
    changeState(hwnd, s, index, INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2), LVIS_STATEIMAGEMASK,
                true);
}

void ensureVisible(HWND hwnd, ListState& s, int index) {
    // Reached after notifications as well, when the chosen item may be gone.
    if (!s.valid(index)) return;
    const DWORD view = viewOf(hwnd);
    if (view == LVS_LIST) return;
    const int line = view == LVS_REPORT ? index : index / perRow(hwnd);
    const RECT client = clientOf(hwnd);
    const int step = view == LVS_ICON ? kIconCellHeight : rowHeight(s);
    const int shown = std::max(1, static_cast<int>(client.bottom - headerHeight(hwnd)) / step);
    if (line < s.top) s.top = line;
    if (line >= s.top + shown) s.top = line - shown + 1;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The icon views answer with the whole item count. The list view multiplies the rows of a column
// by the columns that fit, and the report counts whole rows below the header, at least 1.
int countPerPage(HWND hwnd, const ListState& s) {
    const RECT client = clientOf(hwnd);
    const DWORD view = viewOf(hwnd);
    if (view == LVS_ICON || view == LVS_SMALLICON) return s.count();
    if (view == LVS_LIST) return rowsPerColumn(hwnd, s) * perRow(hwnd);
    return std::max(1, static_cast<int>(client.bottom - headerHeight(hwnd)) / rowHeight(s));
}

// Selects what a person's click or key chose: with ctrl the item toggles, with shift the range
// from the mark is selected, else the item alone.
void chooseByPerson(HWND hwnd, ListState& s, int index, bool ctrl, bool shift, bool keyboard) {
    // With LVS_SINGLESEL neither ctrl nor shift has an effect, and the choice falls through to the
    // plain case at the end.
    const bool multiple = !singleSelection(hwnd);
    if (ctrl && multiple) {
        if (keyboard) {
            // Ctrl with a movement key moves the focus alone, leaving selection and mark as they
            // are, so that a person can walk to another item and toggle it with ctrl and space.
            changeState(hwnd, s, index, LVIS_FOCUSED, LVIS_FOCUSED, true);
        } else {
            const UINT selected = s.items[static_cast<std::size_t>(index)].state & LVIS_SELECTED;
            // The exclusive or turns the selected bit around while the same call sets the focus,
            // so the parent gets one pair of notices for the item and not two.
            changeState(hwnd, s, index, (selected ^ LVIS_SELECTED) | LVIS_FOCUSED,
                        LVIS_SELECTED | LVIS_FOCUSED, true);
            s.mark = index;
        }
    } else if (shift && multiple && s.valid(s.mark)) {
        // The mark may lie on either side of the item. It is not moved here, so repeated shift
        // clicks stretch from the same start: mark 3 then click 6 selects 3 to 6, and a click on 1
        // afterwards selects 1 to 3.
        const int low = std::min(s.mark, index), high = std::max(s.mark, index);
        for (int i = 0; i < s.count(); ++i)
            changeState(hwnd, s, i, i >= low && i <= high ? LVIS_SELECTED : 0, LVIS_SELECTED, true);
        changeState(hwnd, s, index, LVIS_FOCUSED, LVIS_FOCUSED, true);
    } else {
        // The others are deselected first and the chosen item is spared, so an item that is
        // already selected does not flicker through a deselect notice.
        clearSelection(hwnd, s, index, true);
        changeState(hwnd, s, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED,
                    true);
        s.mark = index;
    }
    ensureVisible(hwnd, s, index);
}

// changeState clears the focus from the other items when one gains it, so the first match will do.
// Answers -1 when no item has it.
int focusedItem(const ListState& s) {
    for (int i = 0; i < s.count(); ++i)
        if (s.items[static_cast<std::size_t>(i)].state & LVIS_FOCUSED) return i;
    return -1;
}

// Turns a key into the index to go to. The result may lie outside the list, such as -1 for Up on
// the first item; onKey checks it and then stays put, so movement does not wrap around. Keys that
// do not move the focus answer -1, and with no focused item the first one is the target.
int keyTarget(HWND hwnd, const ListState& s, int from, int key) {
    const DWORD view = viewOf(hwnd);
    const int across = view == LVS_ICON || view == LVS_SMALLICON ? perRow(hwnd) : 1;
    const int down = view == LVS_LIST ? rowsPerColumn(hwnd, s) : 1;
    // One less than a page, so that an item of the old page stays in view: 10 rows move by 9. In
    // the icon views a page is the whole list, so the page keys go to its ends.
    const int page = std::max(1, countPerPage(hwnd, s) - 1);
    const int last = s.count() - 1;
    if (from < 0) return 0;
    switch (key) {
        case VK_UP:
            return from - (view == LVS_LIST ? 1 : across);
        case VK_DOWN:
            return from + (view == LVS_LIST ? 1 : across);
        case VK_LEFT:
            // In the list view, sideways means a whole column of items; in the icon views it is
            // the neighbouring item. The report has no sideways movement.
            return view == LVS_REPORT ? -1 : from - (view == LVS_LIST ? down : 1);
        case VK_RIGHT:
            return view == LVS_REPORT ? -1 : from + (view == LVS_LIST ? down : 1);
        case VK_HOME:
            return 0;
        case VK_END:
            return last;
        case VK_PRIOR:
            return std::max(0, from - page);
        case VK_NEXT:
            return std::min(last, from + page);
        default:
            return -1;
    }
}

// Orders texts without regard to the case of A to Z. Other bytes are compared as unsigned values,
// so the bytes of non-ASCII characters sort after plain letters whether char is signed or not.
// When one text begins the other, the shorter comes first: "abc" goes before "ABCD".
int compareTexts(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : static_cast<unsigned char>(a[i]);
        const int y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int insertItem(HWND hwnd, ListState& s, const LVITEMA& in) {
    // This message makes whole items; texts for the other columns are added afterwards through
    // setText.
    if (s.items.size() >= kMaxItems || in.iSubItem != 0) return -1;
    Item item;
    item.texts.emplace_back((in.mask & LVIF_TEXT) && in.pszText ? in.pszText : "");
    if (in.mask & LVIF_IMAGE) item.image = in.iImage;
    if (in.mask & LVIF_PARAM) item.param = in.lParam;
    // The state image alone is taken from the record. Selection and focus are set through
    // changeState, which is where the rule of one focused item is kept.
    if (in.mask & LVIF_STATE) item.state = in.state & in.stateMask & LVIS_STATEIMAGEMASK;
    // With check boxes on, a new item without a state image starts unchecked, since image 0 would
    // show no box at all.
    if ((s.extended & LVS_EX_CHECKBOXES) && !(item.state & LVIS_STATEIMAGEMASK))
        item.state |= INDEXTOSTATEIMAGEMASK(1);
    int at = std::clamp(in.iItem, 0, s.count());
    const DWORD style = styleOf(hwnd);
    // A sorting style overrides the requested index. The walk stops at the first item that belongs
    // after the new one, so items with equal texts stay in the order they were added. With both
    // styles set, ascending wins.
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool ascending = style & LVS_SORTASCENDING;
        at = 0;
        while (at < s.count()) {
            const int order =
                compareTexts(s.items[static_cast<std::size_t>(at)].text(0), item.text(0));
            if (ascending ? order > 0 : order < 0) break;
            ++at;
        }
    }
    s.items.insert(s.items.begin() + at, std::move(item));
    // Keeps the mark on the same item when the new one goes in at or before it. A mark of -1 is
    // below any position and stays.
    if (s.mark >= at) ++s.mark;
    InvalidateRect(hwnd, nullptr, TRUE);
    return at;
}

bool deleteItem(HWND hwnd, ListState& s, int index) {
    if (!s.valid(index)) return false;
    s.items.erase(s.items.begin() + index);
    // A deleted mark is forgotten, and a later one moves up with its item: deleting 2 turns a mark
    // of 5 into 4.
    if (s.mark == index) s.mark = -1;
    if (s.mark > index) --s.mark;
    // Keeps top from pointing past the end after the last items go; an empty list has top 0.
    s.top = std::clamp(s.top, 0, std::max(0, s.count() - 1));
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Copies a text into a caller's buffer, cut to fit and ended with a zero, and returns the bytes
// copied without that zero. A missing buffer or a capacity below 1 copies nothing, which also
// keeps capacity - 1 from going negative.
std::size_t copyText(const std::string& text, char* out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    // Cut at a character boundary, never inside a UTF-8 sequence.
    const std::size_t n = utf8PrefixLength(text, static_cast<std::size_t>(capacity - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

// Subitem 0 can be set without any columns; the others need a number below the column count.
// Growing the vector fills the skipped subitems with empty texts, and a null text stores an empty
// one. The caller has to repaint.
bool setText(ListState& s, int index, int sub_item, const char* text) {
    if (!s.valid(index) || sub_item < 0 || sub_item >= kMaxSubItems) return false;
    if (sub_item > 0 && sub_item >= static_cast<int>(s.columns.size())) return false;
    auto& texts = s.items[static_cast<std::size_t>(index)].texts;
    if (texts.size() <= static_cast<std::size_t>(sub_item))
        texts.resize(static_cast<std::size_t>(sub_item) + 1);
    texts[static_cast<std::size_t>(sub_item)] = text ? text : "";
    return true;
}

// Fills in just the fields named by the mask. A subitem without a text is reported as empty, and
// of the state only the bits in stateMask come back.
bool getItem(const ListState& s, LVITEMA& record) {
    if (!s.valid(record.iItem)) return false;
    const Item& item = s.items[static_cast<std::size_t>(record.iItem)];
    if (record.mask & LVIF_TEXT)
        copyText(item.text(record.iSubItem), record.pszText, record.cchTextMax);
    if (record.mask & LVIF_IMAGE) record.iImage = item.image;
    if (record.mask & LVIF_PARAM) record.lParam = item.param;
    if (record.mask & LVIF_STATE) record.state = item.state & record.stateMask;
    return true;
}

bool setItem(HWND hwnd, ListState& s, const LVITEMA& record) {
    if (!s.valid(record.iItem)) return false;
    // The text goes first because it is the part that can be turned down; a failure then leaves
    // the whole item untouched.
    if ((record.mask & LVIF_TEXT) && !setText(s, record.iItem, record.iSubItem, record.pszText))
        return false;
    Item& item = s.items[static_cast<std::size_t>(record.iItem)];
    if (record.mask & LVIF_IMAGE) item.image = record.iImage;
    if (record.mask & LVIF_PARAM) item.param = record.lParam;
    // Made as the program's change, so no notice goes out and the item reference above stays good.
    if (record.mask & LVIF_STATE)
        changeState(hwnd, s, record.iItem, record.state, record.stateMask, false);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Searches after start, or from the first item when start is negative. A param search takes
// precedence over a text one; texts are matched on subitem 0 regardless of case.
int findItem(const ListState& s, int start, const LVFINDINFOA& find) {
    const int n = s.count();
    const int first = start < 0 ? 0 : start + 1;
    // With LVFI_WRAP every item is looked at once, the starting one last: 5 items and a start of 3
    // give 4, 0, 1, 2, 3. Otherwise the search ends with the last item.
    const int span = (find.flags & LVFI_WRAP) ? n : n - first;
    for (int k = 0; k < span; ++k) {
        const int i = (first + k) % std::max(n, 1);
        const Item& item = s.items[static_cast<std::size_t>(i)];
        if (find.flags & LVFI_PARAM) {
            if (item.param == find.lParam) return i;
        } else if (find.psz != nullptr) {
            const std::string wanted = find.psz;
            const std::string& text = item.text(0);
            // For a partial match the item's text is cut to the length of the wanted one, so "Re"
            // finds "report". An item shorter than that does not match.
            const std::string head =
                (find.flags & LVFI_PARTIAL) ? text.substr(0, wanted.size()) : text;
            if (compareTexts(head, wanted) == 0) return i;
        }
    }
    return -1;
}

// Steps from start, leaving it out, to the next item that has all the wanted bits; with neither
// LVNI_SELECTED nor LVNI_FOCUSED asked for, any item will do. LVNI_ABOVE steps towards the front.
// A negative start begins at item 0, which is how a loop over the selected items starts.
int nextItem(const ListState& s, int start, UINT flags) {
    const bool above = flags & LVNI_ABOVE;
    const UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED);
    const int step = above ? -1 : 1;
    for (int i = start < 0 && !above ? 0 : start + step; i >= 0 && i < s.count(); i += step)
        if ((s.items[static_cast<std::size_t>(i)].state & wanted) == wanted) return i;
    return -1;
}

// A merge sort that ends whatever the compare function answers (it need not be a strict
// ordering: an answer that is never 0, or one that contradicts itself, is still safe).
template <typename Less>
void mergeSort(std::vector<int>& order, Less&& after) {
    std::vector<int> merged(order.size());
    // Merges runs of 1, 2, 4 and so on. Both run ends are cut to the size, so an odd tail is
    // carried over: with 5 entries the pass of width 4 merges the first four with the last one. An
    // entry from the right run goes first only if the left one must come after it, so equal
    // entries keep their order.
    for (std::size_t width = 1; width < order.size(); width *= 2) {
        for (std::size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, order.size());
            const std::size_t hi = std::min(lo + 2 * width, order.size());
            std::size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                merged[out++] = after(order[a], order[b]) ? order[b++] : order[a++];
            while (a < mid) merged[out++] = order[a++];
            while (b < hi) merged[out++] = order[b++];
        }
        // Each pass writes the whole of merged, which then becomes the input of the next one.
        order.swap(merged);
    }
}

// Sorts a vector of indices and moves the items once at the end, so they keep their places while
// the program's function runs and it may still read them by index. by_index decides whether that
// function gets the items' positions or their params.
bool sortItems(HWND hwnd, ListState& s, PFNLVCOMPARE compare, LPARAM data, bool by_index) {
    if (compare == nullptr || s.sorting) return false;
    std::vector<int> order(s.items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    s.sorting = true;
    mergeSort(order, [&](int a, int b) {
        const LPARAM first = by_index ? a : s.items[static_cast<std::size_t>(a)].param;
        const LPARAM second = by_index ? b : s.items[static_cast<std::size_t>(b)].param;
        // Only a positive answer puts the first item after the second; 0 leaves the two in their
        // present order.
        return compare(first, second, data) > 0;
    });
    s.sorting = false;
    std::vector<Item> sorted;
    sorted.reserve(s.items.size());
    int mark = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // The mark follows its item to the new place. With no mark the search finds nothing and it
        // stays -1.
        if (order[i] == s.mark) mark = static_cast<int>(i);
        sorted.push_back(std::move(s.items[static_cast<std::size_t>(order[i])]));
    }
    s.items.swap(sorted);
    s.mark = mark;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

// Widths with a special meaning for setColumnWidth: fit the widest text, or the widest of the
// texts and the heading.
inline constexpr int kAutoSize = -1;
inline constexpr int kAutoSizeUseHeader = -2;

bool setColumnWidth(HWND hwnd, ListState& s, int column, int width) {
    if (column < 0 || static_cast<std::size_t>(column) >= s.columns.size()) return false;
    Column& c = s.columns[static_cast<std::size_t>(column)];
    if (width == kAutoSize || width == kAutoSizeUseHeader) {
        int widest = width == kAutoSizeUseHeader ? textWidth(hwnd, c.heading) : 0;
        // Measures the text of every item, so the time this takes grows with the list.
        for (const Item& item : s.items)
            widest = std::max(widest, textWidth(hwnd, item.text(c.sub_item)));
        // Adds 12 pixels to the widest text. The first column also holds the check box and icon: a
        // text of 50 with 16 for each of them gives 94.
        width = widest + 12 + (column == 0 ? stateWidth(hwnd, s) + iconSize(s.small).cx : 0);
    }
    c.width = std::clamp(width, 0, 32767);
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

COLORREF colourOr(COLORREF colour, int system) {
    return colour == kSystemColour ? GetSysColor(system) : colour;
}

// The low two bits of a column format hold the alignment; other flags may be set beside them, so
// they are masked off before comparing.
UINT formatOf(int column_format) {
    if ((column_format & 3) == LVCFMT_RIGHT) return DT_RIGHT;
    if ((column_format & 3) == LVCFMT_CENTER) return DT_CENTER;
    return DT_LEFT;
}

// The rectangle is taken by value, so moving its sides in by 2 pixels does not affect the
// caller's. Stored texts are UTF-8 and are converted here, and a text too long for the cell ends
// in an ellipsis.
void drawText(HDC dc, const std::string& text, RECT rect, UINT align) {
    rect.left += 2;
    rect.right -= 2;
    const std::u16string units = utf8ToUtf16(text);
    DrawTextW(dc, units.data(), static_cast<int>(units.size()), &rect,
              align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paintHeader(HWND hwnd, const ListState& s, HDC dc) {
    const RECT client = clientOf(hwnd);
    RECT band{client.left, 0, client.right, kHeaderHeight};
    FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
    int left = 0;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (const Column& c : s.columns) {
        RECT cell{left, 0, left + c.width, kHeaderHeight};
        left += c.width;
        // A hidden column gets no edge and no heading.
        if (c.width <= 0) continue;
        // BF_ADJUST shrinks the cell to the area inside the edge, so the heading is not drawn over
        // the border.
        DrawEdge(dc, &cell, EDGE_RAISED, BF_RECT | BF_ADJUST);
        drawText(dc, c.heading, cell, formatOf(c.format));
    }
}

// Fills the background, draws the items in view and puts the header on top of them. The parent can
// take part through custom draw: record is shared with draw, so colours the parent writes into it
// while an item or subitem begins are the ones used below.
void paint(HWND hwnd, ListState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    const RECT client = cycle.client();
    const HBRUSH back = CreateSolidBrush(colourOr(s.back, COLOR_WINDOW));
    FillRect(dc, &client, back);
    // The brush is made anew for each paint, so it has to be deleted here or one would be lost
    // every time.
    DeleteObject(back);
    NMLVCUSTOMDRAW record{};
    CustomDraw draw(hwnd, dc, client, record.nmcd);
    if (!draw.begin()) return;
    const DWORD view = viewOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd);
    // Without the focus the selection is shown only with LVS_SHOWSELALWAYS, and then in the button
    // colours instead of the highlight.
    const bool show_selection = s.focused || (styleOf(hwnd) & LVS_SHOWSELALWAYS);
    for (int i = 0; i < s.count(); ++i) {
        const ItemLayout l = layoutOf(hwnd, s, i);
        // All items are walked, but those fully above the rows' area or below the client are
        // skipped. The row just above top ends exactly at the header's lower edge, hence the
        // less-or-equal.
        if (l.bounds.bottom <= headerHeight(hwnd) || l.bounds.top >= client.bottom) continue;
        const Item& item = s.items[static_cast<std::size_t>(i)];
        const bool selected = (item.state & LVIS_SELECTED) && show_selection;
        UINT state = selected ? CDIS_SELECTED : 0;
        if ((item.state & LVIS_FOCUSED) && s.focused) state |= CDIS_FOCUS;
        // Set again for every item, so a colour the parent chose for one item does not carry over
        // to the next. It is not reset between subitems.
        record.clrText =
            colourOr(s.text, selected && s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        record.clrTextBk = colourOr(s.text_back, COLOR_WINDOW);
        record.iSubItem = 0;
        if (draw.beginItem(static_cast<DWORD_PTR>(i), l.bounds, state, item.param)) {
            const UINT image_index = (item.state & LVIS_STATEIMAGEMASK) >> 12;
            if (s.states && image_index > 0) {
                // State images are numbered from 1, with 0 for none, while the image list counts
                // from 0.
                ImageList_Draw(s.states, static_cast<int>(image_index) - 1, dc, l.state_icon.left,
                               l.state_icon.top, ILD_TRANSPARENT);
            } else if ((s.extended & LVS_EX_CHECKBOXES) && image_index > 0) {
                const int middle = (l.state_icon.top + l.state_icon.bottom) / 2;
                // A box of 13 by 13 pixels, centred on the height of the state area.
                RECT box{l.state_icon.left + 1, middle - 6, l.state_icon.left + 14, middle + 7};
                DrawFrameControl(dc, &box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | (image_index == 2 ? DFCS_CHECKED : 0));
            }
            const HIMAGELIST images = view == LVS_ICON ? s.normal : s.small;
            if (images && item.image >= 0) {
                const SIZE size = iconSize(images);
                const int y =
                    view == LVS_ICON
                        ? l.icon.top
                        : l.icon.top + (l.icon.bottom - l.icon.top - static_cast<int>(size.cy)) / 2;
                ImageList_Draw(images, item.image, dc, l.icon.left, y, ILD_TRANSPARENT);
            }
            // At least one pass, so that a report without columns still goes through the drawing
            // of its label.
            const int columns =
                view == LVS_REPORT ? std::max(1, static_cast<int>(s.columns.size())) : 1;
            for (int c = 0; c < columns; ++c) {
                record.iSubItem = c;
                if (!draw.beginSubItem()) continue;
                RECT cell = view == LVS_REPORT ? subItemRect(hwnd, s, i, c) : l.label;
                // Without LVS_EX_FULLROWSELECT the selection covers the label of the first column
                // only.
                const bool band = selected && (c == 0 || (s.extended & LVS_EX_FULLROWSELECT));
                if (band) {
                    FillRect(dc, &cell,
                             GetSysColorBrush(s.focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
                } else if (record.clrTextBk != colourOr(s.back, COLOR_WINDOW)) {
                    const HBRUSH cell_back = CreateSolidBrush(record.clrTextBk);
                    FillRect(dc, &cell, cell_back);
                    DeleteObject(cell_back);
                }
                const int sub_item = view == LVS_REPORT && !s.columns.empty()
                                         ? s.columns[static_cast<std::size_t>(c)].sub_item
                                         : 0;
                const UINT align = view == LVS_ICON ? DT_CENTER
                                   : view == LVS_REPORT && !s.columns.empty()
                                       ? formatOf(s.columns[static_cast<std::size_t>(c)].format)
                                       : DT_LEFT;
                // A selected cell takes system colours, so a text colour set by the parent shows
                // only on cells without the selection band.
                const COLORREF old = SetTextColor(
                    dc, band ? GetSysColor(s.focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                             : record.clrText);
                if (enabled) {
                    drawText(dc, item.text(sub_item), cell, align);
                } else {
                    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
                    drawText(dc, item.text(sub_item), cell, align);
                }
                SetTextColor(dc, old);
            }
            if ((state & CDIS_FOCUS) != 0) {
                RECT focus = (s.extended & LVS_EX_FULLROWSELECT) ? l.bounds : l.label;
                DrawFocusRect(dc, &focus);
            }
            if ((s.extended & LVS_EX_GRIDLINES) && view == LVS_REPORT) {
                RECT line{l.bounds.left, l.bounds.bottom - 1, l.bounds.right, l.bounds.bottom};
                FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
            }
        }
        // Reached also when beginItem said no, so each begun item is ended.
        draw.endItem();
    }
    // Drawn after the rows, so that nothing of them remains over the header.
    if (headerHeight(hwnd) > 0) paintHeader(hwnd, s, dc);
    draw.end();
}

// Handles a press of either button and a double click: focus first, then the selection or check
// box, then the notice of the click, so that the parent sees the list as the click left it.
void onClick(HWND hwnd, ListState& s, UINT message, LPARAM lparam, WPARAM keys) {
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // The coordinates are read as signed 16-bit values, since a point left of or above the client
    // area is negative.
    LVHITTESTINFO hit{{static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                       static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)))},
                      0,
                      -1,
                      0};
    hitTest(hwnd, s, hit);
    const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
    // A press on the header ends here, without touching the selection or sending NM_CLICK. The
    // parent hears which column was pressed and does any sorting itself.
    if (message == WM_LBUTTONDOWN && hit.pt.y < headerHeight(hwnd)) {
        const int column = columnAt(s, hit.pt.x);
        if (column >= 0 && !(styleOf(hwnd) & LVS_NOSORTHEADER))
            notifyItem(hwnd, LVN_COLUMNCLICK, -1, column, 0, 0, 0, hit.pt);
        return;
    }
    if (hit.iItem < 0) {
        // A plain press on empty space deselects everything; with ctrl or shift held the selection
        // is kept.
        if (!ctrl && !shift) clearSelection(hwnd, s, -1, true);
    } else if (message != WM_LBUTTONDBLCLK && (hit.flags & LVHT_ONITEMSTATEICON) &&
               (s.extended & LVS_EX_CHECKBOXES)) {
        toggleCheck(hwnd, s, hit.iItem);
    } else if (message == WM_RBUTTONDOWN) {
        // A right press on a selected item keeps the whole selection, so that a menu can act on
        // all of it. On any other item it selects that item alone.
        if (!(s.items[static_cast<std::size_t>(hit.iItem)].state & LVIS_SELECTED))
            chooseByPerson(hwnd, s, hit.iItem, false, false, false);
    } else {
        chooseByPerson(hwnd, s, hit.iItem, ctrl, shift, false);
    }
    if (message == WM_LBUTTONDOWN) notifyActivate(hwnd, NM_CLICK, hit, s);
    if (message == WM_RBUTTONDOWN) notifyActivate(hwnd, NM_RCLICK, hit, s);
    if (message == WM_LBUTTONDBLCLK) {
        notifyActivate(hwnd, NM_DBLCLK, hit, s);
        // Checked again, as the parent may have removed items while handling the earlier notices.
        if (s.valid(hit.iItem)) notifyActivate(hwnd, LVN_ITEMACTIVATE, hit, s);
    }
}

void onKey(HWND hwnd, ListState& s, int key) {
    NMLVKEYDOWN record{};
    record.hdr = headerOf(hwnd, LVN_KEYDOWN);
    record.wVKey = static_cast<WORD>(key);
    // Sent even when the list is empty. The parent may add or delete items in response, so
    // everything below looks at the list afresh.
    sendToParent(hwnd, record);
    if (s.items.empty()) return;
    const int from = focusedItem(s);
    if (key == VK_SPACE) {
        if (!s.valid(from)) return;
        // Space toggles the check box where there are any, otherwise it acts like a click on the
        // focused item. It is passed on as no keyboard move, because ctrl would then shift the
        // focus alone and not toggle the item.
        if (s.extended & LVS_EX_CHECKBOXES)
            toggleCheck(hwnd, s, from);
        else
            chooseByPerson(hwnd, s, from, GetKeyState(VK_CONTROL) < 0, false, false);
        return;
    }
    const int to = keyTarget(hwnd, s, from, key);
    if (!s.valid(to)) return;
    chooseByPerson(hwnd, s, to, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0, true);
}

template <typename Record>
Record* recordOf(LPARAM lparam) {
    return reinterpret_cast<Record*>(lparam);
}

// The single entry point for all messages to a list view. The state attached at WM_NCCREATE lives
// until WM_NCDESTROY; outside that span messages get the default handling. Messages from the
// program change the list through calls with by_person false, while mouse and key messages go to
// onClick and onKey, which notify the parent.
LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ListState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<ListState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    // Most messages carry an item or column here; the cast turns a wparam made from -1 back into
    // -1.
    const int index = static_cast<int>(wparam);
    // While the program's compare function runs, the list does not change under it.
    const bool changes = message == LVM_INSERTITEMA || message == LVM_DELETEITEM ||
                         message == LVM_DELETEALLITEMS || message == LVM_SETITEMA ||
                         message == LVM_SETITEMTEXTA || message == LVM_SETITEMSTATE ||
                         message == LVM_INSERTCOLUMNA || message == LVM_DELETECOLUMN ||
                         message == LVM_SORTITEMS || message == LVM_SORTITEMSEX;
    // An insert reports failure as -1, since 0 would be a valid index.
    if (s->sorting && changes) return message == LVM_INSERTITEMA ? -1 : FALSE;
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LVM_GETITEMCOUNT:
            return s->count();
        case LVM_INSERTITEMA: {
            const auto* in = recordOf<const LVITEMA>(lparam);
            return in ? insertItem(hwnd, *s, *in) : -1;
        }
        case LVM_DELETEITEM:
            return deleteItem(hwnd, *s, index) ? TRUE : FALSE;
        case LVM_DELETEALLITEMS:
            s->items.clear();
            s->top = 0;
            s->mark = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETITEMA: {
            auto* record = recordOf<LVITEMA>(lparam);
            return record && getItem(*s, *record) ? TRUE : FALSE;
        }
        case LVM_SETITEMA: {
            const auto* record = recordOf<const LVITEMA>(lparam);
            return record && setItem(hwnd, *s, *record) ? TRUE : FALSE;
        }
        case LVM_GETITEMTEXTA: {
            auto* record = recordOf<LVITEMA>(lparam);
            // An invalid index copies nothing and leaves the caller's buffer as it was.
            if (record == nullptr || !s->valid(index)) return 0;
            return static_cast<LRESULT>(
                copyText(s->items[static_cast<std::size_t>(index)].text(record->iSubItem),
                         record->pszText, record->cchTextMax));
        }
        case LVM_SETITEMTEXTA: {
            const auto* record = recordOf<const LVITEMA>(lparam);
            if (record == nullptr || !setText(*s, index, record->iSubItem, record->pszText))
                return FALSE;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            return s->valid(index)
                       ? static_cast<LRESULT>(s->items[static_cast<std::size_t>(index)].state &
                                              static_cast<UINT>(lparam))
                       : 0;
        case LVM_SETITEMSTATE: {
            const auto* record = recordOf<const LVITEMA>(lparam);
            if (record == nullptr) return FALSE;
            // The count is read on each pass, but the program's changes send no notices, so it
            // does not move here.
            if (index == -1) {  // every item
                for (int i = 0; i < s->count(); ++i)
                    changeState(hwnd, *s, i, record->state, record->stateMask, false);
                return TRUE;
            }
            return changeState(hwnd, *s, index, record->state, record->stateMask, false) ? TRUE
                                                                                         : FALSE;
        }
        case LVM_GETNEXTITEM:
            return nextItem(*s, index, static_cast<UINT>(lparam));
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(s->items.begin(), s->items.end(),
                                 [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
        case LVM_GETSELECTIONMARK:
            return s->mark;
        case LVM_SETSELECTIONMARK: {
            const int old = s->mark;
            // An index outside the list clears the mark, so that chooseByPerson does not stretch a
            // range from a missing item.
            s->mark = s->valid(static_cast<int>(lparam)) ? static_cast<int>(lparam) : -1;
            return old;
        }
        case LVM_FINDITEMA: {
            const auto* find = recordOf<const LVFINDINFOA>(lparam);
            return find ? findItem(*s, index, *find) : -1;
        }
        case LVM_ENSUREVISIBLE:
            if (!s->valid(index)) return FALSE;
            ensureVisible(hwnd, *s, index);
            return TRUE;
        case LVM_GETTOPINDEX:
            // In the icon views top is a grid row and not an item index, so 0 is answered instead.
            return viewOf(hwnd) == LVS_REPORT || viewOf(hwnd) == LVS_LIST ? s->top : 0;
        case LVM_GETCOUNTPERPAGE:
            return countPerPage(hwnd, *s);
        case LVM_GETITEMRECT: {
            // The rectangle is both input and output: its left says which part is wanted. It is
            // read in full before the result is written over it.
            auto* rect = recordOf<RECT>(lparam);
            if (rect == nullptr || !s->valid(index)) return FALSE;
            const ItemLayout l = layoutOf(hwnd, *s, index);
            *rect = rect->left == LVIR_ICON    ? l.icon
                    : rect->left == LVIR_LABEL ? l.label
                                               : l.bounds;
            return TRUE;
        }
        case LVM_GETSUBITEMRECT: {
            auto* rect = recordOf<RECT>(lparam);
            // Here top carries the column number on the way in. Column 0 is accepted even when
            // there are no columns, because every item has a label.
            if (rect == nullptr || !s->valid(index) || rect->top < 0 ||
                static_cast<std::size_t>(rect->top) >= std::max<std::size_t>(1, s->columns.size()))
                return FALSE;
            *rect = subItemRect(hwnd, *s, index, rect->top);
            return TRUE;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* hit = recordOf<LVHITTESTINFO>(lparam);
            if (hit == nullptr) return -1;
            hitTest(hwnd, *s, *hit);
            // The plain hit test reports no column; callers who want one use LVM_SUBITEMHITTEST.
            if (message == LVM_HITTEST) hit->iSubItem = 0;
            return hit->iItem;
        }
        case LVM_SORTITEMS:
        case LVM_SORTITEMSEX:
            return sortItems(hwnd, *s, reinterpret_cast<PFNLVCOMPARE>(lparam),
                             static_cast<LPARAM>(wparam), message == LVM_SORTITEMSEX)
                       ? TRUE
                       : FALSE;
        case LVM_INSERTCOLUMNA: {
            const auto* in = recordOf<const LVCOLUMNA>(lparam);
            if (in == nullptr || s->columns.size() >= static_cast<std::size_t>(kMaxSubItems))
                return -1;
            Column column;
            // An index past the end appends the column, and a negative one puts it first.
            const int at = std::clamp(index, 0, static_cast<int>(s->columns.size()));
            column.heading = (in->mask & LVCF_TEXT) && in->pszText ? in->pszText : "";
            column.width = (in->mask & LVCF_WIDTH) ? std::clamp(in->cx, 0, 32767) : 0;
            column.format = (in->mask & LVCF_FMT) ? in->fmt : LVCFMT_LEFT;
            // Without LVCF_SUBITEM the column shows the subitem whose number equals its own
            // position. The limit of 255 matches kMaxSubItems.
            column.sub_item = (in->mask & LVCF_SUBITEM) ? std::clamp(in->iSubItem, 0, 255) : at;
            s->columns.insert(s->columns.begin() + at, std::move(column));
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case LVM_DELETECOLUMN:
            if (index < 0 || static_cast<std::size_t>(index) >= s->columns.size()) return FALSE;
            // Only the column goes; the items keep their texts for that subitem.
            s->columns.erase(s->columns.begin() + index);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETCOLUMNA:
        case LVM_SETCOLUMNA: {
            auto* record = recordOf<LVCOLUMNA>(lparam);
            if (record == nullptr || index < 0 ||
                static_cast<std::size_t>(index) >= s->columns.size())
                return FALSE;
            Column& column = s->columns[static_cast<std::size_t>(index)];
            if (message == LVM_GETCOLUMNA) {
                if (record->mask & LVCF_TEXT)
                    copyText(column.heading, record->pszText, record->cchTextMax);
                if (record->mask & LVCF_WIDTH) record->cx = column.width;
                if (record->mask & LVCF_FMT) record->fmt = column.format;
                if (record->mask & LVCF_SUBITEM) record->iSubItem = column.sub_item;
                return TRUE;
            }
            if ((record->mask & LVCF_TEXT) && record->pszText) column.heading = record->pszText;
            if (record->mask & LVCF_WIDTH) column.width = std::clamp(record->cx, 0, 32767);
            if (record->mask & LVCF_FMT) column.format = record->fmt;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            return index >= 0 && static_cast<std::size_t>(index) < s->columns.size()
                       ? s->columns[static_cast<std::size_t>(index)].width
                       : 0;
        case LVM_SETCOLUMNWIDTH:
            // The width travels in the low word, so it is read as a signed 16-bit value to bring
            // back -1 and -2, the two automatic widths.
            return setColumnWidth(hwnd, *s, index, static_cast<std::int16_t>(LOWORD(lparam)))
                       ? TRUE
                       : FALSE;
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return s->extended;
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const DWORD old = s->extended;
            // A mask of 0 means all styles, so the new value then replaces the old one whole. With
            // a mask, bits outside it are kept: mask 1 and value 0 clear just that bit.
            const DWORD mask = wparam ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
            s->extended = (old & ~mask) | (static_cast<DWORD>(lparam) & mask);
            // Items from before check boxes were switched on have no state image and would show no
            // box, so they become unchecked. Those that already have an image keep it.
            if ((s->extended & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                for (Item& item : s->items)
                    if (!(item.state & LVIS_STATEIMAGEMASK)) item.state |= INDEXTOSTATEIMAGEMASK(1);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wparam == LVSIL_SMALL   ? s->small
                                             : wparam == LVSIL_STATE ? s->states
                                                                     : s->normal);
        case LVM_SETIMAGELIST: {
            // A reference to the chosen slot, so reading the old handle and storing the new one go
            // to the same field. The old list is handed back to the caller and not destroyed.
            HIMAGELIST& slot = wparam == LVSIL_SMALL   ? s->small
                               : wparam == LVSIL_STATE ? s->states
                                                       : s->normal;
            const HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETBKCOLOR:
            return colourOr(s->back, COLOR_WINDOW);
        case LVM_SETBKCOLOR:
        case LVM_SETTEXTCOLOR:
        case LVM_SETTEXTBKCOLOR:
            (message == LVM_SETBKCOLOR     ? s->back
             : message == LVM_SETTEXTCOLOR ? s->text
                                           : s->text_back) = static_cast<COLORREF>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
            onClick(hwnd, *s, message, lparam, wparam);
            return 0;
        case WM_KEYDOWN:
            onKey(hwnd, *s, static_cast<int>(wparam));
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Stored before the repaint and the notice, so that both already see the new focus.
            s->focused = message == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, FALSE);
            notifyPlain(hwnd, s->focused ? NM_SETFOCUS : NM_KILLFOCUS);
            return 0;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerListViewClass() { registerControlClass(WC_LISTVIEWA, procedure, CS_DBLCLKS); }

}  // namespace platform::ui

// The CListCtrl methods below turn their arguments into messages for the window procedure above
// and keep no state of their own.
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int sub_item) {
    LVCOLUMNA record{};
    record.mask = LVCF_TEXT | LVCF_FMT;
    // The cast is needed because the record is also used for reading texts out; the insert only
    // reads through it.
    record.pszText = const_cast<char*>(heading);
    record.fmt = format;
    // A width or subitem of -1 stands for one that was not given: its mask bit stays clear, and
    // the column gets width 0 or the subitem of its position.
    if (width != -1) {
        record.mask |= LVCF_WIDTH;
        record.cx = width;
    }
    if (sub_item != -1) {
        record.mask |= LVCF_SUBITEM;
        record.iSubItem = sub_item;
    }
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column),
                                        reinterpret_cast<LPARAM>(&record)));
}

BOOL CListCtrl::DeleteColumn(int column) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column)));
}

int CListCtrl::GetColumnWidth(int column) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    // Only the low word is used, which is enough for -1 and -2 to pass as 0xFFFF and 0xFFFE and be
    // read back as signed.
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                                         MAKELONG(static_cast<WORD>(width), 0)));
}

int CListCtrl::InsertItem(int index, const char* text, int image) {
    LVITEMA record{};
    // A negative image is left out of the mask, so the item keeps its default of no image.
    record.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
    record.iItem = index;
    record.pszText = const_cast<char*>(text);
    record.iImage = image;
    return InsertItem(&record);
}

int CListCtrl::InsertItem(const LVITEMA* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::DeleteItem(int index) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)));
}

BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

std::string CListCtrl::GetItemText(int index, int sub_item) const {
    // Grows the buffer until the whole text fits.
    for (std::size_t size = 256; size <= (1u << 24); size *= 4) {
        std::string buffer(size, '\0');
        LVITEMA record{};
        record.iSubItem = sub_item;
        record.pszText = buffer.data();
        record.cchTextMax = static_cast<int>(size);
        const auto length = static_cast<std::size_t>(SendMessage(
            LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&record)));
        // copyText may stop up to 3 bytes early so as not to split a UTF-8 character, and one more
        // byte goes to the zero, so a length within 4 of the size may mean a cut text. With 256
        // bytes, lengths up to 251 are accepted; above that the buffer is made four times larger.
        if (length + 4 < size) return buffer.substr(0, length);
    }
    // Given up after a buffer of 16 MiB; a text that does not fit is reported as empty.
    return std::string();
}

BOOL CListCtrl::SetItemText(int index, int sub_item, const char* text) {
    LVITEMA record{};
    record.iSubItem = sub_item;
    record.pszText = const_cast<char*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(&record)));
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    LVITEMA record{};
    record.mask = LVIF_PARAM;
    record.iItem = index;
    // If the index is invalid the record stays zeroed, so the answer is 0, the same as for an item
    // whose data is 0.
    GetItem(&record);
    return static_cast<DWORD_PTR>(record.lParam);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    LVITEMA record{};
    record.mask = LVIF_PARAM;
    record.iItem = index;
    record.lParam = static_cast<LPARAM>(data);
    return SetItem(&record);
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    LVITEMA record{};
    record.state = state;
    record.stateMask = mask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(&record)));
}

BOOL CListCtrl::GetItem(LVITEMA* item) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CListCtrl::SetItem(const LVITEMA* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)));
}

int CListCtrl::GetNextItem(int index, int flags) const {
    return static_cast<int>(
        SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(index), static_cast<LPARAM>(flags)));
}

UINT CListCtrl::GetSelectedCount() const {
    return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT));
}

int CListCtrl::GetSelectionMark() const {
    return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK));
}

int CListCtrl::SetSelectionMark(int index) {
    return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, static_cast<LPARAM>(index)));
}

int CListCtrl::FindItem(const LVFINDINFOA* find, int start) const {
    return static_cast<int>(
        SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
}

BOOL CListCtrl::EnsureVisible(int index, BOOL partial_ok) {
    return static_cast<BOOL>(
        SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partial_ok));
}

int CListCtrl::GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }

int CListCtrl::GetCountPerPage() const {
    return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE));
}

BOOL CListCtrl::GetItemRect(int index, RECT* rect, UINT code) const {
    if (rect == nullptr) return FALSE;
    // The code of the wanted part is passed in left, so the caller's rectangle is overwritten even
    // if the call then fails.
    rect->left = static_cast<LONG>(code);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CListCtrl::HitTest(POINT point, UINT* flags) const {
    // The item starts as -1, a miss, until the window fills in the record.
    LVHITTESTINFO hit{point, 0, -1, 0};
    SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (flags) *flags = hit.flags;
    return hit.iItem;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    // The compare function gets the two items' params; with SortItemsEx it gets their positions
    // from before the sort. The data goes along unchanged as its third argument.
    return static_cast<BOOL>(
        SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}

BOOL CListCtrl::SortItemsEx(PFNLVCOMPARE compare, DWORD_PTR data) {
    return static_cast<BOOL>(
        SendMessage(LVM_SORTITEMSEX, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}

DWORD CListCtrl::GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
    return static_cast<DWORD>(
        SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}

BOOL CListCtrl::GetCheck(int index) const {
    // An item without a box, or an index outside the list, has state image 0 and so counts as
    // unchecked.
    return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

BOOL CListCtrl::SetCheck(int index, BOOL check) {
    // Goes the program's way, so unlike a click on the box it sends no notification to the parent.
    return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}

HIMAGELIST CListCtrl::SetImageList(HIMAGELIST list, int which) {
    // Returns the list that was set before, or null. The control stores just the handle, so the
    // new list has to exist for as long as it is set here.
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
}

HIMAGELIST CListCtrl::GetImageList(int which) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}
