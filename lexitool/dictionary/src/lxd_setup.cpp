/*
 * Runs the modal dialog that sets the text size and, for each section of an entry, whether it is
 * shown and in which colour. It works directly on the pane's settings: each change is written
 * there at once and the pane is asked to draw its entry again, so the user sees the effect while
 * the dialog is open. The values from before are copied when the dialog object is made, and Cancel
 * puts them back. The window comes from a template built in memory, its two lists are drawn here
 * row by row, and one message handler routes all input to the steps that change the settings.
 */
#include "lxd_setup.h"

#include <string>
#include <string_view>

#include "context_help.h"
#include "lxd_tool.h"
#include "platform/base/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/help_id.h"
#include "platform/window/help_info.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "skinkit/dialog_utility.h"

namespace lexitool::dictionary {

namespace {

constexpr DWORD kAutoTicks = 0x0001;    // TBS_AUTOTICKS
constexpr DWORD kContextHelp = 0x2000;  // DS_CONTEXTHELP
// The ends of the size slider; the setting is the slider's position itself, so 0 lies within the
// range and negative sizes are valid.
constexpr int kSizeMin = -3;
constexpr int kSizeMax = 7;
// A section's value has two halves: any bit set in the upper one means shown, and the lower one is
// the colour's number. 0xFFFF0003 is shown in colour 3, and 0x00000003 is hidden but remembers its
// colour.
constexpr std::uint32_t kShownBits = 0xFFFF0000u;
constexpr std::uint32_t kColourBits = 0xFFFFu;
// Width and height in pixels of the check mark's bitmap.
constexpr int kCheckSize = 13;

// Built on the first call and kept for the life of the program, so the reference stays valid for
// every later dialog.
const platform::DialogTemplate& setupTemplate() {
    static const platform::DialogTemplate dialog = [] {
        platform::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | kContextHelp | DS_SETFONT;
        t.caption = "Display Options";
        t.width = 144;
        t.height = 172;
        t.font_face = "MS Shell Dlg";
        t.font_size = 8;
        const DWORD child = WS_CHILD | WS_VISIBLE;
        // LBS_OWNERDRAWFIXED brings the WM_DRAWITEM messages that paint the rows, and LBS_NOTIFY
        // the selection and double-click codes that OnWndMsg waits for.
        const DWORD list = child | WS_TABSTOP | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_NOTIFY;
        // Places and sizes are in dialog units, which follow the font set above, not in pixels.
        // The sections list also asks for keyboard input, so that the space bar can reach
        // OnWndMsg.
        t.controls = {
            {0xFFFF, "Static", "Text &Font Size:", child | SS_CENTERIMAGE, 0, 3, 3, 45, 15},
            {kSetupSizeId, "msctls_trackbar32", "", child | WS_TABSTOP | kAutoTicks, 0, 50, 3, 90,
             15},
            {kSetupSectionsId, "ListBox", "", list | LBS_WANTKEYBOARDINPUT | 0x0040, 0, 3, 21, 100,
             100},
            {kSetupColoursId, "ListBox", "", list, 0, 106, 21, 35, 100},
            {kSetupDescriptionId, "Edit", "",
             child | ES_READONLY | ES_MULTILINE | WS_VSCROLL | WS_BORDER, 0, 3, 124, 138, 28},
            {kSetupOkId, "Button", "OK", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 3, 155, 46, 14},
            {kSetupCancelId, "Button", "Cancel", child | WS_TABSTOP, 0, 50, 155, 45, 14},
            {kSetupDefaultsId, "Button", "&Defaults", child | WS_TABSTOP, 0, 96, 155, 45, 14},
        };
        return t;
    }();
    return dialog;
}

// A check mark of our own drawing, black on white.
HBITMAP makeCheckBitmap() {
    const platform::gdi::UniqueDc dc(CreateCompatibleDC(nullptr));
    HBITMAP bitmap = CreateBitmap(kCheckSize, kCheckSize, 1, 24, nullptr);
    // Without a device context the bitmap is returned undrawn, or null if it could not be made.
    // The caller owns the result either way.
    if (!dc || bitmap == nullptr) return bitmap;
    const HGDIOBJ old = SelectObject(dc.get(), bitmap);
    RECT all{0, 0, kCheckSize, kCheckSize};
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The corners of the mark: a short stroke down to the right, then a longer one up.
    const POINT mark[] = {{2, 6}, {5, 9}, {10, 3}};
    for (int stroke = 0; stroke < 2; ++stroke) {
        for (int x = mark[stroke].x; x <= mark[stroke + 1].x; ++x) {
            const int dy = mark[stroke + 1].y - mark[stroke].y;
            const int dx = mark[stroke + 1].x - mark[stroke].x;
            // Follows the line between two corners in whole numbers. On the second stroke at x = 7
            // this is 9 + 2 * -6 / 5 = 7, as the division drops the fraction.
            const int y = mark[stroke].y + (x - mark[stroke].x) * dy / dx;
            SetPixel(dc.get(), x, y, 0);
            // A second pixel below the first makes the stroke two pixels thick.
            SetPixel(dc.get(), x, y + 1, 0);
        }
    }
    // The bitmap must leave this context before it can be selected into another one, as
    // drawSection does for each shown row.
    SelectObject(dc.get(), old);
    return bitmap;
}

// Splits a "name#description" text at its first '#': "Subject#The field" gives "Subject" or "The
// field". A text without '#' is all name and has an empty description. The result points into the
// given text, which has to outlive it.
std::string_view namePart(std::string_view text, bool description) {
    const auto cut = text.find('#');
    if (cut == std::string_view::npos) return description ? std::string_view() : text;
    return description ? text.substr(cut + 1) : text.substr(0, cut);
}

void fill(HDC dc, const RECT& r, int colourIndex) {
    FillRect(dc, &r, GetSysColorBrush(colourIndex));
}

// Owner-drawn rows are painted off screen and copied in one go, so that a row never flickers.
template <typename Paint>
void paintRowOffScreen(const DRAWITEMSTRUCT& draw, Paint paint) {
    // The paint step gets a memory context and an area that starts at 0, 0, so it need not know
    // where the row lies in the list.
    const RECT& row = draw.rcItem;
    const int w = row.right - row.left, h = row.bottom - row.top;
    const platform::gdi::UniqueDc memory(CreateCompatibleDC(draw.hDC));
    const platform::gdi::UniqueObject<HBITMAP> canvas(CreateCompatibleBitmap(draw.hDC, w, h));
    // An empty row, or a lack of memory for the canvas, leaves the row unpainted.
    if (!memory || !canvas || w <= 0 || h <= 0) return;
    const HGDIOBJ old = SelectObject(memory.get(), canvas.get());
    paint(memory.get(), RECT{0, 0, w, h});
    BitBlt(draw.hDC, row.left, row.top, w, h, memory.get(), 0, 0, SRCCOPY);
    // The canvas is released before its context, being declared after it, and a bitmap still
    // selected cannot be deleted; so the old one goes back first.
    SelectObject(memory.get(), old);
}

}  // namespace

// Gives a section's name and description in one text, to be split by namePart. An unknown id gives
// an empty text, of which both parts are empty.
const char* SectionString(std::uint32_t stringId) {
    switch (stringId) {
        case 20:
            return "Headword#The word an entry explains; always shown.";
        case 21:
            return "Pronunciation#How the headword is spoken.";
        case 22:
            return "Part of speech#Noun, verb, adjective and the other word classes.";
        case 23:
            return "Grammar notes#Plurals, verb forms and how the word is used in a sentence.";
        case 24:
            return "Definition#The meanings of the headword, with their registers and "
                   "cross-references.";
        case 25:
            return "Derived forms#Words made from the headword.";
        case 26:
            return "Etymology#Where the word comes from.";
        case 27:
            return "Usage notes#Phrases, phrasal verbs and advice on use.";
        case 28:
            return "Word formation#How the word is built from its parts.";
        case 29:
            return "Subject#The field a sense belongs to.";
        case 30:
            return "Examples#Sentences that show the word in use.";
        case 31:
            return "Technical notes#Notes for specialists.";
        default:
            return "";
    }
}

BEGIN_MESSAGE_MAP(CQYThemedDialog, CDialog)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

HBRUSH CQYThemedDialog::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    const HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    const HWND child = control != nullptr ? control->GetSafeHwnd() : nullptr;
    // Three kinds of control take the theme's brush; lists, edit boxes and the others stay with
    // the base class.
    switch (type) {
        case CTLCOLOR_BTN:
            return VtrTheming::CThemedDialogUtility::OnDlgCtlColorBtn(hdc, GetSafeHwnd(), child);
        case CTLCOLOR_DLG:
            return VtrTheming::CThemedDialogUtility::OnDlgCtlColorDlg(hdc, GetSafeHwnd(), child);
        case CTLCOLOR_STATIC:
            return VtrTheming::CThemedDialogUtility::OnDlgCtlColorStatic(hdc, GetSafeHwnd(), child);
        default:
            return CDialog::OnCtlColor(dc, control, type);
    }
}

// The sections and the size are copied here, before the dialog opens and OnInitDialog adjusts any
// value, so Cancel returns exactly to the state before the dialog.
CLXDSetup::CLXDSetup(qyLXDTool* pane)
    : CQYThemedDialog(kSetupTemplateId, pane),
      m_pane(pane),
      m_savedSections(pane->Settings().sections),
      m_savedFontSize(pane->Settings().fontSize) {}

CLXDSetup::~CLXDSetup() = default;

INT_PTR CLXDSetup::DoModal() {
    // A template that cannot be taken on gives -1 without showing a window.
    if (!InitModalIndirect(&setupTemplate(), m_pane)) return -1;
    return CDialog::DoModal();
}

BOOL CLXDSetup::OnInitDialog() {
    CDialog::OnInitDialog();
    // Made before any row is drawn; if it fails, the rows appear without check marks.
    m_check.reset(makeCheckBitmap());
    for (HWND child = ::GetWindow(GetSafeHwnd(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const auto id = static_cast<DWORD>(::GetDlgCtrlID(child));
        // The label's id of 0xFFFF belongs to no control in particular, so it gets no help id.
        if (id != 0xFFFF) SetWindowContextHelpId(child, kPaneHelpIdBase + id);
    }
    // The range is set without a repaint, and the position that follows draws the slider once with
    // both ends in place.
    SendDlgItemMessage(kSetupSizeId, TBM_SETRANGEMIN, FALSE, kSizeMin);
    SendDlgItemMessage(kSetupSizeId, TBM_SETRANGEMAX, FALSE, kSizeMax);
    SendDlgItemMessage(kSetupSizeId, TBM_SETPOS, TRUE, m_pane->Settings().fontSize);
    LXDSettings& settings = m_pane->EditSettings();
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        std::uint32_t& value = settings.sections[i];
        // A section without tags to hide cannot be switched off, so a stored value that says
        // hidden is corrected here.
        if (kSections[i].hideTags.empty()) value |= kSectionDefault;
        // The colour list has rows 0 to 15, so a higher stored number becomes 15 while the upper
        // half is kept: 0xFFFF0020 turns into 0xFFFF000F.
        if ((value & kColourBits) > 15) value = (value & kShownBits) | 15;
        const std::string name(namePart(SectionString(kSections[i].stringId), false));
        // Each item carries its section's number: the list's order is not the sections'.
        const LRESULT item = SendDlgItemMessage(kSetupSectionsId, LB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(name.c_str()));
        // A negative answer means that the row was not added, so there is none to carry the
        // number.
        if (item >= 0)
            SendDlgItemMessage(kSetupSectionsId, LB_SETITEMDATA, static_cast<WPARAM>(item),
                               static_cast<LPARAM>(i));
    }
    // The rows need no text, as drawColour paints them; a row's position is its colour number.
    for (int i = 0; i < 16; ++i)
        SendDlgItemMessage(kSetupColoursId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    // Selecting by message sends no LBN_SELCHANGE, so the colour list and the description are
    // filled by the direct call that follows.
    SendDlgItemMessage(kSetupSectionsId, LB_SETCURSEL, 0, 0);
    sectionSelected();
    return TRUE;
}

// Gives the number of the selected section, taken from the row's data, or -1 if no row is selected
// or the data is out of range. Callers test for a negative value before using it as an index.
int CLXDSetup::currentSection() const {
    const LRESULT at = SendDlgItemMessage(kSetupSectionsId, LB_GETCURSEL, 0, 0);
    if (at < 0) return -1;
    const LRESULT section =
        SendDlgItemMessage(kSetupSectionsId, LB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    return section >= 0 && section < static_cast<LRESULT>(kSections.size())
               ? static_cast<int>(section)
               : -1;
}

// The pane only posts a message to itself here, so a change is complete in the settings before the
// entry is drawn.
void CLXDSetup::showAgain() { m_pane->ShowEntryAgain(); }

// Brings the colour list and the description in line with the selected section. It changes no
// setting.
void CLXDSetup::sectionSelected() {
    const int section = currentSection();
    if (section < 0) return;
    const Section& s = kSections[static_cast<std::size_t>(section)];
    CWnd* colours = GetDlgItem(kSetupColoursId);
    const bool coloured = !s.colourTags.empty();
    // A section without colour tags has no colour to choose, so the list is greyed for it.
    if (colours != nullptr) colours->EnableWindow(coloured ? TRUE : FALSE);
    const std::uint32_t value = m_pane->Settings().sections[static_cast<std::size_t>(section)];
    // The row to select is the colour's number; -1 takes the selection away for a section without
    // colours.
    SendDlgItemMessage(
        kSetupColoursId, LB_SETCURSEL,
        coloured ? static_cast<WPARAM>(value & kColourBits) : static_cast<WPARAM>(-1), 0);
    SetDlgItemText(kSetupDescriptionId,
                   std::string(namePart(SectionString(s.stringId), true)).c_str());
}

// Switches the selected section between shown and hidden, from a double click or the space bar.
// Sections without tags to hide are left alone.
void CLXDSetup::toggleVisibility() {
    const int section = currentSection();
    if (section < 0 || kSections[static_cast<std::size_t>(section)].hideTags.empty()) return;
    std::uint32_t& value = m_pane->EditSettings().sections[static_cast<std::size_t>(section)];
    // The colour half is kept both ways: 0xFFFF0003 becomes 3 when hidden, and showing it again
    // adds the default's bits to that 3.
    value = (value & kColourBits) | ((value & kShownBits) == 0 ? kSectionDefault : 0);
    // The list does not know that the value changed, so it is told to repaint its check marks.
    if (CWnd* list = GetDlgItem(kSetupSectionsId)) list->Invalidate();
    showAgain();
}

void CLXDSetup::colourChosen() {
    const int section = currentSection();
    const auto colour = static_cast<int>(SendDlgItemMessage(kSetupColoursId, LB_GETCURSEL, 0, 0));
    if (section < 0 || colour < 0) return;
    std::uint32_t& value = m_pane->EditSettings().sections[static_cast<std::size_t>(section)];
    // Replaces the colour half alone, so choosing a colour for a hidden section does not make it
    // visible.
    value = (value & kShownBits) | static_cast<std::uint32_t>(colour);
    if (CWnd* list = GetDlgItem(kSetupSectionsId)) list->Invalidate();
    showAgain();
}

// Sets all sections back but leaves the text size as it is. Cancel still undoes this, since the
// saved copy is not touched.
void CLXDSetup::defaults() {
    m_pane->EditSettings().sections.fill(kSectionDefault);
    if (CWnd* list = GetDlgItem(kSetupSectionsId)) list->Invalidate();
    // Moves the colour list's selection to the default colour of the section that is selected now.
    sectionSelected();
    showAgain();
}

// Nothing is left to store, as each change went into the settings when it was made.
void CLXDSetup::OnOK() { EndDialog(IDOK); }

// Puts the copies back before asking for the entry, so the pane draws it again as it was.
void CLXDSetup::OnCancel() {
    LXDSettings& settings = m_pane->EditSettings();
    settings.sections = m_savedSections;
    settings.fontSize = m_savedFontSize;
    showAgain();
    EndDialog(IDCANCEL);
}

void CLXDSetup::drawSection(const DRAWITEMSTRUCT& draw) {
    // A list without rows can send an item number of -1, which as an unsigned number is far above
    // the limit and is turned away here.
    if (draw.itemID >= kSections.size()) return;
    paintRowOffScreen(draw, [&](HDC memory, RECT area) {
        const int w = area.right, h = area.bottom;
        fill(memory, area, COLOR_WINDOW);
        const std::uint32_t value = m_pane->Settings().sections[draw.itemID];
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, adaptedColour(value));
        if ((value & kShownBits) != 0 && m_check) {
            // The bitmap needs a context of its own to be copied from; both exist just for this
            // row.
            const platform::gdi::UniqueDc source(CreateCompatibleDC(draw.hDC));
            const HGDIOBJ oldCheck = SelectObject(source.get(), m_check.get());
            // Centred in height: in a row 15 pixels high the mark starts at (15 - 13) / 2 = 1.
            BitBlt(memory, 0, (h - kCheckSize) / 2, kCheckSize, kCheckSize, source.get(), 0, 0,
                   SRCCOPY);
            SelectObject(source.get(), oldCheck);
        }
        const std::u16string name =
            platform::utf8ToUtf16(namePart(SectionString(kSections[draw.itemID].stringId), false));
        // The name starts two pixels to the right of the check mark's column, whether or not the
        // mark is drawn, so all names line up.
        RECT text{kCheckSize + 2, 0, w, h};
        // A new memory context has the system's default font, so the list's own font is fetched
        // and selected for the name.
        const auto font =
            reinterpret_cast<HGDIOBJ>(::SendMessageA(draw.hwndItem, WM_GETFONT, 0, 0));
        const HGDIOBJ oldFont = font != nullptr ? SelectObject(memory, font) : nullptr;
        DrawTextW(memory, name.c_str(), static_cast<int>(name.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // The list owns its font, so it is taken out of the context again before that context is
        // deleted.
        if (oldFont != nullptr) SelectObject(memory, oldFont);
        if ((draw.itemState & ODS_FOCUS) != 0) DrawFocusRect(memory, &area);
        if ((draw.itemState & ODS_SELECTED) != 0) DrawEdge(memory, &area, EDGE_SUNKEN, BF_RECT);
    });
}

void CLXDSetup::drawColour(const DRAWITEMSTRUCT& draw) {
    if (draw.itemID >= kPalette.size()) return;
    paintRowOffScreen(draw, [&](HDC memory, RECT area) {
        const int w = area.right, h = area.bottom;
        // While the section has no colours the list is disabled, and its rows take the grey of the
        // dialog.
        fill(memory, area, ::IsWindowEnabled(draw.hwndItem) ? COLOR_WINDOW : COLOR_BTNFACE);
        if ((draw.itemState & ODS_FOCUS) != 0) DrawFocusRect(memory, &area);
        if ((draw.itemState & ODS_SELECTED) != 0) DrawEdge(memory, &area, EDGE_SUNKEN, BF_RECT);
        const platform::gdi::UniqueObject<HBRUSH> swatch(
            CreateSolidBrush(adaptedColour(draw.itemID)));
        // The swatch fills the middle half of the row in both directions, leaving a margin for the
        // focus and selection frames: a row of 40 by 12 is coloured from 10, 3 to 30, 9.
        const RECT middle{w / 4, h / 4, w * 3 / 4, h * 3 / 4};
        FillRect(memory, &middle, swatch.get());
    });
}

// Handles the dialog's messages directly, without a message map. A handled message leaves the
// switch with its answer and returns TRUE; the others are passed to the base class, whose map
// supplies the theme's colours.
BOOL CLXDSetup::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    LRESULT answer = 0;
    switch (message) {
        case WM_DRAWITEM: {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (draw == nullptr) return FALSE;
            if (draw->CtlID == kSetupSectionsId) drawSection(*draw);
            if (draw->CtlID == kSetupColoursId) drawColour(*draw);
            answer = TRUE;
            break;
        }
        case WM_VKEYTOITEM:
            // An answer of -1 lets the list act on the key as usual, so the arrows and letters go
            // on working.
            answer = -1;
            if (LOWORD(static_cast<DWORD>(wparam)) == VK_SPACE &&
                reinterpret_cast<HWND>(lparam) == ::GetDlgItem(GetSafeHwnd(), kSetupSectionsId)) {
                toggleVisibility();
                // An answer of -2 tells the list that the key has been dealt with and that it
                // should do nothing more.
                answer = -2;
            }
            break;
        case WM_HELP:
            if (const auto* info = reinterpret_cast<const HELPINFO*>(lparam))
                ContextHelp(HELP_CONTEXTPOPUP, GetSafeHwnd(), info->iCtrlId, info->MousePos.x,
                            info->MousePos.y);
            answer = TRUE;
            break;
        case WM_CONTEXTMENU: {
            const HWND clicked = reinterpret_cast<HWND>(wparam);
            ContextHelp(
                HELP_CONTEXTMENU, GetSafeHwnd(),
                clicked != nullptr && clicked != GetSafeHwnd() ? ::GetDlgCtrlID(clicked) : 0,
                static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam))));
            answer = TRUE;
            break;
        }
        case WM_HSCROLL: {
            const auto position =
                static_cast<std::int32_t>(SendDlgItemMessage(kSetupSizeId, TBM_GETPOS, 0, 0));
            // The slider can report the same position several times during one movement; comparing
            // first avoids drawing the entry again for nothing.
            if (position != m_pane->Settings().fontSize) {
                m_pane->EditSettings().fontSize = position;
                showAgain();
            }
            break;
        }
        case WM_COMMAND: {
            const WORD id = LOWORD(static_cast<DWORD>(wparam));
            const WORD code = HIWORD(static_cast<DWORD>(wparam));
            if (id == kSetupSectionsId && code == LBN_SELCHANGE) {
                sectionSelected();
            } else if (id == kSetupSectionsId && code == LBN_DBLCLK) {
                toggleVisibility();
            } else if (id == kSetupColoursId && code == LBN_SELCHANGE) {
                colourChosen();
            } else if (id == kSetupDefaultsId && code == BN_CLICKED) {
                defaults();
            } else if (id == kSetupOkId && code == BN_CLICKED) {
                OnOK();
            } else if ((id == kSetupCancelId && code == BN_CLICKED) || id == IDCANCEL) {
                // IDCANCEL is taken with any notification code, since it comes from Escape and the
                // title bar's close button as well; both must restore the settings, as the Cancel
                // button does.
                OnCancel();
            } else {
                // Other commands, such as the remaining codes of the two lists, go to the base
                // class.
                return CQYThemedDialog::OnWndMsg(message, wparam, lparam, result);
            }
            break;
        }
        default:
            return CQYThemedDialog::OnWndMsg(message, wparam, lparam, result);
    }
    // The caller may not want the answer, so the pointer is tested first.
    if (result != nullptr) *result = answer;
    return TRUE;
}

}  // namespace lexitool::dictionary
