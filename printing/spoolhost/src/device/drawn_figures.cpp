// The figures the publishers draw themselves: rules, rounded rectangles and placed bitmaps.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "device/graphics_interface.h"
#include "device/publisher.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "platform/gdi/dib_header.h"

namespace spoolhost {
namespace {

constexpr std::size_t kHeaderSize = 40;
constexpr DWORD kTextDecorationRule = 0x100000;
constexpr int kBadBitmap = 0x201000E;

struct LibraryBuffer {
    void operator()(tagWTFMPOINT* block) const { dkWinMemFree(block); }
};

// A device bitmap of the Windows devices is followed by its descriptor, whose first field
// points to a packed DIB (header, colour table, bottom-up rows) that the library keeps.
struct DeviceBitmapDescriptor {
    const BITMAPINFO* dib;
};

// A DIB the writer takes: header and colour table, then the rows.
struct Dib {
    std::vector<BYTE> header;  // BITMAPINFOHEADER and RGBQUADs
    std::vector<BYTE> rows;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

std::size_t dibStride(DKULONG width, int bits) {
    return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// A plain record (its rows top-down unless marked bottom-up, in the context's palette) as a DIB.
// Grey rows go out as 8 bits with a grey palette.
bool dibOf(const DKPS* context, const tagWDKBITMAP& record, Dib& out) {
    int bits = 0;
    int entries = 0;
    bool grey = false;
    switch (record.format) {
        case DKBMF_PAL1:
            bits = 1, entries = 2;
            break;
        case DKBMF_PAL4:
            bits = 4, entries = 16;
            break;
        case DKBMF_PAL8:
            bits = 8, entries = 256;
            break;
        case DKBMF_GRAY8:
            bits = 8, entries = 256, grey = true;
            break;
        case DKBMF_RGB24:
            bits = 24;
            break;
        default:
            return false;
    }
    if (record.width == 0 || record.height == 0) return false;
    const std::size_t stride = dibStride(record.width, bits);
    const auto source_row =
        static_cast<std::size_t>(drawkit::rowBytes(record.width, record.format));
    const std::size_t source_stride = record.stride != 0 ? record.stride : source_row;
    const BYTE* source =
        record.bits != nullptr ? record.bits : reinterpret_cast<const BYTE*>(&record + 1);
    out.header.assign(kHeaderSize + 4 * static_cast<std::size_t>(entries), 0);
    BITMAPINFOHEADER header{};
    header.biSize = kHeaderSize;
    header.biWidth = static_cast<LONG>(record.width);
    header.biHeight = static_cast<LONG>(record.height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    std::memcpy(out.header.data(), &header, sizeof header);
    const BYTE* palette = context->attrs != nullptr ? context->attrs->palette : nullptr;
    for (int i = 0; i < entries; ++i) {
        BYTE* entry = out.header.data() + kHeaderSize + 4 * static_cast<std::size_t>(i);
        if (grey || palette == nullptr) {
            entry[0] = entry[1] = entry[2] =
                static_cast<BYTE>(entries == 256 ? i : i * 255 / (entries - 1));
        } else {
            entry[0] = palette[4 * i + 2];
            entry[1] = palette[4 * i + 1];
            entry[2] = palette[4 * i];
        }
    }
    out.rows.assign(stride * record.height, 0);
    const bool bottom_up = (record.flags & DKBM_BOTTOMUP) != 0;
    const bool swap = bits == 24 && (record.flags & DKBM_BGR) == 0;
    for (DKULONG y = 0; y < record.height; ++y) {
        const BYTE* row = source + source_stride * (bottom_up ? y : record.height - 1 - y);
        BYTE* dst = out.rows.data() + stride * y;
        if (!swap) {
            std::memcpy(dst, row, std::min(source_row, stride));
            continue;
        }
        for (DKULONG x = 0; x < record.width; ++x) {
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
        }
    }
    return true;
}

// The rows of a packed DIB: after its header and the colour table it declares, which deeper
// pixels do not index but still hold room for; null for a header no publisher reads.
const BYTE* packedRows(const BITMAPINFO* dib) {
    const auto h = platform::gdi::readDibHeader(dib, DIB_RGB_COLORS);
    if (!h) return nullptr;
    return reinterpret_cast<const BYTE*>(dib) + h->bitsOffset();
}

}  // namespace

void CPublisher::setLineWidthValue(int) {}
void CPublisher::setLineCapValue(int) {}
void CPublisher::clearDash() {}
void CPublisher::setFillColour(DKPS*, const DKCOLOUR&) {}
void CPublisher::fillNonZero() {}
void CPublisher::placeImage(DKPS*, const PlacedImage&) {}
bool CPublisher::fillWithTiles(DKPS*, const PlacedImage&, const tagWDKRECT&, bool) { return false; }

// A rule: a dashed line slot strokes along the rule's middle as thick as the rule; any other
// fills the rectangle in the line's colour (the fill slot's for a highlight).
int CPublisher::publishLineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
                                int vertical) {
    auto* device = dynamic_cast<CGraphicsInterface*>(GetDevice());
    if (context == nullptr || device == nullptr) return 0;
    SaveState();
    device->PushSavedTransform();
    // A rule under a transform without area is not drawn.
    if (const int singular = Transform(context)) {
        device->PopSavedTransform();
        RestoreState();
        return singular;
    }
    SetStrokeColor(context);
    NewPath();
    const DKLINE* line = context->line;
    if (line != nullptr && line->dash != nullptr) {
        if (vertical != 0) {
            MoveTo(x1, (y1 + y2) / 2);
            LineTo(x2, (y1 + y2) / 2);
        } else {
            MoveTo((x1 + x2) / 2, y1);
            LineTo((x1 + x2) / 2, y2);
        }
        SetDash(context, context->attrs->line_slot);
        setLineWidthValue(vertical != 0 ? std::abs(y2 - y1) : std::abs(x2 - x1));
        setLineCapValue(0);
        Stroke();
    } else {
        clearDash();
        Rectangle(context, x1, y1, x2, y2);
        const CSpoolHostSettings* job = JobSettings();
        const bool highlight = job != nullptr && (job->textDecoration & kTextDecorationRule) != 0;
        const DKCOLOURSLOT* slot = highlight ? context->fill_slot : context->line_slot;
        if (slot != nullptr) setFillColour(context, slot->fore);
        fillNonZero();
    }
    device->PopSavedTransform();
    RestoreState();
    return 0;
}

// The library's own outline of a rounded rectangle, as one path.
int CPublisher::publishRoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1,
                                      DKLONG x2, DKLONG y2, DKULONG rx, DKULONG ry) {
    if (context == nullptr) return 0;
    if (const int singular = Transform(context)) return singular;
    NewPath();
    if (rx == 0 || ry == 0) {
        const int result = Rectangle(context, x1, y1, x2, y2);
        Paint(context, flags);
        return result;
    }
    // Nodes of in-control, anchor, out-control.
    tagWTFMPOINT* nodes = nullptr;
    DKULONG count = 0;
    const int result = dkRectRndToCurve(x1, y1, x2, y2, rx, ry, 0, &nodes, &count);
    std::unique_ptr<tagWTFMPOINT, LibraryBuffer> owner(nodes);
    if (result != 0 || nodes == nullptr || count < 6 || count % 3 != 0)
        return result != 0 ? result : DKERR_FAILED;
    MoveTo(nodes[1].x, nodes[1].y);
    for (DKULONG node = 3; node < count; node += 3)
        CurveTo(nodes[node - 1], nodes[node], nodes[node + 1]);
    CurveTo(nodes[count - 1], nodes[0], nodes[1]);
    ClosePath();
    Paint(context, flags);
    return 0;
}

bool CPublisher::bitmapImage(const DKPS* context, const tagWDKBITMAP& bitmap,
                             std::vector<BYTE>& storage, PlacedImage& image) {
    if ((bitmap.flags & DKBM_DEVICE) != 0) {
        // The bits field of a device bitmap points to its descriptor, never to rows.
        if ((bitmap.flags & DKBM_GDIHANDLE) != 0 || bitmap.bits == nullptr) return false;
        const auto* descriptor = reinterpret_cast<const DeviceBitmapDescriptor*>(bitmap.bits);
        if (descriptor->dib == nullptr) return false;
        image.info = descriptor->dib;
        image.rows = packedRows(image.info);
        if (image.rows == nullptr) return false;
    } else {
        Dib made;
        if (!dibOf(context, bitmap, made)) return false;
        const std::size_t header = made.header.size();
        storage = std::move(made.header);
        storage.insert(storage.end(), made.rows.begin(), made.rows.end());
        image.info = reinterpret_cast<const BITMAPINFO*>(storage.data());
        image.rows = storage.data() + header;
    }
    image.x = bitmap.x;
    image.y = bitmap.y;
    // A bitmap the device is to stretch carries the size of its box on the device.
    image.width = bitmap.dest_width != 0 ? bitmap.dest_width : bitmap.width;
    image.height = bitmap.dest_height != 0 ? bitmap.dest_height : bitmap.height;
    return true;
}

int CPublisher::publishBitmap(DKPS* context, const tagWDKBITMAP* bitmap,
                              const unsigned char* mask) {
    if (context == nullptr || bitmap == nullptr) return 0;
    PlacedImage image;
    std::vector<BYTE> storage;
    if (!bitmapImage(context, *bitmap, storage, image)) return kBadBitmap;
    image.mask = mask;
    placeImage(context, image);
    return 0;
}

// One rectangle for each run of shown pixels in a row; a row whose runs are those of the row
// above lengthens that row's rectangles instead.
bool CPublisher::clipToMask(DKPS* context, const PlacedImage& image, bool rows_up) {
    const auto h = platform::gdi::readDibHeader(image.info, DIB_RGB_COLORS);
    if (!h || image.mask == nullptr) return false;
    const auto width = static_cast<DKLONG>(h->width);
    const auto height = static_cast<DKLONG>(h->height);
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    const auto shown = [&](DKLONG column, DKLONG row) {
        const unsigned char byte = image.mask[static_cast<std::size_t>(row) * row_bytes +
                                              static_cast<std::size_t>(column) / 8];
        return ((byte >> (7 - column % 8)) & 1) != 0;
    };
    const auto runsOf = [&](DKLONG row) {
        std::vector<std::pair<DKLONG, DKLONG>> runs;
        for (DKLONG column = 0; column < width;) {
            if (!shown(column, row)) {
                ++column;
                continue;
            }
            const DKLONG start = column;
            while (column < width && shown(column, row)) ++column;
            runs.emplace_back(start, column);
        }
        return runs;
    };
    NewPath();
    bool any = false;
    std::vector<std::pair<DKLONG, DKLONG>> runs;
    DKLONG first_row = 0;
    const auto close = [&](DKLONG end_row) {
        const DKLONG top = rows_up ? height - first_row : first_row;
        const DKLONG bottom = rows_up ? height - end_row : end_row;
        for (const auto& [from, to] : runs) Rectangle(context, from, top, to, bottom);
        any = any || !runs.empty();
    };
    for (DKLONG row = 0; row < height; ++row) {
        auto next = runsOf(row);
        if (row > 0 && next == runs) continue;
        close(row);
        runs = std::move(next);
        first_row = row;
    }
    close(height);
    clipToPath(context, true);
    NewPath();
    return any;
}

bool CPublisher::pictureFillImage(const DKPS* context, std::vector<BYTE>& storage,
                                  PlacedImage& image) {
    if (context == nullptr || context->bitmap_fill == nullptr) return false;
    const DKBITMAPFILLDATA* picture = context->bitmap_fill->data;
    if (picture == nullptr || picture->pixels == nullptr) return false;
    tagWDKBITMAP record{};
    record.bits = picture->pixels;
    record.width = picture->width;
    record.height = picture->height;
    record.format = picture->format;
    Dib dib;
    if (!dibOf(context, record, dib)) return false;
    const std::size_t header = dib.header.size();
    storage = std::move(dib.header);
    storage.insert(storage.end(), dib.rows.begin(), dib.rows.end());
    image.info = reinterpret_cast<const BITMAPINFO*>(storage.data());
    image.rows = storage.data() + header;
    image.width = picture->width;
    image.height = picture->height;
    return true;
}

}  // namespace spoolhost
