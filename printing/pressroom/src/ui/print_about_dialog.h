#pragma once
// CPrintAboutDialog: pressroom's about box (template 129): two texts of the template and the
// window icons 8743 (small) and 8744 (large) of the language bundle.
#include "platform/ui/control_classes.h"
#include "ui/print_base_dialog.h"

namespace pressroom {

inline constexpr UINT kAboutDialogTemplate = 129;
inline constexpr int kAboutTextFirst = 15203;
inline constexpr int kAboutTextSecond = 15201;
inline constexpr UINT kIconSmall = 8743;
inline constexpr UINT kIconLarge = 8744;

class CPrintAboutDialog : public CPrintBaseDialog {
    DECLARE_DYNAMIC(CPrintAboutDialog)
public:
    explicit CPrintAboutDialog(CWnd* parent);
    ~CPrintAboutDialog() override;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* exchange) override;

private:
    CStatic m_first_text;
    CStatic m_second_text;
    // The window's icons, kept while the window shows them.
    HICON m_small_icon = nullptr;
    HICON m_large_icon = nullptr;
};

}  // namespace pressroom
