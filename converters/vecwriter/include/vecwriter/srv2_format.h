#pragma once
// The SRV2 vector file the writer makes: a fixed prefix, then records of a class byte, a type
// byte, an extension size and a body size (one byte below 255, else FF and a word; FF and a word
// with the top bit set for a 31-bit size), then the body. Coordinates in bodies are 16-bit, or
// 32-bit 16.16 values when the picture start says so.
#include <cstdint>

enum Srv2RecordType : std::uint8_t {
    kSrv2PictureStart = 1,
    kSrv2PictureEnd = 2,
    kSrv2HeaderText = 3,
    kSrv2HeaderValues = 5,
    kSrv2DashDefinition = 8,
    kSrv2PatternDefinition = 9,  // a pattern brush, or the two bitmaps of a fill pattern
    kSrv2Values = 11,
    kSrv2ColourTable = 12,
    kSrv2WideColourTable = 13,
    kSrv2BitmapData = 14,
    kSrv2TextStream = 15,
    kSrv2Picture755 = 16,
    kSrv2Picture756 = 17,
    kSrv2Data = 18,
    kSrv2Polyline = 21,
    kSrv2Curve = 22,
    kSrv2CurveTriples = 23,
    kSrv2Rectangle = 24,
    kSrv2Ellipse = 25,  // and arcs
    kSrv2PolygonSet = 26,
    kSrv2Bitmap = 27,
    kSrv2Text = 28,
    kSrv2TextBox = 29,
    kSrv2TextFrame = 30,
    kSrv2PictureFrame = 31,
    kSrv2Group = 32,
    kSrv2ImageList = 33,
    kSrv2LineColour = 37,
    kSrv2WideLineColour = 38,
    kSrv2LineBackground = 39,
    kSrv2WideLineBackground = 40,
    kSrv2DashId = 41,
    kSrv2LinePatternId = 42,
    kSrv2PenSize = 43,
    kSrv2WidePenSize = 44,
    kSrv2LineEnds = 45,
    kSrv2LineCap = 46,
    kSrv2FillColours = 49,
    kSrv2WideFillColours = 50,
    kSrv2FillBackground = 51,
    kSrv2WideFillBackground = 52,
    kSrv2FillPatternId = 53,
    kSrv2HeaderFlags = 56,
    kSrv2Units = 57,
};

// The class of definitions and attribute records.
inline constexpr std::uint8_t kSrv2ResourceClass = 4;
