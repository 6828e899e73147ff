// The Page Setup pages' shared values and their rules.
#include "ui/page_setup_controls_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "printers/records.h"

namespace pressroom {

namespace {

// Sums of stored values are taken in 64 bits and brought back into int's range.
int narrow(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int atLeastZero(std::int64_t value) { return narrow(std::max<std::int64_t>(value, 0)); }

// A grid dimension: the length over one logical page's margins and gap; a denominator of 0 or
// less counts as 1, and there is always at least one page.
int gridCount(std::int64_t length, std::int64_t margins) {
    // Integer division drops the remainder, so a logical page counts only if its margins and gap
    // fit completely: length 100 with margins 9 gives 100 / 20 = 5, and so does length 119.
    const std::int64_t denominator = margins + 11;
    const std::int64_t count = length / (denominator > 0 ? denominator : 1);
    return narrow(std::max<std::int64_t>(count, 1));
}

// The place of an edge in (left, top, right, bottom), or -1.
int bindingIndex(int edge) {
    // The edge constants run left, right, top, bottom, while the arrays run left, top, right,
    // bottom. Right (2) happens to map to index 2, but top (3) maps to index 1, so an edge must
    // not be used directly as an index.
    switch (edge) {
        case kBindingLeft:
            return 0;
        case kBindingTop:
            return 1;
        case kBindingRight:
            return 2;
        case kBindingBottom:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

void CPageSetupDlgControlsData::InitFromPageDefinition(const PageDefinitionRecord& page, int value,
                                                       BOOL facing_pages, int arrangement) {
    m_value = value;
    m_facing_pages = facing_pages;
    m_arrangement = arrangement;
    // The record and the orientation must be in place before orientPage, which derives the page
    // size and printable area from both. Stored margins and grid get only their lower bounds here;
    // fitting them to the page is left to the setters.
    m_page = page;
    m_form_name = std::string(recordName(page.form));
    m_orientation = page.form.orientation;
    orientPage();
    SetBindingFromOffsets(page.binding);
    // Stored definitions may hold anything: margins below 0 read as 0, a grid below one page as
    // one page.
    for (int i = 0; i < 4; ++i) m_margins[i] = std::max(page.margins[i], 0);
    m_columns = std::max(page.columns, 1);
    m_rows = std::max(page.rows, 1);
    m_initialised = TRUE;
}

void CPageSetupDlgControlsData::SetForm(const tagFORM& form) {
    m_form_value = form.paperSource;
    m_page.form = form;
    m_form_name = std::string(recordName(form));
    // With the flag still clear, this call keeps the current orientation and only sets the flag.
    // Later calls choose again for the new form, which is why m_page.form is assigned first:
    // isEnvelope then tests the new kind. A remembered orientation for that kind wins; otherwise
    // an envelope of 4950 by 11400 gets 2 and other forms get 1. A square form leaves the
    // orientation alone.
    if (m_orientation_changed) {
        if (form.width != form.height) {
            if (isEnvelope())
                m_orientation = m_envelope_orientation != 0 ? m_envelope_orientation
                                                            : (form.width < form.height ? 2 : 1);
            else
                m_orientation = m_other_orientation != 0 ? m_other_orientation : 1;
        }
    } else {
        m_orientation_changed = TRUE;
    }
    // The order matters: the oriented page limits the binding, the binding reduces the room for
    // margins, and margins and binding together limit the grid.
    orientPage();
    clampBinding();
    fitMargins();
    clampGrid();
}

void CPageSetupDlgControlsData::SetOrientation(int orientation) {
    m_orientation = orientation;
    orientPage();
    clampBinding();
    fitMargins();
    clampGrid();
}

void CPageSetupDlgControlsData::MarkOrientationChanged() {
    // The choice is remembered separately for envelopes and for other forms, under the kind of the
    // form held now. Call it after SetOrientation and before SetForm replaces that form.
    m_orientation_changed = TRUE;
    (isEnvelope() ? m_envelope_orientation : m_other_orientation) = m_orientation;
}

void CPageSetupDlgControlsData::NoteInitialOrientation() {
    // A starting orientation that differs from the form's default is recorded like an explicit
    // choice, so SetForm can restore it for forms of the same kind.
    if (m_orientation != defaultOrientation()) MarkOrientationChanged();
}

PageDefinitionRecord CPageSetupDlgControlsData::BuildPageDefinition() const {
    // Starting from the stored record carries through the fields this class does not edit. The
    // binding is zeroed first because just one edge may carry an offset; an edge without an index
    // leaves all four at 0.
    PageDefinitionRecord out = m_page;
    for (int& offset : out.binding) offset = 0;
    if (const int index = bindingIndex(m_binding_edge); index >= 0)
        out.binding[index] = m_binding_offset;
    for (int i = 0; i < 4; ++i) out.margins[i] = m_margins[i];
    out.columns = m_columns;
    out.rows = m_rows;
    out.form.orientation = m_orientation;
    out.form.paperSource = m_form_value;
    return out;
}

void CPageSetupDlgControlsData::SetBindingFromOffsets(const int offsets[4]) {
    // Bottom, top, right, left: the first with an offset is the edge.
    constexpr int kOrder[] = {kBindingBottom, kBindingTop, kBindingRight, kBindingLeft};
    int edge = 0;
    for (int candidate : kOrder) {
        // Only one edge survives: offsets of {100, 0, 200, 0} select the right edge with 200, and
        // the left edge's 100 is dropped.
        if (offsets[bindingIndex(candidate)] != 0) {
            edge = candidate;
            break;
        }
    }
    // With no offsets at all the current edge is kept, so clampBinding can reduce an offset to 0
    // without losing the chosen edge. Left is used only when no edge was set yet.
    if (edge == 0) edge = m_binding_edge != 0 ? m_binding_edge : kBindingLeft;
    m_binding_edge = edge;
    const int index = bindingIndex(edge);
    m_binding_offset = index >= 0 ? std::max(offsets[index], 0) : 0;
}

int CPageSetupDlgControlsData::MaxBindingOffset() const {
    // The limit counts the minimum margins, not the current ones, because fitMargins can shrink
    // those afterwards. A width of 10200 with minimums of 300 on both sides allows 10200 - 600 -
    // 10 = 9590.
    if (m_binding_edge == kBindingLeft || m_binding_edge == kBindingRight)
        return atLeastZero(std::int64_t{m_page_width} - GetMinLeftMargin() - GetMinRightMargin() -
                           10);
    if (m_binding_edge == kBindingTop || m_binding_edge == kBindingBottom)
        return atLeastZero(std::int64_t{m_page_height} - GetMinTopMargin() - GetMinBottomMargin() -
                           10);
    return 0;
}

void CPageSetupDlgControlsData::SetBindingEdge(int edge) {
    // The offset moves along to the new edge, where the other page dimension may allow less, so it
    // is clamped before margins and grid are fitted.
    m_binding_edge = edge;
    clampBinding();
    fitMargins();
    clampGrid();
}

void CPageSetupDlgControlsData::SetBindingOffset(int offset) {
    // Only the lower bound is applied here; MaxBindingOffset supplies the upper one.
    m_binding_offset = std::max(offset, 0);
    fitMargins();
    clampGrid();
}

void CPageSetupDlgControlsData::SetArrangement(int arrangement) {
    m_arrangement = arrangement;
    // Pages side by side allow only a left or right binding, and pages above each other only top
    // or bottom. A conflicting edge is switched before the offset is limited, since
    // MaxBindingOffset depends on the edge.
    if (arrangement == kArrangementSideBySide &&
        (m_binding_edge == kBindingTop || m_binding_edge == kBindingBottom))
        m_binding_edge = kBindingLeft;
    if (arrangement == kArrangementAboveEachOther &&
        (m_binding_edge == kBindingLeft || m_binding_edge == kBindingRight))
        m_binding_edge = kBindingTop;
    m_binding_offset = std::min(m_binding_offset, MaxBindingOffset());
}

void CPageSetupDlgControlsData::SetLeftMargin(int value) {
    m_margins[0] = std::max(value, 0);
    clampGrid();
    m_last_edited = 0;
}

void CPageSetupDlgControlsData::SetRightMargin(int value) {
    m_margins[2] = std::max(value, 0);
    clampGrid();
    // This code follows the numbering EqualMargins translates, not the index in m_margins: the
    // right margin is code 1 but index 2.
    m_last_edited = 1;
}

void CPageSetupDlgControlsData::SetTopMargin(int value) {
    m_margins[1] = std::max(value, 0);
    clampGrid();
    m_last_edited = 2;
}

void CPageSetupDlgControlsData::SetBottomMargin(int value) {
    m_margins[3] = std::max(value, 0);
    clampGrid();
    m_last_edited = 3;
}

int CPageSetupDlgControlsData::GetMaxLeftMargin() const {
    // The opposite margin, the binding and 10 units of free width are reserved: width 10200, right
    // margin 300 and binding 150 leave 9740.
    return atLeastZero(std::int64_t{m_page_width} - m_margins[2] - 10 - horizontalBinding());
}

int CPageSetupDlgControlsData::GetMaxRightMargin() const {
    return atLeastZero(std::int64_t{m_page_width} - m_margins[0] - 10 - horizontalBinding());
}

int CPageSetupDlgControlsData::GetMaxTopMargin() const {
    return atLeastZero(std::int64_t{m_page_height} - m_margins[3] - 10 - verticalBinding());
}

int CPageSetupDlgControlsData::GetMaxBottomMargin() const {
    return atLeastZero(std::int64_t{m_page_height} - m_margins[1] - 10 - verticalBinding());
}

void CPageSetupDlgControlsData::EqualMargins() {
    // The last edited margin: 0 left, 1 right, 2 top, 3 bottom.
    constexpr int kMarginOf[] = {0, 2, 1, 3};
    // The last edited margin is the starting value, raised to the largest of the four minimums so
    // that one value suits every side.
    std::int64_t v = m_margins[kMarginOf[std::clamp(m_last_edited, 0, 3)]];
    for (int minimum :
         {GetMinLeftMargin(), GetMinRightMargin(), GetMinTopMargin(), GetMinBottomMargin()})
        v = std::max<std::int64_t>(v, minimum);
    const std::int64_t usable_width = std::int64_t{m_page_width} - horizontalBinding();
    const std::int64_t usable_height = std::int64_t{m_page_height} - verticalBinding();
    // Fitting the page takes precedence over the minimums: with 1000 usable units, 600 on both
    // sides becomes (1000 - 10) / 2 = 495. A negative result on a tiny page ends as 0 below.
    if (2 * v > usable_width - 10) v = (usable_width - 10) / 2;
    if (2 * v > usable_height - 10) v = (usable_height - 10) / 2;
    for (int& margin : m_margins) margin = atLeastZero(v);
    clampGrid();
}

void CPageSetupDlgControlsData::MinimumMargins() {
    m_margins[0] = GetMinLeftMargin();
    m_margins[1] = GetMinTopMargin();
    m_margins[2] = GetMinRightMargin();
    m_margins[3] = GetMinBottomMargin();
    // Margins may have been below the printable minimum, so this can enlarge them and reduce how
    // many pages fit.
    clampGrid();
}

int CPageSetupDlgControlsData::GetMaxColumns() const {
    // Width 10200 with a binding of 600 and margins of 300 each gives 9600 / 611 = 15 columns.
    return gridCount(std::int64_t{m_page_width} - horizontalBinding(),
                     std::int64_t{m_margins[0]} + m_margins[2]);
}

int CPageSetupDlgControlsData::GetMaxRows() const {
    return gridCount(std::int64_t{m_page_height} - verticalBinding(),
                     std::int64_t{m_margins[1]} + m_margins[3]);
}

int CPageSetupDlgControlsData::GetMinLeftMargin() const { return std::max(m_printable[0], 0); }

int CPageSetupDlgControlsData::GetMinTopMargin() const { return std::max(m_printable[1], 0); }

int CPageSetupDlgControlsData::GetMinRightMargin() const {
    // The printable right edge is a position measured from the left, so the margin is what remains
    // beyond it: 10200 - 9900 = 300.
    return atLeastZero(std::int64_t{m_page_width} - m_printable[2]);
}

int CPageSetupDlgControlsData::GetMinBottomMargin() const {
    return atLeastZero(std::int64_t{m_page_height} - m_printable[3]);
}

void CPageSetupDlgControlsData::orientPage() {
    const tagFORM& form = m_page.form;
    const int* area = form.printableArea;
    // Orientation 2 swaps the axes, and the printable area changes with them: {300, 200, 9900,
    // 13000} on a 10200 by 13200 form becomes {200, 300, 13000, 9900} on 13200 by 10200. Any other
    // value leaves the form as it is.
    if (m_orientation == 2) {
        m_page_width = form.height;
        m_page_height = form.width;
        m_printable[0] = area[1];
        m_printable[1] = area[0];
        m_printable[2] = area[3];
        m_printable[3] = area[2];
    } else {
        m_page_width = form.width;
        m_page_height = form.height;
        for (int i = 0; i < 4; ++i) m_printable[i] = area[i];
    }
}

void CPageSetupDlgControlsData::clampBinding() {
    int offsets[4] = {};
    if (const int index = bindingIndex(m_binding_edge); index >= 0)
        offsets[index] = m_binding_offset;
    // Both limits are kept at 0 or above because std::clamp requires its lower bound not to exceed
    // the upper one.
    const int across = atLeastZero(std::int64_t{m_printable[2]} - GetMinLeftMargin() - 10);
    const int down = atLeastZero(std::int64_t{m_printable[3]} - GetMinTopMargin() - 10);
    offsets[0] = std::clamp(offsets[0], 0, across);
    offsets[2] = std::clamp(offsets[2], 0, across);
    offsets[1] = std::clamp(offsets[1], 0, down);
    offsets[3] = std::clamp(offsets[3], 0, down);
    SetBindingFromOffsets(offsets);
}

void CPageSetupDlgControlsData::fitMargins() {
    // The first margin gives at most half of the excess, the second what it can above its
    // minimum, the first the rest; no margin goes below 0.
    const auto fit = [](int& first, int& second, int min_first, int min_second,
                        std::int64_t excess) {
        if (excess <= 0) return;
        // Example with margins 500 and 400, minimums of 300 and an excess of 300: the first gives
        // 150, the second 100, and the first the remaining 50, so both end at 300.
        const std::int64_t d =
            std::max<std::int64_t>(std::min<std::int64_t>(first - min_first, excess / 2), 0);
        std::int64_t rest = excess - d;
        std::int64_t a = std::int64_t{first} - d;
        const std::int64_t t = std::max<std::int64_t>(
            std::min<std::int64_t>(rest, std::int64_t{second} - min_second), 0);
        second = atLeastZero(std::int64_t{second} - t);
        rest -= t;
        // This last share ignores the first margin's minimum, so on a small page it can fall below
        // the printable area, down to 0.
        first = atLeastZero(a - rest);
    };
    fit(m_margins[0], m_margins[2], GetMinLeftMargin(), GetMinRightMargin(),
        std::int64_t{m_margins[0]} + m_margins[2] + horizontalBinding() + 10 - m_page_width);
    fit(m_margins[1], m_margins[3], GetMinTopMargin(), GetMinBottomMargin(),
        std::int64_t{m_margins[1]} + m_margins[3] + verticalBinding() + 10 - m_page_height);
}

void CPageSetupDlgControlsData::SetColumns(int columns) {
    // GetMaxColumns returns at least 1, so the bounds are valid even when nothing fits.
    m_columns = std::clamp(columns, 1, GetMaxColumns());
}

void CPageSetupDlgControlsData::SetRows(int rows) { m_rows = std::clamp(rows, 1, GetMaxRows()); }

void CPageSetupDlgControlsData::clampGrid() {
    // The grid is only ever lowered here; it does not grow back when margins or binding shrink
    // again.
    m_columns = std::min(m_columns, GetMaxColumns());
    m_rows = std::min(m_rows, GetMaxRows());
}

int CPageSetupDlgControlsData::horizontalBinding() const {
    return m_binding_edge == kBindingLeft || m_binding_edge == kBindingRight ? m_binding_offset : 0;
}

int CPageSetupDlgControlsData::verticalBinding() const {
    return m_binding_edge == kBindingTop || m_binding_edge == kBindingBottom ? m_binding_offset : 0;
}

bool CPageSetupDlgControlsData::isEnvelope() const { return m_page.form.kind == kFormKindEnvelope; }

int CPageSetupDlgControlsData::defaultOrientation() const {
    if (!isEnvelope()) return 1;
    return m_page.form.width < m_page.form.height ? 2 : 1;
}

}  // namespace pressroom
