#pragma once
// The layout of the intermediate records: their types, the attribute block that opens every
// drawing record, and the byte offsets of the fields each record type carries after it. Every
// field is little-endian; a Fix is a 32-bit 16.16 number, a point is x and y as Fix followed by
// four bytes left as they are, a rectangle is two corners as Fix (x1, y1, x2, y2).
#include <cstddef>
#include <cstdint>

// Intermediate record types.
enum WcvtRecordType : std::uint8_t {
    kWcvtBeginPicture = 0,
    kWcvtHeaderValues = 1,
    kWcvtFillStyle = 2,
    kWcvtHeaderText = 3,
    kWcvtPictureFrame = 4,
    kWcvtPicture755 = 5,
    kWcvtPicture756 = 6,
    kWcvtEndGroup = 7,
    kWcvtBeginGroup = 8,
    kWcvtEndGroupAlt = 9,
    kWcvtBeginPolygonSet = 10,
    kWcvtEndPolygonSet = 11,
    kWcvtLine = 12,
    kWcvtUnused13 = 13,
    kWcvtRectangle = 14,
    kWcvtEllipse = 15,
    kWcvtArc = 16,
    kWcvtPolygon = 17,
    kWcvtMarkers = 18,
    kWcvtCurve = 19,
    kWcvtCurveTriples = 20,
    kWcvtText = 21,
    kWcvtTextFrame = 22,
    kWcvtTextBox = 23,
    kWcvtImageFrame = 24,
    kWcvtBitmap = 25,
    kWcvtColourTable = 26,
    kWcvtEmbedHeader = 27,
    kWcvtEmbedBegin = 28,
    kWcvtEmbedEnd = 29,
    kWcvtUnused30 = 30,
    kWcvtEndPicture = 31,
    kWcvtTextStream = 32,
    kWcvtBitmapDataBegin = 33,
    kWcvtBitmapData = 34,
    kWcvtColourEntries = 35,
    kWcvtRawData = 36,
    kWcvtPoints = 37,
    kWcvtPointTriples = 38,
    kWcvtUnused39 = 39,
    kWcvtPatternBrush = 40,
    kWcvtHeaderFlags = 41,
};

// Byte offsets inside the 201-byte attribute block that opens every drawing record.
namespace wcvt_attr {
inline constexpr std::size_t kSize = 201;
inline constexpr std::size_t kFlags = 0;      // 32-bit
inline constexpr std::size_t kTransform = 4;  // 16-bit flags then Fix64 values
inline constexpr std::size_t kTransformSize = 68;
inline constexpr std::size_t kLinePatternFlags = 74;
inline constexpr std::size_t kLinePatternId = 76;
inline constexpr std::size_t kLineColour = 78;
inline constexpr std::size_t kLineBackground = 86;
inline constexpr std::size_t kLinePattern = 94;
inline constexpr std::size_t kDashFlags = 102;
inline constexpr std::size_t kDashId = 103;
inline constexpr std::size_t kLineCap = 104;
inline constexpr std::size_t kDash = 105;  // 16-bit count, then up to 20 lengths
inline constexpr std::size_t kPenWidthX = 147;
inline constexpr std::size_t kPenWidthY = 151;
inline constexpr std::size_t kLineEndStart = 155;
inline constexpr std::size_t kLineEndEnd = 156;
inline constexpr std::size_t kFillFlags = 157;
inline constexpr std::size_t kFillPatternId = 159;
inline constexpr std::size_t kFillColour1 = 161;
inline constexpr std::size_t kFillColour2 = 169;
inline constexpr std::size_t kFillPattern = 177;
inline constexpr std::size_t kGradient = 185;
inline constexpr std::size_t kValues = 189;  // three 32-bit values

inline constexpr std::uint32_t kFlagOutline = 1u << 2;
inline constexpr std::uint32_t kFlagFill = 1u << 3;
inline constexpr std::uint32_t kFlagGradient = 1u << 5;
}  // namespace wcvt_attr

// The fields of each record type, by offset in the record's data.
namespace wcvt_rec {
inline constexpr std::size_t kPointSize = 12;
// Inside a rectangle.
inline constexpr std::size_t kX1 = 0, kY1 = 4, kX2 = 8, kY2 = 12;
// The fields that follow the attribute block most often.
inline constexpr std::size_t kBox = wcvt_attr::kSize;   // rectangle
inline constexpr std::size_t kFrom = wcvt_attr::kSize;  // point
inline constexpr std::size_t kCount = 217;  // 16-bit count of the point records that follow

namespace begin_picture {
inline constexpr std::size_t kUnits = 201;       // kThousandths, else 1200 units an inch
inline constexpr std::size_t kColourBits = 202;  // 16-bit
inline constexpr std::size_t kFrame = 204;
inline constexpr std::size_t kBounds = 220;
inline constexpr std::size_t kResolutionX = 236;
inline constexpr std::size_t kResolutionY = 240;
inline constexpr std::size_t kOptions = 244;  // 32-bit
inline constexpr std::size_t kSize = 248;
inline constexpr std::uint8_t kThousandths = 31;
}  // namespace begin_picture

namespace header_values {
inline constexpr std::size_t kValues = 201;  // six Fix
inline constexpr std::size_t kWord = 225;
inline constexpr std::size_t kSize = 227;
}  // namespace header_values

namespace header_text {
inline constexpr std::size_t kFirst = 201, kSecond = 205;  // Fix
inline constexpr std::size_t kWord = 209;
inline constexpr std::size_t kValues = 211;  // four Fix
inline constexpr std::size_t kLength = 227;  // count of 16-bit characters, then a closing byte
inline constexpr std::size_t kCharacters = 229;
}  // namespace header_text

namespace header_flags {
inline constexpr std::size_t kFirst = 201;
inline constexpr std::size_t kValues = 202;  // six Fix
inline constexpr std::size_t kLast = 226;    // two bytes
inline constexpr std::size_t kSize = 228;
}  // namespace header_flags

// Begin group, text box: a rectangle.
inline constexpr std::size_t kBoxRecordSize = 217;

namespace line {
inline constexpr std::size_t kFrom = 201, kTo = 213;  // points
inline constexpr std::size_t kSize = 225;
}  // namespace line

// Polygon, curve, curve triples, markers: the count of the points that follow.
inline constexpr std::size_t kPointListSize = 219;

namespace rectangle {
inline constexpr std::size_t kCornerHeight = 217, kCornerWidth = 221;  // Fix
inline constexpr std::size_t kSize = 225;
}  // namespace rectangle

namespace ellipse {
inline constexpr std::size_t kCentre = 217;  // point
inline constexpr std::size_t kRadiusX = 229, kRadiusY = 233;
inline constexpr std::size_t kSize = 237;
}  // namespace ellipse

namespace arc {
inline constexpr std::size_t kKind = 217;  // 16-bit; 1 a chord, 0 a pie or an open arc
inline constexpr std::size_t kCentre = 219;
inline constexpr std::size_t kRadiusX = 231, kRadiusY = 235;
inline constexpr std::size_t kStart = 239, kEnd = 251;  // points
inline constexpr std::size_t kSize = 263;
}  // namespace arc

namespace text {
inline constexpr std::size_t kOrigin = 201;  // point
inline constexpr std::size_t kHorizontal = 213, kVertical = 214;
inline constexpr std::size_t kSize = 215;
}  // namespace text

namespace text_frame {
inline constexpr std::size_t kFlags = 217;  // 16-bit
inline constexpr std::size_t kHorizontal = 219, kVertical = 220;
inline constexpr std::size_t kWord = 221;
inline constexpr std::size_t kSize = 223;
}  // namespace text_frame

namespace picture_frame {
inline constexpr std::size_t kBytes = 217;  // three bytes
inline constexpr std::size_t kSize = 220;
}  // namespace picture_frame

namespace image_frame {
inline constexpr std::size_t kForm = 233;  // 16-bit
inline constexpr std::size_t kSize = 235;
}  // namespace image_frame

namespace embed_header {
inline constexpr std::size_t kCount = 217;
inline constexpr std::size_t kEntries = 219;  // entries of kEntrySize
inline constexpr std::size_t kEntrySize = 7;  // kind, 16-bit flags, two 16-bit values
}  // namespace embed_header

namespace bitmap {
inline constexpr std::size_t kWidth = 217, kHeight = 219;
inline constexpr std::size_t kResolutionX = 221, kResolutionY = 223;
inline constexpr std::size_t kBits = 225;
inline constexpr std::size_t kFlag = 226;  // 1 from the reader
inline constexpr std::size_t kSize = 227;
}  // namespace bitmap

// Colour table, colour entries: first index, count, then entries of four 16-bit components.
namespace colours {
inline constexpr std::size_t kStart = 0, kCount = 2, kEntries = 4;
inline constexpr std::size_t kEntrySize = 8;
}  // namespace colours

// Points, point triples: a count, then points.
namespace points {
inline constexpr std::size_t kCount = 0, kPoints = 2;
}  // namespace points

// Text stream, picture 755 and 756: a stream handle, for text then a 16-bit form.
namespace stream {
inline constexpr std::size_t kHandle = 0, kForm = 4;
}  // namespace stream

namespace pattern_brush {
inline constexpr std::size_t kId = 0, kWidth = 2, kHeight = 4, kResolutionX = 6, kResolutionY = 8,
                             kBits = 10;
inline constexpr std::size_t kFlag = 12;  // 1 from the reader
inline constexpr std::size_t kSize = 13;
}  // namespace pattern_brush
}  // namespace wcvt_rec
