#pragma once
// The queue code table: one handler per code of the page content, filled by the output
// translator that is current, and the drawing state that all translators share.
//
// A record handler receives the record as the reader holds it: the code at byte 0, the payload
// length at bytes 2 to 5, the payload from byte 6 (every payload offset counts from the record's
// first byte). When `loaded` is 0 the payload is still in the file the record came from, at the
// source's current position, and the handler reads or skips it there.
#include <array>
#include <cstddef>
#include <memory>
#include <span>

#include "drawkit/base.h"
#include "engine/metafile_block.h"
#include "platform/base/types.h"

namespace spoolhost {

class CQueueCodeTranslator;
struct LayoutItem;
struct LinkItem;

// The file a record is being read from (the job file, or a page or box file of the layout).
class PayloadSource {
public:
    virtual ~PayloadSource() = default;
    // Reads at most `count` payload bytes; answers how many arrived.
    virtual DWORD ReadPayloadBytes(BYTE* buffer, DWORD count) = 0;
    // Skips `count` bytes (at most to the end of the file).
    virtual void SkipPayloadBytes(DWORD count) = 0;
    // The bytes from the current position to the end of the file.
    virtual ULONGLONG PayloadBytesLeft() const = 0;
};

using QueueCodeHandler = void (*)(CQueueCodeTranslator& translator, const BYTE* record, int loaded,
                                  DWORD length);

// Codes 1 to 103 index the table; code 0 and codes above 103 have no handler.
inline constexpr std::size_t kQueueCodeTableEntries = 104;

struct QueueCodeTable {
    // Record handlers by code; null skips the record.
    std::array<QueueCodeHandler, kQueueCodeTableEntries> records{};

    // Document and page events the job driver calls.
    void (*beginDocument)(CQueueCodeTranslator&, int) = nullptr;  // 64
    void (*pageBegin)(CQueueCodeTranslator&) = nullptr;           // 66
    void (*documentEnd)(CQueueCodeTranslator&) = nullptr;         // 69
    void (*pageEnd)(CQueueCodeTranslator&) = nullptr;             // 71

    // Text operations the text draw pass calls.
    void (*textMoveTo)(CQueueCodeTranslator&, LONG x, LONG y, int flag) = nullptr;   // 78
    void (*textAdvance)(CQueueCodeTranslator&, LONG x, LONG y, int flag) = nullptr;  // 79
    void (*textDecoration)(CQueueCodeTranslator&, DWORD flags) = nullptr;            // 87
    void (*textColor)(CQueueCodeTranslator&, DWORD colour) = nullptr;                // 88
    void (*highlightColor)(CQueueCodeTranslator&, DWORD colour) = nullptr;           // 97
    void (*decorationColor)(CQueueCodeTranslator&, DWORD colour) = nullptr;          // 101

    // Item hooks of the page layout and the text draw pass (filled by the PDF output).
    void (*frameItem)(CQueueCodeTranslator&, LayoutItem&) = nullptr;  // 62
    void (*linkArea)(CQueueCodeTranslator&, LayoutItem&) = nullptr;   // 92
    // The text draw pass hands each link item of a paragraph to these (link start, link end,
    // target, target end), at the text position where it stands.
    void (*itemHook93)(CQueueCodeTranslator&, DWORD reserved, const LinkItem&) = nullptr;  // 93
    void (*linkItem)(CQueueCodeTranslator&, DWORD reserved, const LinkItem&) = nullptr;    // 94
    void (*itemHook95)(CQueueCodeTranslator&, DWORD reserved, const LinkItem&) = nullptr;  // 95
    void (*targetItem)(CQueueCodeTranslator&, int flag, const LinkItem&) = nullptr;        // 96
    // A pending page item: the code 103 record as the page held it.
    void (*pageItem)(CQueueCodeTranslator&, std::span<const BYTE> record) = nullptr;  // 103

    QueueCodeHandler handler(BYTE code) const {
        return code < kQueueCodeTableEntries ? records[code] : nullptr;
    }
};

// The drawing state that every translator of the process shares.
struct TranslatorDrawingState {
    // The job's drawing object: made by the translator's CreateGraphicsInterface.
    std::unique_ptr<CDKBASE> drawing;
    // Where the page layout draws the current box: origin in 1/1200 inch, rotation in degrees.
    // The device's physical offset in device units (codes 75 and 102).
    LONG physicalOffsetX = 0;
    LONG physicalOffsetY = 0;
    // The clip rectangle of the raster printer's code 49, as the record gave it.
    tagWDKRECT viewportRectangle{};
    SHORT boxOriginX = 0;
    SHORT boxOriginY = 0;
    double boxRotation = 0.0;
    // The metafile of codes 89 to 91.
    MetafileBlock metafile;
};

}  // namespace spoolhost
