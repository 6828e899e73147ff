#pragma once
// The translator of PDF jobs: the common drawing codes, with the document, page, colour and link
// handlers that drive the PDF publisher, and the PDF drawing device.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/fonts/font.h"
#include "spoolhost/pdf_publisher.h"
#include "spoolhost/translator.h"

namespace spoolhost {

struct FontRecord;

inline constexpr DWORD kMessageNoDisplayContext = 32846;
inline constexpr DWORD kMessageMetafileStep = 32862;

// The link target block of a link start: texts at fixed offsets, zero-terminated.
struct LinkTargetBlock {
    static constexpr std::size_t kSize = 960;
    static constexpr std::size_t kServer = 0;
    static constexpr std::size_t kShare = 64;  // or the drive
    static constexpr std::size_t kFolder = 128;
    static constexpr std::size_t kFile = 640;  // or the URL
    static constexpr std::size_t kType = 896;  // "URL", "UNC" or another three letters
};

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
    // A rectangle of the text output (device units, y down from the paper's top edge) filled
    // in the document: decoration lines, highlights and revision bars.
    void FillTextRectangle(const RECT& rect, COLORREF colour);

    CPDFPublisher& Publisher() { return m_publisher; }

    static QueueCodeTable PdfTable();

private:
    struct PendingLink {
        platform::pdfwriter::PdfLinkRect rect{};
        std::string text;
    };

    // 1/1200 inch per device unit of the text position, across and down.
    std::pair<double, double> pageUnits() const;
    // Makes the text output draw its rectangles into this document, or back on its DC.
    void drawDecorationsHere(bool here);
    // The face of a job font, found once per font for the document.
    const platform::fonts::Font* faceOf(const FontRecord& font);

    CPDFPublisher& m_publisher;
    std::unique_ptr<PendingLink> m_link;
    std::map<const FontRecord*, std::optional<platform::fonts::Font>> m_faces;
};

}  // namespace spoolhost
