// Glyph indexes, boxes, outlines, kerning and images of an open Font, and the tables of
// its face.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "face.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace platform::fonts {

namespace {

// Sizes past this many pixels an em are not rasterised: one image would take megabytes, and
// callers fill the outline instead.
constexpr double kLargestRenderedEm = 2048;

}  // namespace

void readFaceInfo(FT_Face face, FaceInfo& info) {
    info.units_per_em = face->units_per_EM;
    info.max_advance = face->max_advance_width;
    info.fixed_pitch = FT_IS_FIXED_WIDTH(face) != 0;
    info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    info.win_ascent = face->ascender;
    info.win_descent = -face->descender;
    info.box_x_min = static_cast<std::int32_t>(face->bbox.xMin);
    info.box_y_min = static_cast<std::int32_t>(face->bbox.yMin);
    info.box_x_max = static_cast<std::int32_t>(face->bbox.xMax);
    info.box_y_max = static_cast<std::int32_t>(face->bbox.yMax);
    info.underline_position = face->underline_position;
    info.underline_thickness = face->underline_thickness;
    info.average_width = face->max_advance_width;
    if (const auto* hhea =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        info.mac_ascent = hhea->Ascender;
        info.mac_descent = hhea->Descender;
        info.mac_line_gap = hhea->Line_Gap;
        info.line_gap = hhea->Line_Gap;
    }
    if (const auto* post =
            static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        info.italic_angle = static_cast<double>(post->italicAngle) / 65536.0;
        if (post->isFixedPitch) info.fixed_pitch = true;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 == nullptr || os2->version == 0xFFFF) return;
    if (os2->usWinAscent + os2->usWinDescent > 0) {
        info.win_ascent = os2->usWinAscent;
        info.win_descent = os2->usWinDescent;
        // The external leading Windows reports: what the typographic line adds to the cell.
        const std::int32_t typo_line = os2->sTypoAscender - os2->sTypoDescender + os2->sTypoLineGap;
        info.line_gap = std::max(0, typo_line - (info.win_ascent + info.win_descent));
        if (const auto* hhea =
                static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
            const std::int32_t hhea_line = hhea->Ascender - hhea->Descender + hhea->Line_Gap;
            info.line_gap = std::max(0, hhea_line - (info.win_ascent + info.win_descent));
        }
    }
    if (os2->xAvgCharWidth > 0) info.average_width = os2->xAvgCharWidth;
    if (os2->usWeightClass > 0) info.weight = os2->usWeightClass;
    info.shift_jis = (os2->ulCodePageRange1 & (1u << 17)) != 0;
    info.x_height = os2->version >= 2 ? os2->sxHeight : 0;
    info.cap_height = os2->version >= 2 ? os2->sCapHeight : 0;
    info.strikeout_position = os2->yStrikeoutPosition;
    info.strikeout_size = os2->yStrikeoutSize;
    info.subscript_x_size = os2->ySubscriptXSize;
    info.subscript_y_size = os2->ySubscriptYSize;
    info.subscript_x_offset = os2->ySubscriptXOffset;
    info.subscript_y_offset = os2->ySubscriptYOffset;
    info.superscript_x_size = os2->ySuperscriptXSize;
    info.superscript_y_size = os2->ySuperscriptYSize;
    info.superscript_x_offset = os2->ySuperscriptXOffset;
    info.superscript_y_offset = os2->ySuperscriptYOffset;
    std::memcpy(info.panose.data(), os2->panose, info.panose.size());
    info.fs_selection = os2->fsSelection;
    info.fs_type = os2->fsType;
    info.family_class =
        static_cast<std::uint8_t>(static_cast<std::uint16_t>(os2->sFamilyClass) >> 8);
}

const FaceInfo& Font::info() const { return m_face->info; }
double Font::scale() const { return m_face->scale; }

std::uint32_t Font::glyphIndex(char32_t ch) const {
    return FT_Get_Char_Index(m_face->face.get(), ch);
}

std::optional<GlyphBox> Font::glyphBox(std::uint32_t glyph) {
    const FT_Face ft = m_face->face.get();
    FT_Set_Transform(ft, nullptr, nullptr);
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
    const FT_Glyph_Metrics& m = ft->glyph->metrics;
    GlyphBox box;
    box.advance = static_cast<std::int32_t>(m.horiAdvance);
    if (m.width > 0 && m.height > 0) {
        box.x_min = static_cast<std::int32_t>(m.horiBearingX);
        box.x_max = static_cast<std::int32_t>(m.horiBearingX + m.width);
        box.y_max = static_cast<std::int32_t>(m.horiBearingY);
        box.y_min = static_cast<std::int32_t>(m.horiBearingY - m.height);
    }
    return box;
}

// The kern table's horizontal format 0 subtables, in the table's order; the table's own counts
// are checked against its length.
const std::vector<GlyphKern>& Font::kerning() {
    if (m_face->kerning) return *m_face->kerning;
    std::vector<GlyphKern> pairs;
    const FT_Face ft = m_face->face.get();
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, nullptr, &length) == 0 && length >= 4) {
        std::vector<std::uint8_t> table(length);
        if (FT_Load_Sfnt_Table(ft, TTAG_kern, 0, table.data(), &length) == 0) {
            auto u16 = [&](std::size_t at) -> std::uint32_t {
                return at + 2 <= table.size() ? (table[at] << 8) | table[at + 1] : 0;
            };
            // Only the original two-byte version 0 layout; the four-byte layout starts with 1.
            if (u16(0) == 0) {
                const std::uint32_t count = u16(2);
                std::size_t at = 4;
                for (std::uint32_t t = 0; t < count && at + 6 <= table.size(); ++t) {
                    const std::uint32_t sub_length = u16(at + 2);
                    const std::uint32_t coverage = u16(at + 4);
                    const bool horizontal = (coverage & 0x1) != 0 && (coverage & 0x4) == 0;
                    if ((coverage >> 8) == 0 && horizontal && (coverage & 0x2) == 0) {
                        const std::uint32_t n = u16(at + 6);
                        const std::size_t first = at + 14;
                        for (std::uint32_t i = 0; i < n && first + i * 6 + 6 <= table.size(); ++i) {
                            const std::size_t p = first + i * 6;
                            pairs.push_back(GlyphKern{u16(p), u16(p + 2),
                                                      static_cast<std::int16_t>(u16(p + 4))});
                        }
                    }
                    if (sub_length < 6) break;
                    at += sub_length;
                }
            }
        }
    }
    m_face->kerning = std::move(pairs);
    return *m_face->kerning;
}

std::optional<std::vector<OutlineContour>> Font::outline(std::uint32_t glyph) {
    const FT_Face ft = m_face->face.get();
    FT_Set_Transform(ft, nullptr, nullptr);
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
    if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    const FT_Outline& o = ft->glyph->outline;
    std::vector<OutlineContour> contours;
    int start = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        const int end = o.contours[c];
        if (end < start || end >= o.n_points) break;
        OutlineContour contour;
        for (int i = start; i <= end; ++i) {
            const int tag = FT_CURVE_TAG(o.tags[i]);
            const OutlinePoint::Tag t = tag == FT_CURVE_TAG_ON      ? OutlinePoint::Tag::On
                                        : tag == FT_CURVE_TAG_CUBIC ? OutlinePoint::Tag::Cubic
                                                                    : OutlinePoint::Tag::Conic;
            contour.push_back(OutlinePoint{static_cast<double>(o.points[i].x),
                                           static_cast<double>(o.points[i].y), t});
        }
        if (contour.size() >= 2) contours.push_back(std::move(contour));
        start = end + 1;
    }
    return contours;
}

namespace {

// The rows and columns of an image of `width` by `height` pixels, its top-left pixel `left` right
// of the origin and `top` above it, that lie inside `within` (all of them without a window).
struct ImagePart {
    std::int32_t first_row, end_row, first_column, end_column;
    bool empty() const { return end_row <= first_row || end_column <= first_column; }
};
ImagePart partInside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                     const PixelWindow* within) {
    if (within == nullptr) return ImagePart{0, height, 0, width};
    // Row r of the image is row r - top about the origin. In 64 bits: a window far off the
    // origin does not wrap.
    const auto clampTo = [](std::int64_t v, std::int32_t size) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, size));
    };
    return ImagePart{clampTo(std::int64_t{within->top} + top, height),
                     clampTo(std::int64_t{within->bottom} + top, height),
                     clampTo(std::int64_t{within->left} - left, width),
                     clampTo(std::int64_t{within->right} - left, width)};
}

// The part of an image being drawn, where FreeType's spans of coverage land.
struct SpanTarget {
    GlyphBitmap* image;
    ImagePart part;
    std::int32_t height;  // of the whole image
};

// Spans of row y (counted up from the whole image's bottom) kept where they meet the part.
void keepSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto& target = *static_cast<const SpanTarget*>(user);
    const int row = target.height - 1 - y;
    if (row < target.part.first_row || row >= target.part.end_row) return;
    std::uint8_t* out = target.image->bits.data() +
                        static_cast<std::size_t>(row - target.part.first_row) * target.image->pitch;
    for (const FT_Span& span : std::span(spans, static_cast<std::size_t>(count))) {
        const int from = std::max<int>(span.x, target.part.first_column);
        const int to = std::min<int>(span.x + span.len, target.part.end_column);
        if (from < to)
            std::memset(out + (from - target.part.first_column), span.coverage,
                        static_cast<std::size_t>(to - from));
    }
}

}  // namespace

std::optional<GlyphBitmap> Font::render(std::uint32_t glyph, double x_scale, double y_scale,
                                        double angle, bool antialiased, const PixelWindow* within) {
    const FT_Face ft = m_face->face.get();
    const double x_em = x_scale * ft->units_per_EM, y_em = y_scale * ft->units_per_EM;
    if (!(x_em > 0 && y_em > 0) || x_em > kLargestRenderedEm || y_em > kLargestRenderedEm)
        return std::nullopt;
    GlyphBitmap image;
    image.antialiased = antialiased;
    // Below a sixty-fourth of a pixel nothing shows.
    const auto x_size = static_cast<FT_F26Dot6>(std::lround(x_em * 64));
    const auto y_size = static_cast<FT_F26Dot6>(std::lround(y_em * 64));
    if (x_size < 1 || y_size < 1) return image;
    if (FT_Set_Char_Size(ft, x_size, y_size, 72, 72) != 0) return std::nullopt;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const auto c = static_cast<FT_Fixed>(std::lround(std::cos(radians) * 65536));
    const auto s = static_cast<FT_Fixed>(std::lround(std::sin(radians) * 65536));
    FT_Matrix turn{c, -s, s, c};
    FT_Set_Transform(ft, angle == 0 ? nullptr : &turn, nullptr);
    const FT_Int32 mode = antialiased ? FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP
                                      : FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    // Loaded first, then drawn: loading an outline sets the slot's image box, so that a glyph
    // wholly outside the window is never drawn. A glyph of 2,000 pixels an em takes megabytes.
    FT_Error error = FT_Load_Glyph(ft, glyph, mode);
    FT_Set_Transform(ft, nullptr, nullptr);
    if (error != 0) return std::nullopt;
    const FT_GlyphSlot slot = ft->glyph;
    const bool outline = slot->format == FT_GLYPH_FORMAT_OUTLINE;
    const auto preset_width = static_cast<std::int32_t>(slot->bitmap.width);
    const auto preset_height = static_cast<std::int32_t>(slot->bitmap.rows);
    ImagePart part =
        partInside(slot->bitmap_left, slot->bitmap_top, preset_width, preset_height, within);
    image.whole = part.first_row == 0 && part.end_row == preset_height && part.first_column == 0 &&
                  part.end_column == preset_width;
    if (outline && part.empty()) return image;
    // An antialiased glyph cut to a window takes its coverage as spans, the part kept alone:
    // no image of the whole glyph is made. The outline is placed as FreeType places it to draw
    // the whole image (its box's bottom left at 0, 0), so that the spans are those pixels. An
    // outline marked as overlapping itself is drawn oversampled by FreeType: whole, as before.
    if (antialiased && outline && !image.whole && (slot->outline.flags & FT_OUTLINE_OVERLAP) == 0) {
        image.left = slot->bitmap_left + part.first_column;
        image.top = slot->bitmap_top - part.first_row;
        image.width = part.end_column - part.first_column;
        image.height = part.end_row - part.first_row;
        image.pitch = image.width;
        image.bits.assign(
            static_cast<std::size_t>(image.pitch) * static_cast<std::size_t>(image.height), 0);
        FT_Outline_Translate(&slot->outline, -static_cast<FT_Pos>(slot->bitmap_left) * 64,
                             static_cast<FT_Pos>(preset_height - slot->bitmap_top) * 64);
        SpanTarget target{&image, part, preset_height};
        FT_Raster_Params params{};
        params.source = &slot->outline;
        params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
        params.gray_spans = keepSpans;
        params.user = &target;
        params.clip_box = FT_BBox{0, 0, preset_width, preset_height};
        if (FT_Outline_Render(slot->library, &slot->outline, &params) != 0) return std::nullopt;
        return image;
    }
    error = FT_Render_Glyph(slot, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    if (error != 0) return std::nullopt;
    const FT_Bitmap& b = slot->bitmap;
    if (b.pixel_mode != (antialiased ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO))
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(b.width),
               height = static_cast<std::int32_t>(b.rows);
    part = partInside(slot->bitmap_left, slot->bitmap_top, width, height, within);
    if (part.empty()) {
        image.whole = false;
        return image;
    }
    // An aliased image's columns are cut at whole bytes, so that its rows copy as they are.
    const std::int32_t unit = antialiased ? 1 : 8;
    part.first_column -= part.first_column % unit;
    part.end_column = std::min(width, (part.end_column + unit - 1) / unit * unit);
    image.whole = part.first_row == 0 && part.end_row == height && part.first_column == 0 &&
                  part.end_column == width;
    image.left = slot->bitmap_left + part.first_column;
    image.top = slot->bitmap_top - part.first_row;
    image.width = part.end_column - part.first_column;
    image.height = part.end_row - part.first_row;
    image.pitch = antialiased ? image.width : (image.width + 7) / 8;
    image.bits.resize(static_cast<std::size_t>(image.pitch) *
                      static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row =
            b.buffer + static_cast<std::ptrdiff_t>(part.first_row + y) * b.pitch;
        std::memcpy(image.bits.data() + static_cast<std::size_t>(y) * image.pitch,
                    row + part.first_column / unit, static_cast<std::size_t>(image.pitch));
    }
    return image;
}

char32_t shiftJisToUnicode(std::uint16_t code) {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    unsigned char out[8] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 2, out_left = sizeof out;
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || out_left != 4) return 0;
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
}

}  // namespace platform::fonts
