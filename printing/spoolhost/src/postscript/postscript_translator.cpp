#include "postscript/postscript_translator.h"

#include <cstdint>
#include <memory>
#include <new>

#include "engine/printer_translator.h"
#include "platform/gdi/gdi.h"
#include "postscript/font_record.h"
#include "text/font_table.h"
#include "text/output_text.h"
#include "text/paragraph_store.h"

namespace spoolhost {

IMPLEMENT_DYNAMIC(CPostScriptQueueCodeTranslator, CQueueCodeTranslator)

CPostScriptQueueCodeTranslator::CPostScriptQueueCodeTranslator(EngineState& engine,
                                                               CPostScriptPublisher& publisher)
    : CQueueCodeTranslator(engine, OutputKind::PostScript, BaseTable()), m_publisher(publisher) {}

int CPostScriptQueueCodeTranslator::BeginDocument() {
    m_fonts.emplace();
    // The document's pages draw through a drawing device from the start, as on the other
    // outputs: the engine's document start needs one.
    return CreateGraphicsInterface(1);
}

int CPostScriptQueueCodeTranslator::EndDocument() {
    m_fonts.reset();
    return 1;
}

void CPostScriptQueueCodeTranslator::SheetStarted() {
    if (m_fonts) m_fonts->ForgetSelection();
    m_sheet_mapping.reset();
    // The sheet's page starts in its own device space: the last figure's transform ended with
    // the sheet before, and the next figure sends its whole transform.
    m_publisher.ForgetTransform();
}

void CPostScriptQueueCodeTranslator::PageMappingSet(HDC dc) {
    // Pass-through PostScript is in the page's device units whatever the context maps: the
    // context's window-to-viewport mapping goes into the page's transform, under every figure's
    // own, so that a label, a poster's tile, a page fitted to the paper or one cell of a sheet
    // shows the part of the page the raster printer shows, where it shows it.
    POINT window{};
    POINT viewport{};
    SIZE window_extent{};
    SIZE viewport_extent{};
    if (GetWindowOrgEx(dc, &window) == 0 || GetViewportOrgEx(dc, &viewport) == 0 ||
        GetWindowExtEx(dc, &window_extent) == 0 || GetViewportExtEx(dc, &viewport_extent) == 0 ||
        window_extent.cx == 0 || window_extent.cy == 0)
        return;
    const double sx = static_cast<double>(viewport_extent.cx) / window_extent.cx;
    const double sy = static_cast<double>(viewport_extent.cy) / window_extent.cy;
    if (sx == 0.0 || sy == 0.0) return;
    // The sheet's earlier page: its last figure's transform and then its mapping are taken back
    // before this page's is put on.
    m_publisher.UndoTransform();
    takeBackPageMapping();
    const double tx = viewport.x - window.x * sx;
    const double ty = viewport.y - window.y * sy;
    m_publisher.SendPostScript("[%f 0 0 %f %f %f] concat\n", sx, sy, tx, ty);
    m_sheet_mapping = std::array<double, 4>{sx, sy, tx, ty};
}

void CPostScriptQueueCodeTranslator::PageMappingEnded() {
    // The figure's transform went on inside the page's mapping: it comes off first.
    m_publisher.UndoTransform();
    takeBackPageMapping();
    m_sheet_mapping.reset();
}

void CPostScriptQueueCodeTranslator::takeBackPageMapping() {
    if (!m_sheet_mapping) return;
    const auto [sx, sy, tx, ty] = *m_sheet_mapping;
    m_publisher.SendPostScript("[%f 0 0 %f %f %f] concat\n", 1.0 / sx, 1.0 / sy, -tx / sx,
                               -ty / sy);
}

int CPostScriptQueueCodeTranslator::CreateGraphicsInterface(int reset) {
    if (reset == 0) return 1;
    TranslatorDrawingState& state = DrawingState();
    state.drawing.reset();
    std::unique_ptr<CPostScriptGraphicsInterface> made;
    try {
        made = std::make_unique<CPostScriptGraphicsInterface>(Engine(), &m_publisher, 1);
    } catch (const std::bad_alloc&) {
        ReportError(kMessageNoGraphicsInterface);
        return 0;
    }
    m_publisher.SetDevice(made.get());
    made->Initialize(nullptr, 0, 0);
    state.drawing = std::move(made);
    return 1;
}

void CPostScriptQueueCodeTranslator::OutputTextRun(WORD first, WORD end,
                                                   const ParagraphStore& paragraph,
                                                   LONG space_extra, LONG letter_extra, DWORD,
                                                   DWORD) {
    // The printer gets the run's glyphs it lacks before the text is shown.
    CSpoolHostSettings* job = JobSettings();
    CFontTable* table = Engine().fontTable;
    FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    if (first != 0xFFFF && job != nullptr && font != nullptr) {
        if (!m_fonts) m_fonts.emplace();
        const std::vector<BYTE> text = runBytes(first, end, paragraph, *table, *font);
        m_fonts->DownloadFont(m_publisher, *font, text.data(), static_cast<int>(text.size()), false,
                              job->deviceOptionsB);
        // The highlight and revision bar behind the run, as the other outputs draw them.
        if (COutputText* output = Engine().textOutput)
            output->DrawRunBackground(
                *font, runAdvance(first, text, paragraph, space_extra, letter_extra));
    }
    ShowText(first, end, paragraph, space_extra, letter_extra);
}

LONG CPostScriptQueueCodeTranslator::runAdvance(WORD first, const std::vector<BYTE>& text,
                                                const ParagraphStore& paragraph, LONG space_extra,
                                                LONG letter_extra) {
    std::int64_t advance = 0;
    const WORD from = first == 0xFFFF ? 0 : first;
    for (std::size_t i = 0; i < text.size(); ++i)
        advance += std::int64_t{paragraph.widths[from + i]} + letter_extra +
                   (text[i] == ' ' ? space_extra : 0);
    return clampPosition(advance);
}

std::vector<BYTE> CPostScriptQueueCodeTranslator::runBytes(WORD first, WORD end,
                                                           const ParagraphStore& paragraph,
                                                           const CFontTable& table,
                                                           const FontRecord& font) {
    std::vector<BYTE> text;
    const WORD last = std::min<WORD>(end, paragraph.count());
    for (WORD i = first == 0xFFFF ? 0 : first; i < last; ++i)
        text.push_back(
            static_cast<BYTE>(table.ProductToAnsi(paragraph.characters[i], &font) & 0xFF));
    return text;
}

void CPostScriptQueueCodeTranslator::ShowText(WORD first, WORD end, const ParagraphStore& paragraph,
                                              LONG space_extra, LONG letter_extra) {
    CSpoolHostSettings* job = JobSettings();
    CFontTable* table = Engine().fontTable;
    FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    if (job == nullptr || font == nullptr) return;
    if (!m_fonts) m_fonts.emplace();
    m_fonts->SelectFont(m_publisher, *font, job->deviceOptionsB);
    // Text is placed in the page's device units: a drawing frame's transform still in effect
    // is taken back first.
    m_publisher.UndoTransform();
    // Where and in which colour: the text position and the printer's text colour.
    m_publisher.SendPostScript("%d %d m\n", static_cast<int>(job->textX),
                               static_cast<int>(job->textY));
    if (CDKBASE* device = GetGraphicsInterface();
        device != nullptr && device->DCQuery() != nullptr) {
        const COLORREF colour = GetTextColor(device->DCQuery());
        m_publisher.SetColourValues(GetRValue(colour), GetGValue(colour), GetBValue(colour), false);
    }
    const LONG escapement = font->logFont.lfEscapement;
    const bool rotated = escapement != 0 && escapement != 3600;
    // An escapement turns the text counterclockwise on the page; the page's y axis points down,
    // where a positive angle of `rotate` turns clockwise.
    if (rotated) m_publisher.SendPostScript("mcm\n%f re\n", -escapement / 10.0);
    const std::vector<BYTE> text = runBytes(first, end, paragraph, *table, *font);
    const LONG advance = runAdvance(first, text, paragraph, space_extra, letter_extra);
    std::string string = "(";
    string += PostScriptString(text);
    string += ')';
    if (first == 0xFFFF) {
        m_publisher.SendText(string);
    } else if (space_extra != 0 && letter_extra != 0) {
        m_publisher.SendNumber(space_extra);
        m_publisher.SendText("0 32 ");
        m_publisher.SendNumber(letter_extra);
        m_publisher.SendText("0 " + string + "AW\n");
    } else if (letter_extra != 0) {
        m_publisher.SendNumber(letter_extra);
        m_publisher.SendText("0 " + string + "A\n");
    } else if (space_extra != 0) {
        m_publisher.SendNumber(space_extra);
        m_publisher.SendText("0 32 " + string + "W\n");
    } else {
        m_publisher.SendText(string + "S\n");
    }
    if (first != 0xFFFF) job->textX = clampPosition(std::int64_t{job->textX} + advance);
    if (rotated) m_publisher.SendPostScript("sm\n");
}

}  // namespace spoolhost
