// The gallery of plain controls.
#include "gallery.h"

#include <cstdint>

#include "dialogs.h"

namespace uiscript {

namespace {

// Lays out one dialog with many kinds of control and fills them with fixed sample content.
// galleryTemplate() describes the controls, the constructor hands that template to
// InitModalIndirect, and OnInitDialog runs once the windows exist. There each member is first
// attached to its control by id and only then filled, since before that it has no window to send
// messages to.
constexpr auto item = templateItem;

}  // namespace

platform::DialogTemplate galleryTemplate() {
    platform::DialogTemplate d;
    d.caption = "Gallery";
    d.style = WS_POPUP | WS_CAPTION | DS_CENTER;
    d.width = 320;
    d.height = 204;
    // The order of the list is the tab order. WS_GROUP on Portrait starts the radio group and
    // WS_GROUP on the paper list ends it, so a control put between them would join the group.
    d.controls = {
        item(kGalleryLabel, "Static", "&Name:", SS_LEFT, 10, 10, 40, 10),
        item(kGalleryName, "Edit", "Ann", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 55, 8, 105, 14),
        item(kGalleryCollate, "Button", "&Collate", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 28, 100, 12),
        item(kGalleryGroup, "Button", "Orientation", BS_GROUPBOX, 10, 42, 150, 42),
        item(kGalleryPortrait, "Button", "&Portrait", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
             20, 54, 100, 12),
        item(kGalleryLandscape, "Button", "&Landscape", BS_AUTORADIOBUTTON, 20, 68, 100, 12),
        item(kGalleryPaper, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 10, 90, 150,
             14),
        item(kGallerySlider, "msctls_trackbar32", "", TBS_HORZ | WS_TABSTOP, 10, 108, 150, 16),
        item(kGalleryProgress, "msctls_progress32", "", WS_BORDER, 10, 128, 150, 10),
        item(kGalleryToolbar, "ToolbarWindow32", "", TBSTYLE_FLAT | TBSTYLE_LIST, 10, 142, 150, 14),
        item(kGalleryApply, "Button", "&Apply", BS_PUSHBUTTON | WS_TABSTOP, 10, 162, 50, 14),
        item(kGalleryForms, "SysListView32", "",
             LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP, 170, 8, 140,
             70),
        item(kGalleryTree, "SysTreeView32", "",
             TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | WS_BORDER | WS_TABSTOP, 170, 82, 140,
             50),
        item(kGalleryTabs, "SysTabControl32", "", WS_TABSTOP, 170, 136, 140, 20),
        item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 200, 162, 50, 14),
        item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 260, 162, 50, 14),
        item(kGalleryStatus, "msctls_statusbar32", "", 0, 0, 194, 320, 10),
    };
    return d;
}

GalleryDialog::GalleryDialog() : m_template(galleryTemplate()) { InitModalIndirect(&m_template); }

BOOL GalleryDialog::OnInitDialog() {
    CThemedDialog::OnInitDialog();
    m_paper.SubclassDlgItem(kGalleryPaper, this);
    for (const char* paper : {"Letter", "A4", "Legal"}) m_paper.AddString(paper);
    // Index 1 is A4, as the strings were added in the order Letter, A4, Legal.
    m_paper.SetCurSel(1);
    CheckRadioButton(kGalleryPortrait, kGalleryLandscape, kGalleryPortrait);

    m_forms.SubclassDlgItem(kGalleryForms, this);
    m_forms.InsertColumn(0, "Form", LVCFMT_LEFT, 110);
    m_forms.InsertColumn(1, "Size", LVCFMT_RIGHT, 90);
    const char* forms[][2] = {{"Letter", "216 x 279"}, {"A4", "210 x 297"}, {"A5", "148 x 210"}};
    for (int i = 0; i < 3; ++i) {
        // The row must exist before its second column can be set: InsertItem fills column 0,
        // SetItemText column 1.
        m_forms.InsertItem(i, forms[i][0]);
        m_forms.SetItemText(i, 1, forms[i][1]);
    }
    // The second argument gives the new states and the third says which ones to change; row 1 (A4)
    // becomes both selected and focused.
    m_forms.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    m_tree.SubclassDlgItem(kGalleryTree, this);
    const HTREEITEM fonts = m_tree.InsertItem("Fonts");
    m_tree.InsertItem("Serif", fonts);
    m_tree.InsertItem("Sans", fonts);
    m_tree.InsertItem("Pages");
    // Expanded only after Serif and Sans are in, because an item without children has nothing to
    // expand.
    m_tree.Expand(fonts, TVE_EXPAND);

    m_slider.SubclassDlgItem(kGallerySlider, this);
    // The range comes first, since a position is held within the range in force when it is set.
    m_slider.SetRange(0, 10);
    m_slider.SetPos(3);
    m_progress.SubclassDlgItem(kGalleryProgress, this);
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(40);

    m_tabs.SubclassDlgItem(kGalleryTabs, this);
    // The current count as index appends each tab: 0, 1, then 2.
    for (const char* tab : {"General", "Layout", "Paper"})
        m_tabs.InsertItem(m_tabs.GetItemCount(), tab);

    m_toolbar.SubclassDlgItem(kGalleryToolbar, this);
    const char* styles[] = {"Bold", "Italic", "Under"};
    for (int i = 0; i < 3; ++i) {
        TBBUTTON button{};
        // Gives Bold 2001, Italic 2002 and Under 2003.
        button.idCommand = 2001 + i;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_CHECK | BTNS_SHOWTEXT;
        button.iBitmap = -1;
        // The field carries a pointer to the text here, not an index into the toolbar's strings.
        button.iString = reinterpret_cast<INT_PTR>(styles[i]);
        m_toolbar.AddButtons(1, &button);
    }
    SendDlgItemMessage(kGalleryStatus, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
    return TRUE;
}

}  // namespace uiscript
