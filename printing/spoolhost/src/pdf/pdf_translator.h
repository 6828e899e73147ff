#pragma once
// The translator of PDF jobs: the common drawing codes, with the document, page, colour and link
// handlers that drive the PDF publisher, and the PDF drawing device.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/translator.h"
#include "pdf/pdf_publisher.h"
#include "platform/fonts/font.h"
#include "printing/link_records.h"

namespace spoolhost {

struct FontRecord;
struct LayoutItem;

inline constexpr DWORD kMessageNoDisplayContext = 32846;
inline constexpr DWORD kMessageMetafileStep = 32862;

// The target text of a link to the target `block` (at most 1023 characters).
std::string linkTargetText(std::span<const BYTE> block);
// Code 91: the collected metafile as an image over its frame.
void pdfMetafile(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length);

// The target text of a link to a bookmark of this document.
std::string bookmarkTargetText(int page, const std::string& bookmark);

class CPDFQueueCodeTranslator : public CQueueCodeTranslator {
    DECLARE_DYNAMIC(CPDFQueueCodeTranslator)

public:
    // `publisher` is the process's PDF publisher; it outlives the translator.
    CPDFQueueCodeTranslator(EngineState& engine, CPDFPublisher& publisher);
    ~CPDFQueueCodeTranslator() override;

    // Opens the publisher for the job; 0 (nothing written) when it cannot.
    int BeginDocument() override;
    int EndDocument() override;
    int CreateGraphicsInterface(int reset) override;
    // Text as glyph runs of the current font at exact positions, in the printer's text colour.
    void OutputTextRun(WORD first, WORD end, const ParagraphStore& paragraph, LONG space_extra,
                       LONG letter_extra, DWORD flags, DWORD reserved) override;
    void TextBreak() override;

    // Links and destinations at the current text position (1/1200 inch). A link runs from
    // BeginLink to EndLink over the text of height `font_size`; `target` is its target block,
    // empty for a bookmark link.
    void BeginLink(BYTE kind, const std::string& bookmark, std::span<const BYTE> target,
                   LONG font_size);
    void EndLink();
    void AddDestination(const std::string& name);
    // A frame that is a link: a link over the frame's area to what its descriptor names.
    void FrameLink(const LayoutItem& frame);
    // A link area: a named destination at the area, named by its descriptor.
    void LinkAreaTarget(const LayoutItem& area);

    // The text operations of the draw pass (codes 78, 79, 87, 88, 97, 101): the text position in
    // device units, and decoration lines drawn into the document when their run ends.
    void TextMoveTo(LONG x, LONG y, int flag);
    void TextAdvance(LONG dx, LONG dy, int flag);
    void TextDecoration(DWORD word);
    void TextColour(DWORD packed);
    void HighlightColour(DWORD packed);
    void DecorationColour(DWORD packed);

    CPDFPublisher& Publisher() { return m_publisher; }

    static QueueCodeTable PdfTable();

private:
    struct PendingLink {
        platform::pdfwriter::PdfLinkRect rect{};
        std::string text;
    };
    // A decoration run: where it started and the metrics of the font it started in (1/1200
    // inch, offsets below the baseline). A run is drawn with the metrics of the fonts at its
    // start and at its end.
    struct DecorationMetrics {
        std::array<LONG, 2> offset{};  // the double underline's two lines; the others one
        std::array<LONG, 2> thickness{};
    };
    struct DecorationRun {
        LONG x = 0;
        LONG y = 0;
        DecorationMetrics start;
    };
    enum DecorationKind { kDouble = 0, kUnderline = 1, kStrike = 2 };

    // 1/1200 inch per device unit of the text position, across and down.
    std::pair<double, double> pageUnits() const;
    // A layout item's area on the page, in 1/1200 inch from the paper's top left corner.
    platform::pdfwriter::PdfLinkRect itemArea(const LayoutItem& item) const;
    // A link over `area` to `text` (`link` true), or a destination there named `text`.
    void addEntry(const platform::pdfwriter::PdfLinkRect& area, const std::string& text, bool link);
    // A rectangle (1/1200 inch, y down from the paper's top edge) filled in the document.
    void fillRectangle(const RECT& rect, COLORREF colour);
    // The decoration metrics of the current font for a kind of line, in 1/1200 inch.
    DecorationMetrics decorationMetrics(DecorationKind kind) const;
    void startDecorations(DWORD bits);
    void endDecorations(DWORD bits);
    // A line of a run from (x, y); `amplitude` is a wavy line's height.
    void drawDecorationLine(LONG x, LONG y, LONG length, LONG offset, LONG thickness, DWORD style,
                            LONG amplitude);
    // The text position moved to (x, y) with the runs of `bits` ended before and started after.
    void moveDecorations(DWORD bits, LONG x, LONG y);
    LONG escapement() const;
    // The grey bar behind revised text `width` device units along from the text position.
    void drawRevisionBar(LONG width);
    // The face of a job font, found once per font for the document.
    const platform::fonts::Font* faceOf(const FontRecord& font);

    CPDFPublisher& m_publisher;
    std::unique_ptr<PendingLink> m_link;
    std::map<const FontRecord*, std::optional<platform::fonts::Font>> m_faces;
    std::array<DecorationRun, 3> m_runs{};
    DWORD m_style = 0;
    COLORREF m_highlight = RGB(255, 255, 0);
    COLORREF m_decoration_colour = 0;
};

}  // namespace spoolhost
