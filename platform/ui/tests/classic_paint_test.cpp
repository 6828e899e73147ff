// The controls' classic look: each asks its dialog for colours, so a dialog that answers the
// colour messages repaints its background, labels and buttons; the picture of a dialog holds
// its controls in place.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/render.h"
#include "platform/window/system_metrics.h"
#include "ui_fixture.h"

namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;

constexpr COLORREF kRose = RGB(250, 200, 210);

// Four controls in one column, 20 units apart, which the tests find by the ids 100, 101, 102 and
// IDOK. Tests take the pixel places from placeOf rather than from these numbers.
DialogTemplate formTemplate() {
    DialogTemplate d;
    d.caption = "Form";
    d.style = WS_POPUP;
    d.width = 200;
    d.height = 100;
    const auto item = [](std::uint32_t id, const char* cls, const char* text, DWORD style,
                         std::int32_t y) {
        DialogItemTemplate i;
        i.id = id;
        i.class_name = cls;
        i.text = text;
        // Added for all items, so the list below names only what sets each control apart.
        i.style = style | WS_VISIBLE;
        i.x = 10;
        i.y = y;
        i.width = 120;
        i.height = 14;
        return i;
    };
    d.controls = {
        item(100, "Static", "Name", SS_LEFT, 10),
        item(101, "Edit", "Ann", WS_BORDER | WS_TABSTOP, 30),
        item(102, "Button", "Collate", BS_AUTOCHECKBOX | WS_TABSTOP, 50),
        item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 70),
    };
    return d;
}

// Answers the dialog's, the statics' and the buttons' colours with its own brush.
class RoseDialog : public CDialog {
public:
    RoseDialog() : m_brush(CreateSolidBrush(kRose)) {}
    ~RoseDialog() override {
        // The window goes first, because it may ask for m_brush as long as it can paint.
        DestroyWindow();
        DeleteObject(m_brush);
    }
    UINT asked = 0;  // a bit for each CTLCOLOR_ type asked

protected:
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type) {
        // Noted before the choice below, so types left to the base class count as well.
        // CTLCOLOR_EDIT is 1 and sets 0x2, CTLCOLOR_DLG is 4 and sets 0x10.
        asked |= 1u << type;
        if (type == CTLCOLOR_DLG || type == CTLCOLOR_STATIC || type == CTLCOLOR_BTN) {
            // Otherwise the text would be drawn on boxes of the context's background colour and
            // not on the brush.
            dc->SetBkMode(TRANSPARENT);
            // The dialog keeps the brush and deletes it in its destructor; whoever asked must not.
            return m_brush;
        }
        // Edits come this way and keep the system's window colour, which the first test checks.
        return CDialog::OnCtlColor(dc, control, type);
    }
    DECLARE_MESSAGE_MAP()

private:
    HBRUSH m_brush;
};

BEGIN_MESSAGE_MAP(RoseDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

RECT placeOf(HWND dialog, int id) {
    RECT r{};
    const HWND control = GetDlgItem(dialog, id);
    GetClientRect(control, &r);
    // Maps the two corners from the control's client area to the dialog's, the coordinates in
    // which the tests read the picture.
    MapWindowPoints(control, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The right and bottom edges are outside the rectangle, and an empty one has no ink. Any colour
// other than the exact background counts.
bool hasInk(const platform::gdi::SurfaceImage& image, const RECT& r, COLORREF background) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (image.at(x, y) != background) return true;
    return false;
}

TEST(ClassicPaint, ControlsTakeTheColoursTheirDialogGives) {
    ui_test::RecordingParent owner;
    const DialogTemplate d = formTemplate();
    RoseDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(&d, CWnd::FromHandle(owner.hwnd())));
    dialog.ShowWindow(SW_SHOW);
    const auto image = platform::ui::renderWindowImage(dialog.m_hWnd);
    ASSERT_TRUE(image.has_value());

    // Two pixels in from the lower right corner, where no control lies.
    EXPECT_EQ(image->at(image->width - 2, image->height - 2), kRose);  // the background
    const RECT label = placeOf(dialog.m_hWnd, 100);
    // The label is wider than its short text, so its right end shows bare background.
    EXPECT_EQ(image->at(label.right - 2, label.top + 2), kRose);
    EXPECT_TRUE(hasInk(*image, label, kRose));  // the text
    const RECT edit = placeOf(dialog.m_hWnd, 101);
    // Four pixels in from the right to clear the border, and far beyond the end of "Ann".
    EXPECT_EQ(image->at(edit.right - 4, (edit.top + edit.bottom) / 2), GetSysColor(COLOR_WINDOW));
    const RECT check = placeOf(dialog.m_hWnd, 102);
    EXPECT_EQ(image->at(check.right - 2, check.top + 1), kRose);
    EXPECT_TRUE(hasInk(*image, check, kRose));
    const RECT ok = placeOf(dialog.m_hWnd, IDOK);
    EXPECT_TRUE(hasInk(*image, ok, GetSysColor(COLOR_BTNFACE)));
    // The edit asked too, though RoseDialog passed the question on to CDialog.
    EXPECT_EQ(dialog.asked & (1u << CTLCOLOR_EDIT), 1u << CTLCOLOR_EDIT);
    EXPECT_EQ(dialog.asked & (1u << CTLCOLOR_DLG), 1u << CTLCOLOR_DLG);
}

TEST(ClassicPaint, WithoutAnAnswerTheSystemColoursShowAndThePngIsWritten) {
    ui_test::RecordingParent owner;
    const DialogTemplate d = formTemplate();
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(&d, CWnd::FromHandle(owner.hwnd())));
    dialog.ShowWindow(SW_SHOW);
    const auto image = platform::ui::renderWindowImage(dialog.m_hWnd);
    ASSERT_TRUE(image.has_value());
    // The same points as in the test above, now in the button face colour because plain CDialog
    // supplies no brush of its own.
    EXPECT_EQ(image->at(image->width - 2, image->height - 2), GetSysColor(COLOR_BTNFACE));
    const RECT label = placeOf(dialog.m_hWnd, 100);
    EXPECT_EQ(image->at(label.right - 2, label.top + 2), GetSysColor(COLOR_BTNFACE));

    // The process id keeps test runs at the same time from writing to one file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("flarion-form-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(platform::ui::renderWindowPng(dialog.m_hWnd, file));
    EXPECT_GT(std::filesystem::file_size(file), 100u);
    std::filesystem::remove(file);
    // No window gives an empty result, not an empty picture.
    EXPECT_FALSE(platform::ui::renderWindowImage(nullptr).has_value());
    dialog.DestroyWindow();
}

// The rows of `r` that hold any ink.
int inkRows(const platform::gdi::SurfaceImage& image, const RECT& r, COLORREF background) {
    int rows = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (image.at(x, y) != background) {
                ++rows;
                // One pixel is enough for a row, so the sum measures how tall the text is and not
                // how dense.
                break;
            }
        }
    }
    return rows;
}

// A control keeps the font WM_SETFONT gives, answers it to WM_GETFONT and draws its text in it;
// a dialog whose template names a font hands that font to every control.
TEST(ClassicPaint, ControlsDrawInTheFontTheyAreGiven) {
    ui_test::RecordingParent owner;
    DialogTemplate d = formTemplate();
    CDialog plain;
    ASSERT_TRUE(plain.CreateIndirect(&d, CWnd::FromHandle(owner.hwnd())));
    plain.ShowWindow(SW_SHOW);
    for (const int id : {100, 101, 102, IDOK}) {
        SCOPED_TRACE(id);
        // A control that was never given a font answers 0.
        EXPECT_EQ(SendMessageA(GetDlgItem(plain.m_hWnd, id), WM_GETFONT, 0, 0), 0);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const RECT label = placeOf(plain.m_hWnd, 100);
    const auto before = platform::ui::renderWindowImage(plain.m_hWnd);
    ASSERT_TRUE(before.has_value());
    LOGFONTA big{};
    // A negative height asks for the height of the characters, a positive one for that of the
    // whole cell.
    big.lfHeight = -20;
    big.lfWeight = FW_NORMAL;
    std::strcpy(big.lfFaceName, "DejaVu Sans");
    const platform::gdi::UniqueObject<HFONT> font(CreateFontIndirectA(&big));
    ASSERT_TRUE(font);
    for (const int id : {100, 101, 102, IDOK}) {
        SCOPED_TRACE(id);
        const HWND control = GetDlgItem(plain.m_hWnd, id);
        // The control only borrows the handle; font still owns it. TRUE asks for a redraw at once.
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
        EXPECT_EQ(SendMessageA(control, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font.get()));
    }
    const auto after = platform::ui::renderWindowImage(plain.m_hWnd);
    ASSERT_TRUE(after.has_value());
    // The same rectangle is measured both times: with 9 inked rows before, at least 14 are needed
    // now.
    EXPECT_GT(inkRows(*after, label, face), inkRows(*before, label, face) + 4);
    // The window must go before the test ends: font is declared after plain and is therefore
    // deleted first, while the controls would still hold its handle.
    plain.DestroyWindow();

    // The flag says that the template names a font; face and size belong to it.
    d.style |= DS_SETFONT;
    d.font_face = "DejaVu Sans";
    d.font_size = 8;
    CDialog styled;
    ASSERT_TRUE(styled.CreateIndirect(&d, CWnd::FromHandle(owner.hwnd())));
    const LRESULT given = SendMessageA(styled.m_hWnd, WM_GETFONT, 0, 0);
    ASSERT_NE(given, 0);
    LOGFONTA made{};
    ASSERT_NE(GetObjectA(reinterpret_cast<HGDIOBJ>(given), sizeof made, &made), 0);
    // 8 * 96 / 72 is 10.67, rounded to 11, and negative because it is a character height.
    EXPECT_EQ(made.lfHeight, -11);  // 8 points at 96 pixels to the inch
    EXPECT_STREQ(made.lfFaceName, "DejaVu Sans");
    for (const int id : {100, 101, 102, IDOK}) {
        SCOPED_TRACE(id);
        // The very handle the dialog holds, not just a font that looks the same.
        EXPECT_EQ(SendMessageA(GetDlgItem(styled.m_hWnd, id), WM_GETFONT, 0, 0), given);
    }
    styled.DestroyWindow();
}

TEST(ClassicPaint, OwnedPopupsShowOverTheirOwner) {
    platform::ui::ensureControlClasses();
    const DialogTemplate d = formTemplate();
    CDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(&d, nullptr));
    dialog.ShowWindow(SW_SHOW);
    // A popup is placed in screen coordinates, so the dialog's client corner has to be known there
    // first.
    POINT origin{0, 0};
    ClientToScreen(dialog.m_hWnd, &origin);
    // A full progress bar as the popup: its bar is the highlight colour.
    CWnd popup;
    // With WS_POPUP the dialog becomes the owner and not the parent. The popup covers 5 to 65
    // across and 5 to 25 down, seen from the dialog's client corner.
    ASSERT_TRUE(popup.CreateEx(0, PROGRESS_CLASSA, "", WS_POPUP,
                               CRect(origin.x + 5, origin.y + 5, origin.x + 65, origin.y + 25),
                               &dialog, 0));
    // The range is 0 to 100 unless set otherwise, so 100 fills the whole bar.
    popup.SendMessage(PBM_SETPOS, 100);
    const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
    auto image = platform::ui::renderWindowImage(dialog.m_hWnd);
    ASSERT_TRUE(image.has_value());
    EXPECT_NE(image->at(35, 15), bar);  // hidden: not shown
    popup.ShowWindow(SW_SHOW);
    image = platform::ui::renderWindowImage(dialog.m_hWnd);
    // (35, 15) is the middle of the popup; (35, 30) below lies five pixels under its lower edge
    // and must still show the dialog.
    EXPECT_EQ(image->at(35, 15), bar);
    EXPECT_NE(image->at(35, 30), bar);
    popup.DestroyWindow();
    dialog.DestroyWindow();
}

}  // namespace
