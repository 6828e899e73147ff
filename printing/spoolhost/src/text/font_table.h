#pragma once
// The job's font table: fonts defined by code 144 and kept in ascending order of identifier,
// realised through the job's font document at their first selection (and again when the page's
// resolution or landscape flag changes), selected into the printer device context for layout or
// output, and measured through the character tables built for them.
//
// Everything here runs on the job engine's thread.
#include <memory>
#include <span>
#include <vector>

#include "engine/print_settings_provider.h"
#include "postscript/font_record.h"

namespace spoolhost {

// Job server messages of the font table.
inline constexpr DWORD kMessageUnknownFont = 32840;
inline constexpr DWORD kMessageFontNotRealised = 32863;

class CFontTable : public CPrintSettingsProvider {
public:
    explicit CFontTable(EngineState& engine) : CPrintSettingsProvider(engine) {}

    // The job's font document (made by the page loop at document start); null until then.
    void SetDocument(platform::fonts::CTZTDocument* document) { m_document = document; }
    platform::fonts::CTZTDocument* Document() const { return m_document; }

    // Code 144, whole record (head and payload), at frame angle `angle` in degrees. Answers 0
    // only when memory ran out; a malformed record reports 32841 and defines nothing.
    int DefineFont(LONG angle, std::span<const BYTE> record);
    int SelectLayoutFont(LONG identifier);
    void SelectOutputFont(LONG identifier, DWORD flags);
    FontRecord* FindFont(LONG identifier, int check);
    // A landscape page is drawn in its own axes here (the printer turns the paper), so a font
    // keeps the turn its definition gave it whichever way the page lies: it is realised again
    // for a page of another orientation or resolution, never turned.
    int RealiseFont(FontRecord& record, int display, int width_given);
    void ScaleLogFont(LOGFONTA& logfont, LONG reference_x, LONG reference_y,
                      WORD default_width) const;
    void FreeAllFonts();

    // The current font (null when none) and the document start that clears it.
    FontRecord* CurrentFont() const { return m_current; }
    void ClearCurrentFont() {
        m_current = nullptr;
        m_layout_ready = false;
    }
    bool LayoutWidthsReady() const { return m_layout_ready; }
    const std::vector<std::unique_ptr<FontRecord>>& Records() const { return m_records; }

    // Character tables and measuring (of the current font unless a record is given).
    int BuildCharTables(FontRecord& record, std::span<const std::int32_t> widths,
                        std::span<const std::uint32_t> map);
    void SetDefaultWidths();
    void ScaleForEscapement(const FontRecord& record, std::span<std::int16_t> values) const;
    void ScaleForEscapement(const FontRecord& record, std::span<std::int32_t> values) const;
    WORD CharWidth(WORD character) const;
    int HasZeroWidthGlyph(WORD character) const;
    WORD ProductToAnsi(WORD character, const FontRecord* record) const;
    DWORD GetCharRange(const FontRecord* record, BYTE* first, BYTE* last) const;
    void LoadKerningPairs();
    SHORT KerningAmount(WORD first, WORD second) const;

    // True in double-byte mode (character set mode 1 to 4).
    bool DoubleByteMode() const;

private:
    void reportUnknownFont(LONG identifier);
    int SelectFont(FontRecord& record);
    int BuildZeroWidthMap(FontRecord& record, std::span<const std::int32_t> widths);
    void ReleaseCharTables(FontRecord& record);
    void ReleaseKerningPairs(FontRecord& record);
    bool ScaleEscapementApplies(const FontRecord& record) const;
    HDC PrinterDC() const;

    std::vector<std::unique_ptr<FontRecord>> m_records;
    FontRecord* m_current = nullptr;
    bool m_layout_ready = false;
    platform::fonts::CTZTDocument* m_document = nullptr;
};

}  // namespace spoolhost
