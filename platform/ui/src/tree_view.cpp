// Tree views: items with real state, laid out in rows; a person's clicks and keys are heard.
#include "platform/ui/tree_view.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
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

// Keeps a tree of items and shows its open part as rows of equal height. An item's address is its
// handle: insert puts it into live, forget takes it out, and a handle from a caller is looked up
// there before it is read. The CTreeCtrl methods at the end send messages to procedure, which acts
// on the window's TreeState without notifying the parent. Clicks and keys that select or expand
// use the same functions, but ask the parent first and tell it afterwards. Painting and hit tests
// share rowsOf and layoutOf, so both see the same geometry.
struct FlarionTreeItem {
    std::string text;
    int image = 0;
    int selected_image = 0;
    // TVIS_ bits: selected, expanded, and in bits 12 to 15 the number of the state image, which
    // the check boxes use.
    UINT state = 0;
    LPARAM param = 0;
    FlarionTreeItem* parent = nullptr;
    // Owns the subtree. Each child has its own allocation, so its address, and with it the handle,
    // stays the same when the vector grows or shifts.
    std::vector<std::unique_ptr<FlarionTreeItem>> children;
};

namespace platform::ui {

namespace {

using Item = FlarionTreeItem;

constexpr int kRowHeight = 18;
constexpr std::size_t kMaxItems = 1u << 20;

struct TreeState : ControlState {
    // Parent of the top-level items. It is never put into live, so its address is not accepted as
    // a handle.
    Item root;
    std::set<const Item*> live;  // handles given out and not deleted
    // Null or an item in live. TVIS_SELECTED is set on this item alone, so both have to change
    // together, as select does.
    Item* selected = nullptr;
    HIMAGELIST normal = nullptr;
    HIMAGELIST states = nullptr;
    int indent = 19;
    bool focused = false;

    // Looks the pointer up without reading through it, so the handle of a deleted item can be
    // tested before use.
    bool valid(const Item* item) const { return item != nullptr && live.count(item) != 0; }
};

// Counts the ancestors below the root: a top-level item gives 0 and its child 1, as the loop stops
// at the root, whose parent is null.
int levelOf(const Item* item) {
    int level = 0;
    for (const Item* at = item->parent; at != nullptr && at->parent != nullptr; at = at->parent)
        ++level;
    return level;
}

bool expanded(const Item* item) { return (item->state & TVIS_EXPANDED) != 0; }

// The rows shown: every item whose ancestors are all expanded, in tree order.
void visibleRows(const Item& from, std::vector<Item*>& out) {
    // The starting item is not listed and its own expanded bit is not looked at, which is why the
    // root counts as open.
    for (const auto& child : from.children) {
        out.push_back(child.get());
        if (expanded(child.get())) visibleRows(*child, out);
    }
}

// Built afresh on each call, since an insert, a deletion or an expansion changes it. An item's
// index here times kRowHeight is its top edge in the client area; painting, hit tests and
// TVM_GETITEMRECT rely on that.
std::vector<Item*> rowsOf(TreeState& s) {
    std::vector<Item*> rows;
    visibleRows(s.root, rows);
    return rows;
}

int imageWidth(HIMAGELIST list) {
    int cx = 0, cy = 0;
    return ImageList_GetIconSize(list, &cx, &cy) ? cx : 0;
}

// Where the parts of a row lie, from the left: indent, button, state image, image, text.
struct RowLayout {
    RECT row{};
    RECT button{};
    RECT state_icon{};
    RECT icon{};
    RECT label{};
};

// Places the parts of one row from left to right; index is the item's place in rowsOf. Take an
// indent of 19, TVS_LINESATROOT, 16-pixel images and no state images: a child of a top-level item
// gets x = 19 + 19 = 38, so its button spans 19 to 38, its image 38 to 54, and its label starts at
// 56. At index 3 the top is 3 * 18 = 54. With a null measure_dc the function borrows a device
// context and releases it.
RowLayout layoutOf(HWND hwnd, TreeState& s, const Item* item, int index, HDC measure_dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    RowLayout l;
    const int top = index * kRowHeight;
    l.row = RECT{client.left, top, client.right, top + kRowHeight};
    const DWORD style = styleOf(hwnd);
    int x = levelOf(item) * s.indent;
    if (style & TVS_LINESATROOT) x += s.indent;
    l.button = RECT{x - s.indent, top, x, top + kRowHeight};
    const int state_width = s.states ? imageWidth(s.states) : 0;
    l.state_icon = RECT{x, top, x + state_width, top + kRowHeight};
    x += state_width;
    const int icon_width = s.normal ? imageWidth(s.normal) : 0;
    l.icon = RECT{x, top, x + icon_width, top + kRowHeight};
    x += icon_width + (icon_width ? 2 : 0);
    SIZE extent{0, 0};
    const std::u16string units = utf8ToUtf16(item->text);
    const HDC dc = measure_dc ? measure_dc : GetDC(hwnd);
    // The width depends on the font, so the control's own is selected for measuring. The old one
    // goes back before the context is released or drawn with again.
    const HGDIOBJ old = SelectObject(dc, controlFont(hwnd));
    GetTextExtentPoint32W(dc, units.data(), static_cast<int>(units.size()), &extent);
    SelectObject(dc, old);
    if (measure_dc == nullptr) ReleaseDC(hwnd, dc);
    // Four pixels wider than the text: paint starts it 2 pixels in, which leaves 2 on the right.
    l.label = RECT{x, top, x + extent.cx + 4, top + kRowHeight};
    return l;
}

bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Copies the same fields whatever mask says and leaves the text buffer to the caller. For a null
// item it sets just mask and handle, so the rest of notify's zeroed record stays zero.
void fill(const Item* item, UINT mask, TVITEMA& out) {
    out.mask = mask;
    out.hItem = const_cast<Item*>(item);
    if (item == nullptr) return;
    out.state = item->state;
    out.stateMask = 0xFFFF;
    out.iImage = item->image;
    out.iSelectedImage = item->selected_image;
    out.cChildren = item->children.empty() ? 0 : 1;
    out.lParam = item->param;
}

// Waits for the parent's answer, which select and expand take as a veto when it is not zero.
// Without a parent the result is 0, so the change goes ahead.
LRESULT notify(HWND hwnd, UINT code, UINT action, const Item* old_item, const Item* new_item) {
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return 0;
    NMTREEVIEWA record{};
    record.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    record.action = action;
    fill(old_item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, record.itemOld);
    fill(new_item, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM, record.itemNew);
    return SendMessageA(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

void notifyClick(HWND hwnd) {
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), NM_CLICK};
    SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// by_person holds the cause, a TVC_ value, when a click or key is behind the change; the parent
// may then refuse it, and hears of it once it is done. When empty, the change is made without
// notifying. A null item clears the selection.
void select(HWND hwnd, TreeState& s, Item* item, std::optional<UINT> by_person) {
    if (item == s.selected) return;
    if (by_person && notify(hwnd, TVN_SELCHANGINGA, *by_person, s.selected, item) != 0) return;
    Item* old = s.selected;
    if (old != nullptr) old->state &= ~TVIS_SELECTED;
    s.selected = item;
    if (item != nullptr) item->state |= TVIS_SELECTED;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (by_person) notify(hwnd, TVN_SELCHANGEDA, *by_person, old, item);
}

// Returns true when the item was already in the wanted state, without notifying, or has been
// brought to it. False means a null item, an unknown code or a veto. On collapse the search for
// the selection starts at its parent, so an item that is itself selected simply keeps the
// selection.
bool expand(HWND hwnd, TreeState& s, Item* item, WPARAM code, bool by_person) {
    if (item == nullptr) return false;
    const bool open = code == TVE_TOGGLE ? !expanded(item) : code == TVE_EXPAND;
    if (code != TVE_TOGGLE && code != TVE_EXPAND && code != TVE_COLLAPSE) return false;
    if (open == expanded(item)) return true;
    const UINT action = open ? static_cast<UINT>(TVE_EXPAND) : static_cast<UINT>(TVE_COLLAPSE);
    if (by_person && notify(hwnd, TVN_ITEMEXPANDINGA, action, nullptr, item) != 0) return false;
    item->state = open ? item->state | TVIS_EXPANDED : item->state & ~TVIS_EXPANDED;
    // A selection hidden by collapsing moves to the collapsed item.
    if (!open)
        for (Item* at = s.selected ? s.selected->parent : nullptr; at; at = at->parent)
            if (at == item)
                select(hwnd, s, item, by_person ? std::optional<UINT>(TVC_UNKNOWN) : std::nullopt);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (by_person) notify(hwnd, TVN_ITEMEXPANDEDA, action, nullptr, item);
    return true;
}

// Takes the item and its whole subtree out of live, and clears the selection if it lies there. It
// walks through the children, so it has to run before they are freed.
void forget(TreeState& s, const Item* item) {
    s.live.erase(item);
    if (s.selected == item) s.selected = nullptr;
    for (const auto& child : item->children) forget(s, child.get());
}

// The item must be live, because its parent is read at once. Erasing the unique_ptr frees the item
// and its descendants, hence forget comes first.
bool removeItem(TreeState& s, Item* item) {
    Item* parent = item->parent;
    auto& siblings = parent->children;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [&](const auto& p) { return p.get() == item; });
    if (found == siblings.end()) return false;
    forget(s, item);
    siblings.erase(found);
    return true;
}

// Returns null when the tree is full or the parent is not a live item. If hInsertAfter is null or
// names no child of this parent, the item goes to the end.
Item* insert(TreeState& s, const TVINSERTSTRUCTA& in) {
    if (s.live.size() >= kMaxItems) return nullptr;
    Item* parent = in.hParent == nullptr || in.hParent == TVI_ROOT ? &s.root : in.hParent;
    if (parent != &s.root && !s.valid(parent)) return nullptr;
    auto item = std::make_unique<Item>();
    const TVITEMA& from = in.item;
    if ((from.mask & TVIF_TEXT) && from.pszText != nullptr) item->text = from.pszText;
    if (from.mask & TVIF_IMAGE) item->image = from.iImage;
    if (from.mask & TVIF_SELECTEDIMAGE) item->selected_image = from.iSelectedImage;
    if (from.mask & TVIF_PARAM) item->param = from.lParam;
    // TVIS_SELECTED is dropped, as setting it here would leave s.selected pointing elsewhere.
    if (from.mask & TVIF_STATE) item->state = from.state & from.stateMask & ~TVIS_SELECTED;
    item->parent = parent;
    auto& siblings = parent->children;
    auto at = siblings.end();
    if (in.hInsertAfter == TVI_FIRST) {
        at = siblings.begin();
    } else if (in.hInsertAfter == TVI_SORT) {
        // The item goes before the first sibling with a greater text, compared by bytes: "bee"
        // lands between "ant" and "cat", and an equal text goes after its twin. The result is
        // sorted if the siblings already were.
        at = std::find_if(siblings.begin(), siblings.end(),
                          [&](const auto& p) { return p->text > item->text; });
    } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter != nullptr) {
        const auto after = std::find_if(siblings.begin(), siblings.end(),
                                        [&](const auto& p) { return p.get() == in.hInsertAfter; });
        if (after != siblings.end()) at = after + 1;
    }
    // Taken before the move, which leaves item null.
    Item* made = item.get();
    siblings.insert(at, std::move(item));
    s.live.insert(made);
    return made;
}

Item* nextItem(TreeState& s, const Item* item, WPARAM code) {
    // These three codes start from the tree and ignore item, so null will do. The others start
    // from the item, which has to be live before its parent or children are read.
    if (code != TVGN_ROOT && code != TVGN_CARET && code != TVGN_FIRSTVISIBLE && !s.valid(item))
        return nullptr;
    const auto sibling = [&](int step) -> Item* {
        const auto& siblings = item->parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == item) {
                // Signed, so that stepping back from index 0 gives -1 and is caught instead of
                // wrapping to a huge number.
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) + step;
                if (at < 0 || at >= static_cast<std::ptrdiff_t>(siblings.size())) return nullptr;
                return siblings[static_cast<std::size_t>(at)].get();
            }
        return nullptr;
    };
    switch (code) {
        case TVGN_ROOT:
        // Rows start at the top of the client area with no scroll offset, so the first visible
        // item is the first top-level one.
        case TVGN_FIRSTVISIBLE:
            return s.root.children.empty() ? nullptr : s.root.children.front().get();
        case TVGN_CARET:
            return s.selected;
        case TVGN_NEXT:
            return sibling(1);
        case TVGN_PREVIOUS:
            return sibling(-1);
        case TVGN_PARENT:
            return item->parent == &s.root ? nullptr : item->parent;
        case TVGN_CHILD:
            return item->children.empty() ? nullptr : item->children.front().get();
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const auto rows = rowsOf(s);
            const auto found = std::find(rows.begin(), rows.end(), item);
            // An item below a collapsed ancestor has no row, and so no visible neighbours.
            if (found == rows.end()) return nullptr;
            if (code == TVGN_NEXTVISIBLE) return found + 1 == rows.end() ? nullptr : *(found + 1);
            return found == rows.begin() ? nullptr : *(found - 1);
        }
        default:
            return nullptr;
    }
}

// Sets hItem for a point anywhere in a row's height, also in the indent or right of the text; the
// flags tell which part was met. Parts are tried from the label leftwards. What no part claims
// counts as indent, such as the 2-pixel gap after an image or the button area of an item without
// children.
void hitTest(HWND hwnd, TreeState& s, TVHITTESTINFO& hit) {
    hit.hItem = nullptr;
    hit.flags = TVHT_NOWHERE;
    const auto rows = rowsOf(s);
    // Has to come before the division: -5 / 18 is 0 in C++ and would hit the first row. A y of 40
    // gives index 2, the third row.
    if (hit.pt.y < 0) return;
    const int index = hit.pt.y / kRowHeight;
    if (index >= static_cast<int>(rows.size())) {
        hit.flags = TVHT_NOWHERE | TVHT_BELOW;
        return;
    }
    Item* item = rows[static_cast<std::size_t>(index)];
    const RowLayout l = layoutOf(hwnd, s, item, index, nullptr);
    hit.hItem = item;
    if (inside(l.label, hit.pt))
        hit.flags = TVHT_ONITEMLABEL;
    else if (inside(l.icon, hit.pt))
        hit.flags = TVHT_ONITEMICON;
    else if (inside(l.state_icon, hit.pt))
        hit.flags = TVHT_ONITEMSTATEICON;
    else if (inside(l.button, hit.pt) && !item->children.empty())
        hit.flags = TVHT_ONITEMBUTTON;
    else if (hit.pt.x >= l.label.right)
        hit.flags = TVHT_ONITEMRIGHT;
    else
        hit.flags = TVHT_ONITEMINDENT;
}

// State image 1 means clear and 2 means checked, as GetCheck reads them. So 0x1000 becomes 0x2000
// and the reverse, and an item with no state image becomes checked. The other state bits are kept.
void toggleCheck(HWND hwnd, Item* item) {
    const UINT index = (item->state & TVIS_STATEIMAGEMASK) >> 12;
    item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(index == 2 ? 1 : 2);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void paint(HWND hwnd, TreeState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    const RECT client = cycle.client();
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // The parent reads the tree's own record (level, colours), not just the common part.
    NMTVCUSTOMDRAW record{};
    CustomDraw draw(hwnd, dc, client, record.nmcd);
    if (!draw.begin()) return;
    const auto rows = rowsOf(s);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Item* item = rows[i];
        const RowLayout l = layoutOf(hwnd, s, item, static_cast<int>(i), dc);
        const bool selected = item == s.selected;
        UINT state = selected ? CDIS_SELECTED : 0;
        if (selected && s.focused) state |= CDIS_FOCUS;
        record.iLevel = levelOf(item);
        // Set before beginItem so that the parent can replace the text colour, which is read back
        // for SetTextColor. Both colours are set again for each row, so a change does not carry
        // over to the next.
        record.clrText = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        record.clrTextBk = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        if (draw.beginItem(reinterpret_cast<DWORD_PTR>(item), l.row, state, item->param)) {
            const UINT state_image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
            // Number 0 means no state image, so the picture at index 0 of the list is not drawn.
            if (s.states && state_image > 0)
                ImageList_Draw(s.states, static_cast<int>(state_image), dc, l.state_icon.left,
                               l.state_icon.top, ILD_TRANSPARENT);
            if (s.normal)
                ImageList_Draw(s.normal, selected ? item->selected_image : item->image, dc,
                               l.icon.left, l.icon.top, ILD_TRANSPARENT);
            if (selected) {
                RECT band = l.label;
                FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            }
            const COLORREF old = SetTextColor(dc, record.clrText);
            RECT text = l.label;
            text.left += 2;
            drawLabel(dc, item->text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true);
            SetTextColor(dc, old);
        }
        draw.endItem();
    }
    draw.end();
}

// Item messages call select and expand with no person behind them, mouse and key presses with one,
// and that decides whether the parent is notified. The state exists from WM_NCCREATE to
// WM_NCDESTROY; messages that find none go to DefWindowProcA.
LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<TreeState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<TreeState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    // Just a cast: the cases that use it as an item test it against live before reading through
    // it.
    auto* item = reinterpret_cast<Item*>(lparam);
    switch (message) {
        case WM_GETDLGCODE:
            // In a dialog the arrow keys would otherwise move the focus to another control and not
            // arrive as WM_KEYDOWN.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case TVM_INSERTITEMA: {
            const auto* in = reinterpret_cast<const TVINSERTSTRUCTA*>(lparam);
            if (in == nullptr) return 0;
            Item* made = insert(*s, *in);
            if (made) InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(made);
        }
        case TVM_DELETEITEM:
            if (item == nullptr || item == TVI_ROOT) {
                // Each subtree is forgotten before clear frees it, so live and selected keep no
                // pointer into it.
                for (const auto& child : s->root.children) forget(*s, child.get());
                s->root.children.clear();
            } else if (!s->valid(item) || !removeItem(*s, item)) {
                return FALSE;
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TVM_EXPAND:
            // The mask cuts off the higher flags: TVE_COLLAPSE with TVE_COLLAPSERESET is a plain
            // collapse, and the children stay.
            return s->valid(item) && expand(hwnd, *s, item, wparam & 0x3, false) ? TRUE : FALSE;
        case TVM_GETCOUNT:
            return static_cast<LRESULT>(s->live.size());
        case TVM_GETINDENT:
            return s->indent;
        case TVM_SETINDENT:
            // An indent of 0xFFFFFFFF becomes -1 in the cast and is clamped to 0.
            s->indent = std::clamp(static_cast<int>(wparam), 0, 1000);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TVM_GETITEMHEIGHT:
            return kRowHeight;
        case TVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(wparam == TVSIL_STATE ? s->states : s->normal);
        case TVM_SETIMAGELIST: {
            HIMAGELIST& slot = wparam == TVSIL_STATE ? s->states : s->normal;
            // The replaced list is handed back to the caller and not destroyed here.
            const HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case TVM_GETNEXTITEM:
            return reinterpret_cast<LRESULT>(nextItem(*s, item, wparam));
        case TVM_SELECTITEM:
            if (wparam != TVGN_CARET || (item != nullptr && !s->valid(item))) return FALSE;
            select(hwnd, *s, item, std::nullopt);
            return TRUE;
        case TVM_GETITEMA:
        case TVM_SETITEMA: {
            auto* record = reinterpret_cast<TVITEMA*>(lparam);
            if (record == nullptr || !s->valid(record->hItem)) return FALSE;
            Item* target = record->hItem;
            if (message == TVM_GETITEMA) {
                const UINT mask = record->mask;
                char* text = record->pszText;
                const int capacity = record->cchTextMax;
                fill(target, mask, *record);
                record->pszText = text;
                // The capacity counts the terminator: 10 leaves room for 9 bytes of text, and 1
                // gives an empty string.
                if ((mask & TVIF_TEXT) && text != nullptr && capacity > 0) {
                    // Cut at a character boundary, never inside a UTF-8 sequence.
                    const std::size_t n =
                        utf8PrefixLength(target->text, static_cast<std::size_t>(capacity - 1));
                    std::memcpy(text, target->text.data(), n);
                    text[n] = '\0';
                }
                return TRUE;
            }
            if ((record->mask & TVIF_TEXT) && record->pszText) target->text = record->pszText;
            if (record->mask & TVIF_IMAGE) target->image = record->iImage;
            if (record->mask & TVIF_SELECTEDIMAGE) target->selected_image = record->iSelectedImage;
            if (record->mask & TVIF_PARAM) target->param = record->lParam;
            if (record->mask & TVIF_STATE) {
                // Selection and expansion are kept out of the plain bit copy and go through select
                // and expand, which look after s.selected. The other bits follow the mask: an old
                // state of 0x1020 with new state 0x2000 and mask 0xF000 becomes 0x2020.
                const UINT mask = record->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
                target->state = (target->state & ~mask) | (record->state & mask);
                if (record->stateMask & TVIS_EXPANDED)
                    expand(hwnd, *s, target,
                           (record->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE, false);
                if (record->stateMask & TVIS_SELECTED)
                    select(hwnd, *s, (record->state & TVIS_SELECTED) ? target : nullptr,
                           std::nullopt);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TVM_GETITEMSTATE: {
            auto* target = reinterpret_cast<Item*>(wparam);
            return s->valid(target) ? static_cast<LRESULT>(target->state & lparam) : 0;
        }
        case TVM_HITTEST: {
            auto* hit = reinterpret_cast<TVHITTESTINFO*>(lparam);
            if (hit == nullptr) return 0;
            hitTest(hwnd, *s, *hit);
            return reinterpret_cast<LRESULT>(hit->hItem);
        }
        case TVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            if (rect == nullptr) return FALSE;
            // The item comes in as the rectangle's first bytes.
            Item* target = nullptr;
            std::memcpy(&target, rect, sizeof target);
            const auto rows = rowsOf(*s);
            const auto found = std::find(rows.begin(), rows.end(), target);
            // An item hidden by a collapsed ancestor has no row, so it fails like an unknown one.
            if (!s->valid(target) || found == rows.end()) return FALSE;
            const RowLayout l =
                layoutOf(hwnd, *s, target, static_cast<int>(found - rows.begin()), nullptr);
            *rect = wparam ? l.label : l.row;
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            TVHITTESTINFO hit{{static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                               static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)))},
                              0,
                              nullptr};
            hitTest(hwnd, *s, hit);
            notifyClick(hwnd);
            // Tested again because the parent's NM_CLICK handler has just run and may have deleted
            // the item.
            if (hit.hItem == nullptr || !s->valid(hit.hItem)) return 0;
            if (hit.flags & TVHT_ONITEMBUTTON)
                expand(hwnd, *s, hit.hItem, TVE_TOGGLE, true);
            else if ((hit.flags & TVHT_ONITEMSTATEICON) && (styleOf(hwnd) & TVS_CHECKBOXES))
                toggleCheck(hwnd, hit.hItem);
            else if (hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))
                select(hwnd, *s, hit.hItem, TVC_BYMOUSE);
            return 0;
        }
        case WM_KEYDOWN: {
            Item* at = s->selected;
            switch (static_cast<int>(wparam)) {
                case VK_DOWN:
                // With nothing selected, either key picks the first top-level item. Past the first
                // or last row nextItem gives null and the selection stays.
                case VK_UP: {
                    Item* to =
                        at ? nextItem(*s, at,
                                      wparam == VK_DOWN ? TVGN_NEXTVISIBLE : TVGN_PREVIOUSVISIBLE)
                           : nextItem(*s, nullptr, TVGN_ROOT);
                    if (to) select(hwnd, *s, to, TVC_BYKEYBOARD);
                    return 0;
                }
                case VK_RIGHT:
                    if (at) expand(hwnd, *s, at, TVE_EXPAND, true);
                    return 0;
                case VK_LEFT:
                    // Left closes an open item first. On a closed or childless one it moves to the
                    // parent, and on such an item at the top level it does nothing.
                    if (at && expanded(at) && !at->children.empty())
                        expand(hwnd, *s, at, TVE_COLLAPSE, true);
                    else if (at && at->parent != &s->root)
                        select(hwnd, *s, at->parent, TVC_BYKEYBOARD);
                    return 0;
                case VK_SPACE:
                    if (at && (styleOf(hwnd) & TVS_CHECKBOXES)) toggleCheck(hwnd, at);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            // Repaints because the selected row's CDIS_FOCUS depends on the focus. No erase is
            // needed, as paint fills the whole background itself.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// With CS_DBLCLKS the second press of a double click comes as WM_LBUTTONDBLCLK, which procedure
// leaves to DefWindowProcA, so it does not toggle a button back.
void registerTreeViewClass() { registerControlClass(WC_TREEVIEWA, procedure, CS_DBLCLKS); }

}  // namespace platform::ui

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

HTREEITEM CTreeCtrl::InsertItem(const char* text, int image, int selected_image, HTREEITEM parent,
                                HTREEITEM after) {
    TVINSERTSTRUCTA in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    // insert copies the text into the item and does not write to it, so the cast does no harm to a
    // constant. Null gives an item with empty text.
    in.item.pszText = const_cast<char*>(text);
    in.item.iImage = image;
    in.item.iSelectedImage = selected_image;
    return reinterpret_cast<HTREEITEM>(
        SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
    return InsertItem(text, 0, 0, parent, after);
}

// Frees the item with its whole subtree, after which none of those handles is valid. Null empties
// the tree, just as TVI_ROOT does.
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    return static_cast<BOOL>(
        SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)));
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
}

// The buffer takes 4095 bytes and the terminator; a longer text comes back cut. An unknown item
// gives an empty string, the same as an item without text.
std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    std::vector<char> buffer(4096, '\0');
    TVITEMA record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = buffer.data();
    record.cchTextMax = static_cast<int>(buffer.size());
    if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record))) return std::string();
    return std::string(buffer.data());
}

// Null leaves the text as it is and still returns TRUE for a live item; an empty string clears it.
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
    TVITEMA record{};
    record.mask = TVIF_TEXT;
    record.hItem = item;
    record.pszText = const_cast<char*>(text);
    return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}

// For an unknown item the zeroed record comes back untouched, so the result is 0, the same as for
// an item whose data is 0.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEMA record{};
    record.mask = TVIF_PARAM;
    record.hItem = item;
    SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record));
    return static_cast<DWORD_PTR>(record.lParam);
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    TVITEMA record{};
    record.mask = TVIF_PARAM;
    record.hItem = item;
    record.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(
        SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}

// Bits outside mask stay as they are. Selecting or expanding this way sends the parent no
// notification.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    TVITEMA record{};
    record.mask = TVIF_STATE;
    record.hItem = item;
    record.state = state;
    record.stateMask = mask;
    return static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&record)));
}

// On failure both references keep their old values.
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selected_image) const {
    TVITEMA record{};
    record.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    record.hItem = item;
    if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record))) return FALSE;
    image = record.iImage;
    selected_image = record.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
    return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

// Writes 0x2000 for checked or 0x1000 for clear and leaves the bits outside the state image field
// alone.
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

// The point is in client coordinates. Above or below the rows the result is null, and flags still
// tell what was met.
HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
    TVHITTESTINFO hit{point, 0, nullptr};
    SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (flags) *flags = hit.flags;
    return hit.hItem;
}

// The rectangle carries the handle in and the answer out. When the result is FALSE it still holds
// the handle's bytes, so its values count after TRUE alone.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL text_only) const {
    if (rect == nullptr) return FALSE;
    static_assert(sizeof *rect >= sizeof item);
    std::memcpy(rect, &item, sizeof item);
    return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(text_only),
                                         reinterpret_cast<LPARAM>(rect)));
}

// TVSIL_STATE picks the state images, and another value the normal ones. The result is the list
// set before, null if there was none.
HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST list, int which) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
}

HIMAGELIST CTreeCtrl::GetImageList(int which) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}

UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
void CTreeCtrl::SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
