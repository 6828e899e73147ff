#pragma once
// The page layout: between the job driver's page loop and the code handlers. For each page it
// reads the page's records once, sorts what they draw into numbered layers of layout items,
// copies each item's drawing records into a temporary file, resolves the items' positions and
// rotations, and then draws the page (once per tile and per uncollated copy) by replaying each
// item's records through the code table. Layout boxes defined once in the document are drawn
// wherever a box reference asks for them.
//
// Items live in blocks of 150 that never move, so an item's parent is a plain pointer that stays
// valid until the page's layers are freed. Lengths in the page records are 1/1200 inch and become
// device units through the page's horizontal resolution.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/translator.h"
#include "job_file.h"
#include "text/paragraph_store.h"

namespace spoolhost {

inline constexpr WORD kItemActive = 0x1;
inline constexpr WORD kItemDrawn = 0x4;
inline constexpr WORD kItemLinkArea = 0x800;
inline constexpr WORD kItemDescriptor = 0x2000;

enum ItemType : BYTE {
    kItemParagraph = 3,
    kItemFrame = 4,
    kItemTextFrame = 5,
    kItemBoxReference = 6,
};

// Recording modes, also an item's placement; kPlacementFinal once its position is resolved.
inline constexpr BYTE kPlacementFinal = 2;
inline constexpr BYTE kRecordingFrame = 4;
inline constexpr BYTE kRecordingParagraph = 3;

// A frame's link or a link area's target, for the PDF output.
struct ItemDescriptor {
    BYTE flag = 0;
    std::string name;
    // A frame's link target block (LinkTargetBlock::kSize bytes), when its flag has bit 7 set.
    std::vector<BYTE> block;
    std::array<BYTE, 3> bytes{};
    DWORD value = 0;
};
// Flag bits of a frame's link descriptor.
inline constexpr BYTE kLinkPlacedOnPage = 0x10;  // the frame is placed on the page at once
inline constexpr BYTE kLinkHasTarget = 0x80;     // the link carries a target block

// The link descriptor of a frame from its code 62 payload: the flag (byte 0), the name (the
// 16-bit length at byte 8, the bytes from 10, at most 257 and up to a zero), the target block
// laid out from the six counted texts after the name when the flag asks for one (each cut to its
// field), bytes 1 to 3 and byte 4. `complete` is false when the payload ends inside the name or
// a counted text; the block is then left out, and the link goes to the name.
ItemDescriptor frameLinkDescriptor(std::span<const BYTE> payload, bool& complete);

struct LayoutItem {
    WORD flags = 0;
    LONG x = 0;
    LONG y = 0;
    LONG rotation = 0;
    BYTE type = 0;
    BYTE placement = 0;
    LayoutItem* parent = nullptr;
    WORD width = 0;
    WORD height = 0;
    // Frame: where its records start in its file and how many there are. Box reference: the
    // box identifier and the options.
    ULONGLONG first = 0;
    DWORD count = 0;
    // The file the frame's records were copied to: the box file or the page file.
    bool inBoxFile = false;
    // A box's item takes the binding offset once, when the box is first resolved.
    bool bound = false;
    std::unique_ptr<ItemDescriptor> descriptor;
    // A paragraph item's store (freed with the page's layers).
    std::unique_ptr<ParagraphStore> paragraph;

    DWORD boxIdentifier() const { return static_cast<DWORD>(first); }
    DWORD boxOptions() const { return count; }
};

inline constexpr std::size_t kItemsPerBlock = 150;

struct ItemBlock {
    WORD count = 0;
    std::array<LayoutItem, kItemsPerBlock> items;
};

// A numbered layer of the page, or a layout box (identifier and origin) of the document.
struct ContentLayer {
    SHORT number = 0;
    std::vector<std::unique_ptr<ItemBlock>> blocks;
    LayoutItem* lastParagraph = nullptr;
    DWORD boxIdentifier = 0;
    LONG originX = 0;
    LONG originY = 0;
    bool bound = false;

    LayoutItem* newItem();
    template <typename F>
    void forEachItem(F&& f) {
        for (auto& block : blocks)
            for (WORD i = 0; i < block->count; ++i) f(block->items[i]);
    }
};

// What other parts of the engine do for the page layout: the paragraph builder and the font
// table. Without them paragraphs and font definitions are passed over.
class LayoutServices {
public:
    virtual ~LayoutServices() = default;
    // Reads the paragraph that starts with `record`; answers the item it made, if any.
    virtual LayoutItem* ReadParagraph(class CPageLayout& layout, QueueCodeRecord& record) = 0;
    virtual void DrawParagraph(class CPageLayout& layout, LayoutItem& item) = 0;
    // Defines the font of a code 144 record at the current rotation; false when out of memory.
    virtual bool DefineFont(LONG rotation, const QueueCodeRecord& record) = 0;
};

// Rotation after code 81: the integer part of rotation + delta, less 360 above 360, made
// positive, rounded to a multiple of 90 (a remainder of 45 or more rounds up). None when the
// delta is not a finite angle.
std::optional<LONG> turnRotation(LONG rotation, float delta);
// A vector (a, b) turned by a rotation of 0, 90, 180, 270 or 360; other rotations give none.
std::optional<std::pair<LONG, LONG>> turnVector(LONG rotation, LONG a, LONG b);
// What resolving against a parent at (px, py) of rotation c, width w and height h adds to the
// position of an item of rotation f.
std::pair<LONG, LONG> resolveOffset(LONG px, LONG py, LONG c, LONG w, LONG h, LONG f);

class CPageLayout : public CPrintSettingsProvider, private QueueCodeFileEvents {
public:
    // The layout reads the job file through `job_file` and `record` (the job driver's record
    // buffer) and draws through `translator`'s table.
    CPageLayout(EngineState& engine, CQueueCodeTranslator& translator, CQueueCodeFile& job_file,
                QueueCodeRecord& record, LayoutServices* services = nullptr);
    ~CPageLayout() override;
    CPageLayout(const CPageLayout&) = delete;
    CPageLayout& operator=(const CPageLayout&) = delete;

    // Reads the next page: 1 when a page was read and resolved, 0 at the end of the document or
    // when cancelled. `page_index` is the number of pages printed so far in this pass.
    int ReadPage(WORD page_index);
    void DrawPageHeader();
    void DrawLayers();
    void DrawPendingItems();
    // Links and targets that the text drew on the page report here as they begin and end. The
    // page's end ends those still open (in the order they began), so that each link stays on
    // the page it was drawn on.
    void PendLink(const LinkItem& item);
    void FinishLinks();
    // Draws the layout box `id` for a box reference replayed inside a frame; with option bit 2
    // its items are moved to (x, y) relative to the box's origin.
    void DrawBoxAt(DWORD id, DWORD options, LONG x, LONG y);
    void ClearDrawnMarks();
    void FreeLayers();
    // Closes the temporary files and frees the boxes, the header and the position stack.
    void Free();

    LONG FirstFontId() const { return m_first_font; }
    BYTE ContentState() const { return m_content_state; }
    LONG Rotation() const { return m_rotation; }
    std::pair<LONG, LONG> TextPosition() const { return {m_text_x, m_text_y}; }
    std::pair<LONG, LONG> FramePosition() const { return {m_frame_x, m_frame_y}; }
    const std::vector<std::unique_ptr<ContentLayer>>& Layers() const { return m_layers; }
    const std::vector<std::unique_ptr<ContentLayer>>& Boxes() const { return m_boxes; }
    const ItemBlock& Header() const { return m_header; }
    // Device units from 1/1200 inch, through the page's horizontal resolution.
    LONG toDevice(LONG value) const;
    // The current layer (created as layer 0 when the page selected none) and its new item.
    LayoutItem* newItem(BYTE type);
    QueueCodeRecord& Record() { return m_record; }

private:
    // The text layout reads the frame context and the paragraph's records through the layout.
    friend class TextLayoutServices;
    enum class ReaderEnd { Frame, Page, File, Failed };
    class FileSource;

    void jobFileError(const JobFileError& error) override;
    void jobFileProgress(WORD) override {}

    CSpoolHostSettings& job() const { return *JobSettings(); }
    ReaderEnd readRecords(int depth);
    // Gives a frame that begins with a code 62 record its link descriptor, when it is a link.
    void frameLink(LayoutItem& frame);
    std::optional<ReaderEnd> act();
    bool nextRecord();
    void skipPayload();
    bool copyRecord(LayoutItem* counted, const BYTE* extra = nullptr, DWORD extra_size = 0);
    bool openOutput(std::unique_ptr<CQueueCodeFile>& file, bool at_end);
    void endFrame(LayoutItem& frame, bool slot_was_set);
    void selectLayer(SHORT number);
    void applySection(BYTE code);
    std::optional<ReaderEnd> boxBegin();
    void boxReference();
    void pendingItem();
    void changePage(const CSpoolHostSettings& settings);
    void callHandler(BYTE code, CQueueCodeFile& file, QueueCodeRecord& record, LONGLONG length);
    void resolveAll();
    void bind(WORD page_index);
    void resolve(LayoutItem& item);
    void place(LayoutItem& item, LONG px, LONG py, LONG c, LONG w, LONG h);
    void replay(LayoutItem& item);
    void drawItem(LayoutItem& item, bool in_box);
    void drawBox(const LayoutItem& reference);
    LONG fromDevice(LONG value) const;
    bool turnedPage() const;
    std::pair<LONG, LONG> turnedPoint(LONG x, LONG y) const;

    CQueueCodeTranslator& m_translator;
    CQueueCodeFile& m_job_file;
    QueueCodeRecord& m_record;
    LayoutServices* m_services;

    BYTE m_content_state = 0;
    std::vector<std::unique_ptr<ContentLayer>> m_boxes;
    ItemBlock m_header;
    ContentLayer* m_layer = nullptr;
    std::vector<std::unique_ptr<ContentLayer>> m_layers;
    LONG m_first_font = 0;
    LONG m_frame_x = 0, m_frame_y = 0, m_text_x = 0, m_text_y = 0;
    LONG m_rotation = 0;
    LONG m_font = 0;
    std::array<SHORT, 3> m_spacing{};
    DWORD m_attributes = 0;
    std::array<BYTE, 4> m_text_colour{0, 0, 0, 100};
    BYTE m_highlight = 0;
    std::array<BYTE, 4> m_highlight_colour{};
    std::array<BYTE, 4> m_decoration_colour{0, 0, 0, 100};
    SHORT m_baseline_shift = 0;
    BYTE m_frame_byte = 0;
    std::vector<std::pair<LONG, LONG>> m_position_stack;
    LayoutItem* m_item = nullptr;
    BYTE m_mode = kPlacementFinal;
    LONG m_anchored_width = 0;
    bool m_anchored_slot = false;
    LayoutItem* m_anchored_frame = nullptr;
    int m_anchor_depth = 0;  // anchored frames being read inside one another
    std::unique_ptr<CQueueCodeFile> m_box_file;
    std::unique_ptr<CQueueCodeFile> m_page_file;
    CQueueCodeFile* m_output = nullptr;
    ContentLayer* m_open_box = nullptr;
    ContentLayer* m_layer_before_box = nullptr;
    LayoutItem* m_item_before_box = nullptr;
    CQueueCodeFile* m_output_before_box = nullptr;
    std::vector<std::vector<BYTE>> m_pending_items;
    std::vector<LinkItem> m_pending_links;
    std::vector<DWORD> m_boxes_drawing;
    LONGLONG m_length = -1;  // the current record's payload length; -1 at the end of the file
};

}  // namespace spoolhost
