#pragma once
// CDKBASE: the drawing object. It owns one drawing context (DKPS) and one re-entrant lock; device
// classes derive from it and bind it to an output. Every public method except the lock-free
// queries holds the lock for its whole duration and answers DKERR_NOTINIT (or does nothing, or
// writes zeros) while the object is not initialised.
#include <mutex>

#include "drawkit/context.h"

class CTexture;
class CTextureList;

class DRAWKIT_EXPORT CDKBASE {
public:
    explicit CDKBASE(int dual);
    CDKBASE(const CDKBASE&) = delete;
    CDKBASE& operator=(const CDKBASE&) = delete;

    // Virtual operations, in slot order after the destructor.
    virtual ~CDKBASE();
    virtual HDC DCQuery();
    virtual unsigned char QueryType() = 0;
    virtual int TfmPop();

    // Drawing object, context and flags.
    int DisplayChange(unsigned short, unsigned short, DKLONG, DKLONG);
    void DpiQuery(unsigned short*, unsigned short*);
    void DpiSet(unsigned short, unsigned short);
    void MaxQuery(DKLONG*, DKLONG*);
    void MaxSet(DKLONG, DKLONG);
    void MinQuery(DKLONG*, DKLONG*);
    void MinSet(DKLONG, DKLONG);
    DKULONG FlagsQuery();
    DKULONG FlagsSet(int, DKULONG);
    DKULONG QueryClientData();
    DKULONG SetClientData(DKULONG);
    void PositionQuery(tagWTFMPOINT*);
    unsigned char BmColorEnhanceQuery();
    void BmColorEnhanceSet(unsigned char);
    void BitmapSetDiffuseGamma(int, unsigned char);

    // Hooks and the abort callback.
    int AppQueryAbortCall();
    void AppQueryAbortSetFunc(DKABORTPROC);

    // Transforms, extents, viewports and coordinate conversion.
    int TfmPush();
    void TfmQuery(unsigned char, CTFMMATRIX*);
    int TfmRotate(unsigned char, unsigned char, float, float);
    int TfmRotateAngle(unsigned char, unsigned char, float);
    int TfmScale(unsigned char, unsigned char, float, float);
    int TfmScaleInt(unsigned char, unsigned char, DKLONG, DKLONG, DKLONG, DKLONG);
    int TfmSet(unsigned char, unsigned char, const CTFMMATRIX*);
    int TfmSetPage(DKLONG, DKLONG, DKLONG, DKLONG, int);
    int TfmSkew(unsigned char, unsigned char, tagWTFMFPOINT*, tagWTFMFPOINT*);
    int TfmTranslate(unsigned char, unsigned char, double, double);
    void ExtentQueryClip(tagWDKRECT*);
    void ExtentQueryDevice(tagWDKRECT*);
    void ExtentQueryPage(tagWDKRECT*);
    int ExtentSetDevice(unsigned char, const tagWDKRECT*);
    int ExtentSetPage(const tagWDKRECT*);
    void OffsetQuery(DKLONG*, DKLONG*);
    void OffsetSet(DKLONG, DKLONG);
    void PageSetOrientation(unsigned char);
    void PageSetUnits(unsigned char);
    void ViewPortQuery(unsigned char, int*, tagWDKRECT*);
    int ViewPortSet(unsigned char, int, const tagWDKRECT*);
    int PointsConvert(unsigned char, unsigned char, const tagWTFMPOINT*, DKULONG, tagWTFMPOINT*, int);
    void PointsInvTransform(tagWTFMPOINT*, DKULONG, int);
    void PointsTransform(tagWTFMPOINT*, DKULONG, int);
    void ScalarToDevice(DKLONG, DKLONG*, DKLONG*);

    // Attributes.
    void AttrsFlush(int);
    int AttrsPop();
    int AttrsPush();
    void AttrsQueryCur(unsigned char*, unsigned char*);
    void AttrsReset();
    void AttrsSetCur(unsigned char, unsigned char);
    void AttrsSetDefault();
    int ColorQuery16Flag();
    unsigned char ColorQueryEnhance();
    int ColorQueryIsDIX();
    int ColorQueryIsPalette();
    int ColorQueryIsTran(int, unsigned char);
    DKULONG ColorQueryNumber();
    int ColorQueryPalette(unsigned short, unsigned char, unsigned char**);
    void ColorQueryRgbt8(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int, unsigned char);
    void ColorSet16Flag(int);
    int ColorSetDDX(const unsigned char*, const unsigned char*, const unsigned char*, const unsigned char*, unsigned char);
    int ColorSetDIX(const unsigned char*, const unsigned char*, const unsigned char*, unsigned char);
    int ColorSetIndex(unsigned char, int, unsigned char);
    int ColorSetPalette(unsigned char, const unsigned char*, unsigned short);
    int ColorSetRgbt(unsigned short, unsigned short, unsigned short, unsigned short, int, unsigned char, unsigned char);
    int ColorSetTran(unsigned short, int, unsigned char);
    void ColorTransferDIX(unsigned char*, unsigned char*, unsigned char*);
    unsigned char FillMethodQuery(unsigned char);
    void FillMethodSet(unsigned char, unsigned char);
    unsigned char LineQueryInitEnd(unsigned char);
    unsigned char LineQueryTermEnd(unsigned char);
    unsigned char LineQueryJoin(unsigned char);
    int LineQueryIsStyle(unsigned char);
    int LineQueryStyle(unsigned short**, unsigned short*, unsigned char*, unsigned char*, unsigned char);
    unsigned char LineQueryStyleIndex(unsigned char);
    void LineSetArrowScale(float);
    void LineSetEnds(unsigned char, unsigned char, unsigned char);
    void LineSetJoin(unsigned char, unsigned char);
    int LineSetStyle(const unsigned short*, unsigned short, unsigned char, unsigned char, unsigned char);
    int LineSetStyleOffset(DKLONG, unsigned char);
    unsigned char MixQuery(unsigned char);
    void MixSet(unsigned char, unsigned char);
    int PatternQuery(unsigned char**, DKULONG*, DKULONG*, unsigned char*, unsigned char*, unsigned char);
    unsigned char PatternQueryIndex(unsigned char);
    int PatternQueryIs(unsigned char);
    int PatternSet(const unsigned char*, DKULONG, DKULONG, unsigned char, unsigned char, unsigned char);
    int PenQueryShape(unsigned char*, tagWTFMPOINT**, DKULONG*, unsigned char);
    void PenQuerySize(unsigned short*, unsigned short*, unsigned char);
    void PenSetAngle(float, unsigned char);
    int PenSetHotSpot(unsigned char, unsigned char);
    int PenSetShape(unsigned char, const tagWTFMPOINT*, DKULONG, unsigned char);
    int PenSetSize(unsigned short, unsigned short, unsigned char);
    int RefPointSet(DKLONG, DKLONG);
    unsigned char SRV2LineSetStyle(unsigned char, unsigned char);
    unsigned char SRV2PatternSet(unsigned char, unsigned char);
    void SRV2AttrsSetFill(DKULONG, DKULONG, unsigned char, unsigned char);
    void SRV2AttrsSetLine(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char, unsigned char, unsigned char, unsigned short, unsigned short, unsigned char);

    // Gradients.
    void ColorQueryGradient2Rgbt8Packed(unsigned char*, DKULONG*, DKULONG*, unsigned short*, float*, unsigned short*, unsigned short*, unsigned char*, unsigned char);
    int ColorQueryIsGradient(unsigned char);
    int ColorSetGradient(unsigned char, const unsigned short*, unsigned short, const unsigned short*, float, unsigned short, unsigned short, unsigned char, const tagWDKRECT*, unsigned char);
    int ColorSetGradient2Rgbt8Packed(unsigned char, DKULONG, DKULONG, unsigned short, float, unsigned short, unsigned short, unsigned char, const tagWDKRECT*, unsigned char);
    void ColorSetGradientMaxBands(unsigned char);
    void ColorSetGradientMethod(unsigned char);

    // Current point.
    int MoveTo(DKLONG, DKLONG);

    // Curves, arcs and B-splines.
    int Arc(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float, unsigned short);
    int ArcToDeviceExtent(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float, unsigned short, tagWDKRECT*);
    int ArcToDevicePolyline(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float, unsigned short, tagWTFMPOINT**, DKULONG*);
    int BSpline(unsigned short, tagWTFMPOINT*, DKULONG);
    int Curve(unsigned short, tagWTFMPOINT*, DKULONG);
    int CurveToDeviceExtent(unsigned short, tagWTFMPOINT*, DKULONG, tagWDKRECT*);

    // Points, polylines, rectangles and glyph bitmaps.
    int Points(unsigned short, tagWTFMPOINT*, DKULONG);
    int Polyline(unsigned short, tagWTFMPOINT*, DKULONG);
    void PolylineQuery(tagWDKPOLYLINEINFO**);
    int PolylineToDeviceExtent(unsigned short, tagWTFMPOINT*, DKULONG, tagWDKRECT*);
    int RectRnd(unsigned short, DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG);
    int RectRndToDeviceExtent(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, tagWDKRECT*);
    int RectSqr(unsigned short, DKLONG, DKLONG, DKLONG, DKLONG);
    int CharBlt(const tagWDKRECT*, const unsigned char*);

    // Lines.
    int LineTo(DKLONG, DKLONG);
    int LineRect(DKLONG, DKLONG, DKLONG, DKLONG, int);

    // Clipping.
    int ClipPop();
    int ClipPush();
    int ClipQueryRgn(tagWDKREGION**);
    int RgnSetClip();
    int RgnSetThisClip(const tagWDKREGION*);

    // Regions.
    tagWDKREGION* RgnClose();
    int RgnDraw(unsigned short);
    int RgnDrawThis(unsigned short, const tagWDKREGION*);
    int RgnOpen();
    int RgnToMask(const tagWDKREGION*, DKULONG*, unsigned char**);

    // Text path.
    int TextPathChar(unsigned short, DKULONG, DKLONG, int, tagWTFMPOINT*, float*);
    int TextPathClose();
    void TextPathDelete();
    DKULONG TextPathLength();
    int TextPathOpen(CTFMMATRIX*);

    // Textures and bitmap fills.
    void BitmapQuery(unsigned short*, unsigned char*, float*, DKULONG*, unsigned char);
    int BitmapQueryIs(unsigned char);
    int BitmapSet(unsigned char, unsigned short, float, DKULONG, DKULONG, unsigned char, unsigned char, const unsigned char*, DKULONG, unsigned char);
    int TextureCreate(unsigned short, DKULONG, DKULONG, unsigned char, unsigned char, const unsigned char*, const unsigned char*, void**);
    int TextureCreateAndSet(unsigned char, unsigned short, DKULONG, DKULONG, unsigned char, unsigned char, const unsigned char*, const unsigned char*, unsigned char);
    void TextureQuery(unsigned short*, unsigned char*, unsigned char);
    int TextureQueryIs(unsigned char);
    unsigned char TextureQueryReference(unsigned char);
    void TextureSet(unsigned char, void*, unsigned char);
    void TextureSetReference(unsigned char, unsigned short, unsigned short, unsigned short, unsigned short, unsigned char);
    static CTextureList* GetTextureList();
    static int AddTexture(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char*, DKULONG, unsigned char*, unsigned short, DKULONG*, char*, int, DKLONG, unsigned short*);
    static CTexture* QueryTexture(unsigned short);
    static int QueryTextureDominantColor(unsigned short, DKULONG*);
    static void ResetTextureUseFlags();
    static unsigned short GetTextureIDFromFileID(DKLONG);
    static unsigned short GetTextureIDFromFilename(char*);
    static int IsTexture(unsigned short);
    static int IsPicture(unsigned short);
    static int TextureMakeGray(unsigned short, unsigned short*);
    static int TextureMakeBlackAndWhite(unsigned short, unsigned int, unsigned short*);
    static int TextureInvert(unsigned short, unsigned short*);
    static int TextureContrast(unsigned short, unsigned short*, int);
    static int TextureBrightness(unsigned short, unsigned short*, int);

    // Bitmap objects and placement.
    void BitmapDelete(void*);
    int BitmapGet(const tagWDKRECT*, int, unsigned char*, unsigned char**, unsigned short*, void**);
    int BitmapPut(const void*, const unsigned char*);
    int BitmapToDevice(const void*, void**);

    // Bitmap creation and banded placement.
    int BitmapContinueChunk(DKULONG, DKULONG, unsigned char, const unsigned char*, const unsigned char*);
    int BitmapCreate(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, unsigned char, unsigned char, const unsigned char*, void**, const unsigned char*, unsigned short, const unsigned char*, unsigned char**);
    int BitmapCreateChunk(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, DKULONG, unsigned char, DKULONG, const unsigned char*, const unsigned char*, unsigned short, const unsigned char*);
    int BitmapCreateUnXformed(DKLONG, DKLONG, DKULONG, DKULONG, unsigned char, const unsigned char*, void**, const unsigned char*, unsigned short, const unsigned char*, unsigned char**);
protected:
    void _PSSetType(unsigned char);
    int _PSAssociate();
    void _InFuncsSet(void**, unsigned short*, unsigned short);
    // Validity word: DKOK while initialised.
    DKULONG m_valid;
    // 1 when the object keeps two fill and two line slots.
    DKULONG m_dual;
    // The drawing context; null when creating it failed.
    DKPS* m_ps;
    // Held for the whole of every public call; re-entrant so hooks may call back in.
    std::recursive_mutex m_lock;
    DKULONG m_client_data;
};

// 1 when every palette entry (red, green, blue, flag) has equal red, green and blue.
DRAWKIT_EXPORT int dkPaletteIsGray(const unsigned char* entries, unsigned short count);
