/*
 * Fills a list with the page definitions the print UI interface knows and turns list, spin and
 * button actions into changes of the sheet's shared controls data. Selecting a row drives the
 * rest: the list's change notice leads to chooseItem, which stores the form in the controls data,
 * and UpdatePageControls then copies the data back into the controls and refreshes the preview. A
 * form whose printable area is not yet known goes to DoWork, which posts a message so that the row
 * is chosen again. The request fields, the idle flag and the window handle are shared by both
 * threads under m_request_lock. The remaining state belongs to the dialog's thread, where
 * m_refreshing keeps programmatic updates from being taken for user input.
 */
#include "ui/page_setup_definition_page.h"

#include <array>

#include "engine/texts.h"
#include "foundation/basekit.h"
#include "foundation/tz_key.h"
#include "platform/base/byte_io.h"
#include "platform/registry/registry.h"
#include "platform/ui/icons.h"
#include "platform/ui/wait_cursor.h"
#include "ui/page_definition_dialog.h"
#include "ui/print_ui_interface.h"

namespace pressroom {
namespace {

// The message map and CheckRadioButton treat some of these as ranges, so the four margins (1216 to
// 1219), the two orientation buttons and the two state buttons must keep neighbouring numbers in
// this order.
enum : int {
    kNewButton = 1201,
    kEditButton = 1202,
    kDeleteButton = 1203,
    kList = 1204,
    kStateDocument = 1208,
    kStateSection = 1209,
    kMarginsLabel = 1211,
    kFilter = 1212,
    kMinimumButton = 1214,
    kEqualButton = 1215,
    kLeftMargin = 1216,
    kRightMargin = 1217,
    kTopMargin = 1218,
    kBottomMargin = 1219,
    kPortrait = 1221,
    kLandscape = 1222,
    kStateBox = 1288,
    kOrientationBox = 1289,
    kMarginsBox = 1290,
    kRestoreButton = 1298,
};

constexpr UINT kTextDeleteQuestion = 68;
constexpr UINT kTextDeleteCaption = 69;
constexpr UINT kTextPrinterOnly = 76;
constexpr UINT kTextAll = 77;
constexpr UINT kTextNameColumn = 1613;
constexpr UINT kTextSizeColumn = 1614;
constexpr UINT kTextSize = 1700;
constexpr UINT kTextTooLarge = 30408;
constexpr UINT kTextCaption = 30410;
constexpr UINT kImagesBitmap = 30080;

// List images.
constexpr int kImagePrinter = 0;
constexpr int kImageStandard = 1;
constexpr int kImageStandardEnvelope = 3;
constexpr int kImagePrinterEnvelope = 4;

// Picks the list image from the form's kind and origin, where origin 1 counts as standard and
// anything else as the printer's own. An envelope with origin 1 gets image 3, and the same
// envelope with another origin gets image 4.
int imageOf(const tagFORM& form, INT origin) {
    const bool standard = origin == 1;
    if (form.kind == kFormKindEnvelope)
        return standard ? kImageStandardEnvelope : kImagePrinterEnvelope;
    return standard ? kImageStandard : kImagePrinter;
}

}  // namespace

// The range entries pass the control's id to the handler, which is how one function serves four
// margins or two radio buttons. OnAreaKnown is the receiving end of the message that DoWork posts.
BEGIN_MESSAGE_MAP(CPrintPageSetupDefinitionPage, CPageSetupPropertyPage)
ON_BN_CLICKED(kNewButton, OnNew)
ON_BN_CLICKED(kEditButton, OnEdit)
ON_BN_CLICKED(kDeleteButton, OnDelete)
ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
ON_NOTIFY(NM_DBLCLK, kList, OnListDoubleClick)
ON_NOTIFY(NM_KILLFOCUS, kList, OnListKillFocus)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kLeftMargin, kBottomMargin, OnMarginChanged)
ON_BN_CLICKED(kEqualButton, OnEqualMargins)
ON_BN_CLICKED(kMinimumButton, OnMinimumMargins)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kPortrait, kLandscape, OnOrientation)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kStateDocument, kStateSection, OnPageSetupState)
ON_CBN_SELCHANGE(kFilter, OnFilterChanged)
ON_BN_CLICKED(kRestoreButton, OnRestore)
ON_MESSAGE(WM_PRINTABLE_AREA_KNOWN, OnAreaKnown)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPrintPageSetupDefinitionPage::CPrintPageSetupDefinitionPage(UINT templateId, CPrintUIInterface* ui,
                                                             CPageSetupDlgControlsData* controls,
                                                             CPageSetupDlgPreviewDataSrc* source,
                                                             BOOL noLayoutPage,
                                                             BOOL leftRightMarginsEnabled,
                                                             BOOL topBottomMarginsEnabled)
    : CPageSetupPropertyPage(templateId, ui, controls, source),
      CBackgroundExecutionManager(0),
      m_left_right_enabled(leftRightMarginsEnabled),
      m_top_bottom_enabled(topBottomMarginsEnabled),
      m_no_layout_page(noLayoutPage) {}

// Shutdown is called here and not left to the base class, because DoWork uses this class's lock
// and strings, which no longer exist when a base destructor runs. The pending flag is cleared
// first so that a late pass of DoWork finds nothing to compute.
CPrintPageSetupDefinitionPage::~CPrintPageSetupDefinitionPage() {
    WaitUntilIdle();
    {
        const std::lock_guard lock(m_request_lock);
        m_request_pending = FALSE;
    }
    Shutdown();
}

// Returns at once when nothing was ever requested, since m_idle starts out true. The predicate is
// tested under the lock, so a spurious wakeup just waits again.
void CPrintPageSetupDefinitionPage::WaitUntilIdle() {
    std::unique_lock lock(m_request_lock);
    m_idle_changed.wait(lock, [this] { return m_idle; });
}

// The flag is set by selectByName from whether the list has rows, so an empty list makes the page
// read-only.
BOOL CPrintPageSetupDefinitionPage::editable() const { return GetControlsData()->IsPreviewShown(); }

BOOL CPrintPageSetupDefinitionPage::OnInitDialog() {
    CPageSetupPropertyPage::OnInitDialog();
    {
        // The handle is stored before Start, so the worker cannot run a request without a window
        // to answer to.
        const std::lock_guard lock(m_request_lock);
        m_notify_window = GetSafeHwnd();
    }
    Start();
    CPrintUIInterface* ui = GetUIInterface();
    m_restore.SubclassDlgItem(kRestoreButton, this);
    m_left.SubclassDlgItem(kLeftMargin, this);
    m_right.SubclassDlgItem(kRightMargin, this);
    m_top.SubclassDlgItem(kTopMargin, this);
    m_bottom.SubclassDlgItem(kBottomMargin, this);
    m_list.SubclassDlgItem(kList, this);
    m_new.SubclassDlgItem(kNewButton, this);
    m_edit.SubclassDlgItem(kEditButton, this);
    m_delete.SubclassDlgItem(kDeleteButton, this);
    m_filter.SubclassDlgItem(kFilter, this);

    if (m_tips.Create(this)) {
        m_tips.AddTool(&m_new, loadText(1802).c_str());
        m_tips.AddTool(&m_edit, loadText(1803).c_str());
        m_tips.AddTool(&m_delete, loadText(1804).c_str());
        m_tips.Activate(TRUE);
    }
    RECT list_rect{};
    m_list.GetClientRect(&list_rect);
    // Multiplying before dividing keeps the integer arithmetic exact enough: a client width of 350
    // gives two columns of 150 and leaves 50 free.
    const int column_width = (list_rect.right - list_rect.left) * 3 / 7;
    m_list.InsertColumn(0, loadText(kTextNameColumn).c_str(), LVCFMT_LEFT, column_width);
    m_list.InsertColumn(1, loadText(kTextSizeColumn).c_str(), LVCFMT_LEFT, column_width);
    if (HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kImagesBitmap))) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof(info), &info);
        // The bitmap is a strip of images 14 pixels wide, and its magenta pixels become
        // transparent. The image list keeps its own copy, so the bitmap can be deleted right
        // after.
        if (m_images.Create(14, info.bmHeight, ILC_COLOR24 | ILC_MASK, 5, 1))
            m_images.Add(bitmap, RGB(255, 0, 255));
        DeleteObject(bitmap);
        m_list.SetImageList(m_images.GetSafeHandle(), LVSIL_SMALL);
    }

    // The spins have an empty range until a form is chosen and UpdatePageControls sets real
    // limits. m_refreshing is still TRUE from construction, so a change notice sent by these calls
    // does not reach the controls data as a margin of 0.
    for (WSpinCtrl* spin : {&m_left, &m_right, &m_top, &m_bottom}) {
        spin->SetUnit(BaseKitUnit());
        spin->SetNumDecimalPlaces(static_cast<UINT>(DecimalPlaces()));
        spin->SetIncrement(Increment());
        spin->SetRange(0, 0);
        spin->SetValue(0);
    }
    // The order of the two strings is fixed by their use: index 0 means printer forms only, here
    // and in OnFilterChanged.
    m_filter.AddString(loadText(kTextPrinterOnly).c_str());
    m_filter.AddString(loadText(kTextAll).c_str());

    // Everything shows when there is no ready printer, or when the form in use is a standard
    // definition only.
    INT origin = 1;
    const bool known =
        ui->LookUpFormName(GetControlsData()->GetFormName().c_str(), &origin) != FALSE;
    if (!ui->IsPrinterReady() || !ui->HasCurrentPrinter() || (known && origin == 1))
        m_printer_forms_only = FALSE;
    m_filter.SetCurSel(m_printer_forms_only ? 0 : 1);

    fillList();
    GetPreviewDataSource()->Refresh();
    // Noted after fillList, because selecting a row there may already have put a form into the
    // controls data.
    GetControlsData()->NoteInitialOrientation();
    return TRUE;
}

// Rebuilds the rows from the interface's names under the current filter, then selects the form
// that the controls data holds. That name survives DeleteAllItems, since OnItemChanged ignores
// rows losing their selection. With no names at all the existing rows stay and just the selection
// is renewed.
void CPrintPageSetupDefinitionPage::fillList() {
    CPrintUIInterface* ui = GetUIInterface();
    CStringArray names;
    ui->GetFormNames(names, TRUE, FALSE);
    if (names.GetSize() == 0) {
        selectByName(GetControlsData()->GetFormName());
        return;
    }
    const CWaitCursor wait;
    m_list.DeleteAllItems();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        tagFORM form{};
        // A name without a record is skipped, so the rows can be fewer than the names.
        if (!ui->FindFormByName(names[i].c_str(), 0, &form)) continue;
        INT origin = 1;
        ui->LookUpFormName(names[i].c_str(), &origin);
        if (m_printer_forms_only && origin == 1) continue;
        insertItem(form, origin);
    }
    selectByName(GetControlsData()->GetFormName());
}

// Converts the record's measures to base units and from there to the user's unit, so the text
// depends on the unit set when the row was inserted.
std::string CPrintPageSetupDefinitionPage::sizeText(const tagFORM& form) const {
    const int unit = BaseKitUnit();
    const std::string unit_name = UNITGetUnitAsString(unit, kUnitNameShort);
    const std::string width =
        UNITConvToUnitAndStringEx(BaseFromTwelveHundredths(form.width), unit, 0.0, 0, 0);
    const std::string height =
        UNITConvToUnitAndStringEx(BaseFromTwelveHundredths(form.height), unit, 0.0, 0, 0);
    return formatText(kTextSize, {width, unit_name, height, unit_name});
}

void CPrintPageSetupDefinitionPage::insertItem(const tagFORM& form, INT origin) {
    const std::string name(recordName(form));
    // The size goes to the index InsertItem returns and not to the old item count, because a
    // sorting list may put the row elsewhere. A negative index means that the insertion failed.
    const int at = m_list.InsertItem(m_list.GetItemCount(), name.c_str(), imageOf(form, origin));
    if (at >= 0) m_list.SetItemText(at, 1, sizeText(form).c_str());
}

// Tries the given name, then the default form's name, then the first row. Selecting a row sends a
// change notice, and through OnItemChanged and chooseItem that is what loads the form into the
// controls data. With an empty list the index is not used, and the preview flag goes off, which
// disables the page.
void CPrintPageSetupDefinitionPage::selectByName(const std::string& name) {
    CPrintUIInterface* ui = GetUIInterface();
    const auto find = [this](const std::string& text) {
        LVFINDINFOA find{};
        find.flags = LVFI_STRING;
        find.psz = text.c_str();
        return m_list.FindItem(&find);
    };
    int index = find(name);
    if (index < 0) index = find(ui->GetDefaultFormName());
    if (index < 0) index = 0;
    const bool has_items = m_list.GetItemCount() > 0;
    if (has_items) {
        m_list.SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_list.SetSelectionMark(index);
        m_list.EnsureVisible(index, FALSE);
    }
    GetControlsData()->SetPreviewShown(has_items ? TRUE : FALSE);
    // Must follow SetPreviewShown, because enableControls reads that flag through editable.
    enableControls();
    GetPreviewDataSource()->Refresh();
}

// Applies the editable state to the page and to the sheet's OK button. The filter and the restore
// button are left out, so the user can still bring forms back when the list is empty. Margins and
// state buttons also depend on the switches given to the constructor.
void CPrintPageSetupDefinitionPage::enableControls() {
    const BOOL on = editable();
    CWnd* sheet = GetParent();
    if (sheet)
        if (CWnd* ok = sheet->GetDlgItem(IDOK)) ok->EnableWindow(on);
    for (const int id :
         {kMarginsBox, kEqualButton, kMinimumButton, kMarginsLabel, kList, kOrientationBox,
          kNewButton, kEditButton, kDeleteButton, kPortrait, kLandscape})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
    m_left.EnableWindow(on && m_left_right_enabled);
    m_right.EnableWindow(on && m_left_right_enabled);
    m_top.EnableWindow(on && m_top_bottom_enabled);
    m_bottom.EnableWindow(on && m_top_bottom_enabled);
    for (const int id : {kStateBox, kStateDocument, kStateSection})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on && !m_no_layout_page);
}

void CPrintPageSetupDefinitionPage::chooseItem(int index) {
    // The index may come from a worker's message posted before the list was refilled, so it can
    // lie past the end by now.
    if (index < 0 || index >= m_list.GetItemCount()) return;
    CPrintUIInterface* ui = GetUIInterface();
    const std::string name = m_list.GetItemText(index, 0);
    tagFORM form{};
    if (!ui->FindFormByName(name.c_str(), 0, &form)) return;
    RECT area{};
    // When the area is known it replaces the one in the record, in the order left, top, right,
    // bottom. Otherwise the form is shown with the record's own area, and OnAreaKnown calls this
    // method again once the worker has asked for it.
    if (ui->GetKnownFormPrintableArea(name.c_str(), &area)) {
        form.printableArea[0] = area.left;
        form.printableArea[1] = area.top;
        form.printableArea[2] = area.right;
        form.printableArea[3] = area.bottom;
    } else {
        requestArea(name, index);
    }
    GetControlsData()->SetForm(form);
    UpdatePageControls();
}

// There is one request slot, and a newer request overwrites one not yet taken. If the user moves
// over rows 3, 4 and 5 while row 3 is being computed, row 4 is dropped and the worker goes on with
// row 5.
void CPrintPageSetupDefinitionPage::requestArea(const std::string& name, int index) {
    {
        const std::lock_guard lock(m_request_lock);
        // Cleared here and not just in DoWork, so that a WaitUntilIdle called before the worker
        // has started still waits for this request.
        m_idle = false;
        m_requested_name = name;
        m_requested_item = index;
        m_request_pending = TRUE;
    }
    Wake();
}

// Takes requests until the slot is empty. The name and index are copied out under the lock and the
// slow area call runs without it, so the dialog's thread can leave a newer request meanwhile. The
// rectangle itself is not sent: the page asks the interface for it again when the message arrives.
void CPrintPageSetupDefinitionPage::DoWork() {
    {
        const std::lock_guard lock(m_request_lock);
        m_idle = false;
    }
    CPrintUIInterface* ui = GetUIInterface();
    for (;;) {
        std::string name;
        int index = -1;
        {
            const std::lock_guard lock(m_request_lock);
            if (!m_request_pending) break;
            name = m_requested_name;
            index = m_requested_item;
            m_request_pending = FALSE;
        }
        RECT area{};
        ui->GetFormPrintableArea(name.c_str(), &area);
        // The window may go on the dialog's thread meanwhile: the handle is read under the lock.
        const std::lock_guard lock(m_request_lock);
        // Posting does not wait for the dialog's thread, which may itself be blocked in
        // WaitUntilIdle; a sent message would deadlock there. The null test matters because
        // posting to a null window puts the message in the worker's own queue.
        if (m_notify_window != nullptr)
            ::PostMessageA(m_notify_window, WM_PRINTABLE_AREA_KNOWN, static_cast<WPARAM>(index), 0);
    }
    {
        const std::lock_guard lock(m_request_lock);
        // A request can arrive between the loop's last look and this lock. The flag then stays
        // false, so waiters do not return with work still pending.
        m_idle = !m_request_pending;
    }
    m_idle_changed.notify_all();
}

// An answer for a row that has lost the focus is ignored. The message carries just an index, and
// chooseItem reads the name from that row afresh, so a refilled list cannot mix one form's area
// with another's name.
LRESULT CPrintPageSetupDefinitionPage::OnAreaKnown(WPARAM wparam, LPARAM) {
    const int index = static_cast<int>(wparam);
    if (m_list.GetNextItem(-1, LVNI_FOCUSED) == index) chooseItem(index);
    return 0;
}

// Brings the controls in line with the controls data. m_refreshing is set around the updates
// because setting a spin can raise the same notice as a user's change, which would write back into
// the data halfway through. The first call also ends the initial TRUE state, and from then on the
// handlers accept input.
void CPrintPageSetupDefinitionPage::UpdatePageControls() {
    CPageSetupDlgControlsData* data = GetControlsData();
    m_refreshing = TRUE;
    const auto show = [](WSpinCtrl& spin, int minimum, int maximum, int value) {
        spin.SetRange(BaseFromTwelveHundredths(minimum), BaseFromTwelveHundredths(maximum));
        spin.SetValue(BaseFromTwelveHundredths(value));
    };
    show(m_left, data->GetMinLeftMargin(), data->GetMaxLeftMargin(), data->GetLeftMargin());
    show(m_right, data->GetMinRightMargin(), data->GetMaxRightMargin(), data->GetRightMargin());
    show(m_top, data->GetMinTopMargin(), data->GetMaxTopMargin(), data->GetTopMargin());
    show(m_bottom, data->GetMinBottomMargin(), data->GetMaxBottomMargin(), data->GetBottomMargin());
    // Orientation 1 is portrait and 2 landscape; state 1 is document and 0 section. Other values
    // leave the buttons as they are.
    if (data->GetOrientation() == 1) CheckRadioButton(kPortrait, kLandscape, kPortrait);
    if (data->GetOrientation() == 2) CheckRadioButton(kPortrait, kLandscape, kLandscape);
    if (data->GetValue() == 1) CheckRadioButton(kStateDocument, kStateSection, kStateDocument);
    if (data->GetValue() == 0) CheckRadioButton(kStateDocument, kStateSection, kStateSection);
    m_refreshing = FALSE;
    GetPreviewDataSource()->Refresh();
}

void CPrintPageSetupDefinitionPage::OnItemChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // One click can cause several notices for focus and selection. Acting just on the change from
    // unselected to selected loads the form once, and it also means that selecting an already
    // selected row does nothing.
    if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
        chooseItem(change->iItem);
}

void CPrintPageSetupDefinitionPage::OnListDoubleClick(NMHDR*, LRESULT* result) {
    *result = 0;
    // Tests the same flag that greys the OK button, so a double click cannot confirm a page
    // without a form.
    if (!editable()) return;
    if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent())) sheet->PressButton(PSBTN_OK);
}

void CPrintPageSetupDefinitionPage::OnListKillFocus(NMHDR*, LRESULT* result) {
    *result = 0;
    // The worker's answer is posted, so it may still be in the queue when this returns; the wait
    // covers the computation and not OnAreaKnown.
    WaitUntilIdle();
}

// Stores the one changed margin, then reads everything back, so the spins show what the controls
// data made of the value. The bottom margin is the default case because the message map's range
// admits no fifth id.
void CPrintPageSetupDefinitionPage::OnMarginChanged(UINT id) {
    if (m_refreshing) return;
    CPageSetupDlgControlsData* data = GetControlsData();
    switch (id) {
        case kLeftMargin:
            data->SetLeftMargin(TwelveHundredthsFromBase(m_left.GetValue()));
            break;
        case kRightMargin:
            data->SetRightMargin(TwelveHundredthsFromBase(m_right.GetValue()));
            break;
        case kTopMargin:
            data->SetTopMargin(TwelveHundredthsFromBase(m_top.GetValue()));
            break;
        default:
            data->SetBottomMargin(TwelveHundredthsFromBase(m_bottom.GetValue()));
            break;
    }
    UpdatePageControls();
}

void CPrintPageSetupDefinitionPage::OnEqualMargins() {
    if (m_refreshing) return;
    GetControlsData()->EqualMargins();
    UpdatePageControls();
}

void CPrintPageSetupDefinitionPage::OnMinimumMargins() {
    if (m_refreshing) return;
    GetControlsData()->MinimumMargins();
    UpdatePageControls();
}

void CPrintPageSetupDefinitionPage::OnOrientation(UINT id) {
    if (m_refreshing) return;
    GetControlsData()->SetOrientation(id == kPortrait ? 1 : 2);
    // Marked here for the user's own choice, apart from the initial orientation noted in
    // OnInitDialog.
    GetControlsData()->MarkOrientationChanged();
    UpdatePageControls();
}

void CPrintPageSetupDefinitionPage::OnPageSetupState(UINT id) {
    if (m_refreshing) return;
    GetControlsData()->SetValue(id == kStateDocument ? 1 : 0);
}

void CPrintPageSetupDefinitionPage::OnFilterChanged() {
    m_printer_forms_only = m_filter.GetCurSel() == 0 ? TRUE : FALSE;
    fillList();
}

// Rebuilds the set of forms the filter shows, then refills the list. The button is disabled
// meanwhile so that it cannot be pressed again.
void CPrintPageSetupDefinitionPage::OnRestore() {
    CWnd* focus = CWnd::GetFocus();
    const BOOL was_enabled = m_restore.IsWindowEnabled();
    m_restore.EnableWindow(FALSE);
    if (m_printer_forms_only)
        GetUIInterface()->RebuildPrinterForms();
    else
        GetUIInterface()->RebuildAllForms();
    fillList();
    m_restore.EnableWindow(was_enabled);
    // Disabling the focused button would leave the keyboard without a target. The focus goes back
    // after the button is enabled, because a disabled window cannot take it.
    if (focus) focus->SetFocus();
}

BOOL CPrintPageSetupDefinitionPage::PreTranslateMessage(MSG* message) {
    // The tooltip window is missing if its creation failed, and mouse messages are then passed on
    // without it.
    if (m_tips.GetSafeHwnd() != nullptr && message->message >= WM_MOUSEFIRST &&
        message->message <= WM_MOUSELAST)
        m_tips.RelayEvent(message);
    return CPageSetupPropertyPage::PreTranslateMessage(message);
}

// Opens the dialog with the current form as the starting point, or with a zeroed record if its
// name is not found. After saving, the origin is looked up again and not derived from the dialog's
// answer. The row is added without asking the filter, so the new form can be selected at once.
void CPrintPageSetupDefinitionPage::OnNew() {
    CPrintUIInterface* ui = GetUIInterface();
    tagFORM form{};
    ui->FindFormByName(GetControlsData()->GetFormName().c_str(), 0, &form);
    CPrintPageDefinitionDialog dialog(this, TRUE, "", &form, ui, FALSE);
    if (dialog.DoModal() != IDOK) return;
    BOOL standard = FALSE;
    dialog.GetResult(&form, &standard);
    ui->SaveEditedForm(&form, TRUE, standard);
    INT origin = 1;
    ui->LookUpFormName(std::string(recordName(form)).c_str(), &origin);
    insertItem(form, origin);
    selectByName(std::string(recordName(form)));
}

// Saves the edited form and replaces its row. Removing and inserting the row makes the following
// selection a real change, so OnItemChanged loads the edited record into the controls data;
// selecting the old row again would not.
void CPrintPageSetupDefinitionPage::OnEdit() {
    CPrintUIInterface* ui = GetUIInterface();
    const std::string name = GetControlsData()->GetFormName();
    tagFORM form{};
    ui->FindFormByName(name.c_str(), 0, &form);
    CPrintPageDefinitionDialog dialog(this, FALSE, name.c_str(), &form, ui, FALSE);
    if (dialog.DoModal() != IDOK) return;
    BOOL standard = FALSE;
    dialog.GetResult(&form, &standard);
    // The name is copied before the record is handed to SaveEditedForm by pointer, so the later
    // lookups use the name the dialog returned.
    const std::string edited(recordName(form));
    ui->SaveEditedForm(&form, FALSE, standard);
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = edited.c_str();
    const int at = m_list.FindItem(&find);
    if (at >= 0) m_list.DeleteItem(at);
    INT origin = 1;
    ui->LookUpFormName(edited.c_str(), &origin);
    insertItem(form, origin);
    selectByName(edited);
}

void CPrintPageSetupDefinitionPage::OnDelete() {
    const std::string name = GetControlsData()->GetFormName();
    const int answer = MessageBox(formatText(kTextDeleteQuestion, {name}).c_str(),
                                  loadText(kTextDeleteCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    // Read before the row goes, so that a neighbour can be selected afterwards. With five rows and
    // mark 2, the row that moves up to 2 is chosen; with mark 4, four rows remain and the mark
    // becomes 3. Deleting the last remaining row gives -1 and an empty name, and selectByName then
    // disables the page.
    int mark = m_list.GetSelectionMark();
    GetUIInterface()->DeleteForm(name.c_str());
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = name.c_str();
    const int at = m_list.FindItem(&find);
    if (at >= 0) m_list.DeleteItem(at);
    if (mark >= m_list.GetItemCount()) mark = m_list.GetItemCount() - 1;
    selectByName(mark >= 0 ? m_list.GetItemText(mark, 0) : std::string());
}

// Refuses a page wider or higher than the interface's limits; a page exactly at a limit passes.
// Returning FALSE keeps the sheet open, and the message names the largest allowed size.
BOOL CPrintPageSetupDefinitionPage::OnApply() {
    CPrintUIInterface* ui = GetUIInterface();
    const PageDefinitionRecord page = GetControlsData()->BuildPageDefinition();
    const INT max_width = ui->GetMaxPageWidth();
    const INT max_height = ui->GetMaxPageHeight();
    if (page.form.width > max_width || page.form.height > max_height) {
        const int unit = BaseKitUnit();
        // The engine's caption text (the calling application's name, as it gave it to the
        // engine); the module's own caption when it gave none, so that the message never
        // begins with an empty name.
        std::string caption = ui->GetCaptionText();
        if (caption.empty()) caption = loadText(kTextCaption);
        const std::string text = formatText(
            kTextTooLarge,
            {caption, UNITConvToUnitAndStringEx(BaseFromTwelveHundredths(max_width), unit, 0, 0, 0),
             UNITConvToUnitAndStringEx(BaseFromTwelveHundredths(max_height), unit, 0, 0, 0),
             UNITGetUnitAsString(unit, kUnitNameShort)});
        MessageBox(text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return CPageSetupPropertyPage::OnApply();
}

// Saves the filter choice as a four-byte value in the shared settings. The flag is set before
// writing, so the value is written at most once per page object, even if the write fails.
void CPrintPageSetupDefinitionPage::storeFilter() {
    if (m_filter_stored) return;
    m_filter_stored = TRUE;
    const std::string path = GetUIInterface()->GetSharedSettingsFolderName();
    foundation::CTZKey key(path.c_str(), 0x2001F);
    std::array<std::uint8_t, 4> data{};
    platform::putU32(data, 0, m_printer_forms_only ? 1u : 0u);
    key.SetValue(kShowPrinterFormsValue, REG_DWORD, data.data(), 4, FALSE, FALSE);
}

void CPrintPageSetupDefinitionPage::OnDestroy() {
    {
        const std::lock_guard lock(m_request_lock);
        // Cleared before the window goes, so a worker still computing finishes without posting.
        // The destructor later waits for that worker.
        m_notify_window = nullptr;
    }
    storeFilter();
    CPageSetupPropertyPage::OnDestroy();
}

}  // namespace pressroom
