#pragma once
// The drawing context (DKPS) of a drawing object and the records it holds: attribute sets,
// transform levels, clip levels, the device function table and the hook slots. The context is
// public because output hooks read and write its fields directly.
#include "drawkit/matrix.h"
#include "drawkit/records.h"

struct DKPS;
struct DKCOLOUR;
struct DKGRADIENT;    // gradient record of a fill slot (owned by the attribute set)
struct DKTEXTPATH;    // text path record
struct DKBITMAPWORK;  // state of a bitmap being placed band by band

// ---- Context flags. Only the public bits (DKF_PUBLIC) are seen by FlagsSet and FlagsQuery.
inline constexpr DKULONG DKF_FLIPY = 0x00000001;
inline constexpr DKULONG DKF_FLIPX = 0x00000002;
inline constexpr DKULONG DKF_ASPECT = 0x00000004;
inline constexpr DKULONG DKF_ASPECT_Y = 0x00000008;
inline constexpr DKULONG DKF_NOENHANCE = 0x00000010;
inline constexpr DKULONG DKF_DEVSTRETCH = 0x00000020;
inline constexpr DKULONG DKF_PRINTER = 0x00000040;
inline constexpr DKULONG DKF_RGNOPEN = 0x00000100;
inline constexpr DKULONG DKF_TEXTPATH = 0x00000200;
inline constexpr DKULONG DKF_ASSOCIATED = 0x00000400;
inline constexpr DKULONG DKF_BITMAPFILL = 0x00000800;
inline constexpr DKULONG DKF_BITMAPFILL48 = 0x00001000;
inline constexpr DKULONG DKF_MAKEFILLTEXTURE = 0x00002000;
inline constexpr DKULONG DKF_MAKETEXTURE = 0x00004000;
inline constexpr DKULONG DKF_RULE = 0x00008000;
inline constexpr DKULONG DKF_ROWPAD4 = 0x00010000;
inline constexpr DKULONG DKF_ROWBGR = 0x00020000;
inline constexpr DKULONG DKF_ROWBOTTOMUP = 0x00040000;
inline constexpr DKULONG DKF_DUAL = 0x00080000;
inline constexpr DKULONG DKF_RESAMPLE = 0x00100000;
inline constexpr DKULONG DKF_TEXTUREASIS = 0x00400000;
inline constexpr DKULONG DKF_NOHOOKS = 0x00800000;
inline constexpr DKULONG DKF_CALLER = 0x01000000;
inline constexpr DKULONG DKF_DISPLAY = 0x02000000;
inline constexpr DKULONG DKF_CAPTURE = 0x08000000;
inline constexpr DKULONG DKF_ORIENTATION = 0x10000000;
inline constexpr DKULONG DKF_QUARTERTURN = 0x20000000;
inline constexpr DKULONG DKF_DASHASIS = 0x40000000;
inline constexpr DKULONG DKF_DEVICECOORDS = 0x80000000;
inline constexpr DKULONG DKF_PUBLIC = 0xFFF00030;

// ---- Attribute state mask bits, matched against the capability masks of device functions.
inline constexpr DKULONG DKS_FILLDITHER = 0x00000001;  // added by the span choice only
inline constexpr DKULONG DKS_FILLPAT8 = 0x00000002;
inline constexpr DKULONG DKS_FILLPAT = 0x00000004;
inline constexpr DKULONG DKS_FILLPATTRAN = 0x00000008;
inline constexpr DKULONG DKS_FILLTEXTURE = 0x00000010;
inline constexpr DKULONG DKS_FILLTEXTUREMASK = 0x00000020;
inline constexpr DKULONG DKS_FILLGRADIENT = 0x00000040;
inline constexpr DKULONG DKS_FILLRULE = 0x00000080;
inline constexpr DKULONG DKS_REGIONFILL = 0x00000100;
inline constexpr DKULONG DKS_LINEDITHER = 0x00000200;  // added by the span choice only
inline constexpr DKULONG DKS_LINEPAT8 = 0x00000400;
inline constexpr DKULONG DKS_LINEPAT = 0x00000800;
inline constexpr DKULONG DKS_LINEPATTRAN = 0x00001000;
inline constexpr DKULONG DKS_LINETEXTURE = 0x00002000;
inline constexpr DKULONG DKS_LINETEXTUREMASK = 0x00004000;
inline constexpr DKULONG DKS_DASHED = 0x00008000;
inline constexpr DKULONG DKS_WIDE = 0x00010000;
inline constexpr DKULONG DKS_ARROWS = 0x00040000;
inline constexpr DKULONG DKS_SQUARECAP = 0x00080000;
inline constexpr DKULONG DKS_ROUNDCAP = 0x00100000;
inline constexpr DKULONG DKS_HOTSPOT = 0x00200000;
inline constexpr DKULONG DKS_SHAPEDPEN = 0x00400000;
inline constexpr DKULONG DKS_JOINMITER = 0x01000000;
inline constexpr DKULONG DKS_JOINBEVEL = 0x02000000;
inline constexpr DKULONG DKS_JOINROUND = 0x04000000;
inline constexpr DKULONG DKS_JOINNONE = 0x08000000;
inline constexpr DKULONG DKS_CLIPREGION = 0x80000000;

// Attribute groups realised before drawing (the same values as the primitive flags).
inline constexpr unsigned short DKGROUP_FILL = 0x2000;
inline constexpr unsigned short DKGROUP_OUTLINE = 0x8000;
inline constexpr unsigned short DKGROUP_BOTH = 0xA000;

// ---- Attribute records.

// Colour kinds of a device (DKPS::colour_kind), which are also the modes of its device colours
// (DKCOLOUR::device_mode); a palette device's colour that has no exact index is a dither brush.
inline constexpr std::uint8_t DKCOLOURMODE_TRUE = 0;
inline constexpr std::uint8_t DKCOLOURMODE_HALFTONE = 3;
inline constexpr std::uint8_t DKCOLOURMODE_DITHERED = 125;  // device colours only
inline constexpr std::uint8_t DKCOLOURMODE_PALETTE = 127;
inline constexpr std::uint8_t DKCOLOURMODE_DEEP = 0xFE;  // three 16-bit components
inline constexpr std::uint8_t DKCOLOURMODE_HALFTONE16 = 0xFF;

// Device palette kinds: the depth class of a device (DKPS::depth_class).
inline constexpr std::uint8_t DKPAL_TRUE = 0;
inline constexpr std::uint8_t DKPAL_FIXED256 = 1;
inline constexpr std::uint8_t DKPAL_STD16 = 3;
inline constexpr std::uint8_t DKPAL_MONO = 4;

// A colour. The foreground record of a slot also carries the slot's gradient, mix and fill rule.
struct DKCOLOUR {
    DKGRADIENT* gradient;        // foreground only
    std::uint8_t* dither_brush;  // 8 x 8 device indexes when the device uses dither brushes
    std::uint8_t mix;            // foreground only: 0 replace, 1 xor, 2 invert
    std::uint8_t device_mode;    // DKCOLOURMODE_*, set by the colour-to-device function
    std::uint8_t transparent;
    std::uint8_t fill_rule;  // foreground only
    std::uint8_t index;      // palette index of ColorSetIndex, else the caller's byte
    std::uint8_t red;        // cached 8-bit components after the transfer maps
    std::uint8_t green;
    std::uint8_t blue;
    std::uint16_t raw_red;  // the caller's components
    std::uint16_t raw_green;
    std::uint16_t raw_blue;
    std::uint16_t raw_tran;
    std::uint8_t device[8];  // device colour, written by the colour-to-device function
};

// A fill pattern: 1 bit per pixel, rows of row_bytes bytes, most significant bit first.
struct DKPATTERN {
    std::uint8_t* bits;
    std::uint16_t rows;
    std::uint16_t width;
    std::uint16_t row_bytes;
    std::uint8_t option1;
    std::uint8_t option2;  // the SRV2 pattern number when set through SRV2PatternSet
};

// Colour slots (DKATTRS::colours): two fill slots, then two line slots; the second slot of each
// pair is used only with dual attributes.
inline constexpr std::uint8_t DKSLOT_FILL = 0;
inline constexpr std::uint8_t DKSLOT_FILL2 = 1;
inline constexpr std::uint8_t DKSLOT_LINE = 2;
inline constexpr std::uint8_t DKSLOT_LINE2 = 3;
inline constexpr std::uint8_t DKSLOT_COUNT = 4;

struct DKCOLOURSLOT {
    DKPATTERN* pattern;
    tagWDKBITMAP* texture;  // the device texture record of the slot
    DKCOLOUR fore;
    DKCOLOUR back;
};

// Dash style: the three arrays live in the same block as the record.
struct DKDASH {
    std::uint16_t* projected;  // lengths along the major axis of the line being drawn
    std::uint16_t* device;     // lengths in device pixels along the line
    std::uint16_t* given;      // the caller's lengths
    DKULONG total;             // sum of the device lengths
    std::uint16_t phase;       // where the next line starts in the pattern
    std::uint16_t style_offset;
    std::uint16_t count;
    std::uint8_t option1;
    std::uint8_t option2;  // the SRV2 style number when set through SRV2LineSetStyle
};

// Line ends (DKLINE::start_type, end_type): the caps of wide lines, or an arrowhead.
inline constexpr std::uint8_t DKEND_FLAT = 0;
inline constexpr std::uint8_t DKEND_ROUND = 1;
inline constexpr std::uint8_t DKEND_SQUARE = 2;
inline constexpr std::uint8_t DKEND_ARROW_FIRST = 10;
inline constexpr std::uint8_t DKEND_ARROW_LAST = 24;

// Joins of wide lines (DKLINE::join).
inline constexpr std::uint8_t DKJOIN_NONE = 0;
inline constexpr std::uint8_t DKJOIN_BEVEL = 1;
inline constexpr std::uint8_t DKJOIN_MITER = 2;
inline constexpr std::uint8_t DKJOIN_ROUND = 3;

// Pen kinds (DKLINE::pen_kind): a plain pen draws wide lines; the others sweep an outline.
inline constexpr std::uint8_t DKPEN_PLAIN = 0;
inline constexpr std::uint8_t DKPEN_SEGMENT = 1;  // two points
inline constexpr std::uint8_t DKPEN_RECTANGLE = 2;
inline constexpr std::uint8_t DKPEN_DIAMOND = 3;
inline constexpr std::uint8_t DKPEN_ELLIPSE = 4;
inline constexpr std::uint8_t DKPEN_POLYGON = 5;  // the caller's polygon, in page units

struct DKLINE {
    DKDASH* dash;               // null for a solid line
    tagWTFMPOINT* pen_polygon;  // DKPEN_POLYGON: the caller's polygon in page units
    tagWTFMPOINT* device_pen;   // pen outline in device pixels
    float arrow_size;           // device pixels
    float pen_angle;            // degrees
    std::uint16_t pen_width;    // page units
    std::uint16_t device_pen_width;
    std::uint16_t pen_height;
    std::uint16_t device_pen_height;
    DKULONG pen_point_count;
    std::uint8_t start_type;     // DKEND_*
    std::uint8_t end_type;       // DKEND_*
    std::uint8_t join;           // DKJOIN_*
    std::uint8_t line_end_flag;  // non-zero while LineTo or a polyline's device call runs
    std::uint8_t pen_kind;       // DKPEN_*
    std::uint8_t hot_spot;
};

// Data of a bitmap fill, owned by the bitmap-fill record.
struct DKBITMAPFILLDATA {
    std::uint8_t* pixels;  // uncompressed
    DKULONG fallback;      // red, green, blue, transparency from the lowest byte
    float factor;
    DKULONG width;
    DKULONG height;
    std::uint16_t id;
    std::uint8_t format;
    std::uint8_t fill_kind;
};

struct DKBITMAPFILL {
    DKBITMAPFILLDATA* data;
    std::uint16_t a;
    std::uint16_t b;
    std::uint16_t c;
    std::uint16_t d;
    std::uint8_t reference_mode;  // 0 to 10
};

// One level of the attribute stack.
struct DKATTRS {
    DKATTRS* link;
    std::uint8_t* dix_maps;                 // red, green, blue maps of 256 bytes, or null
    std::uint8_t* combined_maps;            // what colours actually pass through, or null
    const std::uint8_t* effective_palette;  // 256 x (r, g, b, flag)
    const std::uint8_t* palette;            // the built-in default until ColorSetPalette
    std::uint16_t transparent_count;
    std::uint8_t transparent_index[2];
    std::uint8_t fill_slot;
    std::uint8_t line_slot;
    std::uint8_t realised;  // 0x81 fill last sent, 0x80 line, bit 0 the active slot
    std::uint8_t colour16;
    DKLONG ref_x;
    DKLONG ref_y;
    DKCOLOURSLOT colours[DKSLOT_COUNT];
    DKBITMAPFILL bitmap_fills[2];  // fill slots
    DKLINE lines[2];               // line slots
};

// ---- Transform level.
struct DKTRANSFORM {
    DKTRANSFORM* link;
    DKLONG page_window[4];       // as given to TfmSetPage: x1, x2, y2, y1; zeros when none
    std::uint16_t viewport_off;  // bit n: viewport n is off
    std::uint8_t page_units;     // 0 1/1200 inch, 1 device pixels, 2 set by the caller
    std::uint8_t page_orientation;
    std::uint8_t page_stretch;
    tagWDKRECT viewports[3];
    tagWDKRECT device_extent;
    tagWDKRECT page_extent;
    tagWDKRECT clip_extent;
    CTFMMATRIX composite;
    CTFMMATRIX world;
    CTFMMATRIX page;
    CTFMMATRIX extent_to_device;
    CTFMMATRIX inverse;
};

// ---- Clip level.
struct DKCLIP {
    DKCLIP* link;
    tagWDKREGION* region;          // null: the whole device
    tagWDKCLIPTESL* tessellation;  // built by the software set-clip
    std::uint8_t* mask;            // 1 bit per pixel, for bitmap placement
    DKULONG change_counter;
    std::uint8_t has_tessellation;
    std::uint8_t mask_valid;
    DKULONG mask_width;
    DKULONG mask_height;
    DKLONG mask_x;
    DKLONG mask_y;
};

// ---- Device function table. An empty slot means "not supported here".
using DKSELECTPROC = int (*)(DKPS* ps, unsigned short group, int force);
using DKSPANPROC = int (*)(DKPS* ps, DKLONG a1, DKLONG a2, DKLONG at);  // x1, x2, y or y1, y2, x
using DKCLIPEXTENTPROC = int (*)(DKPS* ps, tagWDKRECT* out);
using DKCLOSEPROC = void (*)(DKPS* ps);
using DKPUTBITMAPPROC = int (*)(DKPS* ps, const tagWDKBITMAP* bitmap, const std::uint8_t* mask,
                                DKLONG x, DKLONG y, DKLONG src_x, DKLONG src_y, DKLONG width,
                                DKLONG height);
using DKDUPBITMAPPROC = int (*)(DKPS* ps, const tagWDKBITMAP* device_bitmap, tagWDKBITMAP** copy);
using DKGETBITMAPPROC = int (*)(DKPS* ps, const tagWDKRECT* rect, int device_flag,
                                std::uint8_t* format, std::uint8_t** bits,
                                std::uint16_t* palette_count, void** out);
using DKROWLAYOUTPROC = int (*)(DKPS* ps, std::uint8_t format, DKULONG width, DKULONG* row_bytes,
                                DKULONG* header_size);
using DKMAKEBITMAPPROC = int (*)(DKPS* ps, const tagWDKBITMAP* bitmap, tagWDKBITMAP** out);
using DKFREEBITMAPPROC = void (*)(DKPS* ps, tagWDKBITMAP* device_bitmap);
using DKPOINTSPROC = int (*)(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
using DKCLIPPROC = int (*)(DKPS* ps, const tagWDKREGION* region);
using DKRECTPROC = int (*)(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
using DKREGIONPROC = int (*)(DKPS* ps, const tagWDKREGION* region);
using DKPOLYLINEPROC = int (*)(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
using DKCURVEPROC = int (*)(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points,
                            DKULONG count);
using DKARCPROC = int (*)(DKPS* ps, unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx,
                          DKULONG ry, float start, float end, float rotation, unsigned short kind);
using DKDEVRECTPROC = int (*)(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                              DKLONG y2);
using DKRNDRECTPROC = int (*)(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                              DKLONG y2, DKULONG rx, DKULONG ry);

// Colour functions, chosen at association from the device depth.
using DKCOLOURTODEVICEPROC = int (*)(DKPS* ps, DKCOLOUR* colour, unsigned short red,
                                     unsigned short green, unsigned short blue);
using DKEXACTMATCHPROC = int (*)(DKULONG colour_count, std::uint8_t red, std::uint8_t green,
                                 std::uint8_t blue, std::uint8_t* index);
using DKCOLOURTOINDEXPROC = int (*)(DKPS* ps, std::uint8_t red, std::uint8_t green,
                                    std::uint8_t blue, std::uint8_t* out);

// One dispatch list: entries are tried in registration order; the first whose capability mask
// covers the relevant attribute state wins.
template <class Fn, int N>
struct DKDISPATCHLIST {
    DKULONG union_mask;
    std::uint16_t count;
    struct Entry {
        Fn fn;
        DKULONG mask;
    } entries[N];
};

struct DKDEVFUNCS {
    DKSELECTPROC select;
    DKSPANPROC solid_span;
    DKCLIPEXTENTPROC clip_extent;
    DKCLOSEPROC close;
    DKPUTBITMAPPROC put_bitmap;
    DKDUPBITMAPPROC duplicate_bitmap;
    DKGETBITMAPPROC get_bitmap;
    DKROWLAYOUTPROC row_layout;
    DKMAKEBITMAPPROC make_bitmap;
    DKFREEBITMAPPROC free_bitmap;
    DKPOINTSPROC points;
    DKCLIPPROC clip;
    DKDISPATCHLIST<DKSPANPROC, 2> spans;            // 0 horizontal span (x1, x2, y)
    DKDISPATCHLIST<DKSPANPROC, 3> vspans;           // 1 vertical run (y1, y2, x)
    DKDISPATCHLIST<DKRECTPROC, 4> rects;            // 2 rectangle fill
    DKDISPATCHLIST<DKREGIONPROC, 5> polygons;       // 3 polygon fill
    DKDISPATCHLIST<DKRECTPROC, 4> lines;            // 4 line segment (x1, y1, x2, y2)
    DKDISPATCHLIST<DKPOLYLINEPROC, 1> polylines;    // 5 polyline outline
    DKDISPATCHLIST<DKREGIONPROC, 1> regions;        // 6 region draw
    DKDISPATCHLIST<DKCURVEPROC, 1> curves;          // 7 Bezier curve
    DKDISPATCHLIST<DKCURVEPROC, 1> bsplines;        // 8 B-spline
    DKDISPATCHLIST<DKARCPROC, 1> arcs;              // 9 arc
    DKDISPATCHLIST<DKDEVRECTPROC, 1> device_rects;  // 10 device rectangle
    DKDISPATCHLIST<DKRNDRECTPROC, 1> round_rects;   // 11 rounded rectangle
};

// ---- In-function hooks: ids 1 to 57. A hook gets the context first, then the operation's
// parameters; see the hook table of the library documentation for each signature.
enum DKINFUNC : unsigned short {
    DKINFUNC_MOVETO = 1,
    DKINFUNC_POINTS = 2,
    DKINFUNC_LINETO = 3,
    DKINFUNC_POLYLINE = 4,
    DKINFUNC_CURVE = 5,
    DKINFUNC_BSPLINE = 6,
    DKINFUNC_LINERECT = 7,
    DKINFUNC_RECTSQR = 8,
    DKINFUNC_RECTRND = 9,
    DKINFUNC_ARC = 10,
    DKINFUNC_RGNOPEN = 11,
    DKINFUNC_RGNDRAW = 12,
    DKINFUNC_RGNSETCLIP = 13,
    DKINFUNC_BITMAPCREATE = 14,
    DKINFUNC_BITMAPCREATECHUNK = 15,
    DKINFUNC_BITMAPCONTINUECHUNK = 16,
    DKINFUNC_BITMAP_TO_DEVICE = 17,
    DKINFUNC_BITMAPPUT = 18,
    DKINFUNC_ATTRSSETCUR = 19,
    DKINFUNC_ATTRSPUSH = 20,
    DKINFUNC_ATTRSPOP = 21,
    DKINFUNC_CLIPPUSH = 22,
    DKINFUNC_CLIPPOP = 23,
    DKINFUNC_EXTENTSETDEVICE = 24,
    DKINFUNC_TFMPUSH = 25,
    DKINFUNC_TFMPOP = 26,
    DKINFUNC_TFMTRANSLATE = 27,
    DKINFUNC_TFMSCALE = 28,
    DKINFUNC_TFMROTATE = 29,
    DKINFUNC_TFMSKEW = 30,
    DKINFUNC_TFMSET = 31,
    DKINFUNC_VIEW_PORT_SET = 32,
    DKINFUNC_COLORSET16FLAG = 33,
    DKINFUNC_COLORSETRGBT = 34,
    DKINFUNC_COLORSETTRAN = 35,
    DKINFUNC_COLORSETGRADIENT = 36,
    DKINFUNC_COLORSETPALETTE = 37,
    DKINFUNC_COLORSETDIX = 38,
    DKINFUNC_RESERVED = 39,
    DKINFUNC_MIXSET = 40,
    DKINFUNC_FILLRULESET = 41,
    DKINFUNC_PATTERNSET = 42,
    DKINFUNC_REFPOINTSET = 43,
    DKINFUNC_LINESETSTYLE = 44,
    DKINFUNC_LINESETENDS = 45,
    DKINFUNC_LINESETARROWSCALE = 46,
    DKINFUNC_LINESETJOIN = 47,
    DKINFUNC_PENSETSIZE = 48,
    DKINFUNC_PENSETSHAPE = 49,
    DKINFUNC_PENSETANGLE = 50,
    DKINFUNC_PENSETHOTSPOT = 51,
    DKINFUNC_TEXTPATHOPEN = 52,
    DKINFUNC_TEXTPATHCLOSE = 53,
    DKINFUNC_TEXTURECREATEANDSET = 54,
    DKINFUNC_TEXTURESETREFERENCE = 55,
    DKINFUNC_BITMAPSET = 56,
    DKINFUNC_TFMSETPAGE = 57,
};
inline constexpr int DKINFUNC_COUNT = 57;

// A hook, stored untyped: each id has its own parameter list after the context.
using DKINFUNCPROC = void*;

// ---- The drawing context.
struct DKPS {
    DKCOLOURSLOT* active_slot;  // colour slot whose attributes the device has selected
    DKCOLOURSLOT* fill_slot;    // colour slot of the current fill slot
    DKCOLOURSLOT* line_slot;    // colour slot of the current line slot
    DKBITMAPFILL* bitmap_fill;  // bitmap-fill record of the current fill slot
    DKLINE* line;               // line record of the current line slot
    DKCOLOUR* active_fore;      // foreground record of the active colour slot
    DKATTRS* attrs;             // top of the attribute stack
    DKTRANSFORM* tfm;           // top of the transform stack
    DKCLIP* clip;               // top of the clip stack
    std::uint8_t* ddx_maps;     // device-dependent transfer maps (3 x 256), or null
    DKBITMAPWORK* bitmap_work;  // open chunked bitmap, or null
    tagWDKREGION* region;       // region being recorded
    DKTEXTPATH* text_path;
    tagWDKPOLYLINEINFO* captured;  // captured polyline, handed out by PolylineQuery
    void* device_data;             // owned by the device class; freed at destruction
    void* owner;                   // the CDKBASE that owns this context
    DKCOLOURTODEVICEPROC colour_to_device;
    DKEXACTMATCHPROC exact_match;
    DKCOLOURTOINDEXPROC colour_to_index;
    DKABORTPROC abort_proc;
    float aspect;      // smaller over larger resolution
    DKLONG tolerance;  // flattening tolerance, 16.16 device pixels
    float arrow_scale;
    void* device_handle;  // HDC of a Windows device, pixel buffer of a raster
    DKULONG flags;
    DKULONG colour_count;
    DKULONG state;  // attribute state mask (DKS_*)
    std::uint16_t dpi_x;
    std::uint16_t dpi_y;
    std::uint16_t colour_serial;
    std::uint16_t pen_unit;  // device pixels per 1/48 inch
    std::uint16_t fill_dirty;
    std::uint16_t line_dirty;
    std::uint16_t tfm_dirty;
    std::uint8_t span_index;    // device index last used by the plain solid span
    std::uint8_t span_changed;  // bit 0: span_index changed
    std::uint8_t device_type;   // 1 memory raster, 2 bounds, or the caller's code
    std::uint8_t depth_class;   // DKPAL_*
    std::uint8_t colour_kind;   // DKCOLOURMODE_* but DKCOLOURMODE_DITHERED
    std::uint8_t dither_brushes;
    std::uint8_t pixel_format;  // format of bitmaps handed to the device
    std::uint8_t bm_enhance;
    std::uint8_t bm_dither[2];  // BitmapSetDiffuseGamma: [0] 1-bit targets, [1] 4/8-bit
    std::uint8_t gradient_method;
    std::uint8_t gradient_max_bands;
    tagWTFMPOINT current;  // page coordinates
    tagWTFMPOINT current_device;
    tagWTFMPOINT min;
    tagWTFMPOINT max;
    DKATTRS base_attrs;
    DKTRANSFORM base_tfm;
    DKCLIP base_clip;
    DKDEVFUNCS dev;
    DKINFUNCPROC hooks[DKINFUNC_COUNT];  // ids 1-41, 54, 55, 56, 42-53, 57
    DKLONG offset_x;
    DKLONG offset_y;
    // Span functions chosen for the two colours of a pattern span.
    DKSPANPROC pattern_fore_span;
    DKSPANPROC pattern_back_span;
};

// Memory slot of a hook id (1 to 57) in DKPS::hooks.
constexpr int dkHookSlot(int id) {
    return id <= 41 ? id - 1 : id <= 53 ? id + 2 : id == 57 ? 56 : id - 13;
}
static_assert(dkHookSlot(1) == 0 && dkHookSlot(41) == 40 && dkHookSlot(54) == 41 &&
              dkHookSlot(56) == 43 && dkHookSlot(42) == 44 && dkHookSlot(53) == 55 &&
              dkHookSlot(57) == 56);
