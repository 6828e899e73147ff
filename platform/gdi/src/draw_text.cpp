// DrawText: text formatted in a rectangle (lines, word breaks, alignment, prefixes, ellipses),
// drawn through ExtTextOutW line by line.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"

namespace {

// Turns a string and a rectangle into positioned lines of text, then either reports their size or
// draws them. Input first loses its prefix marks, then becomes lines by one of two routes: a
// single line, optionally shortened with an ellipsis, or paragraphs split at newlines and
// optionally wrapped. One formatter supplies widths, line height and tab stops to both measuring
// and drawing, so the two agree on where text falls. It reads the font metrics once, so the font
// must already be selected in the DC and stay selected until the last line is drawn.
struct Line {
    std::u16string text;
    int width = 0;
};

class Formatter {
public:
    Formatter(HDC hdc, UINT format, int tab_chars) : m_hdc(hdc), m_format(format) {
        TEXTMETRICA tm{};
        GetTextMetricsA(hdc, &tm);
        m_line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
        // Both factors are at least 1, so the tab width is never zero and the divisions by it are
        // defined even if the metrics stay zeroed.
        m_tab = std::max(1, tab_chars) * std::max<LONG>(tm.tmAveCharWidth, 1);
    }

    int lineHeight() const { return m_line_height; }

    // Mirrors the stepping in draw(); a change to the tab rule in one must be made in the other,
    // or centred and right-aligned lines shift.
    int width(const std::u16string& text) const {
        if (!(m_format & DT_EXPANDTABS) || text.find(u'\t') == std::u16string::npos)
            return plainWidth(text);
        int x = 0;
        std::size_t start = 0;
        for (std::size_t at = text.find(u'\t');; at = text.find(u'\t', start)) {
            x += plainWidth(text.substr(start, at - start));
            if (at == std::u16string::npos) break;
            // Advances to the next stop strictly beyond x: with stops every 56 pixels, 60 becomes
            // 112, and 56 also becomes 112, so a tab always has width.
            x = (x / m_tab + 1) * m_tab;
            start = at + 1;
        }
        return x;
    }

    // Draws a line at (x, y), its tabs expanded to the next stop.
    void draw(int x, int y, const std::u16string& text, const RECT* clip) const {
        const UINT options = clip ? ETO_CLIPPED : 0;
        if (!(m_format & DT_EXPANDTABS)) {
            ExtTextOutW(m_hdc, x, y, options, clip, text.data(), static_cast<UINT>(text.size()),
                        nullptr);
            return;
        }
        int at_x = 0;
        std::size_t start = 0;
        for (std::size_t at = text.find(u'\t');; at = text.find(u'\t', start)) {
            const std::u16string part = text.substr(start, at - start);
            ExtTextOutW(m_hdc, x + at_x, y, options, clip, part.data(),
                        static_cast<UINT>(part.size()), nullptr);
            at_x += plainWidth(part);
            if (at == std::u16string::npos) break;
            // Stops count from the line's own left edge, not the rectangle's, since at_x excludes
            // x.
            at_x = (at_x / m_tab + 1) * m_tab;
            start = at + 1;
        }
    }

private:
    int plainWidth(const std::u16string& text) const {
        SIZE size{0, 0};
        if (!text.empty())
            GetTextExtentPoint32W(m_hdc, text.data(), static_cast<int>(text.size()), &size);
        return size.cx;
    }

    HDC m_hdc;
    UINT m_format;
    int m_line_height = 0;
    int m_tab = 8;
};

// "&&" stands for "&"; "&x" marks x as the mnemonic (removed here: the marks are not drawn).
std::u16string withoutPrefixes(const std::u16string& text) {
    std::u16string out;
    // A mark is skipped and the character after it copied unexamined, which is how a doubled mark
    // yields one; a mark at the very end is dropped. "a&&b&c&" gives "a&bc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

// Breaks a paragraph into lines no wider than `limit` at spaces; a word wider than the limit
// stands on a line of its own (broken only with DT_EDITCONTROL).
void wrap(const Formatter& f, const std::u16string& paragraph, int limit, bool break_words,
          std::vector<Line>& out) {
    // Greedy filling: with 10-pixel characters and a limit of 50, "aa bb cc" accepts "aa" (20) and
    // "aa bb" (50), rejects the full 80, cuts at 5, and resumes at 6 with "cc". Spaces at a break
    // are dropped, while those opening the paragraph are kept.
    std::size_t start = 0;
    while (true) {
        while (start < paragraph.size() && paragraph[start] == u' ' && start > 0) ++start;
        std::size_t end = start, last_fit = std::u16string::npos;
        while (true) {
            const std::size_t space = paragraph.find(u' ', end);
            const std::size_t word_end = space == std::u16string::npos ? paragraph.size() : space;
            // Measures from the line's start rather than adding word widths, so inner spaces and
            // tab stops count as they will be drawn.
            if (f.width(paragraph.substr(start, word_end - start)) > limit) break;
            last_fit = word_end;
            if (space == std::u16string::npos) break;
            end = space + 1;
        }
        std::size_t cut = last_fit;
        if (cut == std::u16string::npos) {
            // The first word alone is too wide.
            const std::size_t space = paragraph.find(u' ', start);
            cut = space == std::u16string::npos ? paragraph.size() : space;
            if (break_words) {
                // Takes one character even if it is wider than the limit; without that, the cut
                // could equal the start and the outer loop would not advance.
                std::size_t fit = start + 1;
                while (fit < cut && f.width(paragraph.substr(start, fit + 1 - start)) <= limit)
                    ++fit;
                cut = fit;
            }
        }
        std::u16string text = paragraph.substr(start, cut - start);
        while (!text.empty() && text.back() == u' ') text.pop_back();
        out.push_back(Line{text, f.width(text)});
        start = cut;
        while (start < paragraph.size() && paragraph[start] == u' ') ++start;
        if (start >= paragraph.size()) break;
    }
}

// The longest start of the text that fits with "..." after it.
std::u16string ellipsized(const Formatter& f, const std::u16string& text, int limit) {
    if (f.width(text) <= limit) return text;
    // Drops one character at a time and remeasures with the dots attached. When even the dots
    // exceed the limit, the result is the dots alone.
    std::u16string cut = text;
    while (!cut.empty() && f.width(cut + u"...") > limit) cut.pop_back();
    return cut + u"...";
}

}  // namespace

// Returns 0 for rejected arguments, otherwise a height. With DT_CALCRECT it updates the rectangle
// and returns before any drawing.
int DrawTextExW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format,
                DRAWTEXTPARAMS* params) {
    if (hdc == nullptr || rect == nullptr || (text == nullptr && count != 0)) return 0;
    if (params != nullptr && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
    std::u16string input;
    if (count < 0) {
        while (text[input.size()] != 0) input.push_back(text[input.size()]);
    } else {
        input.assign(text, static_cast<std::size_t>(count));
    }
    // Marks go before measuring, so widths, wrapping and ellipses count just the characters that
    // will be drawn.
    if (!(format & DT_NOPREFIX)) input = withoutPrefixes(input);

    const Formatter f(hdc, format, params && params->iTabLength > 0 ? params->iTabLength : 8);
    RECT box = *rect;
    if (params) {
        box.left += params->iLeftMargin;
        box.right -= params->iRightMargin;
        params->uiLengthDrawn = static_cast<UINT>(count < 0 ? input.size() : count);
    }
    const int limit = box.right - box.left;
    // Lines are measured only where their width places them or is asked for.
    const bool measured = (format & (DT_CALCRECT | DT_CENTER | DT_RIGHT)) != 0;
    // Unmeasured lines carry width 0, which is harmless because alignment and DT_CALCRECT alone
    // read it; a new reader of the width must extend the flag test above. Wrapped lines are
    // measured regardless.
    const auto widthOf = [&](const std::u16string& line) { return measured ? f.width(line) : 0; };

    std::vector<Line> lines;
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : input)
            if (c != u'\r' && c != u'\n') one.push_back(c);
        if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
            one = ellipsized(f, one, limit);
        lines.push_back(Line{one, widthOf(one)});
    } else {
        std::size_t start = 0;
        while (true) {
            std::size_t end = input.find(u'\n', start);
            std::u16string paragraph = input.substr(
                start, end == std::u16string::npos ? std::u16string::npos : end - start);
            // Handles CR LF endings: the split is at the LF, leaving a CR that would otherwise be
            // measured and drawn.
            if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
            if ((format & DT_WORDBREAK) && !paragraph.empty())
                wrap(f, paragraph, limit, (format & DT_EDITCONTROL) != 0, lines);
            else
                lines.push_back(Line{paragraph, widthOf(paragraph)});
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
    }

    const int height = f.lineHeight() * static_cast<int>(lines.size());
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    if (format & DT_CALCRECT) {
        // Wrapped text that fits keeps the caller's right edge. Otherwise the edge follows the
        // widest line; box.left already includes the left margin, so only the right one is added
        // back.
        if (format & DT_SINGLELINE || !(format & DT_WORDBREAK) || widest > limit)
            rect->right = box.left + widest + (params ? params->iRightMargin : 0);
        rect->bottom = rect->top + height;
        return height;
    }

    int top = box.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = box.top + (box.bottom - box.top - height) / 2;
        else if (format & DT_BOTTOM)
            top = box.bottom - height;
    }
    // The computed x and y are top-left corners, so the caller's alignment is set aside while
    // drawing and restored afterwards.
    const UINT old_align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    // Clips to the rectangle less its margins, so glyphs do not spill into them unless DT_NOCLIP
    // is set.
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : &box;
    int y = top;
    for (const Line& line : lines) {
        int x = box.left;
        if (format & DT_CENTER)
            x = box.left + (limit - line.width) / 2;
        else if (format & DT_RIGHT)
            x = box.right - line.width;
        f.draw(x, y, line.text, clip);
        y += f.lineHeight();
    }
    SetTextAlign(hdc, old_align);
    if (format & (DT_VCENTER | DT_BOTTOM) && format & DT_SINGLELINE)
        return top - rect->top + height;
    return height;
}

// Null parameters mean no margins and tab stops every 8 average characters.
int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format) {
    return DrawTextExW(hdc, text, count, rect, format, nullptr);
}
