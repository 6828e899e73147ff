// The page layout's second half: resolving the items' positions against their frames, and
// drawing a page by replaying each item's records through the code table.
#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/page_codes.h"
#include "engine/page_layout.h"

namespace spoolhost {

// Gives the offset to add to an item's coordinates: px and py are the parent's place, c its
// rotation, w and h its size, f the item's own rotation. Equal rotations need just the parent's
// place. In an upright parent at (100, 200), 300 wide and 50 high, an item turned by 90 starts
// from (400, 200), and one turned by 180 from (400, 250). Angles that are not quarter turns give
// no offset.
std::pair<LONG, LONG> resolveOffset(LONG px, LONG py, LONG c, LONG w, LONG h, LONG f) {
    if (f == c) return {px, py};
    if (c == 0 || c == 360) {
        switch (f) {
            case 0:
            case 360:
                return {px, py};
            case 90:
                return {px + w, py};
            case 180:
                return {px + w, py + h};
            case 270:
                return {px, py + h};
            default:
                return {0, 0};
        }
    }
    // The difference alone does not settle the corner, so some cases also look at f: from 180 to
    // 90 the place moves up by h, while from 90 to 0 it moves right by w.
    switch (f - c) {
        case -270:
            return {px, py + h};
        case -180:
            return {px + w, py - h};
        case -90:
            return f == 90 ? std::pair{px, py - h} : std::pair{px + w, py};
        case 90:
            if (f == 180) return {px, py + h};
            if (f == 270) return {px - w, py};
            return {px, py - h};
        case 180:
            return f == 360 ? std::pair{px - w, py - h} : std::pair{px - w, py + h};
        case 270:
            return f == 360 ? std::pair{px - w, py} : std::pair{px, py + h};
        default:
            return {0, 0};
    }
}

void CPageLayout::place(LayoutItem& item, LONG px, LONG py, LONG c, LONG w, LONG h) {
    const auto [dx, dy] = resolveOffset(px, py, c, w, h, item.rotation);
    item.x += dx;
    item.y += dy;
    // From here on x and y are page positions. This mark keeps resolve from adding the parent's
    // offset a second time.
    item.placement = kPlacementFinal;
    // A frame with at most two records, no descriptor and no link area loses its active flag, so
    // the drawing passes leave it out. Its position stays valid for children that resolve against
    // it.
    if (item.type == kItemFrame && item.count <= 2 && !item.descriptor &&
        (item.flags & kItemLinkArea) == 0)
        item.flags &= static_cast<WORD>(~kItemActive);
}

void CPageLayout::resolve(LayoutItem& item) {
    if (item.placement == kPlacementFinal) return;
    LayoutItem* parent = item.parent;
    if (parent == nullptr) {
        // Passing the item's own rotation as the parent's makes the offset (0, 0), so a top-level
        // item keeps its coordinates.
        place(item, 0, 0, item.rotation, 0, 0);
        return;
    }
    // A parent was made before its children, so this walks up a chain that ends.
    if (parent->placement != kPlacementFinal) resolve(*parent);
    // A parent that is not a frame counts as a point: its place is used, its size is not.
    const bool frame = parent->type == kItemFrame;
    place(item, parent->x, parent->y, parent->rotation, frame ? parent->width : 0,
          frame ? parent->height : 0);
}

void CPageLayout::resolveAll() {
    const auto resolveActive = [this](LayoutItem& item) {
        // Inactive items are not started from here, but resolve still places them when an active
        // child needs its parent.
        if ((item.flags & kItemActive) != 0) resolve(item);
    };
    for (auto& layer : m_layers) layer->forEachItem(resolveActive);
    for (auto& box : m_boxes) box->forEachItem(resolveActive);
}

void CPageLayout::bind(WORD page_index) {
    if (job().bindingDistance == 0) return;
    const std::pair<LONG, LONG> offset = bindingOffset(job(), page_index);
    const LONG dx = offset.first;
    const LONG dy = offset.second;
    // The shift goes on final positions. If children were resolved after it, they would take in
    // their parent's shift on top of their own.
    const auto move = [dx, dy](LayoutItem& item) {
        if (item.bound) return;
        item.x += dx;
        item.y += dy;
        item.bound = true;
    };
    for (auto& layer : m_layers) layer->forEachItem(move);
    for (auto& box : m_boxes) {
        // The origin moves with the items so that their distance stays the same: an item at 500 in
        // a box at 400, both shifted by 50, is still 100 from the origin when drawBox places it at
        // a reference.
        if (!box->bound) {
            box->originX += dx;
            box->originY += dy;
            box->bound = true;
        }
        box->forEachItem(move);
    }
}

bool CPageLayout::turnedPage() const { return (job().jobFlags & kJobFlagTurnedPages) != 0; }

std::pair<LONG, LONG> CPageLayout::turnedPoint(LONG x, LONG y) const {
    // A half turn about the page's centre. On a page 600 wide and 800 high, (100, 50) becomes
    // (500, 750); in landscape the two sizes change places first, which gives (700, 550).
    const bool landscape = job().pageCodeA == 1;
    const LONG width = landscape ? job().pageHeight : job().pageWidth;
    const LONG height = landscape ? job().pageWidth : job().pageHeight;
    return {width - x, height - y};
}

void CPageLayout::DrawPageHeader() {
    // State 1 lets replay draw the header's frames even when the device state does not ask for
    // frames. It must be 2 again before the page's own content is drawn.
    m_content_state = 1;
    for (WORD i = 0; i < m_header.count; ++i) {
        LayoutItem& item = m_header.items[i];
        if ((item.flags & kItemActive) != 0 && item.width != 0) replay(item);
    }
    m_content_state = 2;
    if (auto* begin = m_translator.GetCodeTable().pageBegin) begin(m_translator);
}

void CPageLayout::DrawLayers() {
    for (auto& layer : m_layers) {
        if (IsCancelled()) return;
        layer->forEachItem([this](LayoutItem& item) {
            if ((item.flags & kItemActive) != 0) drawItem(item, false);
        });
    }
}

void CPageLayout::drawItem(LayoutItem& item, bool in_box) {
    const QueueCodeTable& table = m_translator.GetCodeTable();
    switch (item.type) {
        case kItemParagraph:
            if (table.textMoveTo != nullptr) {
                table.textMoveTo(m_translator, item.x, item.y, 0);
                // On a turned page the handler gets the opposite point as a second call, so that
                // is the last position it receives.
                if (turnedPage()) {
                    const auto [x, y] = turnedPoint(item.x, item.y);
                    table.textMoveTo(m_translator, x, y, 0);
                }
            }
            job().textAngle = static_cast<float>(item.rotation);
            if (m_services != nullptr) m_services->DrawParagraph(*this, item);
            break;
        case kItemFrame:
            // A box's frames are drawn wherever a reference asks, also twice on one tile.
            if (in_box || (item.flags & kItemDrawn) == 0) replay(item);
            break;
        case kItemBoxReference:
            drawBox(item);
            break;
        default:
            // Separate text frames need handlers 63 and 68, which no output's table has.
            break;
    }
}

void CPageLayout::drawBox(const LayoutItem& reference) {
    const DWORD id = reference.boxIdentifier();
    // A box that refers to itself, directly or through another, is drawn once.
    if (std::find(m_boxes_drawing.begin(), m_boxes_drawing.end(), id) != m_boxes_drawing.end())
        return;
    const auto box = std::find_if(m_boxes.begin(), m_boxes.end(),
                                  [id](const auto& b) { return b->boxIdentifier == id; });
    if (box == m_boxes.end()) return;
    // The identifier stays listed while the box's items are drawn, since these may be references
    // too. It has to come off afterwards, or later references to the same box would draw nothing.
    m_boxes_drawing.push_back(id);
    const bool moved = (reference.boxOptions() & 0x4) != 0;
    const LONG origin_x = (*box)->originX;
    const LONG origin_y = (*box)->originY;
    (*box)->forEachItem([&](LayoutItem& item) {
        if ((item.flags & kItemActive) == 0) return;
        if (!moved) {
            drawItem(item, true);
            return;
        }
        const LONG x = item.x;
        const LONG y = item.y;
        // The item keeps its distance from the box's origin: with the origin at 100, an item at
        // 130 and a reference at 400, it is drawn at 430. A nested reference is shifted the same
        // way. The old place is put back because other references draw from the same item.
        item.x = reference.x + x - origin_x;
        item.y = reference.y + y - origin_y;
        drawItem(item, true);
        item.x = x;
        item.y = y;
    });
    m_boxes_drawing.pop_back();
}

void CPageLayout::DrawBoxAt(DWORD id, DWORD options, LONG x, LONG y) {
    LayoutItem reference;
    reference.type = kItemBoxReference;
    // In a box reference these two fields carry the box's identifier and options, not a file
    // position and a record count as in a frame.
    reference.first = id;
    reference.count = options;
    reference.x = x;
    reference.y = y;
    drawBox(reference);
}

void CPageLayout::replay(LayoutItem& item) {
    if (m_content_state != 1 && (job().deviceState & kDeviceStateDrawFrames) == 0) return;
    const QueueCodeTable& table = m_translator.GetCodeTable();
    if ((item.flags & kItemLinkArea) != 0) {
        if (table.linkArea != nullptr) table.linkArea(m_translator, item);
        return;
    }
    if (item.descriptor) {
        if (table.frameItem != nullptr) table.frameItem(m_translator, item);
        // With fewer than three records there is nothing to replay beyond what the frame handler
        // was given.
        if (item.count < 3) return;
    }
    CQueueCodeFile* file = item.inBoxFile ? m_box_file.get() : m_page_file.get();
    if (file == nullptr) return;

    TranslatorDrawingState& state = m_translator.DrawingState();
    LONG x = item.x;
    LONG y = item.y;
    if (item.descriptor && (item.descriptor->flag & kLinkPlacedOnPage) != 0) {
        // A frame placed when it was read holds its place in 1/1200 inch with the device's
        // offset added (its link's area): its records are drawn from the place in device units.
        x = toDevice(item.x - state.physicalOffsetX);
        // Converted here with the page's own vertical resolution: at 600 per inch, 2400 becomes
        // 1200. The product is formed in 64 bits, as it can exceed a LONG.
        y = static_cast<LONG>(static_cast<LONGLONG>(item.y - state.physicalOffsetY) *
                              job().pageResolutionY / 1200);
    }
    LONG rotation = item.rotation;
    if (turnedPage()) {
        // 270 becomes 450 and wraps to 90, while 180 becomes 360 and stays so.
        rotation += 180;
        if (rotation > 360) rotation -= 360;
        std::tie(x, y) = turnedPoint(x, y);
    }
    state.boxOriginX = static_cast<SHORT>(fromDevice(x));
    state.boxOriginY = static_cast<SHORT>(fromDevice(y));
    state.boxRotation = rotation;

    // The output file is positioned for the next copy: it is put back after the replay.
    const ULONGLONG resume = file->Tell();
    file->Seek(item.first);
    QueueCodeRecord record;
    for (DWORD i = 0; i < item.count; ++i) {
        Services().PumpMessages();
        // A break, not a return, so that the file position is still put back after a cancel.
        if (IsCancelled()) break;
        const LONGLONG length = file->ReadNextRecord(record);
        if (length < 0) break;
        callHandler(record.code(), *file, record, length);
    }
    file->Seek(resume);
    item.flags |= kItemDrawn;
    if (turnedPage()) state.boxRotation = item.rotation;
}

void CPageLayout::DrawPendingItems() {
    const auto hook = m_translator.GetCodeTable().pageItem;
    for (const auto& record : m_pending_items)
        if (hook != nullptr) hook(m_translator, record);
    m_pending_items.clear();
}

void CPageLayout::PendLink(const LinkItem& item) {
    // An end closes the innermost open link, a target end the open target of its name.
    const auto last = [&](auto matches) {
        // A reverse iterator's base is one element further on, so the step before base() makes
        // erase hit the element found. An end without an open partner changes nothing.
        const auto found = std::find_if(m_pending_links.rbegin(), m_pending_links.rend(), matches);
        if (found != m_pending_links.rend()) m_pending_links.erase(std::next(found).base());
    };
    switch (item.kind) {
        case LinkItem::Start:
        case LinkItem::Target:
            m_pending_links.push_back(item);
            break;
        case LinkItem::End:
            last([](const LinkItem& open) { return open.kind == LinkItem::Start; });
            break;
        case LinkItem::TargetEnd:
            last([&](const LinkItem& open) {
                return open.kind == LinkItem::Target && open.text == item.text;
            });
            break;
    }
}

void CPageLayout::FinishLinks() {
    const QueueCodeTable& table = m_translator.GetCodeTable();
    // The list is taken over and left empty before any handler runs, so links pended meanwhile do
    // not disturb the loop. Those still open are passed on in the order they were opened.
    const std::vector<LinkItem> open = std::exchange(m_pending_links, {});
    for (const LinkItem& item : open) {
        if (item.kind == LinkItem::Start && table.linkItem != nullptr)
            table.linkItem(m_translator, 0, item);
        else if (item.kind == LinkItem::Target && table.targetItem != nullptr)
            table.targetItem(m_translator, 1, item);
    }
}

void CPageLayout::ClearDrawnMarks() {
    // While the mark is set, drawItem passes over a frame outside a box, so another pass over the
    // same layers needs the marks cleared first.
    const auto clear = [](LayoutItem& item) { item.flags &= static_cast<WORD>(~kItemDrawn); };
    for (auto& layer : m_layers) layer->forEachItem(clear);
    for (auto& box : m_boxes) box->forEachItem(clear);
    for (WORD i = 0; i < m_header.count; ++i) clear(m_header.items[i]);
}

}  // namespace spoolhost
