// The page layout's paragraph and font services: the text layout reads the paragraph's records
// straight from the layout's job file, with the layout's frame context copied in and back.
#include <optional>

#include "text/font_table.h"
#include "text/justification_text.h"

namespace spoolhost {

namespace {

// A whole record (head and payload) from the layout's record buffer, or, for a payload left in
// the file, read from there; the file is left where it was.
std::optional<std::vector<BYTE>> wholeRecord(CQueueCodeFile& file, const QueueCodeRecord& record) {
    const DWORD length = record.payloadLength();
    std::vector<BYTE> out(record.bytes.begin(), record.bytes.begin() + kRecordHeadSize);
    if (record.loaded) {
        const auto payload = record.payload();
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    const ULONGLONG at = file.Tell();
    auto payload = file.ReadPayload(length);
    file.Seek(at);
    if (!payload) return std::nullopt;
    out.insert(out.end(), payload->begin(), payload->end());
    return out;
}

TextColour colourOf(const std::array<BYTE, 4>& c) { return TextColour{c[0], c[1], c[2], c[3]}; }
std::array<BYTE, 4> bytesOf(const TextColour& c) { return {c.red, c.green, c.blue, c.shade}; }

}  // namespace

// The layout as the paragraph driver's host. Each record is consumed whole before the next is
// read; a record of the page's structure that stops the paragraph is left for the layout.
class TextLayoutServices::LayoutHost : public TextParagraphHost {
public:
    LayoutHost(CPageLayout& layout, CFontTable& fonts) : m_layout(layout), m_fonts(fonts) {
        // Paragraph items are placed in their frame: the text position is relative to it.
        m_frame.x = layout.m_text_x;
        m_frame.y = layout.m_text_y;
        m_frame.angle = layout.m_rotation;
        m_frame.font = layout.m_font;
        m_frame.attributes = layout.m_attributes;
        m_frame.text = colourOf(layout.m_text_colour);
        m_frame.highlight = colourOf(layout.m_highlight_colour);
        m_frame.decoration = colourOf(layout.m_decoration_colour);
        m_frame.spaceExtra = layout.m_spacing[0];
        m_frame.letterExtra = layout.m_spacing[1];
        m_frame.doubleByteExtra = layout.m_spacing[2];
        m_frame.baselineShift = layout.m_baseline_shift;
        m_frame.positions = layout.m_position_stack;
    }
    // The frame context goes back to the layout; the current record is consumed.
    void finish() {
        CPageLayout& l = m_layout;
        l.m_font = m_frame.font;
        l.m_attributes = m_frame.attributes;
        l.m_text_colour = bytesOf(m_frame.text);
        l.m_highlight_colour = bytesOf(m_frame.highlight);
        l.m_decoration_colour = bytesOf(m_frame.decoration);
        l.m_spacing = {static_cast<SHORT>(m_frame.spaceExtra),
                       static_cast<SHORT>(m_frame.letterExtra),
                       static_cast<SHORT>(m_frame.doubleByteExtra)};
        l.m_baseline_shift = m_frame.baselineShift;
        l.m_position_stack = m_frame.positions;
        if (m_length < 0) return;
        if (m_advanced && belongsToLayout(l.m_record.code()))
            l.m_job_file.Seek(m_head_at);  // read again as the layout's next record
        else
            l.skipPayload();
    }

    TextFrameContext& Frame() override { return m_frame; }
    std::span<const BYTE> Current() override {
        if (m_length < 0) return {};
        if (!m_whole) {
            m_whole = wholeRecord(m_layout.m_job_file, m_layout.m_record);
            if (!m_whole) m_whole.emplace();
        }
        return *m_whole;
    }
    bool Next() override {
        if (m_length >= 0 && !m_consumed) m_layout.skipPayload();
        m_consumed = false;
        m_whole.reset();
        m_advanced = true;
        m_head_at = m_layout.m_job_file.Tell();
        m_length = m_layout.nextRecord() ? m_layout.m_length : -1;
        return m_length >= 0;
    }
    LayoutItem* NewParagraphItem() override { return m_layout.newItem(kItemParagraph); }
    LayoutItem*& LastParagraph() override {
        if (m_layout.m_layer == nullptr) m_layout.selectLayer(0);
        return m_layout.m_layer->lastParagraph;
    }
    LONG Resolution() const override { return m_layout.job().pageResolutionX; }
    void PageItem(std::span<const BYTE> record) override {
        m_layout.m_pending_items.emplace_back(record.begin(), record.end());
    }
    void DefineFont(std::span<const BYTE> record) override {
        if (!m_fonts.DefineFont(m_layout.m_rotation, record))
            m_layout.ReportError(kMessageNoMemory);
    }
    std::optional<AnchoredFrame> ReadFrame() override {
        CPageLayout& l = m_layout;
        // Frames anchored in frames' paragraphs nest through the job's records: bounded.
        if (l.m_anchor_depth >= kMaxAnchorDepth) {
            l.ReportError(kMessageShortRecord);
            return std::nullopt;  // passed over
        }
        l.m_anchored_slot = true;
        l.m_anchored_frame = nullptr;
        l.m_anchored_width = 0;
        ++l.m_anchor_depth;
        const CPageLayout::ReaderEnd end = l.readRecords(1);
        --l.m_anchor_depth;
        l.m_anchored_slot = false;
        // The reader has consumed the record it stopped at, or left it for the page.
        m_consumed = true;
        AnchoredFrame out{l.m_anchored_frame, l.m_anchored_width, false};
        l.m_anchored_frame = nullptr;
        switch (end) {
            case CPageLayout::ReaderEnd::Frame:
                break;
            case CPageLayout::ReaderEnd::Page:
                // The page's end is read again by the layout.
                m_head_at = l.m_job_file.Tell() - kRecordHeadSize -
                            (l.m_record.loaded ? l.m_record.payloadLength() : 0);
                out.stop = true;
                break;
            case CPageLayout::ReaderEnd::File:
            case CPageLayout::ReaderEnd::Failed:
                m_length = -1;
                out.stop = true;
                break;
        }
        return out;
    }
    LayoutItem* AnchoredObject() override {
        CPageLayout& l = m_layout;
        if (l.m_output == nullptr) return nullptr;
        // A frame of the one record, copied to the output file like a frame's records. It is
        // placed by the paragraph alone: its record (a pass-through file, or one that no output
        // draws) has no position of its own, and a frame of so few records would be dropped
        // when resolved.
        LayoutItem* object = l.newItem(kItemFrame);
        object->placement = kPlacementFinal;
        object->first = l.m_output->Tell();
        object->inBoxFile = l.m_output == l.m_box_file.get();
        m_consumed = true;
        if (!l.copyRecord(object)) {
            object->flags = 0;
            return nullptr;
        }
        return object;
    }
    LayoutItem* NewTextFrameItem() override {
        LayoutItem* item = m_layout.newItem(kItemTextFrame);
        item->paragraph = std::make_unique<ParagraphStore>();
        return item;
    }

private:
    static bool belongsToLayout(BYTE code) {
        switch (code) {
            case 69:   // document end
            case 71:   // page end
            case 83:   // box begin
            case 84:   // box end
            case 140:  // layer
            case 141:  // frame end
            case 143:  // layer 0
                return true;
            default:
                return false;
        }
    }

    CPageLayout& m_layout;
    CFontTable& m_fonts;
    TextFrameContext m_frame;
    static constexpr int kMaxAnchorDepth = 8;

    std::optional<std::vector<BYTE>> m_whole;
    bool m_advanced = false;
    // The current record's payload was read past by the page layout.
    bool m_consumed = false;
    LONGLONG m_length = 0;
    ULONGLONG m_head_at = 0;
};

LayoutItem* TextLayoutServices::ReadParagraph(CPageLayout& layout, QueueCodeRecord& record) {
    (void)record;
    LayoutHost host(layout, m_fonts);
    LayoutItem* item = m_text.ParagraphDriver(host);
    host.finish();
    return item;
}

void TextLayoutServices::DrawParagraph(CPageLayout& layout, LayoutItem& item) {
    m_text.DrawParagraph(layout.m_translator, item, [&layout](LayoutItem& anchored) {
        if ((anchored.flags & kItemActive) != 0) layout.drawItem(anchored, false);
    });
}

bool TextLayoutServices::DefineFont(LONG rotation, const QueueCodeRecord& record) {
    CPageLayout* layout = m_fonts.Engine().layout;
    if (layout == nullptr) return true;
    const auto whole = wholeRecord(layout->m_job_file, record);
    if (!whole) return true;
    return m_fonts.DefineFont(rotation, *whole) != 0;
}

}  // namespace spoolhost
