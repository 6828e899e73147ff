#pragma once
// The Display Options dialog: the entry text size and, for each of the twelve sections, whether
// it is shown and its colour, edited live in the pane's settings (every change shows the entry
// again); Cancel puts back what was there before.
#include <cstdint>

#include "lxd_settings.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/list_box.h"

namespace lexitool::dictionary {

class qyLXDTool;

// A dialog whose control colours come from the theming library.
class CQYThemedDialog : public CDialog {
public:
    CQYThemedDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

enum SetupControl : int {
    kSetupSizeId = 0x218,
    kSetupSectionsId = 0x212,
    kSetupColoursId = 0x213,
    kSetupDescriptionId = 0x214,
    kSetupOkId = 0x215,
    kSetupCancelId = 0x216,
    kSetupDefaultsId = 0x217,
};
inline constexpr UINT kSetupTemplateId = 512;

class CLXDSetup : public CQYThemedDialog {
public:
    explicit CLXDSetup(qyLXDTool* pane);
    ~CLXDSetup() override;

    INT_PTR DoModal() override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void sectionSelected();
    void toggleVisibility();
    void colourChosen();
    void defaults();
    void drawSection(const DRAWITEMSTRUCT& draw);
    void drawColour(const DRAWITEMSTRUCT& draw);
    // The pane shows its entry again with the edited settings.
    void showAgain();
    int currentSection() const;

    platform::gdi::UniqueObject<HBITMAP> m_check;
    qyLXDTool* m_pane;
    SectionSettings m_savedSections;
    std::int32_t m_savedFontSize;
};

// The name and description of a section (before and after "#" of its string).
const char* SectionString(std::uint32_t stringId);

}  // namespace lexitool::dictionary
