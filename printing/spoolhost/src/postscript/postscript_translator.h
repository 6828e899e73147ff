#pragma once
// The translator of PostScript jobs: the common code table, a PostScript drawing device, and
// text runs written as PostScript show operators.
#include <array>
#include <optional>
#include <vector>

#include "engine/translator.h"
#include "postscript/postscript_fonts.h"
#include "postscript/postscript_publisher.h"

namespace spoolhost {

class CFontTable;

class CPostScriptQueueCodeTranslator : public CQueueCodeTranslator {
    DECLARE_DYNAMIC(CPostScriptQueueCodeTranslator)

public:
    // `publisher` is the process's PostScript publisher; it outlives the translator.
    CPostScriptQueueCodeTranslator(EngineState& engine, CPostScriptPublisher& publisher);

    // A new font manager for each document.
    int BeginDocument() override;
    int EndDocument() override;
    // A zero `reset` keeps the current device; otherwise a new PostScript device replaces it.
    int CreateGraphicsInterface(int reset) override;
    // The page before restored the font: the next text selects it again.
    void SheetStarted() override;
    // The page's move and scale on its sheet, read from the context's mapping, as the page's
    // transform; a later page on the same sheet takes the place of the one before.
    void PageMappingSet(HDC dc) override;
    // The last figure's transform and the page's mapping are taken back: what follows is in
    // the sheet's device units, as the context draws it.
    void PageMappingEnded() override;
    void OutputTextRun(WORD first, WORD end, const ParagraphStore& paragraph, LONG space_extra,
                       LONG letter_extra, DWORD flags, DWORD reserved) override;
    // Shows characters first to end - 1 at the text position in the current font and the text
    // colour, and advances the position; first 0xFFFF writes the string alone.
    void ShowText(WORD first, WORD end, const ParagraphStore& paragraph, LONG space_extra,
                  LONG letter_extra);

    CPostScriptPublisher& Publisher() { return m_publisher; }

private:
    // Sends the inverse of the mapping sent for the sheet's last page, if any.
    void takeBackPageMapping();
    // How far the run moves the text position: its characters' widths and the extras.
    static LONG runAdvance(WORD first, const std::vector<BYTE>& text,
                           const ParagraphStore& paragraph, LONG space_extra, LONG letter_extra);
    // The run's characters as ANSI bytes of the font.
    static std::vector<BYTE> runBytes(WORD first, WORD end, const ParagraphStore& paragraph,
                                      const CFontTable& table, const FontRecord& font);

    CPostScriptPublisher& m_publisher;
    std::optional<CPostScriptFontManager> m_fonts;
    // The mapping sent for the sheet's last page (scale x, y, move x, y), undone before the
    // next page's; none at the start of a sheet or once the page's mapping has ended.
    std::optional<std::array<double, 4>> m_sheet_mapping;
};

}  // namespace spoolhost
