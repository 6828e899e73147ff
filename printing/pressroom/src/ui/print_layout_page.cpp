#include "ui/print_layout_page.h"

#include <cmath>

#include "engine/texts.h"
#include "platform/ui/icons.h"
#include "settings/print_settings.h"
#include "ui/print_dialog_runners.h"
#include "ui/print_main_dialog.h"
#include "ui/print_ui_interface.h"

namespace pressroom {
namespace {

enum : int {
    kPosterHeight = 1052,
    kScaleX = 1053,
    kScaleY = 1054,
    kSheetsAcross = 1055,
    kSheetsDown = 1056,
    kNormal = 1057,
    kPoster = 1058,
    kOwnPageDefinition = 1059,
    kSeveralPerSheet = 1060,
    kPageDefinitionButton = 1062,
    kNupOption1 = 1065,
    kLayoutOption400 = 1070,
    kPrintFileInfo = 1071,
    kDuplexFirst = 1078,
    kDuplexLast = 1083,
    kDuplexCaption1 = 1098,
    kDuplexCaption2 = 1099,
    kOrderRows = 1164,
    kOrderColumns = 1165,
    kNupOption2 = 1176,
    kFileInfo = 1178,
    kKeepProportions = 1185,
    kPosterCaption1 = 1186,
    kPosterCaption2 = 1187,
    kPosterCaption3 = 1188,
    kPosterByPages = 1189,
    kPosterWidth = 1190,
    kPagesAcross = 1191,
    kPagesDown = 1192,
    kPosterCaption4 = 1198,
    kPosterCaption5 = 1199,
    kLayoutOption800 = 1299,
    kOrderCaption = 19414,
    kFormName = 19423,
};

constexpr UINT kTextPageSetupTitle = 1617;
constexpr UINT kTextLandscape = 1621;
constexpr UINT kTextPrinterPart = 1624;
constexpr UINT kPicturesBitmap = 30057;
constexpr int kPictureWidth = 13;
// The statics that show the layout pictures, and the picture each shows.
constexpr struct {
    int id;
    int image;
} kPictures[] = {{1197, 0}, {1194, 1}, {1195, 2}, {1196, 3}};
constexpr int kFileInfoEntries = 4;
constexpr int kFileInfoLimit = 260;

bool checked(const CWnd& page, int id) { return page.IsDlgButtonChecked(id) != 0; }

}  // namespace

BEGIN_MESSAGE_MAP(CPrintLayoutPage, CPrintPropertyPage)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kPosterHeight, kSheetsDown, OnPosterSpin)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kPosterWidth, kPosterWidth, OnPosterSpin)
ON_CONTROL_RANGE(WSPN_VALUECHANGED, kPagesAcross, kPagesDown, OnGridSpin)
ON_BN_CLICKED(kNormal, OnNormal)
ON_BN_CLICKED(kKeepProportions, OnKeepProportions)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kPoster, kSeveralPerSheet, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kPosterByPages, kPosterByPages, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kNupOption1, kNupOption1, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kNupOption2, kNupOption2, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kPrintFileInfo, kPrintFileInfo, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kOrderRows, kOrderColumns, OnKindControl)
ON_CONTROL_RANGE(0 /* BN_CLICKED */, kDuplexFirst, kDuplexLast, OnDuplex)
ON_CBN_SELCHANGE(kFileInfo, OnFileInfoChosen)
ON_BN_CLICKED(kPageDefinitionButton, OnPageDefinition)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CPrintLayoutPage::CPrintLayoutPage(CPrintMainDialog* sheet, CPrintDlgPreviewDataSrc* preview,
                                   UINT templateId, CPrintUIInterface* ui)
    : CPrintPropertyPage(templateId, ui), m_sheet(sheet), m_preview(preview) {
    if (HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kPicturesBitmap))) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof(info), &info);
        if (m_images.Create(kPictureWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 4, 0))
            m_images.Add(bitmap, RGB(255, 255, 255));
        DeleteObject(bitmap);
    }
}

CPrintLayoutPage::~CPrintLayoutPage() {
    if (m_preview && m_preview->GetLayoutPage() == this) m_preview->SetLayoutPage(nullptr);
    for (HICON icon : m_pictures)
        if (icon != nullptr) DestroyIcon(icon);
}

void CPrintLayoutPage::showPictures() {
    for (const auto& picture : kPictures) {
        HICON& icon = m_pictures[picture.image];
        if (icon == nullptr)
            icon = ImageList_GetIcon(m_images.GetSafeHandle(), picture.image, ILD_NORMAL);
        if (CWnd* control = GetDlgItem(picture.id))
            control->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon));
    }
}

BOOL CPrintLayoutPage::OnInitDialog() {
    CPrintPropertyPage::OnInitDialog();
    m_poster_width.SubclassDlgItem(kPosterWidth, this);
    m_poster_height.SubclassDlgItem(kPosterHeight, this);
    m_scale_x.SubclassDlgItem(kScaleX, this);
    m_scale_y.SubclassDlgItem(kScaleY, this);
    m_sheets_across.SubclassDlgItem(kSheetsAcross, this);
    m_sheets_down.SubclassDlgItem(kSheetsDown, this);
    m_pages_across.SubclassDlgItem(kPagesAcross, this);
    m_pages_down.SubclassDlgItem(kPagesDown, this);
    m_file_info.SubclassDlgItem(kFileInfo, this);
    for (WSpinCtrl* spin : {&m_poster_width, &m_poster_height}) {
        spin->SetUnit(BaseKitUnit());
        spin->SetNumDecimalPlaces(static_cast<UINT>(DecimalPlaces()));
    }
    for (WSpinCtrl* spin : {&m_scale_x, &m_scale_y, &m_sheets_across, &m_sheets_down,
                            &m_pages_across, &m_pages_down}) {
        spin->SetUnit(0);
        spin->SetNumDecimalPlaces(0);
    }
    showPictures();
    m_file_info.SetMaxCount(kFileInfoEntries);
    m_file_info.LimitText(kFileInfoLimit);
    const std::string folder = GetUIInterface()->GetApplicationFolderName();
    m_file_info.LoadFromRegistry(folder.c_str(), kFileInfoHistoryKey);
    m_dialog_ready = TRUE;
    LoadFromSettings();
    return TRUE;
}

BOOL CPrintLayoutPage::OnSetActive() {
    LoadFromSettings();
    return CPrintPropertyPage::OnSetActive();
}

BOOL CPrintLayoutPage::OnKillActive() {
    SaveToSettings();
    return CPrintPropertyPage::OnKillActive();
}

INT CPrintLayoutPage::GetLayoutKind() const {
    if (checked(*this, kOwnPageDefinition)) return 1;
    if (checked(*this, kSeveralPerSheet)) return 2;
    if (checked(*this, kPoster)) return checked(*this, kPosterByPages) ? 4 : 3;
    return 0;
}

void CPrintLayoutPage::showFormName(const tagFORM& form, bool markLandscape) {
    std::string text(recordName(form));
    if (markLandscape && form.orientation == 2) text += loadText(kTextLandscape);
    SetDlgItemText(kFormName, text.c_str());
}

void CPrintLayoutPage::LoadFromSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (!m_dialog_ready || !settings) return;
    CPrintUIInterface* ui = GetUIInterface();
    m_refreshing = TRUE;
    const PageDefinitionRecord page = settings->GetPageDefinition();
    showFormName(page.form, false);
    CheckDlgButton(kKeepProportions, settings->GetPosterKeepProportions() ? 1 : 0);
    CheckDlgButton(kPosterByPages, settings->GetPosterByPages() ? 1 : 0);
    CheckDlgButton(kLayoutOption800, settings->GetLayoutOption800() ? 1 : 0);

    m_geometry.Init(ui->GetPageWidth(), ui->GetPageHeight(), Increment(),
                    settings->GetPosterScaleX(), settings->GetPosterScaleY(),
                    settings->GetPosterKeepProportions(), page.form);
    writeSpins();
    m_pages_across.SetRange(1, 100);
    m_pages_across.SetValue(settings->GetNupAcross());
    m_pages_down.SetRange(1, 100);
    m_pages_down.SetValue(settings->GetNupDown());
    m_loaded_grid[0] = settings->GetNupAcross();
    m_loaded_grid[1] = settings->GetNupDown();
    m_grid_changed[0] = m_grid_changed[1] = false;

    CheckRadioButton(kOrderRows, kOrderColumns,
                     settings->GetNupOrder() == 1 ? kOrderColumns : kOrderRows);
    CheckDlgButton(kNupOption2, settings->GetNupOption2() ? 1 : 0);
    CheckDlgButton(kNupOption1, settings->GetNupOption1() ? 1 : 0);
    CheckDlgButton(kPrintFileInfo, settings->GetPrintFileInfo() ? 1 : 0);
    m_file_info.SetWindowText(ui->GetDocumentFolder() + ui->GetDocumentFileName());
    CheckDlgButton(kLayoutOption400, settings->GetLayoutOption400() ? 1 : 0);

    // Stored settings may hold any value: an unknown kind or duplex code reads as the default.
    INT kind = settings->GetLayoutKind();
    if (kind < 0 || kind > 4) kind = 0;
    static constexpr int kKindRadios[] = {kNormal, kOwnPageDefinition, kSeveralPerSheet, kPoster,
                                          kPoster};
    for (const int id : {kNormal, kOwnPageDefinition, kSeveralPerSheet, kPoster})
        CheckDlgButton(id, id == kKindRadios[kind] ? 1 : 0);
    if (kind == 4) CheckDlgButton(kPosterByPages, 1);
    m_duplex = settings->GetDuplex();
    if (m_duplex < 0 || m_duplex > 5) m_duplex = 0;
    CheckRadioButton(kDuplexFirst, kDuplexLast, kDuplexFirst + m_duplex);
    m_refreshing = FALSE;
    updateControls();
    if (m_preview) m_preview->SetLayoutPage(this);
}

void CPrintLayoutPage::writeSpins() {
    const BOOL refreshing = m_refreshing;
    m_refreshing = TRUE;
    const PosterGeometry& g = m_geometry;
    const double step = Increment();
    m_poster_width.SetIncrement(step);
    m_poster_width.SetRange(g.MinWidth(), g.MaxWidth());
    m_poster_width.SetValue(g.PosterWidth());
    m_poster_height.SetIncrement(step);
    m_poster_height.SetRange(g.MinHeight(), g.MaxHeight());
    m_poster_height.SetValue(g.PosterHeight());
    m_scale_x.SetRange(g.MinScaleX(), g.MaxScaleX());
    m_scale_x.SetValue(static_cast<double>(RoundPosterValue(g.ScaleX())));
    m_scale_y.SetRange(g.MinScaleY(), g.MaxScaleY());
    m_scale_y.SetValue(static_cast<double>(RoundPosterValue(g.ScaleY())));
    m_sheets_across.SetRange(static_cast<double>(g.MinSheetsAcross()),
                             static_cast<double>(g.MaxSheetsAcross()));
    m_sheets_across.SetValue(static_cast<double>(g.SheetsAcross()));
    m_sheets_down.SetRange(static_cast<double>(g.MinSheetsDown()),
                           static_cast<double>(g.MaxSheetsDown()));
    m_sheets_down.SetValue(static_cast<double>(g.SheetsDown()));
    m_refreshing = refreshing;
}

void CPrintLayoutPage::wakePreview() {
    if (m_preview) m_preview->Refresh();
}

void CPrintLayoutPage::updateControls() {
    CPrintUIInterface* ui = GetUIInterface();
    CPrintSettings* settings = ui->GetDocumentSettings();
    const auto enable = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
    };
    const INT kind = GetLayoutKind();
    const bool several_offered = kind == 2 && !ui->IsRangeKindTwo();
    const bool grid_set =
        several_offered && settings && settings->GetNupAcross() != 0 && settings->GetNupDown() != 0;
    const bool poster = kind == 3 || kind == 4;
    for (const int id : {kKeepProportions, kPosterByPages, kPosterCaption1, kPosterCaption2,
                         kPosterWidth, kPosterHeight, kScaleX, kPosterCaption4, kPosterCaption5})
        enable(id, poster);
    enable(kScaleY, poster && !checked(*this, kKeepProportions));
    for (const int id : {kPosterCaption3, kSheetsAcross, kSheetsDown}) enable(id, kind == 4);
    for (const int id : {kOrderCaption, kOrderRows, kOrderColumns}) enable(id, grid_set);
    for (const int id : {kNupOption1, kNupOption2, kPagesAcross, kPagesDown})
        enable(id, several_offered);
    const bool own_page = kind == 1 || poster || several_offered;
    enable(kPageDefinitionButton, own_page);
    enable(kFormName, own_page);
    enable(kFileInfo, checked(*this, kPrintFileInfo));

    INT switches[3] = {};
    ui->GetOptionSwitches(switches);
    m_duplex_capable = ui->GetPrinterCapability1() ? TRUE : FALSE;
    const bool switch1 = switches[0] != 0;
    for (const int id : {int{kDuplexCaption1}, kDuplexFirst + 4, kDuplexFirst + 5})
        enable(id, switch1 && m_duplex_capable);
    for (const int id : {int{kDuplexCaption2}, kDuplexFirst + 2, kDuplexFirst + 3})
        enable(id, switch1);
    const int shown = GetCheckedRadioButton(kDuplexFirst, kDuplexLast);
    const auto enabled = [this](int id) {
        const CWnd* control = GetDlgItem(id);
        return control && control->IsWindowEnabled();
    };
    const int wanted = kDuplexFirst + m_duplex;
    if (shown == 0 || !enabled(shown))
        CheckRadioButton(kDuplexFirst, kDuplexLast, kDuplexFirst);
    else if (shown != wanted && enabled(wanted))
        CheckRadioButton(kDuplexFirst, kDuplexLast, wanted);

    wakePreview();
    if (m_sheet) m_sheet->OnSettingsChanged();
    RestoreFocus();
}

void CPrintLayoutPage::SaveToSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (!m_dialog_ready || !settings) return;
    settings->SetLayoutKind(GetLayoutKind());
    settings->SetPosterKeepProportions(checked(*this, kKeepProportions));
    settings->SetLayoutOption800(checked(*this, kLayoutOption800));
    settings->SetPosterScaleX(static_cast<INT>(RoundPosterValue(m_geometry.ScaleX())));
    settings->SetPosterScaleY(static_cast<INT>(RoundPosterValue(m_geometry.ScaleY())));
    settings->SetPosterTilesAcross(static_cast<INT>(m_geometry.SheetsAcross()));
    settings->SetPosterTilesDown(static_cast<INT>(m_geometry.SheetsDown()));
    settings->SetNupAcross(gridValue(0, m_pages_across));
    settings->SetNupDown(gridValue(1, m_pages_down));
    settings->SetNupOrder(checked(*this, kOrderRows) ? 0 : 1);
    settings->SetNupOption1(checked(*this, kNupOption1));
    settings->SetNupOption2(checked(*this, kNupOption2));
    settings->SetPrintFileInfo(checked(*this, kPrintFileInfo));
    settings->SetFileInfoText(m_file_info.windowText());
    settings->SetLayoutOption400(checked(*this, kLayoutOption400));
    settings->SetDuplex(m_duplex);
    settings->SetPosterByPages(checked(*this, kPosterByPages));
}

void CPrintLayoutPage::UpdatePrinterInfo() {
    m_duplex_capable = GetUIInterface()->GetPrinterCapability1() ? TRUE : FALSE;
    if (m_dialog_ready) updateControls();
}

void CPrintLayoutPage::FillPreviewLayout(PrintPreviewSnapshot* record) {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (!record || !m_dialog_ready) return;
    record->layoutKind = GetLayoutKind();
    if (settings) record->sheet = settings->GetPageDefinition();
    record->horizontalPercent = static_cast<INT>(RoundPosterValue(m_geometry.ScaleX()));
    record->verticalPercent = static_cast<INT>(RoundPosterValue(m_geometry.ScaleY()));
    record->pagesAcross = static_cast<INT>(std::trunc(m_pages_across.GetValue()));
    record->pagesDown = static_cast<INT>(std::trunc(m_pages_down.GetValue()));
    record->order = checked(*this, kOrderColumns) ? 1 : 0;
    record->borders = checked(*this, kNupOption1);
    record->pageNumbers = checked(*this, kNupOption2);
}

void CPrintLayoutPage::OnPosterSpin(UINT id) {
    if (m_refreshing) return;
    switch (id) {
        case kPosterWidth:
            m_geometry.Solve(m_poster_width.GetValue(), 0, 0, 0);
            break;
        case kPosterHeight:
            m_geometry.Solve(0, m_poster_height.GetValue(), 0, 0);
            break;
        case kScaleX:
            m_geometry.Solve(0, 0, m_scale_x.GetValue(), 0);
            break;
        case kScaleY:
            m_geometry.Solve(0, 0, 0, m_scale_y.GetValue());
            break;
        case kSheetsAcross:
            m_geometry.SetSheetsAcross(static_cast<std::int64_t>(m_sheets_across.GetValue()));
            break;
        default:
            m_geometry.SetSheetsDown(static_cast<std::int64_t>(m_sheets_down.GetValue()));
            break;
    }
    writeSpins();
    wakePreview();
}

void CPrintLayoutPage::OnGridSpin(UINT id) {
    if (m_refreshing) return;
    m_grid_changed[id == kPagesAcross ? 0 : 1] = true;
    wakePreview();
}

INT CPrintLayoutPage::gridValue(int which, const WSpinCtrl& spin) const {
    // A stored 0 ("no grid") cannot show in a spin that starts at 1: it stays 0 until the
    // person changes the spin.
    if (m_loaded_grid[which] == 0 && !m_grid_changed[which]) return 0;
    return static_cast<INT>(std::trunc(spin.GetValue()));
}

void CPrintLayoutPage::OnNormal() {
    if (m_refreshing) return;
    m_geometry.Solve(0, 0, 100, 0);
    if (!checked(*this, kKeepProportions)) m_geometry.Solve(0, 0, 0, 100);
    writeSpins();
    updateControls();
}

void CPrintLayoutPage::OnKeepProportions() {
    if (m_refreshing) return;
    updateControls();
    m_geometry.SetKeepProportions(checked(*this, kKeepProportions));
    m_geometry.Solve(0, 0, static_cast<double>(RoundPosterValue(m_geometry.ScaleX())), 0);
    writeSpins();
}

void CPrintLayoutPage::OnKindControl(UINT) {
    if (!m_refreshing) updateControls();
}

void CPrintLayoutPage::OnDuplex(UINT id) {
    if (!m_refreshing) m_duplex = static_cast<INT>(id) - kDuplexFirst;
}

void CPrintLayoutPage::OnFileInfoChosen() {
    const int selected = m_file_info.GetCurSel();
    if (selected < 0) return;
    std::string text;
    m_file_info.GetLBText(selected, text);
    m_file_info.SetWindowText(text);
}

void CPrintLayoutPage::OnPageDefinition() {
    CPrintUIInterface* ui = GetUIInterface();
    CPrintSettings* settings = ui->GetDocumentSettings();
    if (!settings) return;
    const std::string printer = ui->GetPrinterName();
    const std::string caption =
        formatText(kTextPageSetupTitle,
                   {printer.empty() ? std::string() : formatText(kTextPrinterPart, {printer})});
    ui->SetIgnoreDocumentSizeLimits(1);
    PageSetupValues values{};
    values.record = settings->GetPageDefinition();
    values.pageSetupState = ui->GetPageSetupState();
    values.pairedPages = FALSE;
    values.duplexChoice = kArrangementSingle;
    const PropertyPageArray no_pages;
    const INT result = RunPrintPageSetupDialog(caption, ui, ui->GetApplicationCode(), TRUE, TRUE,
                                               &no_pages, this, values);
    if (result != IDOK || PageDefinitionsEqual(values.record, settings->GetPageDefinition()))
        return;
    settings->SetPageDefinition(values.record);
    showFormName(values.record.form, true);
    m_geometry.SetSheet(values.record.form);
    writeSpins();
    wakePreview();
}

void CPrintLayoutPage::OnDestroy() {
    const std::string folder = GetUIInterface()->GetApplicationFolderName();
    m_file_info.SaveToRegistry(folder.c_str(), kFileInfoHistoryKey);
    CPrintPropertyPage::OnDestroy();
    if (m_preview && m_preview->GetLayoutPage() == this) m_preview->SetLayoutPage(nullptr);
}

}  // namespace pressroom
