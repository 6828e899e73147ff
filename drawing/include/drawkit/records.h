#pragma once
// Records that travel between the drawing library and its callers: regions, clip tessellations,
// captured polylines and bitmaps. They never leave the process, so they use natural layout.
#include "drawkit/types.h"

// A set of closed polygons in device coordinates. The header is followed in the same block by
// the counts and starts arrays; the points are a separate block. Freed with dkRgnDelete.
struct tagWDKREGION {
    tagWTFMPOINT* points;      // all points of all polygons, polygon after polygon
    DKULONG* counts;           // per polygon, its number of points
    DKULONG* starts;           // per polygon, the index of its first point
    DKULONG polygon_count;     // polygons in use
    DKULONG polygon_capacity;  // entries of each array
    DKULONG point_capacity;    // points allocated
    std::uint8_t last_closed;  // the last polygon's last point equals its first
    std::uint8_t bounds_valid;
    tagWDKRECT bounds;  // of all points, inclusive
};

// One band of a clip tessellation: rows (or columns) low..high, inclusive, with value_count
// sorted values (from, to pairs) starting at first_value.
struct tagWDKCLIPBAND {
    DKLONG low;
    DKLONG high;
    DKULONG value_count;
    DKULONG first_value;
};
static_assert(sizeof(tagWDKCLIPBAND) == 16);

// Clip tessellation: a header followed by the band table; the values are a separate block.
struct tagWDKCLIPTESL {
    tagWDKCLIPBAND* row_bands;
    tagWDKCLIPBAND* column_bands;
    DKLONG* values;
    DKULONG row_band_count;
    DKULONG column_band_count;
    DKULONG cursor;  // row band used last; walkers start their search there
    DKULONG value_count;
    DKULONG band_count;
    DKULONG value_capacity;
    DKULONG band_capacity;
    tagWDKRECT bounds;
};

// Captured polyline with its arrowhead polygons: one block, header then the point areas
// (init head, term head, line points). The caller frees it with dkWinMemFree.
struct tagWDKPOLYLINEINFO {
    tagWTFMPOINT* line_points;
    tagWTFMPOINT* init_head_points;  // null when the init end has no arrowhead; up to 44 points
    tagWTFMPOINT* term_head_points;  // null when the term end has no arrowhead; up to 44 points
    DKULONG line_point_count;
    std::uint16_t init_head_count;  // closing point included
    std::uint16_t term_head_count;
};

// Bitmap format codes.
inline constexpr unsigned char DKBMF_PAL1 = 1;
inline constexpr unsigned char DKBMF_PAL4 = 3;
inline constexpr unsigned char DKBMF_PAL8 = 4;
inline constexpr unsigned char DKBMF_RGB24 = 8;
inline constexpr unsigned char DKBMF_GRAY8 = 12;

namespace drawkit {
// Bytes of one unpadded row of a DKBMF_* format; 0 for a format without rows. 64-bit, so that
// a caller checking a size against rows × row bytes cannot wrap.
constexpr std::uint64_t rowBytes(std::uint64_t width, std::uint8_t format) {
    switch (format) {
        case DKBMF_PAL1:
            return (width + 7) / 8;
        case DKBMF_PAL4:
            return (width + 1) / 2;
        case DKBMF_PAL8:
        case DKBMF_GRAY8:
            return width;
        case DKBMF_RGB24:
            return 3 * width;
        default:
            return 0;
    }
}
}  // namespace drawkit
// Compression codes.
inline constexpr unsigned char DKBMC_NONE = 0;
inline constexpr unsigned char DKBMC_RLE1 = 1;
inline constexpr unsigned char DKBMC_LZW1 = 2;
// Bitmap colour enhancement modes.
inline constexpr unsigned char DKENH_NONE = 0;
inline constexpr unsigned char DKENH_ORDERED = 1;
inline constexpr unsigned char DKENH_DIFFUSE = 3;
inline constexpr unsigned char DKENH_NEAREST = 4;

// Bitmap record flags.
inline constexpr DKULONG DKBM_DEVICE = 0x01;
inline constexpr DKULONG DKBM_INDEXED = 0x02;
inline constexpr DKULONG DKBM_GDIHANDLE = 0x04;
inline constexpr DKULONG DKBM_OWNSBITS = 0x08;
inline constexpr DKULONG DKBM_TEXTUREOWNED = 0x10;
inline constexpr DKULONG DKBM_RESAMPLED = 0x20;
inline constexpr DKULONG DKBM_PADDED = 0x40;
inline constexpr DKULONG DKBM_BGR = 0x80;
inline constexpr DKULONG DKBM_BOTTOMUP = 0x100;

// Bitmap record: a header, followed by the pixel rows when the record holds them inline
// (bits null). `size` counts header plus inline rows, sizeof(tagWDKBITMAP) when the rows are
// elsewhere.
struct tagWDKBITMAP {
    unsigned char* bits;
    unsigned char* mask;    // texture records: the texture's 1-bit mask
    tagWTFMPOINT* corners;  // four device corners of a placed bitmap, owned, or null
    DKULONG size;
    DKULONG width;
    DKULONG height;
    DKULONG stride;
    DKULONG dest_width;       // texture records: horizontal device scale, 16.16
    DKULONG dest_height;      // texture records: vertical device scale, 16.16
    DKULONG transparent_key;  // 0 none, else 0xFF000000 plus index or RGB
    DKULONG flags;            // DKBM_*
    std::uint16_t stamp;      // the context's colour serial when a device bitmap was made
    std::uint16_t texture_id;
    std::uint8_t format;     // DKBMF_*
    std::uint8_t planes;     // 1
    std::uint8_t tile_mode;  // 0 plain, 1 brick rows, 2 brick columns
    std::uint8_t reserved;
    DKLONG x;
    DKLONG y;
};
