// The Print sheet's layout page in scripted sessions: the poster's ranges and solving, the
// layout kinds, and duplex on a printer that prints one side only.
#include "ui/print_layout_page.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../dialog_session_support.h"
#include "platform/ui/icons.h"
#include "platform/ui/render.h"
#include "settings/print_settings.h"
#include "ui/dialog_units.h"
#include "ui/print_dialog_runners.h"
#include "ui/print_main_dialog.h"

namespace {

using dialog_session::DialogSessionTest;

// Control ids on the layout page. kNormal has a second use: typeIn moves the focus to it to leave
// a field.
constexpr int kNormal = 1057;
constexpr int kPoster = 1058;
constexpr int kScaleX = 1053;
constexpr int kPosterHeight = 1052;
constexpr int kKeepProportions = 1185;
constexpr int kByPages = 1189;
constexpr int kOneSided = 1078;
constexpr int kLongEdge = 1082;
constexpr int kShortEdge = 1083;

class LayoutPageSession : public DialogSessionTest {
protected:
    // Runs the Print sheet on its layout page; `act` gets the page's window and object.
    INT run(const std::function<void(HWND, pressroom::CPrintLayoutPage&)>& act) {
        // A property page gets its window when it is first shown, so the sheet is turned to page 1
        // in a step of its own, before the next step asks for the page.
        step([](HWND sheet) { SendMessageA(sheet, PSM_SETCURSEL, 1, 0); });
        // The steps run later, while the sheet is open, so `act` is captured by value and the step
        // holds its own copy.
        step([&, act](HWND sheet) {
            auto* dialog =
                dynamic_cast<pressroom::CPrintMainDialog*>(CWnd::FromHandlePermanent(sheet));
            ASSERT_NE(dialog, nullptr);
            auto* page = dynamic_cast<pressroom::CPrintLayoutPage*>(dialog->GetLayoutPage());
            ASSERT_NE(page, nullptr);
            act(page->GetSafeHwnd(), *page);
            // Cancel ends the modal call below. The controls are gone after that, so tests copy
            // what they need into locals inside `act` and compare them once run has returned.
            platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
        });
        BOOL keep = FALSE;
        const pressroom::PropertyPageArray none;
        return pressroom::RunPrintMainDialog(ui(), pressroom::kAppCodeSR9, &none, nullptr, &keep);
    }
    // Selecting the whole text first makes the typed text replace the old value instead of being
    // added to it. The call to settle comes last, so that callers read the geometry after the
    // commit has been worked through.
    static void typeIn(HWND page, int id, const std::string& text) {
        const HWND field = GetDlgItem(page, id);
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        platform::ui::userType(field, text);
        SetFocus(GetDlgItem(page, kNormal));  // leaving the field commits it
        platform::ui::settle();
    }
    static void clickIn(HWND page, int id) { platform::ui::userClick(GetDlgItem(page, id)); }
};

TEST_F(LayoutPageSession, ScaleTypedOutsideItsRangeComesBackAtTheBound) {
    double low = 0, high = 0, min_scale = 0, max_scale = 0;
    run([&](HWND page, pressroom::CPrintLayoutPage& layout) {
        clickIn(page, kPoster);
        // With the proportions kept, typing one scale would move the other as well; the box is
        // cleared so that the width scale is tested alone. The click toggles, hence the check of
        // its present state.
        if (IsDlgButtonChecked(page, kKeepProportions)) clickIn(page, kKeepProportions);
        // The bounds are read before anything is typed, so they serve as independent expected
        // values for the two results.
        min_scale = layout.GetGeometry().MinScaleX();
        max_scale = layout.GetGeometry().MaxScaleX();
        // Both typed values lie outside the widest range the checks below allow, 10 to 1000, so
        // each has to be moved to a bound whatever the poster's own limits are.
        typeIn(page, kScaleX, "1");
        low = layout.GetGeometry().ScaleX();
        typeIn(page, kScaleX, "5000");
        high = layout.GetGeometry().ScaleX();
    });
    // The page's own range may be narrower than 10 to 1000 but not wider.
    EXPECT_GE(min_scale, 10.0);
    EXPECT_LE(max_scale, 1000.0);
    EXPECT_DOUBLE_EQ(low, min_scale);
    EXPECT_DOUBLE_EQ(high, max_scale);
}

TEST_F(LayoutPageSession, KeepProportionsMovesWidthAndBothScalesWithTheHeight) {
    double width_before = 0, height_before = 0, width_after = 0, height_after = 0;
    double scale_x = 0, scale_y = 0;
    run([&](HWND page, pressroom::CPrintLayoutPage& layout) {
        clickIn(page, kPoster);
        if (!IsDlgButtonChecked(page, kKeepProportions)) clickIn(page, kKeepProportions);
        // The reference is kept across the edit, and the values read after typing come from the
        // same geometry object.
        const auto& g = layout.GetGeometry();
        width_before = g.PosterWidth();
        height_before = g.PosterHeight();
        // 1.5 times the height, in the page's unit (millimetres here).
        char text[32];
        // Dividing by 10000 turns the geometry's length into millimetres: a height of 2970000 is
        // 297 mm, and 1.5 times that is typed as "445.5".
        std::snprintf(text, sizeof text, "%.1f", height_before * 1.5 / 10000.0);
        typeIn(page, kPosterHeight, text);
        width_after = g.PosterWidth();
        height_after = g.PosterHeight();
        scale_x = g.ScaleX();
        scale_y = g.ScaleY();
    });
    // The ratios below divide by the old height, so a zero there has to stop the test first.
    ASSERT_GT(height_before, 0);
    EXPECT_NEAR(height_after / height_before, width_after / width_before, 1e-3);
    EXPECT_NEAR(scale_x, scale_y, 1e-6);
}

TEST_F(LayoutPageSession, NormalResetsTheScalesAndKindFourNeedsBothBoxes) {
    double scale_x = 0, scale_y = 0;
    run([&](HWND page, pressroom::CPrintLayoutPage& layout) {
        clickIn(page, kPoster);
        if (IsDlgButtonChecked(page, kKeepProportions)) clickIn(page, kKeepProportions);
        // Moves a scale away from 100 first; without this the reset by kNormal would prove
        // nothing.
        typeIn(page, kScaleX, "300");
        clickIn(page, kNormal);
        scale_x = layout.GetGeometry().ScaleX();
        scale_y = layout.GetGeometry().ScaleY();
        clickIn(page, kPoster);
        // The box may already be checked when the poster is chosen again, and an unconditional
        // click would then clear it.
        if (!IsDlgButtonChecked(page, kByPages)) clickIn(page, kByPages);
        // A poster with the by-pages box checked is kind 4; clearing the box alone turns it into
        // kind 3.
        EXPECT_EQ(layout.GetLayoutKind(), 4);
        clickIn(page, kByPages);
        EXPECT_EQ(layout.GetLayoutKind(), 3);
    });
    EXPECT_DOUBLE_EQ(scale_x, 100.0);
    EXPECT_DOUBLE_EQ(scale_y, 100.0);
}

// A stored 0 says no grid was set; the spins start at 1, and showing the page must not store
// their 1 in its place. A value the person chose is stored.
TEST_F(LayoutPageSession, AStoredGridOfZeroSurvivesUnlessChanged) {
    pressroom::CPrintSettings& settings = *document().GetSettings();
    settings.SetNupAcross(0);
    settings.SetNupDown(0);
    // The -1 equals none of the expected values, so a session that never reaches its step cannot
    // pass.
    INT across = -1, down = -1, chosen = -1;
    run([&](HWND page, pressroom::CPrintLayoutPage& layout) {
        // The first save happens before any input. It must leave both stored zeros alone although
        // the spins already show 1.
        layout.SaveToSettings();
        across = settings.GetNupAcross();
        down = settings.GetNupDown();
        clickIn(page, 1060);  // several pages per sheet: the grid spins take input
        // Control 1191 sets the number of pages across. Once a person has typed there, the next
        // save has to store the value.
        typeIn(page, 1191, "3");
        layout.SaveToSettings();
        chosen = settings.GetNupAcross();
    });
    EXPECT_EQ(across, 0);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(chosen, 3);
}

TEST_F(LayoutPageSession, OneSidedPrinterDisablesTheTwoSidedRadios) {
    ASSERT_EQ(document().SelectPrinter("Photo Inkjet"), 0);
    document().GetSettings()->SetDuplex(4);
    // The starting values are the opposite of what is expected, so the checks fail if the page was
    // never looked at.
    bool long_edge = true, short_edge = true, one_sided = false;
    run([&](HWND page, pressroom::CPrintLayoutPage&) {
        long_edge = IsWindowEnabled(GetDlgItem(page, kLongEdge)) != 0;
        short_edge = IsWindowEnabled(GetDlgItem(page, kShortEdge)) != 0;
        one_sided = IsDlgButtonChecked(page, kOneSided) != 0;
    });
    EXPECT_FALSE(long_edge);
    EXPECT_FALSE(short_edge);
    EXPECT_TRUE(one_sided);
}

// The four statics show the pictures of bitmap 30057: 1197 the first, 1194 to 1196 the next
// three. Each shows its picture's pixels, with the bitmap's white letting the page through.
TEST_F(LayoutPageSession, PicturesShowTheLayoutBitmapInTheirOrder) {
    const HBITMAP strip = LoadBitmapA(nullptr, MAKEINTRESOURCEA(30057));
    ASSERT_NE(strip, nullptr);
    const HDC strip_dc = CreateCompatibleDC(nullptr);
    // The bitmap must be selected into a memory DC before GetPixel can read it. The object that
    // was selected before is kept, to be put back at the end.
    const HGDIOBJ old = SelectObject(strip_dc, strip);
    constexpr struct {
        int id;
        int image;
    } kPictures[] = {{1197, 0}, {1194, 1}, {1195, 2}, {1196, 3}};
    run([&](HWND page, pressroom::CPrintLayoutPage&) {
        for (const auto& picture : kPictures) {
            SCOPED_TRACE(picture.id);
            const HWND control = GetDlgItem(page, picture.id);
            ASSERT_NE(control, nullptr);
            EXPECT_NE(SendMessageA(control, STM_GETICON, 0, 0), 0);
            const auto image = platform::ui::renderWindowImage(control);
            ASSERT_TRUE(image.has_value());
            int coloured = 0;
            // Each picture is 13 by 13 pixels. The second bound keeps the reading inside the
            // rendered control if that is smaller.
            for (int y = 0; y < 13 && y < image->height; ++y)
                for (int x = 0; x < 13 && x < image->width; ++x) {
                    // The pictures lie side by side in the strip, so picture 2 starts at column
                    // 26.
                    const COLORREF want = GetPixel(strip_dc, picture.image * 13 + x, y);
                    // White pixels are see-through on the page, so the control shows the page's
                    // background there and not white.
                    if (want == RGB(255, 255, 255)) continue;
                    ++coloured;
                    ASSERT_EQ(image->at(x, y), want) << x << "," << y;
                }
            // Without this count, a picture area that is entirely white would skip every
            // comparison and pass.
            EXPECT_GT(coloured, 0);
        }
    });
    // GDI does not delete a bitmap that is still selected into a DC, so the old object goes back
    // first, then the DC and the bitmap are deleted.
    SelectObject(strip_dc, old);
    DeleteDC(strip_dc);
    DeleteObject(strip);
}

}  // namespace
