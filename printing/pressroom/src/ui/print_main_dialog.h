#pragma once
// CPrintMainDialog: the modal Print sheet. Its pages depend on the calling application (main,
// layout, advanced, then the application's own); a preview pane opens at its right. OK is
// relabelled Print, Apply closes the sheet keeping the edits, and Cancel and the close box
// restore the settings the caller saved: the restore flag says which.
#include <memory>
#include <string>

#include "platform/ui/control_classes.h"
#include "platform/ui/menus.h"
#include "platform/ui/tooltip.h"
#include "ui/print_preview.h"
#include "ui/print_property_page.h"

namespace pressroom {

class CPrintMainPage;
class CPrintAdvancedPage;

// The object the presentations program sets as the preview callback: the sheet's extra button
// asks the object for this interface and calls its first method.
inline constexpr IID IID_IPrintPreviewCallback = {
    0x2EA22C05, 0x04C9, 0x4FE3, {0x84, 0xA5, 0x6F, 0xA9, 0xBC, 0x5F, 0x39, 0xBD}};
class IPrintPreviewCallback : public IUnknown {
public:
    virtual HRESULT ShowPreview() = 0;

protected:
    ~IPrintPreviewCallback() = default;
};

// Control and text ids of the sheet.
inline constexpr UINT kPreviewButtonId = 1100;
inline constexpr UINT kExtraButtonId = 1101;
inline constexpr UINT kApplyButtonId = 12321;
inline constexpr UINT kPrintAcceleratorsId = 30107;

// The pages each application's sheet shows: template ids, 0 for none.
struct PrintSheetPages {
    INT defaultRange;
    UINT mainTemplate;
    UINT layoutTemplate;
    UINT advancedTemplate;
};
// The pages of `appCode`'s sheet; all 0 for an application without pages.
PrintSheetPages PrintSheetPagesFor(DWORD appCode);

// The default print-to-file name: the document's file name up to its first ".", then "." and
// the extension; `untitled` when there is no file name; at most 259 characters.
std::string DefaultOutputFileName(const std::string& documentFileName, const std::string& extension,
                                  const std::string& untitled);

class CPrintDlgPreviewFrame : public CMiniPreviewFrame {
public:
    explicit CPrintDlgPreviewFrame(CPrintDlgPreviewDataSrc* source) : m_source(source) {
        SetDataSource(source);
    }
    // Places the frame in `outer` (client coordinates of `window`), its picture shrunk by 2 plus
    // a horizontal scroll bar's height on every side.
    void Create(CWnd* window, const RECT& outer);
    CPrintDlgPreviewDataSrc* GetSource() const { return m_source; }

private:
    CPrintDlgPreviewDataSrc* m_source;
};

class CPrintMainDialog : public CPrintPropertySheet {
    DECLARE_DYNAMIC(CPrintMainDialog)
public:
    CPrintMainDialog(const char* caption, CPrintUIInterface* ui, DWORD appCode,
                     const PropertyPageArray* extraPages, CWnd* parent, UINT firstPage);
    ~CPrintMainDialog() override;

    // Masks of LoadPages and SavePages.
    static constexpr int kMainPage = 0;
    static constexpr int kLayoutPage = 1;
    static constexpr int kAdvancedPage = 2;
    static constexpr int kAllPages = 3;
    void LoadPages(int mask);
    void SavePages(int mask);
    // Enables Print while the output file (when printing to one) exists and the printer is
    // accessible, or complete and printing to a file.
    void UpdatePrintButton();
    // The advanced page changed enabled states.
    void OnSettingsChanged();

    BOOL GetRestoreSettings() const { return m_restore_settings; }
    DWORD GetApplicationCode() const { return m_app_code; }
    CPrintDlgPreviewDataSrc* GetPreviewSource() const { return m_preview.get(); }
    CPrintMainPage* GetMainPage() const { return m_main_page; }
    CPrintPropertyPage* GetLayoutPage() const { return m_layout_page; }
    CPrintAdvancedPage* GetAdvancedPage() const { return m_advanced_page; }
    BOOL IsPreviewOpen() const { return m_frame != nullptr; }
    void OpenPreview();
    void ClosePreview();

    // Whether the pane was open when the last Print sheet of the process closed.
    static BOOL WasPreviewOpen();
    static void SetPreviewWasOpen(BOOL open);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* message) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void buildPages();
    void setUpButtons();
    void onPrint();
    void onExtraButton();
    void onPageApplied();
    // Asks for the output file when printing to one; false when the user cancelled.
    bool askOutputFile();
    void updatePreviewTip();
    // The sheet's own messages; the rest go to the property sheet base.
    LRESULT sheetWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    // Puts `button` just before `next` in the window (and tab) order.
    static void placeBefore(CWnd& button, const CWnd& next);

    DWORD m_app_code;
    std::unique_ptr<CPrintDlgPreviewDataSrc> m_preview;
    CButton m_extra_button;
    CButton m_preview_button;
    CPrintMainPage* m_main_page = nullptr;
    CPrintPropertyPage* m_layout_page = nullptr;
    CPrintAdvancedPage* m_advanced_page = nullptr;
    HACCEL m_accelerators = nullptr;
    CToolTipCtrl m_tips;
    BOOL m_tip_added = FALSE;
    std::unique_ptr<CPrintDlgPreviewFrame> m_frame;
    BOOL m_restore_settings = TRUE;
    BOOL m_ending = FALSE;       // Print or the last apply is closing the sheet
    WPLGINData m_plugins_added;  // the title-bar button plug-in of this class
};

}  // namespace pressroom
