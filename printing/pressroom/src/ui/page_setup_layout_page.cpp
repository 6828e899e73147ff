/*
 * Edits the page arrangement, binding and logical page grid held in the sheet's shared controls
 * data. A control's notification reaches its handler through the message map; the handler writes
 * one setting to the data, and UpdatePageControls then reads the binding and grid values back into
 * the controls and refreshes the preview. The paired-pages handler skips that read-back and only
 * refreshes. m_refreshing is shared by the handlers, which do nothing while it is set, so values
 * the page sets itself are not written back. enableControls separately matches the enabled
 * controls to the arrangement.
 */
#include "ui/page_setup_layout_page.h"

#include <cmath>

namespace pressroom {
namespace {

// The order and adjacency of these IDs matter: the message map, the loops and the index arithmetic
// in OnOneSidedEdge and OnDuplexChoice use runs such as 1255 to 1258 and 1260 to 1262, so
// renumbering one control can select the wrong setting.
enum : int {
    kPairedPages = 1049,
    kEdgeLeft = 1255,
    kEdgeTop = 1256,
    kEdgeRight = 1257,
    kEdgeBottom = 1258,
    kOneSidedWidth = 1259,
    kOneSided = 1260,
    kLongEdge = 1261,
    kShortEdge = 1262,
    kColumns = 1263,
    kRows = 1264,
    kTwoSidedWidth = 1265,
    kEdgeInside = 1266,
    kEdgeOutside = 1267,
    kOneSidedBox = 1271,
    kTwoSidedBox = 1272,
    kOneSidedLabel = 1273,
    kTwoSidedLabel = 1274,
};

// A value other than these two, even an unexpected one, counts as one-sided in enableControls.
bool twoSided(int choice) {
    return choice == kArrangementSideBySide || choice == kArrangementAboveEachOther;
}

}  // namespace

// Range entries are used even for a single ID because they pass the control ID on, which
// OnBindingWidth needs to tell its two spinners apart.
BEGIN_MESSAGE_MAP(CPrintPageSetupLayoutPage, CPageSetupPropertyPage)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kColumns, kRows, OnColumnsOrRows)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kOneSidedWidth, kOneSidedWidth, OnBindingWidth)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kTwoSidedWidth, kTwoSidedWidth, OnBindingWidth)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kEdgeLeft, kEdgeBottom, OnOneSidedEdge)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kEdgeInside, kEdgeOutside, OnTwoSidedEdge)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kOneSided, kShortEdge, OnDuplexChoice)
ON_BN_CLICKED(kPairedPages, OnPairedPages)
END_MESSAGE_MAP()

CPrintPageSetupLayoutPage::CPrintPageSetupLayoutPage(UINT templateId, CPrintUIInterface* ui,
                                                     CPageSetupDlgControlsData* controls,
                                                     CPageSetupDlgPreviewDataSrc* source)
    : CPageSetupPropertyPage(templateId, ui, controls, source) {}

CPrintPageSetupLayoutPage::~CPrintPageSetupLayoutPage() = default;

BOOL CPrintPageSetupLayoutPage::OnInitDialog() {
    CPageSetupPropertyPage::OnInitDialog();
    m_two_sided_width.SubclassDlgItem(kTwoSidedWidth, this);
    m_paired_pages.SubclassDlgItem(kPairedPages, this);
    m_rows.SubclassDlgItem(kRows, this);
    m_columns.SubclassDlgItem(kColumns, this);
    m_one_sided_width.SubclassDlgItem(kOneSidedWidth, this);
    // m_refreshing still has its initial TRUE here, so a change notified while the spinners are
    // set up does not reach the controls data. The 0 to 0 range lasts only until
    // UpdatePageControls sets the real limit.
    for (WSpinCtrl* spin : {&m_one_sided_width, &m_two_sided_width}) {
        spin->SetUnit(BaseKitUnit());
        spin->SetNumDecimalPlaces(static_cast<UINT>(DecimalPlaces()));
        spin->SetIncrement(Increment());
        spin->SetRange(0, 0);
        spin->SetValue(0);
    }
    for (WSpinCtrl* spin : {&m_columns, &m_rows}) {
        spin->SetUnit(0);
        spin->SetIncrement(0);
        spin->SetRange(1, 1);
        spin->SetValue(1);
    }
    // This call also clears m_refreshing, which opens the handlers to changes. It does not set the
    // paired-pages box or the duplex buttons, so those are set once below.
    UpdatePageControls();
    CPageSetupDlgControlsData* data = GetControlsData();
    m_paired_pages.SetCheck(data->IsFacingPages() ? 1 : 0);
    const int choice = data->GetArrangement();
    // The arrangement's offset from kArrangementSingle picks the button: offset 2 gives 1260 + 2 =
    // 1262. A value outside the range leaves the duplex buttons as they are.
    if (choice >= kArrangementSingle && choice <= kArrangementAboveEachOther)
        CheckRadioButton(kOneSided, kShortEdge, kOneSided + (choice - kArrangementSingle));
    enableControls();
    return TRUE;
}

BOOL CPrintPageSetupLayoutPage::OnSetActive() {
    // The shared data may have changed while another page was active. The base call then runs
    // UpdatePageControls for the values.
    enableControls();
    return CPageSetupPropertyPage::OnSetActive();
}

void CPrintPageSetupLayoutPage::UpdatePageControls() {
    CPageSetupDlgControlsData* data = GetControlsData();
    // Setting ranges and values below can raise change notifications; the flag keeps the handlers
    // from storing half-updated values or calling back into this method.
    m_refreshing = TRUE;
    int one_sided = 0;
    int two_sided = 0;
    // Two buttons stand for four edges in the two-sided group: left and top show as inside, right
    // and bottom as outside. OnTwoSidedEdge applies the reverse mapping. With no known edge both
    // IDs stay 0, match no button, and every edge button is cleared.
    switch (data->GetBindingEdge()) {
        case kBindingLeft:
            one_sided = kEdgeLeft;
            two_sided = kEdgeInside;
            break;
        case kBindingRight:
            one_sided = kEdgeRight;
            two_sided = kEdgeOutside;
            break;
        case kBindingTop:
            one_sided = kEdgeTop;
            two_sided = kEdgeInside;
            break;
        case kBindingBottom:
            one_sided = kEdgeBottom;
            two_sided = kEdgeOutside;
            break;
        default:
            break;
    }
    const int choice = data->GetArrangement();
    // Only the group that fits the arrangement shows a check. With a single arrangement and a top
    // binding, 1256 is checked while 1266 and 1267 are cleared.
    for (int id = kEdgeLeft; id <= kEdgeBottom; ++id)
        CheckDlgButton(id, choice == kArrangementSingle && id == one_sided ? 1 : 0);
    for (int id = kEdgeInside; id <= kEdgeOutside; ++id)
        CheckDlgButton(id, twoSided(choice) && id == two_sided ? 1 : 0);
    const double max_width = BaseFromTwelveHundredths(data->MaxBindingOffset());
    const double width = BaseFromTwelveHundredths(data->GetBindingOffset());
    // There is one binding offset in the data, so both spinners show it whichever one was edited.
    // The range comes first so that the value is set against the current limit.
    for (WSpinCtrl* spin : {&m_one_sided_width, &m_two_sided_width}) {
        spin->SetRange(0, max_width);
        spin->SetValue(width);
    }
    m_columns.SetRange(1, data->GetMaxColumns());
    m_columns.SetValue(data->GetColumns());
    m_rows.SetRange(1, data->GetMaxRows());
    m_rows.SetValue(data->GetRows());
    m_refreshing = FALSE;
    GetPreviewDataSource()->Refresh();
}

void CPrintPageSetupLayoutPage::enableControls() {
    // The preview flag doubles as the switch for editing: when it is off, every control handled
    // here is disabled.
    const BOOL editable = GetControlsData()->IsPreviewShown();
    const bool one_sided = !twoSided(GetControlsData()->GetArrangement());
    const auto enable = [this](int id, bool on) {
        // An ID that the dialog template lacks is skipped.
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
    };
    for (int id = kOneSided; id <= kShortEdge; ++id) enable(id, editable);
    for (const int id : {kOneSidedBox, kOneSidedLabel, kEdgeLeft, kEdgeTop, kEdgeRight, kEdgeBottom,
                         kPairedPages, kOneSidedWidth})
        enable(id, editable && one_sided);
    for (const int id : {kTwoSidedBox, kTwoSidedLabel, kEdgeInside, kEdgeOutside, kTwoSidedWidth})
        enable(id, editable && !one_sided);
    enable(kColumns, editable);
    enable(kRows, editable);
}

void CPrintPageSetupLayoutPage::OnColumnsOrRows(UINT id) {
    if (m_refreshing) return;
    // The spinner value is a double, so the fraction is dropped: 2.9 stores 2. The map sends only
    // the two grid IDs here, so the other case is the rows.
    if (id == kColumns)
        GetControlsData()->SetColumns(static_cast<int>(std::trunc(m_columns.GetValue())));
    else
        GetControlsData()->SetRows(static_cast<int>(std::trunc(m_rows.GetValue())));
    UpdatePageControls();
    enableControls();
}

void CPrintPageSetupLayoutPage::OnBindingWidth(UINT id) {
    if (m_refreshing) return;
    const WSpinCtrl& spin = id == kOneSidedWidth ? m_one_sided_width : m_two_sided_width;
    GetControlsData()->SetBindingOffset(TwelveHundredthsFromBase(spin.GetValue()));
    UpdatePageControls();
}

void CPrintPageSetupLayoutPage::OnOneSidedEdge(UINT id) {
    if (m_refreshing) return;
    // Listed in the order of the control IDs, not to be sorted otherwise: 1257 - 1255 = 2 selects
    // kBindingRight.
    static constexpr int kEdges[] = {kBindingLeft, kBindingTop, kBindingRight, kBindingBottom};
    GetControlsData()->SetBindingEdge(kEdges[id - kEdgeLeft]);
    UpdatePageControls();
}

void CPrintPageSetupLayoutPage::OnTwoSidedEdge(UINT id) {
    if (m_refreshing) return;
    const int choice = GetControlsData()->GetArrangement();
    const bool inside = id == kEdgeInside;
    // Inside and outside only name an edge once the arrangement is known. With a single
    // arrangement nothing is stored, and the update below puts the checks back.
    if (choice == kArrangementSideBySide)
        GetControlsData()->SetBindingEdge(inside ? kBindingLeft : kBindingRight);
    else if (choice == kArrangementAboveEachOther)
        GetControlsData()->SetBindingEdge(inside ? kBindingTop : kBindingBottom);
    UpdatePageControls();
}

void CPrintPageSetupLayoutPage::OnDuplexChoice(UINT id) {
    if (m_refreshing) return;
    // kLongEdge gives kArrangementSingle + 1, which relies on the arrangement values following the
    // button order. The update afterwards moves the edge check to the group that now applies.
    GetControlsData()->SetArrangement(kArrangementSingle + static_cast<int>(id - kOneSided));
    enableControls();
    UpdatePageControls();
}

void CPrintPageSetupLayoutPage::OnPairedPages() {
    if (m_refreshing) return;
    GetControlsData()->SetFacingPages(m_paired_pages.GetCheck() ? TRUE : FALSE);
    // The flag changes only the drawing, and no other control on this page displays it, so a
    // refresh is enough.
    GetPreviewDataSource()->Refresh();
}

}  // namespace pressroom
