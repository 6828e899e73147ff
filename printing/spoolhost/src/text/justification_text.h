#pragma once
// The text layout of a page's text frames: the paragraph driver reads a paragraph's text records
// into a paragraph store, measuring each character with the current font, justifies its lines and
// places its leaders; the draw pass walks the store, cuts it into runs that the output draws
// together and applies the position, gap, font, colour and attribute changes between them through
// the code table.
//
// The layout never breaks lines itself: lines come from the records (line end, tabs, positions).
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/page_layout.h"
#include "engine/print_settings_provider.h"
#include "text/paragraph_store.h"

namespace spoolhost {

class CFontTable;

// Paragraph item flags.
inline constexpr WORD kParagraphValid = 0x1;
inline constexpr WORD kParagraphKerned = 0x20;
inline constexpr WORD kParagraphLeaders = 0x40;
inline constexpr WORD kParagraphHangs = 0x80;
inline constexpr WORD kParagraphNotContinued = 0x400;
inline constexpr WORD kParagraphLinks = 0x1000;

// Frame context flags.
inline constexpr DWORD kFrameUnderlineSpaces = 0x1;
inline constexpr DWORD kFrameKerning = 0x4;

// What lasts across the paragraphs of a frame.
struct TextFrameContext {
    LONG x = 0;
    LONG y = 0;
    LONG angle = 0;
    LONG font = 0;
    DWORD attributes = 0;
    TextColour text{0, 0, 0, 100};
    TextColour highlight{};
    TextColour decoration{0, 0, 0, 100};
    LONG spaceExtra = 0;
    LONG letterExtra = 0;
    LONG doubleByteExtra = 0;
    // The character grid's pitch in 1/1200 inch (0: no grid) and the pitches laid on it since it
    // was set.
    WORD gridPitch = 0;
    DWORD gridCells = 0;
    SHORT baselineShift = 0;
    DWORD flags = 0;
    // Position pushes and pops seen: tabs and positions then move the position only.
    bool positionPushed = false;
    std::vector<std::pair<LONG, LONG>> positions;
    std::vector<LinkItem> openLinks;
};

// A frame the page reader laid out for its anchor in the text: its item (none when the frame
// made none) and the width its anchor takes. `stop` when the frame's records ended the page or
// the file, or failed: the paragraph ends there.
struct AnchoredFrame {
    LayoutItem* item = nullptr;
    LONG width = 0;
    bool stop = false;
};

// Where the paragraph driver reads its records and makes its items: the page layout, or a test.
class TextParagraphHost {
public:
    virtual ~TextParagraphHost() = default;
    virtual TextFrameContext& Frame() = 0;
    // The record at hand, whole (head and payload; a payload is read in full); empty at the end.
    virtual std::span<const BYTE> Current() = 0;
    // Moves to the next record; false at the end of the data.
    virtual bool Next() = 0;
    virtual LayoutItem* NewParagraphItem() = 0;
    // The frame's last paragraph item (null when none), and where a new one is recorded.
    virtual LayoutItem*& LastParagraph() = 0;
    virtual LONG Resolution() const = 0;
    // A code 103 record met inside a paragraph, kept whole for the end of the page.
    virtual void PageItem(std::span<const BYTE> record) { (void)record; }
    // Code 144 inside a paragraph.
    virtual void DefineFont(std::span<const BYTE> record) { (void)record; }
    // Code 62 at the current record: the page reader lays out the frame that starts here and
    // leaves its end as the current record. Nothing from a host without a page reader: the
    // frame's records are then passed over.
    virtual std::optional<AnchoredFrame> ReadFrame() { return std::nullopt; }
    // Codes 61 and 77: the record as an item of its own, drawn where its character is; null
    // from a host without a page layout.
    virtual LayoutItem* AnchoredObject() { return nullptr; }
    // A separate text frame (codes 63 to 68): an item of kind 5 for its collected text.
    virtual LayoutItem* NewTextFrameItem() { return nullptr; }
};

class CJustificationText : public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CJustificationText)

public:
    CJustificationText(EngineState& engine, CFontTable& fonts);

    // Builds (or continues) the paragraph that starts at the host's current record (code 139 or
    // 160). Answers the item, or null when nothing was built. Errors are reported (32805, 32841,
    // 32851, 32859) and the paragraph keeps what was built.
    LayoutItem* ParagraphDriver(TextParagraphHost& host);
    // Draws a paragraph item through `translator`'s table and output; `draw_anchored` draws the
    // frames and objects anchored in its text where their characters are.
    void DrawParagraph(CQueueCodeTranslator& translator, LayoutItem& item,
                       const std::function<void(LayoutItem&)>& draw_anchored = {});

    // Justifies the line being built (exposed for its tests).
    void JustifyLine(LayoutItem& item, ParagraphStore& store, bool nested);
    // Places the leaders of the store from the segment starts (the position pass).
    void PositionPass(LayoutItem& item, ParagraphStore& store);

private:
    class Builder;
    LayoutItem* drive(TextParagraphHost& host, int depth);
    void drawLeader(CQueueCodeTranslator& translator, const LayoutItem& item,
                    const LeaderRecord& leader);
    CFontTable& m_fonts;
};

// The page layout's paragraph and font services on the text layout and the font table.
class TextLayoutServices : public LayoutServices {
public:
    TextLayoutServices(CJustificationText& text, CFontTable& fonts)
        : m_text(text), m_fonts(fonts) {}
    LayoutItem* ReadParagraph(CPageLayout& layout, QueueCodeRecord& record) override;
    void DrawParagraph(CPageLayout& layout, LayoutItem& item) override;
    bool DefineFont(LONG rotation, const QueueCodeRecord& record) override;

private:
    class LayoutHost;
    CJustificationText& m_text;
    CFontTable& m_fonts;
};

}  // namespace spoolhost
