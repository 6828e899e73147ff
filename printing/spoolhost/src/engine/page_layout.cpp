// The page reader: reads one page's records, sorts them into layers of items and copies the
// drawing records of each frame into the page file (or the box file while a box is defined).
#include "engine/page_layout.h"

#include <algorithm>
#include <cmath>

#include "device/print_device.h"
#include "engine/payload_fields.h"
#include "printing/byte_fields.h"
#include "printing/link_records.h"
#include "printing/queue_codes.h"
#include "status_reporter.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr DWORD kMessageTempFile = 32843;
// Page state bits that owe the printer a page set-up: one still owed since the sheet began,
// and a device colour changed by code 67.
constexpr WORD kPageStateReapply = 0xC00;
constexpr DWORD kMessageNestedBox = 32864;
// Frames nest in the job data; deeper than this ends the frame rather than the stack.
constexpr int kMaxFrameDepth = 64;
constexpr std::size_t kCopyPiece = 1024;
// Extra bytes a layout item adds to a copied record (its position) that go out in one write.
constexpr DWORD kSmallExtra = 64;
// A frame's link: the name's length and the name (at most 257 bytes), then the counted texts.
constexpr std::size_t kFrameLinkNameLength = 8;
constexpr std::size_t kFrameLinkName = 10;
constexpr std::size_t kFrameLinkNameMax = 257;

}  // namespace

// Lets a code handler read a payload that was too long for the record buffer, straight from the
// file's current position. The bytes left are counted to the end of the file, not of the record,
// so a handler has to keep to the length it was given; callHandler puts the file right afterwards.
class CPageLayout::FileSource : public PayloadSource {
public:
    explicit FileSource(CQueueCodeFile& file) : m_file(file) {}
    DWORD ReadPayloadBytes(BYTE* buffer, DWORD count) override {
        return m_file.Read(buffer, count);
    }
    void SkipPayloadBytes(DWORD count) override {
        m_file.Seek(m_file.Tell() + std::min<ULONGLONG>(count, PayloadBytesLeft()));
    }
    ULONGLONG PayloadBytesLeft() const override {
        // Tested first because the difference is unsigned and would wrap if the position were past
        // the end.
        return m_file.Size() > m_file.Tell() ? m_file.Size() - m_file.Tell() : 0;
    }

private:
    CQueueCodeFile& m_file;
};

// Hands out the next free item of the layer. A last item whose flags are still 0 was given out but
// not taken into use, so it is cleared and given out again. Full blocks stay where they are on the
// heap, so item pointers held as parents or current frames remain valid while the layer grows.
LayoutItem* ContentLayer::newItem() {
    if (!blocks.empty()) {
        ItemBlock& block = *blocks.back();
        if (block.count > 0 && block.items[block.count - 1].flags == 0) {
            LayoutItem& reused = block.items[block.count - 1];
            reused = LayoutItem{};
            return &reused;
        }
        if (block.count < kItemsPerBlock) return &block.items[block.count++];
    }
    blocks.push_back(std::make_unique<ItemBlock>());
    return &blocks.back()->items[blocks.back()->count++];
}

// Adds a turn to the current rotation and rounds to a quarter turn, halves upwards: 90 + 315 = 405
// loses one full turn, leaves 45 and becomes 90. No value means that the caller keeps its old
// rotation.
std::optional<LONG> turnRotation(LONG rotation, float delta) {
    const double sum = static_cast<double>(rotation) + static_cast<double>(delta);
    // Casting such a sum to LONG would be undefined, and the job data can hold any bit pattern as
    // a float.
    if (!std::isfinite(sum) || std::fabs(sum) > 1e9) return std::nullopt;
    LONG turned = static_cast<LONG>(std::trunc(sum));
    // A sum of exactly 360 stays 360, which turnVector treats like 0.
    if (turned > 360) turned -= 360;
    if (turned < 0) turned = -turned;
    const LONG remainder = turned % 90;
    return turned - remainder + (remainder >= 45 ? 90 : 0);
}

// Turns an offset by the current rotation: at 90 the pair (10, 4) becomes (-4, 10). For a rotation
// that is not one of the quarter turns there is no result, and the callers then leave their
// position as it was.
std::optional<std::pair<LONG, LONG>> turnVector(LONG rotation, LONG a, LONG b) {
    switch (rotation) {
        case 0:
        case 360:
            return std::pair{a, b};
        case 90:
            return std::pair{-b, a};
        case 180:
            return std::pair{-a, -b};
        case 270:
            return std::pair{b, -a};
        default:
            return std::nullopt;
    }
}

CPageLayout::CPageLayout(EngineState& engine, CQueueCodeTranslator& translator,
                         CQueueCodeFile& job_file, QueueCodeRecord& record,
                         LayoutServices* services)
    : CPrintSettingsProvider(engine),
      m_translator(translator),
      m_job_file(job_file),
      m_record(record),
      m_services(services) {
    // Code handlers get at the open layout through this pointer, so it has to be set before the
    // first record is dispatched.
    engine.layout = this;
}

CPageLayout::~CPageLayout() {
    Free();
    // Another layout may have registered itself since; its pointer must survive this destructor.
    if (Engine().layout == this) Engine().layout = nullptr;
}

void CPageLayout::jobFileError(const JobFileError& error) {
    ReportError(error.message, error.flush);
}

// Turns 1/1200 inch into device units, truncating toward zero: 600 at 600 dpi gives 300. The
// product is formed in 64 bits, since a LONG times the resolution can pass the 32-bit range.
LONG CPageLayout::toDevice(LONG value) const {
    return static_cast<LONG>(static_cast<LONGLONG>(value) * job().pageResolutionX / 1200);
}

LONG CPageLayout::fromDevice(LONG value) const {
    const LONG resolution = job().pageResolutionX;
    return resolution != 0 ? static_cast<LONG>(static_cast<LONGLONG>(value) * 1200 / resolution)
                           : 0;
}

// Reads the next record into m_record, overwriting the last one. A negative m_length means that
// there was none, and ReadPage, callHandler and copyRecord test it later, so both members have to
// change together.
bool CPageLayout::nextRecord() {
    m_length = m_job_file.ReadNextRecord(m_record);
    return m_length >= 0;
}

void CPageLayout::skipPayload() { m_job_file.SkipPayload(m_record); }

// Makes the temporary file on first use and afterwards only moves its position. The page file goes
// back to 0, so each page overwrites the one before; the box file goes to its end, so boxes
// already recorded stay readable.
bool CPageLayout::openOutput(std::unique_ptr<CQueueCodeFile>& file, bool at_end) {
    if (!file) {
        file = std::make_unique<CQueueCodeFile>(static_cast<QueueCodeFileEvents&>(*this));
        if (!file->OpenTemporary()) {
            // A file that failed to open is dropped, so that the next call tries again instead of
            // seeking in it.
            file.reset();
            ReportError(kMessageTempFile);
            return false;
        }
        return true;
    }
    if (!file->Seek(at_end ? file->Size() : 0)) {
        ReportError(kMessageTempFile);
        return false;
    }
    return true;
}

// Reads one page and returns 1 when there is something to print, or 0 at the end of the document,
// on cancel or when the page file cannot be had. Boxes are resolved and the binding applied after
// the whole page is read, as both work on the finished items.
int CPageLayout::ReadPage(WORD page_index) {
    if (!openOutput(m_page_file, false)) return 0;
    m_output = m_page_file.get();
    // Stays 0 for a page with nothing to draw; a paragraph sets it to 3, a link area or a frame of
    // more than two records to 4.
    m_content_state = 0;
    if (IsCancelled()) return 0;
    if (!nextRecord() || m_record.code() == kCodeDocumentEnd) return 0;
    readRecords(0);
    if (m_content_state == 0) {
        // Nothing to draw: an empty last page is dropped, an empty page in the middle printed.
        if (m_length >= 0 && m_record.code() == kCodeDocumentEnd) return 0;
        // Looks one record ahead to tell an empty last page from an empty page in the middle. The
        // position is put back, so the next call reads that record again as the first of its page.
        const ULONGLONG head = m_job_file.Tell();
        if (!nextRecord() || m_record.code() == kCodeDocumentEnd) return 0;
        m_job_file.Seek(head);
    }
    resolveAll();
    bind(page_index);
    return IsCancelled() ? 0 : 1;
}

// Starts an item in the current layer with the reader's present state. The parent and placement
// stored here act as the stack of open frames: endFrame takes m_item and m_mode back from them.
LayoutItem* CPageLayout::newItem(BYTE type) {
    if (m_layer == nullptr) selectLayer(0);
    LayoutItem* item = m_layer->newItem();
    item->flags = kItemActive;
    item->type = type;
    item->rotation = m_rotation;
    item->parent = m_item;
    item->placement = m_mode;
    return item;
}

// Takes a frame's link apart: fixed bytes, the name and, if the flag asks for a target, one
// counted text for each field of the block. When the data runs out, complete becomes false and the
// link is returned with what was read so far, without a block.
ItemDescriptor frameLinkDescriptor(std::span<const BYTE> payload, bool& complete) {
    const PayloadFields p(payload);
    ItemDescriptor link;
    link.flag = p.u8(0);
    link.bytes = {p.u8(1), p.u8(2), p.u8(3)};
    link.value = p.u8(4);
    const std::size_t length = p.u16(kFrameLinkNameLength);
    // Bounded by the bytes present, the stated length and the longest name, whichever is least.
    const auto name =
        p.rest(kFrameLinkName)
            .first(std::min({p.rest(kFrameLinkName).size(), length, kFrameLinkNameMax}));
    const auto* text = reinterpret_cast<const char*>(name.data());
    link.name.assign(text, std::find(text, text + name.size(), '\0'));
    // Tests the stated length, not the shortened one, so a name that was cut off by the end of the
    // payload counts as incomplete.
    complete = p.holds(kFrameLinkName, length);
    if (!complete || (link.flag & kLinkHasTarget) == 0) return link;
    std::vector<BYTE> block(LinkTargetBlock::kSize, 0);
    // Goes on by the full stated length even if the name was cut. With a name of 5 bytes the first
    // count is at 15 and its text at 17; a count of 3 puts the next count at 20.
    std::size_t at = kFrameLinkName + length;
    for (const LinkTargetBlock::Field& field : LinkTargetBlock::kFields) {
        const std::size_t count = p.u16(at);
        if (!p.holds(at + 2, count)) {
            complete = false;
            return link;
        }
        // Each text keeps its field's last byte zero.
        const auto bytes = p.bytes(at + 2, std::min(count, field.size - 1));
        std::copy(bytes.begin(), bytes.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(field.offset));
        at += 2 + count;
    }
    link.block = std::move(block);
    return link;
}

// Attaches the link to a frame that was just begun. A first byte of 0 means no link. An incomplete
// link is still attached and the short record reported, so the frame itself is read on as usual.
void CPageLayout::frameLink(LayoutItem& frame) {
    // A long payload stays in the file: it is read there, and the file put back for the reader
    // to pass over it.
    std::vector<BYTE> unloaded;
    std::span<const BYTE> payload = m_record.payload();
    if (!m_record.loaded) {
        const ULONGLONG at = m_job_file.Tell();
        if (auto read = m_job_file.ReadPayload(m_record.payloadLength()))
            unloaded = std::move(*read);
        m_job_file.Seek(at);
        payload = unloaded;
    }
    if (PayloadFields(payload).u8(0) == 0) return;
    bool complete = true;
    frame.descriptor = std::make_unique<ItemDescriptor>(frameLinkDescriptor(payload, complete));
    frame.flags |= kItemDescriptor;
    if (!complete) ReportError(kMessageShortRecord);
}

// Makes the numbered layer current, creating it when first used. The list stays sorted by number,
// which the binary search relies on. Layers are held by pointer, so m_layer remains valid when a
// later insert shifts the list.
void CPageLayout::selectLayer(SHORT number) {
    auto at = std::lower_bound(m_layers.begin(), m_layers.end(), number,
                               [](const auto& layer, SHORT n) { return layer->number < n; });
    if (at == m_layers.end() || (*at)->number != number) {
        auto layer = std::make_unique<ContentLayer>();
        layer->number = number;
        at = m_layers.insert(at, std::move(layer));
    }
    m_layer = at->get();
}

// Works through records until a frame, the page or the file ends, calling itself for nested
// frames. The current record must already be read on entry: the loop handles it first and reads
// the next one at the bottom. Just one result, Frame, lets the outer level go on; the others are
// handed up through all levels.
CPageLayout::ReaderEnd CPageLayout::readRecords(int depth) {
    Services().ReportStatus(kKindLayout, 0);
    LayoutItem* frame = nullptr;
    bool slot_was_set = false;
    if (m_record.code() == kCodeAnchoredFrame) {
        if (depth > kMaxFrameDepth) {
            ReportError(kMessageShortRecord);
            return ReaderEnd::Failed;
        }
        // Made before m_mode and m_item change below, so that it remembers the surrounding frame
        // and mode for endFrame.
        frame = newItem(kItemFrame);
        if (EngineSettings().IsPdfOutput()) frameLink(*frame);
        skipPayload();
        // The frame's records are not kept in memory: the item holds where they start in the
        // output file and, through copyRecord, how many follow. inBoxFile tells which of the two
        // files the position belongs to.
        frame->first = m_output->Tell();
        frame->inBoxFile = m_output == m_box_file.get();
        m_mode = kRecordingFrame;
        m_item = frame;
        // Kept per level, because a nested frame clears the member before this frame reaches its
        // end.
        slot_was_set = m_anchored_slot;
        if (!nextRecord()) {
            Services().ReportStatus(kKindBusy, 0);
            return ReaderEnd::File;
        }
    }
    for (;;) {
        Services().PumpMessages();
        if (IsCancelled()) return ReaderEnd::Failed;
        const BYTE code = m_record.code();
        if (code == kCodeFrameEnd) {
            if (frame != nullptr) endFrame(*frame, slot_was_set);
            skipPayload();
            return ReaderEnd::Frame;
        }
        if (code == kCodeAnchoredFrame) {
            // Cleared before the call, since readRecords copies it on entry: a frame met in the
            // record stream is placed by its own position and not handed to a paragraph as its
            // anchored frame.
            m_anchored_slot = false;
            if (m_layer != nullptr) m_layer->lastParagraph = nullptr;
            const ReaderEnd end = readRecords(depth + 1);
            if (end != ReaderEnd::Frame) return end;
        } else if (const auto end = act()) {
            return *end;
        }
        if (!nextRecord()) {
            Services().ReportStatus(kKindBusy, 0);
            return ReaderEnd::File;
        }
    }
}

// Carries out one record that is neither a frame begin nor a frame end; a value ends the reading,
// no value goes on. Cases that break have their payload passed over at the bottom. Those that
// return early have already used it up, and a second skip could lose the following record.
std::optional<CPageLayout::ReaderEnd> CPageLayout::act() {
    const BYTE code = m_record.code();
    const PayloadFields p(m_record.payload());
    CSpoolHostSettings& settings = job();
    // Each field is four bytes wide, but its low 16 bits are taken as a signed number, so 0xFFFF
    // counts as -1.
    const auto converted = [&](std::size_t offset) {
        return toDevice(static_cast<SHORT>(p.u16(offset)));
    };
    const auto colour = [&](std::array<BYTE, 4>& out) {
        for (std::size_t i = 0; i < 4; ++i) out[i] = p.u8(4 * i);
    };
    switch (code) {
        case kCodeDocumentEnd:
        case kCodePageEnd:
            return ReaderEnd::Page;
        case kCodeSection: {
            // The old code moves to pageCodeB before pageCodeA is overwritten; the other way round
            // the previous section's value would be lost.
            settings.pageCodeB = settings.pageCodeA;
            const DWORD orientation = p.u32(48);
            settings.pageCodeA = orientation == 32 || orientation == 128 ? 1 : 0;
            m_first_font = 0;
            applySection(code);
            return std::nullopt;
        }
        case kCodeSectionSetup: {
            settings.pageCodeB = settings.pageCodeA;
            m_first_font = 0;
            // CopyFormRecord may move the file while it collects a long payload, so the start is
            // noted first.
            const ULONGLONG payload_at = m_job_file.Tell();
            std::array<BYTE, kFormRecordSize> form{};
            m_job_file.CopyFormRecord(m_record, form);
            // The handler reads a long payload itself, from its first byte.
            if (!m_record.loaded) m_job_file.Seek(payload_at);
            settings.pageCodeA = loadLe32(form.data() + 288) == 2 ? 1 : 0;
            applySection(code);
            return std::nullopt;
        }
        case kCodeColorMode:
            applySection(code);
            return std::nullopt;
        case kCodeTextMoveTo:
        case kCodeTextAdvance:
            if (const auto v = turnVector(m_rotation, converted(0), converted(4))) {
                // Both codes turn the offset, but a move counts from 0 and an advance from the
                // present position. At 600 dpi and a rotation of 90, an advance of (120, 0)
                // becomes (60, 0) and then adds 60 to m_text_y.
                m_text_x = (code == kCodeTextAdvance ? m_text_x : 0) + v->first;
                m_text_y = (code == kCodeTextAdvance ? m_text_y : 0) + v->second;
            }
            break;
        case kCodeDeviceReset:
            if (m_header.count < kItemsPerBlock) {
                LayoutItem& item = m_header.items[m_header.count++];
                item = LayoutItem{};
                item.flags = kItemActive;
                item.type = kItemFrame;
                item.rotation = m_rotation;
                item.placement = kPlacementFinal;
                item.width = 1;
                // Taken before copyRecord writes, so that it points at the head of the record this
                // item stands for.
                item.first = m_output->Tell();
                item.inBoxFile = m_output == m_box_file.get();
                copyRecord(&item);
                return std::nullopt;
            }
            break;  // the header holds one block of items per page; more are left out
        case kCodeRotate:
            if (const auto turned = turnRotation(m_rotation, p.f32(0))) m_rotation = *turned;
            break;
        case kCodeBoxBegin:
            if (const auto end = boxBegin()) return end;
            break;
        case kCodeBoxEnd:
            // Puts back what boxBegin saved, so later records go to the page again. An end without
            // an open box changes nothing.
            if (m_open_box != nullptr) {
                m_layer = m_layer_before_box;
                m_item = m_item_before_box;
                m_output = m_output_before_box;
                m_open_box = nullptr;
            }
            break;
        case kCodeBoxDraw:
            boxReference();
            return std::nullopt;
        case kCodeTextDecoration:
            m_attributes = p.u32(0);
            break;
        case kCodeTextColor:
            colour(m_text_colour);
            break;
        case kCodeHighlightColor:
            colour(m_highlight_colour);
            m_highlight = 1;
            break;
        case kCodeDecorationColor:
            colour(m_decoration_colour);
            break;
        case kCodeLinkArea:
            // Link areas matter to PDF output alone, and one without a name length is passed over.
            // The name starts at byte 24 and ends at its first zero or after 257 bytes.
            if (EngineSettings().IsPdfOutput() && p.u16(22) != 0) {
                LayoutItem* item = newItem(kItemFrame);
                item->flags |= kItemLinkArea;
                item->placement = kPlacementFinal;
                item->x = toDevice(p.i32(0));
                item->y = toDevice(p.i32(4));
                item->width = static_cast<WORD>(toDevice(p.i32(8)));
                item->height = static_cast<WORD>(toDevice(p.i32(12)));
                auto target = std::make_unique<ItemDescriptor>();
                const auto name = p.rest(24);
                const auto* text = reinterpret_cast<const char*>(name.data());
                target->name.assign(
                    text, std::find(text, text + std::min<std::size_t>(name.size(), 257), '\0'));
                target->bytes = {p.u8(16), p.u8(17), 0};
                target->value = p.u32(18);
                item->descriptor = std::move(target);
                m_content_state = 4;
            }
            break;
        case kCodePageItem:
            pendingItem();
            return std::nullopt;
        case kCodeParagraphFormat:
            if (m_services != nullptr) {
                // ReadParagraph takes over the record with its payload, hence the early return. A
                // null result leaves the content state alone, so such a paragraph does not make
                // the page count as filled.
                if (m_services->ReadParagraph(*this, m_record) != nullptr) m_content_state = 3;
                return std::nullopt;
            }
            break;
        case kCodeLayer:
            selectLayer(static_cast<SHORT>(p.u16(0)));
            break;
        case kCodeLayerZero:
            selectLayer(0);
            break;
        case kCodeFontDefine:
            if (m_services != nullptr && !m_services->DefineFont(m_rotation, m_record)) {
                ReportError(kMessageNoMemory);
                return ReaderEnd::Failed;
            }
            break;
        case kCodeFontSelect:
            m_font = p.i32(0);
            // Holds the first font chosen in a section. Both section codes reset it to 0, which
            // therefore stands for none yet.
            if (m_first_font == 0) m_first_font = m_font;
            break;
        case kCodePositionPop:
            // A pop without a matching push is ignored, and the position stays.
            if (!m_position_stack.empty()) {
                std::tie(m_frame_x, m_frame_y) = m_position_stack.back();
                m_position_stack.pop_back();
            }
            break;
        case kCodePositionPush:
            m_position_stack.emplace_back(m_frame_x, m_frame_y);
            break;
        case kCodeFramePosition:
            m_frame_x = converted(0);
            m_frame_y = converted(4);
            break;
        case kCodeCharsetMode:
            settings.charsetMode = p.u8(0);
            // Modes 1 to 4 switch double-byte text on; any other mode leaves that setting as it
            // was.
            if (settings.charsetMode >= 1 && settings.charsetMode <= 4) {
                settings.doubleByte = 1;
                settings.deviceState |= kDeviceStateDoubleByte;
            }
            break;
        case kCodeGap:
        case kCodeGap154:
            // Moves the frame position by the turned distance, whereas a frame position code sets
            // it unturned.
            if (const auto v = turnVector(m_rotation, converted(0), converted(4))) {
                m_frame_x += v->first;
                m_frame_y += v->second;
            }
            break;
        case kCodeBaselineShift:
            m_baseline_shift = static_cast<SHORT>(converted(0));
            break;
        case kCodeParagraph165:
            m_frame_byte = p.u8(0);
            break;
        case kCodeCharSpacing: {
            const LONG second = toDevice(p.i32(4));
            m_spacing[1] = static_cast<SHORT>(second);
            // The first spacing is stored as the difference to the second: 240 and 40 at 600 dpi
            // are 120 and 20 device units, so 100 and 20 are kept.
            m_spacing[0] = static_cast<SHORT>(toDevice(p.i32(0)) - second);
            m_spacing[2] = static_cast<SHORT>(toDevice(p.i32(8)));
            break;
        }
        default:
            // Codes without a case here are copied for the open frame, to be carried out when it
            // is drawn. Outside a frame no item could own the copy, so the record is passed over.
            if (code < kQueueCodeTableEntries && code != kCodeDocumentName && m_item != nullptr) {
                copyRecord(m_item);
                return std::nullopt;
            }
            break;
    }
    skipPayload();
    return std::nullopt;
}

// Runs the translator's handler for a section or colour code while the page is being read, and
// brings the reader's own state into line with what the handler changed.
void CPageLayout::applySection(BYTE code) {
    const QueueCodeTable& table = m_translator.GetCodeTable();
    CSpoolHostSettings& settings = job();
    if (code == kCodeColorMode) {
        // Noted before the call, because the handler may replace the resolution that the stored
        // lengths were worked out with.
        const LONG old_x = settings.pageResolutionX;
        const LONG old_y = settings.pageResolutionY;
        callHandler(code, m_job_file, m_record, m_length);
        const LONG new_x = settings.pageResolutionX;
        if (old_x != new_x || old_y != settings.pageResolutionY) {
            if (old_x == 0) {
                // Nothing to scale from: the lengths stay as they were.
                ReportError(kMessageShortRecord);
            } else {
                const auto rescale = [&](SHORT& v) {
                    // Goes through 1/1200 inch: a spacing of 50 at 600 dpi is 100, which at 300
                    // dpi becomes 25.
                    const LONGLONG inch = static_cast<LONGLONG>(v) * 1200 / old_x;
                    v = static_cast<SHORT>(inch * new_x / 1200);
                };
                for (auto& v : m_spacing) rescale(v);
                rescale(m_baseline_shift);
            }
        }
        // Tested after the handler, which may itself have set one of these bits.
        if ((settings.pageState & kPageStateReapply) != 0) changePage(settings);
        return;
    }
    if (code == kCodeSection) {
        if (!m_record.loaded) {
            // A section record is a few dozen bytes; one that does not fit the record buffer
            // is not a section record.
            ReportError(kMessageShortRecord);
            skipPayload();
            return;
        }
        // A one-byte colour mode record directly behind the section is carried out first, so the
        // section is set up with the new colour. It is then used up and not met again by the
        // reader. Any other record is put back by returning to this position.
        const ULONGLONG after = m_job_file.Tell();
        QueueCodeRecord next;
        const LONGLONG length = m_job_file.ReadNextRecord(next);
        if (table.handler(kCodeColorMode) != nullptr && length == 1 &&
            next.code() == kCodeColorMode) {
            callHandler(kCodeColorMode, m_job_file, next, length);
        } else {
            m_job_file.Seek(after);
        }
        const DWORD kind = EngineSettings().LayoutKind();
        // Worked out before the loop: if the first run changes documentBegun, the second one still
        // takes place.
        const bool twice = (kind == kLayoutFitToPaper || kind == kLayoutSeveralPerSheet) &&
                           settings.documentBegun == 0;
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            callHandler(code, m_job_file, m_record, m_length);
        }
        return;
    }
    callHandler(code, m_job_file, m_record, m_length);
}

// A changed device colour (or a set-up still owed since the sheet began) needs the printer's
// page set-up made again before the next page: the section's paper, orientation, source and
// binding go into a new DEVMODE, which takes a new device context.
void CPageLayout::changePage(const CSpoolHostSettings& settings) {
    CPrintDevice* device = Engine().printDevice;
    // PDF output sets its pages up from the sections themselves. A sheet of several pages that
    // is still open keeps its device context; the bits stay set for the next set-up.
    if (device == nullptr || EngineSettings().IsPdfOutput() || settings.sheetOpen != 0) return;
    const SectionSetup& section = settings.currentSection;
    device->SetPage(
        static_cast<LONG>(section.value(SectionSetup::kPageWidth)),
        static_cast<LONG>(section.value(SectionSetup::kPageLength)),
        settings.landscape == 1 ? 1u : 0u, section.value(SectionSetup::kPaperSource) & 0xFFFF,
        static_cast<DWORD>(settings.copyMode), section.value(SectionSetup::kFormType) & 0xFF);
}

// Calls the handler of a code with the file as its payload source. The file ends up behind the
// record however much the handler read, so callers need no skip of their own. A code without a
// handler, or a record that failed to read, is passed over.
void CPageLayout::callHandler(BYTE code, CQueueCodeFile& file, QueueCodeRecord& record,
                              LONGLONG length) {
    const QueueCodeHandler handler = m_translator.GetCodeTable().handler(code);
    if (handler == nullptr || length < 0) {
        file.SkipPayload(record);
        return;
    }
    // Whatever the handler reads of a long payload, the file goes on after it.
    const ULONGLONG after = file.Tell() + (record.loaded ? 0 : static_cast<ULONGLONG>(length));
    FileSource source(file);
    // The source is a local, so the pointer is put back after the call and cannot outlive it.
    // Restoring the old value rather than null also keeps a surrounding call's source intact.
    PayloadSource* before = std::exchange(Engine().payloadSource, &source);
    handler(m_translator, record.bytes.data(), record.loaded ? 1 : 0, static_cast<DWORD>(length));
    Engine().payloadSource = before;
    // A stated length that runs beyond the file leaves the position at its end.
    file.Seek(std::min(after, file.Size()));
}

// Redirects reading into a new box until the box end code. Records of another kind are passed over
// without a result; a box inside an open box, or a box file that cannot be had, ends the page as
// failed.
std::optional<CPageLayout::ReaderEnd> CPageLayout::boxBegin() {
    const PayloadFields p(m_record.payload());
    skipPayload();
    if (p.u8(3) != 1 || p.u16(4) != 4) return std::nullopt;
    if (m_open_box != nullptr) {
        ReportError(kMessageNestedBox);
        return ReaderEnd::Failed;
    }
    if (!openOutput(m_box_file, true)) return ReaderEnd::Failed;
    auto box = std::make_unique<ContentLayer>();
    box->boxIdentifier = p.u32(6);
    // The text position at the begin is the origin from which the box contents are measured.
    box->originX = m_text_x;
    box->originY = m_text_y;
    // Saved before any of the three is replaced; the box end code takes them back.
    m_layer_before_box = m_layer;
    m_item_before_box = m_item;
    m_output_before_box = m_output;
    m_open_box = box.get();
    m_boxes.push_back(std::move(box));
    m_layer = m_open_box;
    m_output = m_box_file.get();
    // A box begun within a frame needs a frame item of its own, as the outer frame's records lie
    // in the page file. The layer and output are switched by now, so the item lands in the box and
    // its start is a box file position.
    if (m_mode == kRecordingFrame) {
        LayoutItem* frame = newItem(kItemFrame);
        frame->first = m_output->Tell();
        frame->inBoxFile = true;
        m_item = frame;
    }
    return std::nullopt;
}

// Records the use of a box. Within a frame the record is copied with the text position added, and
// the handler reads it back from the last eight bytes; elsewhere it becomes an item of the layer.
void CPageLayout::boxReference() {
    const PayloadFields p(m_record.payload());
    if (p.u8(2) != 1 || p.u16(3) != 4) {
        skipPayload();
        return;
    }
    if (m_mode == kRecordingFrame && m_item != nullptr) {
        // The frame's copy carries the text position after the payload: the record grows by
        // eight bytes in the output file, never inside the record buffer.
        std::array<BYTE, 8> position{};
        storeLe32(position.data(), static_cast<DWORD>(m_text_x));
        storeLe32(position.data() + 4, static_cast<DWORD>(m_text_y));
        copyRecord(m_item, position.data(), static_cast<DWORD>(position.size()));
        return;
    }
    skipPayload();
    LayoutItem* item = newItem(kItemBoxReference);
    // For this item type first holds the box identifier and not a file position, and count comes
    // from the record and is not a number of copied records.
    item->first = p.u32(5);
    item->count = p.u16(0);
    item->x = m_text_x;
    item->y = m_text_y;
}

// Sets the whole record aside, head and payload, as a copy of its own, because the record buffer
// is overwritten by the next read. A long payload that cannot be read drops the item.
void CPageLayout::pendingItem() {
    std::vector<BYTE> copy(m_record.bytes.begin(), m_record.bytes.begin() + kRecordHeadSize);
    if (m_record.loaded) {
        const auto payload = m_record.payload();
        copy.insert(copy.end(), payload.begin(), payload.end());
    } else {
        auto payload = m_job_file.ReadPayload(static_cast<DWORD>(m_length));
        if (!payload) return;
        copy.insert(copy.end(), payload->begin(), payload->end());
    }
    m_pending_items.push_back(std::move(copy));
}

// Appends the current record to the output and counts it for the given item. A loaded payload
// comes from the buffer, a long one from the job file, which must still stand at its first byte.
// The count rises after the last write, so a record cut short by an error or cancel is not
// counted.
bool CPageLayout::copyRecord(LayoutItem* counted, const BYTE* extra, DWORD extra_size) {
    if (m_output == nullptr || m_length < 0) return false;
    const DWORD length = static_cast<DWORD>(m_length);
    std::array<BYTE, kRecordHeadSize> head{};
    std::copy_n(m_record.bytes.begin(), 2, head.begin());
    // The stored length has to include the extra bytes, or a reader of the output would take them
    // for the next record: a box draw payload of 9 bytes is written with a length of 17.
    storeLe32(head.data() + 2, length + extra_size);
    if (m_record.loaded && extra_size <= kSmallExtra) {
        // Most records are small and already read: head, payload and extra in one write.
        if (length != 0) {
            Services().PumpMessages();
            if (IsCancelled()) return false;
        }
        std::array<BYTE, kRecordHeadSize + kMaxLoadedPayload + kSmallExtra> whole;
        std::copy(head.begin(), head.end(), whole.begin());
        std::copy_n(m_record.bytes.begin() + kRecordHeadSize, length,
                    whole.begin() + kRecordHeadSize);
        if (extra_size != 0)
            std::copy_n(extra, extra_size, whole.begin() + kRecordHeadSize + length);
        const DWORD size = kRecordHeadSize + length + extra_size;
        if (m_output->Write(whole.data(), size) != size) {
            ReportError(kMessageShortWrite);
            return false;
        }
        ++counted->count;
        return true;
    }
    if (m_output->Write(head.data(), kRecordHeadSize) != kRecordHeadSize) {
        ReportError(kMessageShortWrite);
        return false;
    }
    // Long payloads pass through a small buffer, so their length does not decide the memory used:
    // 2500 bytes go in pieces of 1024, 1024 and 452. Messages are pumped before each piece, which
    // lets a cancel take effect midway.
    std::array<BYTE, kCopyPiece> piece{};
    for (DWORD done = 0; done < length;) {
        Services().PumpMessages();
        if (IsCancelled()) return false;
        const DWORD count = std::min<DWORD>(length - done, kCopyPiece);
        const BYTE* from = m_record.bytes.data() + kRecordHeadSize + done;
        if (!m_record.loaded) {
            if (m_job_file.Read(piece.data(), count) != count) {
                ReportError(kMessageShortRecord);
                return false;
            }
            from = piece.data();
        }
        if (m_output->Write(from, count) != count) {
            ReportError(kMessageShortWrite);
            return false;
        }
        done += count;
    }
    if (extra_size != 0 && m_output->Write(extra, extra_size) != extra_size) {
        ReportError(kMessageShortWrite);
        return false;
    }
    ++counted->count;
    return true;
}

// Completes a frame from the fields of its end record and returns the reader to the surrounding
// one. An anchored frame is left for its paragraph to place, a linked one may go straight onto the
// page, and an outermost one is placed at the current frame position.
void CPageLayout::endFrame(LayoutItem& frame, bool slot_was_set) {
    const PayloadFields p(m_record.payload());
    const auto converted = [&](std::size_t offset) {
        return toDevice(static_cast<SHORT>(p.u16(offset)));
    };
    if (const auto v = turnVector(m_rotation, converted(0), converted(4))) {
        frame.x = v->first;
        frame.y = v->second;
    }
    LONG width = converted(8);
    LONG height = converted(12);
    // At a quarter turn the sides change places, just as turnVector exchanges the offsets.
    if (m_rotation == 90 || m_rotation == 270) std::swap(width, height);
    frame.width = static_cast<WORD>(width);
    frame.height = static_cast<WORD>(height);
    if (slot_was_set) {
        m_anchored_width = converted(16);
        m_anchored_frame = &frame;
    }
    // Has to come before the placement is overwritten below, since until then the frame still
    // holds the mode to go back to.
    m_item = frame.parent;
    m_mode = frame.placement;
    if (frame.descriptor && (frame.descriptor->flag & kLinkPlacedOnPage) != 0) {
        // Placed on the page at once, in 1/1200 inch from the paper's corner.
        const LONG resolution_y = job().pageResolutionY;
        frame.placement = kPlacementFinal;
        frame.x = fromDevice(frame.x) + m_translator.DrawingState().physicalOffsetX;
        frame.y = (resolution_y != 0
                       ? static_cast<LONG>(static_cast<LONGLONG>(frame.y) * 1200 / resolution_y)
                       : 0) +
                  m_translator.DrawingState().physicalOffsetY;
        frame.width = static_cast<WORD>(fromDevice(frame.width));
        frame.height = static_cast<WORD>(fromDevice(frame.height));
    } else if (!slot_was_set && frame.placement == kPlacementFinal) {
        // A frame inside another one was begun in recording mode and does not get here.
        place(frame, m_frame_x, m_frame_y, m_rotation, 0, 0);
    }
    // Frames of one or two records do not count as content, so a page holding just those can still
    // be dropped as empty.
    if (frame.count > 2) m_content_state = 4;
}

// Drops the items of a page but keeps the boxes and both files. The current layer and item point
// into what is destroyed, so they are cleared with it, and the next newItem starts again at layer
// 0.
void CPageLayout::FreeLayers() {
    m_layers.clear();
    m_layer = nullptr;
    m_item = nullptr;
    m_mode = kPlacementFinal;
    // Assigning a fresh item also releases a descriptor the old one owned.
    for (WORD i = 0; i < m_header.count; ++i) m_header.items[i] = LayoutItem{};
    m_header.count = 0;
}

// Gives up everything, boxes and files included. The raw pointers to layers, items and outputs are
// cleared as well, since their owners go here; the box file goes together with the boxes whose
// items hold positions in it.
void CPageLayout::Free() {
    FreeLayers();
    m_boxes.clear();
    m_open_box = nullptr;
    m_layer_before_box = nullptr;
    m_item_before_box = nullptr;
    m_output_before_box = nullptr;
    m_output = nullptr;
    m_box_file.reset();
    m_page_file.reset();
    m_position_stack.clear();
    m_pending_items.clear();
    m_pending_links.clear();
}

}  // namespace spoolhost
