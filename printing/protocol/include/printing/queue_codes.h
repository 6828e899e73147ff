/*
 * Holds nothing but one-byte compile-time constants, so the code that writes a job file and the
 * code that reads it agree on the numbers without sharing any logic. The values are the format
 * itself: renaming a constant leaves job files as they are, while renumbering one changes what a
 * file written with the old number means. The groups follow use rather than strict numeric ranges,
 * and some numbers, such as 53 to 55, 76 and 104 to 127, have no name here.
 */
#pragma once
// The record codes of the job file (1 to 176), one name each: the job server's code table and
// preamble reader, its page layout and text reader, and the applications' job file writer all
// use these names.
#include "platform/base/types.h"

namespace printing {

// Drawing: each calls the drawing object's operation of the same name (17 and 20 do not).
inline constexpr BYTE kCodeArc = 1;
// Pop comes before push here (2, then 3), as it does for the transforms (42, 43) and the positions
// (147, 149); the clip codes run the other way, push 8 and pop 9. Go by the name, not by the order
// of a similar pair.
inline constexpr BYTE kCodeAttrsPop = 2;
inline constexpr BYTE kCodeAttrsPush = 3;
inline constexpr BYTE kCodeAttrsSetCur = 4;
inline constexpr BYTE kCodeBitmapContinueChunk = 5;
inline constexpr BYTE kCodeBitmapCreateChunk = 6;
inline constexpr BYTE kCodeBSpline = 7;
inline constexpr BYTE kCodeClipPush = 8;
inline constexpr BYTE kCodeClipPop = 9;
inline constexpr BYTE kCodeColorSet16Flag = 10;
inline constexpr BYTE kCodeColorSetDIX = 11;
inline constexpr BYTE kCodeColorSetGradient = 12;
inline constexpr BYTE kCodeColorSetPalette = 13;
inline constexpr BYTE kCodeColorSetRgbt = 14;
inline constexpr BYTE kCodeColorSetTran = 15;
inline constexpr BYTE kCodeCurve = 16;
// A different code from 72 to 74, which also carry Eps in their names: a switch that handles those
// does not reach this one.
inline constexpr BYTE kCodeEps = 17;
inline constexpr BYTE kCodeExtentSetDevice = 18;
inline constexpr BYTE kCodeFillMethodSet = 19;
inline constexpr BYTE kCode20 = 20;
inline constexpr BYTE kCodeLineTo = 21;
inline constexpr BYTE kCodeMixSet = 22;
inline constexpr BYTE kCodeMoveTo = 23;
inline constexpr BYTE kCodeLineRect = 24;
inline constexpr BYTE kCodeLineSetArrowScale = 25;
inline constexpr BYTE kCodeLineSetEnds = 26;
inline constexpr BYTE kCodeLineSetJoin = 27;
inline constexpr BYTE kCodeLineSetStyle = 28;
inline constexpr BYTE kCodePatternSet = 29;
inline constexpr BYTE kCodePenSetAngle = 30;
inline constexpr BYTE kCodePenSetHotSpot = 31;
inline constexpr BYTE kCodePenSetSize = 32;
inline constexpr BYTE kCodePenSetShape = 33;
inline constexpr BYTE kCodePoints = 34;
inline constexpr BYTE kCodePolyline = 35;
inline constexpr BYTE kCodeRectSqr = 36;
inline constexpr BYTE kCodeRectRnd = 37;
inline constexpr BYTE kCodeRefPointSet = 38;
inline constexpr BYTE kCodeRgnOpen = 39;
inline constexpr BYTE kCodeRgnDraw = 40;
inline constexpr BYTE kCodeRgnSetClip = 41;
inline constexpr BYTE kCodeTfmPop = 42;
inline constexpr BYTE kCodeTfmPush = 43;
inline constexpr BYTE kCodeTfmRotate = 44;
inline constexpr BYTE kCodeTfmScale = 45;
inline constexpr BYTE kCodeTfmSkew = 46;
inline constexpr BYTE kCodeTfmTranslate = 47;
// Not interchangeable with kCodeTfmSetPage, which is a code of its own, 98.
inline constexpr BYTE kCodeTfmSet = 48;
inline constexpr BYTE kCodeViewPortSet = 49;
inline constexpr BYTE kCodeTextureCreateAndSet = 50;
inline constexpr BYTE kCodeTextureSetReference = 51;
inline constexpr BYTE kCodeBitmapSet = 52;

// Glyph runs.
inline constexpr BYTE kCodeGlyphFont = 56;
inline constexpr BYTE kCodeGlyphOutline = 57;

// Page content: documents, pages, frames, embedded data, metafiles, links and text
// attributes. 61 is a pass-through file on a page and an anchored object inside a paragraph;
// 64 ends the preamble with the document's name and begins the document.
inline constexpr BYTE kCodePassThroughFile = 61;
// Defined from the other name, so that both keep one value if it is ever changed. One switch
// cannot carry both as case labels, since equal labels do not compile; a reader has to know
// whether it stands on a page or inside a paragraph to choose the meaning.
inline constexpr BYTE kCodeAnchoredObject = kCodePassThroughFile;
inline constexpr BYTE kCodeAnchoredFrame = 62;
inline constexpr BYTE kCodeText63 = 63;
inline constexpr BYTE kCodeDocumentName = 64;
inline constexpr BYTE kCodePageTransform = 65;
inline constexpr BYTE kCodePageBegin = 66;
inline constexpr BYTE kCodeColorMode = 67;
inline constexpr BYTE kCodeText68 = 68;
inline constexpr BYTE kCodeDocumentEnd = 69;
inline constexpr BYTE kCodePageRestore = 70;
inline constexpr BYTE kCodePageEnd = 71;
inline constexpr BYTE kCodeEpsBegin = 72;
inline constexpr BYTE kCodeEpsData = 73;
inline constexpr BYTE kCodeEpsEnd = 74;
inline constexpr BYTE kCodeSection = 75;
// The number in the name keeps it apart from kCodeAnchoredObject, which is 61.
inline constexpr BYTE kCodeAnchoredObject77 = 77;
inline constexpr BYTE kCodeTextMoveTo = 78;
inline constexpr BYTE kCodeTextAdvance = 79;
inline constexpr BYTE kCodeDeviceReset = 80;
inline constexpr BYTE kCodeRotate = 81;
inline constexpr BYTE kCodeRule = 82;
inline constexpr BYTE kCodeBoxBegin = 83;
inline constexpr BYTE kCodeBoxEnd = 84;
inline constexpr BYTE kCodeBoxDraw = 85;
inline constexpr BYTE kCodeTextDecoration = 87;
inline constexpr BYTE kCodeTextColor = 88;
inline constexpr BYTE kCodeMetafileBegin = 89;
inline constexpr BYTE kCodeMetafileData = 90;
inline constexpr BYTE kCodeMetafile = 91;
inline constexpr BYTE kCodeLinkArea = 92;
inline constexpr BYTE kCodeLinkStart = 93;
inline constexpr BYTE kCodeLinkEnd = 94;
inline constexpr BYTE kCodeLinkTarget = 95;
inline constexpr BYTE kCodeLinkTargetEnd = 96;
inline constexpr BYTE kCodeHighlightColor = 97;
inline constexpr BYTE kCodeTfmSetPage = 98;
inline constexpr BYTE kCodeGrid = 99;
inline constexpr BYTE kCodeScale = 100;
inline constexpr BYTE kCodeDecorationColor = 101;
inline constexpr BYTE kCodeSectionSetup = 102;
inline constexpr BYTE kCodePageItem = 103;

// The preamble: the job's paper, printer, paths and strings.
inline constexpr BYTE kCodeOrientation = 128;
// From 128 up the top bit of the code is set. Fetched through a signed char, 129 arrives as 129 -
// 256 = -127 and equals no constant here, so a byte must be a BYTE before it is compared.
inline constexpr BYTE kCodeUnits = 129;
inline constexpr BYTE kCodePaper = 130;
inline constexpr BYTE kCodePairA = 131;
inline constexpr BYTE kCodePairB = 132;
inline constexpr BYTE kCodeStringC = 133;
inline constexpr BYTE kCodeStringD = 134;
inline constexpr BYTE kCodePrinterStrings = 135;
inline constexpr BYTE kCodePaths = 136;
inline constexpr BYTE kCodeResolution = 137;
// The next number, 139, already belongs to text, while the settings blocks at 174 to 176 are
// preamble codes again. A range test from 128 to 138 would miss those blocks, and one from 128 to
// 176 would take in the text codes.
inline constexpr BYTE kCode138 = 138;

// Text: paragraphs, fonts, positions and the runs of a text frame.
inline constexpr BYTE kCodeParagraphFormat = 139;
inline constexpr BYTE kCodeLayer = 140;
inline constexpr BYTE kCodeFrameEnd = 141;
inline constexpr BYTE kCodeLineEnd = 142;
inline constexpr BYTE kCodeLayerZero = 143;
inline constexpr BYTE kCodeFontDefine = 144;
// Two above kCodeFontDefine, not one: 145 has no name.
inline constexpr BYTE kCodeFontSelect = 146;
inline constexpr BYTE kCodePositionPop = 147;
inline constexpr BYTE kCodeFramePosition = 148;
inline constexpr BYTE kCodePositionPush = 149;
inline constexpr BYTE kCodeBinding = 150;
inline constexpr BYTE kCodeCharsetMode = 151;
inline constexpr BYTE kCodeGap = 153;
inline constexpr BYTE kCodeGap154 = 154;
inline constexpr BYTE kCodeDeviceState = 156;
inline constexpr BYTE kCodeFlagsAndCopies = 157;
inline constexpr BYTE kCodeDeviceOptions = 158;
inline constexpr BYTE kCode159 = 159;
inline constexpr BYTE kCodeNestedParagraph = 160;
inline constexpr BYTE kCodeParagraphEnd = 161;
inline constexpr BYTE kCodeSubParagraph = 162;
inline constexpr BYTE kCodeBaselineShift = 163;
inline constexpr BYTE kCodeHangLastChar = 164;
inline constexpr BYTE kCodeParagraph165 = 165;
inline constexpr BYTE kCodeCharGrid = 166;
inline constexpr BYTE kCodeCharSpacing = 167;
inline constexpr BYTE kCodeLeaderTab = 168;
inline constexpr BYTE kCodeTextRun = 169;
inline constexpr BYTE kCodeTab = 170;
inline constexpr BYTE kCodeHorizontalGap = 171;
inline constexpr BYTE kCodeLineStart = 173;

// The preamble's settings blocks.
inline constexpr BYTE kCodePrintSettings = 174;
inline constexpr BYTE kCodePageDefinition = 175;
// The highest code. A table indexed directly by code needs 177 elements to reach it, because index
// 0 counts too.
inline constexpr BYTE kCodePdfOptions = 176;

}  // namespace printing
