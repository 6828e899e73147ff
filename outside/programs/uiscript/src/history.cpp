// The history dialog.
#include "history.h"

#include <cstdint>

#include "platform/ui/controls.h"

namespace uiscript {

namespace {

// Shows a dialog whose file list is loaded from the registry when it opens and written back when
// it is accepted. OnInitDialog attaches each combo box before filling it; OnOK saves under the
// same key and subkey that were loaded, so the two calls must keep matching. Cancelling has no
// handler here and saves nothing.
constexpr const char* kHistoryKey = "HKEY_CURRENT_USER\\Software\\Flarion\\uiscript\\";
constexpr const char* kHistorySubkey = "PrintToFile";

platform::DialogItemTemplate item(std::uint32_t id, const char* class_name, const char* text,
                                  DWORD style, std::int32_t y, std::int32_t height) {
    platform::DialogItemTemplate i;
    i.id = id;
    i.class_name = class_name;
    i.text = text;
    i.style = style | WS_CHILD | WS_VISIBLE;
    i.x = 10;
    i.y = y;
    i.width = 110;
    i.height = height;
    return i;
}

platform::DialogTemplate historyTemplate() {
    platform::DialogTemplate d;
    d.caption = "History";
    d.style = WS_POPUP | WS_CAPTION | DS_CENTER;
    d.width = 190;
    d.height = 80;
    d.controls = {
        item(kHistoryLabel, "Static", "Print to &file:", SS_LEFT, 8, 10),
        item(kHistoryFile, "ComboBox", "", CBS_DROPDOWN | WS_TABSTOP, 20, 14),
        item(kHistoryPaper, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 40, 14),
    };
    platform::DialogItemTemplate ok =
        item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 14);
    // item() places everything at x 10 with width 110, so the two buttons are moved to the
    // right-hand column by hand.
    ok.x = 130;
    ok.width = 50;
    platform::DialogItemTemplate cancel =
        item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 26, 14);
    cancel.x = 130;
    cancel.width = 50;
    d.controls.push_back(ok);
    d.controls.push_back(cancel);
    return d;
}

}  // namespace

HistoryDialog::HistoryDialog() : m_template(historyTemplate()) { InitModalIndirect(&m_template); }

BOOL HistoryDialog::OnInitDialog() {
    CThemedDialog::OnInitDialog();
    m_files.SubclassDlgItem(kHistoryFile, this);
    m_files.SetMaxCount(8);
    m_files.LoadFromRegistry(kHistoryKey, kHistorySubkey);
    m_papers.SubclassDlgItem(kHistoryPaper, this);
    for (const char* paper : {"A4", "Letter", "Envelope C5 (162 x 229 mm), long edge first"})
        m_papers.AddString(paper);
    m_papers.SetCurSel(0);
    // Selecting from code sends no selection-change notification, so the tooltip is brought up to
    // date explicitly.
    m_papers.UpdateToolTip();
    return TRUE;
}

void HistoryDialog::OnOK() {
    // Saved before the base class ends the dialog, while the combo box still has its window.
    m_files.SaveToRegistry(kHistoryKey, kHistorySubkey);
    CThemedDialog::OnOK();
}

}  // namespace uiscript
