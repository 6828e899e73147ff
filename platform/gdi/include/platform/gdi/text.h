#pragma once
// GDI fonts and text: the records, constants and calls, with Win32's names, values and results.
// Text of the "A" calls is Windows-1252, or Shift-JIS (lead bytes 0x81 to 0x9F and 0xE0 to 0xFC
// take the next byte with them) when the selected font's character set is SHIFTJIS_CHARSET.
// Glyphs are drawn aliased, as the device's own fonts would be.
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

inline constexpr int LF_FACESIZE = 32;

// The description of a font. Byte-exact: it is carried in job files and metafiles.
struct LOGFONTA {
    LONG lfHeight;       // > 0 cell height, < 0 em height, 0 a default height (logical units)
    LONG lfWidth;        // average character width, 0 for the face's own proportions
    LONG lfEscapement;   // baseline angle in tenths of a degree, counter-clockwise
    LONG lfOrientation;  // kept; glyphs turn with the escapement
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    // TMPF_FIXED_PITCH set means a variable-pitch font: Windows' own inverted rule.
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// The four name fields hold byte offsets from the start of the record to zero-terminated names
// that follow it, as GDI fills them.
struct OUTLINETEXTMETRICA {
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    INT otmsCharSlopeRise;
    INT otmsCharSlopeRun;
    INT otmItalicAngle;
    UINT otmEMSquare;
    INT otmAscent;
    INT otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    INT otmMacAscent;
    INT otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    INT otmsStrikeoutPosition;
    INT otmsUnderscoreSize;
    INT otmsUnderscorePosition;
    char* otmpFamilyName;
    char* otmpFaceName;
    char* otmpStyleName;
    char* otmpFullName;
};

struct KERNINGPAIR {
    WORD wFirst;
    WORD wSecond;
    INT iKernAmount;
};
static_assert(sizeof(KERNINGPAIR) == 8);

// What a printer driver answers to GETEXTENDEDTEXTMETRICS for the selected font. The master
// height and the scales are device units, the metrics after them font units (etmMasterUnits an
// em), offsets positive below the baseline except the strike-out's.
struct EXTTEXTMETRIC {
    SHORT etmSize;
    SHORT etmPointSize;  // twentieths of a point
    SHORT etmOrientation;
    SHORT etmMasterHeight;
    SHORT etmMinScale;
    SHORT etmMaxScale;
    SHORT etmMasterUnits;
    SHORT etmCapHeight;
    SHORT etmXHeight;
    SHORT etmLowerCaseAscent;
    SHORT etmLowerCaseDescent;
    SHORT etmSlant;  // tenths of a degree, clockwise
    SHORT etmSuperScript;
    SHORT etmSubScript;
    SHORT etmSuperScriptSize;
    SHORT etmSubScriptSize;
    SHORT etmUnderlineOffset;
    SHORT etmUnderlineWidth;
    SHORT etmDoubleUpperUnderlineOffset;
    SHORT etmDoubleLowerUnderlineOffset;
    SHORT etmDoubleUpperUnderlineWidth;
    SHORT etmDoubleLowerUnderlineWidth;
    SHORT etmStrikeOutOffset;
    SHORT etmStrikeOutWidth;
    WORD etmKernPairs;
    WORD etmKernTracks;
};
static_assert(sizeof(EXTTEXTMETRIC) == 52);

struct ABC {
    INT abcA;
    UINT abcB;
    INT abcC;
};
static_assert(sizeof(ABC) == 12);

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
static_assert(sizeof(GLYPHMETRICS) == 20);

// 16.16 fixed point, two's complement: fract is the low word.
struct FIXED {
    WORD fract;
    SHORT value;
};
static_assert(sizeof(FIXED) == 4);

struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
static_assert(sizeof(MAT2) == 16);

struct POINTFX {
    FIXED x;
    FIXED y;
};
static_assert(sizeof(POINTFX) == 8);

// GGO_NATIVE output: per contour a header (cb counts the header and its curves), then curves.
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;  // TT_POLYGON_TYPE
    POINTFX pfxStart;
};
static_assert(sizeof(TTPOLYGONHEADER) == 16);

struct TTPOLYCURVE {
    WORD wType;  // TT_PRIM_LINE or TT_PRIM_QSPLINE
    WORD cpfx;
    POINTFX apfx[1];
};
static_assert(sizeof(TTPOLYCURVE) == 12);

inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// GetGlyphOutline formats and record types.
inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr UINT GGO_NATIVE = 2;
inline constexpr UINT GGO_BEZIER = 3;
inline constexpr DWORD TT_POLYGON_TYPE = 24;
inline constexpr WORD TT_PRIM_LINE = 1;
inline constexpr WORD TT_PRIM_QSPLINE = 2;
inline constexpr WORD TT_PRIM_CSPLINE = 3;

// Text alignment.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
inline constexpr UINT TA_MASK = TA_BASELINE + TA_CENTER + TA_UPDATECP;

// ExtTextOut options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// Weights.
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_HEAVY = 900;

// Character sets.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE HANGEUL_CHARSET = 129;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;
inline constexpr BYTE OEM_CHARSET = 255;

// Precision, quality, pitch and family.
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_DEVICE_PRECIS = 5;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

// Stock fonts and the object type.
inline constexpr int OEM_FIXED_FONT = 10;
inline constexpr int ANSI_FIXED_FONT = 11;
inline constexpr int ANSI_VAR_FONT = 12;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEVICE_DEFAULT_FONT = 14;
inline constexpr int SYSTEM_FIXED_FONT = 16;
inline constexpr int DEFAULT_GUI_FONT = 17;
inline constexpr DWORD OBJ_FONT = 6;

// The escape that answers a printer font's scaling shift.
inline constexpr int GETSCALINGFACTOR = 14;

PLATFORM_GDI_EXPORT HFONT CreateFontA(int height, int width, int escapement, int orientation,
                                      int weight, DWORD italic, DWORD underline, DWORD strike_out,
                                      DWORD char_set, DWORD out_precision, DWORD clip_precision,
                                      DWORD quality, DWORD pitch_and_family, const char* face);
PLATFORM_GDI_EXPORT HFONT CreateFontIndirectA(const LOGFONTA* font);

// Metrics of the font selected into the DC, in the DC's logical units.
PLATFORM_GDI_EXPORT BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* out);
// The size needed when `out` is null; 0 when `size` is too small or the DC has no outline font.
PLATFORM_GDI_EXPORT UINT GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* out);
PLATFORM_GDI_EXPORT int GetTextFaceA(HDC hdc, int size, char* out);
PLATFORM_GDI_EXPORT BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths);
PLATFORM_GDI_EXPORT BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, INT* widths);
PLATFORM_GDI_EXPORT BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, ABC* widths);
// Pairs of the font's kern table between characters of the DC's code page; with `pairs` null
// the number of pairs.
PLATFORM_GDI_EXPORT DWORD GetKerningPairsA(HDC hdc, DWORD count, KERNINGPAIR* pairs);
PLATFORM_GDI_EXPORT DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics,
                                           DWORD size, void* buffer, const MAT2* matrix);
PLATFORM_GDI_EXPORT BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size);
// How many characters fit in max_extent (when `fit` is given) and the extent after each.
PLATFORM_GDI_EXPORT BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int max_extent,
                                               INT* fit, INT* extents, SIZE* size);

PLATFORM_GDI_EXPORT UINT SetTextAlign(HDC hdc, UINT align);
PLATFORM_GDI_EXPORT UINT GetTextAlign(HDC hdc);
PLATFORM_GDI_EXPORT int SetTextCharacterExtra(HDC hdc, int extra);
PLATFORM_GDI_EXPORT int GetTextCharacterExtra(HDC hdc);
// Spreads `extra` logical units over the next output's `breaks` break characters.
PLATFORM_GDI_EXPORT BOOL SetTextJustification(HDC hdc, int extra, int breaks);
PLATFORM_GDI_EXPORT BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count);
PLATFORM_GDI_EXPORT BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect,
                                     const char* text, UINT count, const INT* dx);
// UTF-16 text, drawn and measured by code point whatever the font's code page (a surrogate pair
// is one character); `dx` and `extents` have one entry per UTF-16 unit.
PLATFORM_GDI_EXPORT BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count);
PLATFORM_GDI_EXPORT BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect,
                                     const WCHAR* text, UINT count, const INT* dx);
PLATFORM_GDI_EXPORT BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int count, SIZE* size);
PLATFORM_GDI_EXPORT BOOL GetTextExtentExPointW(HDC hdc, const WCHAR* text, int count,
                                               int max_extent, INT* fit, INT* extents, SIZE* size);
// The glyph of each character; with GGI_MARK_NONEXISTING_GLYPHS 0xFFFF where the font has none.
inline constexpr DWORD GGI_MARK_NONEXISTING_GLYPHS = 0x0001;
PLATFORM_GDI_EXPORT DWORD GetGlyphIndicesA(HDC hdc, const char* text, int count, WORD* indexes,
                                           DWORD flags);
// The colour the device shows for `colour`.
PLATFORM_GDI_EXPORT COLORREF GetNearestColor(HDC hdc, COLORREF colour);
