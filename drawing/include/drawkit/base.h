/*
 * Gives callers one abstract object for drawing: they first set transforms, clipping and
 * attributes, then draw, and a device class supplies the output. The calls communicate through the
 * context behind m_ps, where the attribute, transform and clip stacks, the current point and any
 * open region, text path or banded bitmap stay in force between calls. What a drawing call
 * produces therefore depends on the calls made before it. Device classes use the protected members
 * to install hooks and associate the context with their device. The static texture calls stand
 * apart, since they work without any object.
 */
#pragma once
// CDKBASE: the drawing object. It owns one drawing context (DKPS) and one re-entrant lock; device
// classes derive from it and bind it to an output. Every public method except the lock-free
// queries holds the lock for its whole duration and answers DKERR_NOTINIT (or does nothing, or
// writes zeros) while the object is not initialised.
#include <cstddef>
#include <mutex>

#include "drawkit/context.h"

// Naming the two types is enough here because the interface passes them only by pointer; code that
// looks inside a texture needs the full definition.
class CTexture;
class CTextureList;

class DRAWKIT_EXPORT CDKBASE {
public:
    // A constructor has no result to report failure with, so a context that could not be created
    // shows up as a null m_ps.
    explicit CDKBASE(int dual);
    // m_ps is a single owned pointer, so a copy would give one context two owners, and the mutex
    // cannot be copied either. Deleting the copy operations also suppresses moves, which keeps
    // DKPS::owner pointing at the right object.
    CDKBASE(const CDKBASE&) = delete;
    CDKBASE& operator=(const CDKBASE&) = delete;

    // Virtual operations, in slot order after the destructor.
    virtual ~CDKBASE();
    // DKPS::device_handle is an HDC for a Windows device but a pixel buffer for a raster, so it
    // must not be taken for an HDC without knowing the device. Keep the order of the virtual
    // functions: moving one changes the slots that separately built device classes rely on.
    virtual HDC DCQuery();
    // Being pure, this makes CDKBASE abstract, and it must not be called from the base constructor
    // or destructor, when no override is in place.
    virtual unsigned char QueryType() = 0;
    // TfmPop is the one stack operation that is virtual. A device class can override it and be
    // reached through a CDKBASE pointer, while a TfmPush declared in a derived class would merely
    // hide the base one.
    virtual int TfmPop();

    // Drawing object, context and flags.
    int DisplayChange(unsigned short dpi_x, unsigned short dpi_y, DKLONG max_x, DKLONG max_y);
    void DpiQuery(unsigned short* x, unsigned short* y);
    // Other context values derive from the resolution and must stay in step with it. DKPS::aspect
    // is the smaller over the larger, so 600 by 300 dpi gives 0.5, and pen_unit counts pixels per
    // 1/48 inch, so 480 dpi gives 10.
    void DpiSet(unsigned short x, unsigned short y);
    void MaxQuery(DKLONG* x, DKLONG* y);
    void MaxSet(DKLONG x, DKLONG y);
    void MinQuery(DKLONG* x, DKLONG* y);
    void MinSet(DKLONG x, DKLONG y);
    DKULONG FlagsQuery();
    // Bits outside DKF_PUBLIC (0xFFF00030) are out of reach here. DKF_RESAMPLE, 0x00100000, lies
    // inside the mask, but DKF_DUAL, 0x00080000, and DKF_RGNOPEN, 0x00000100, do not, so a caller
    // cannot upset the state the context tracks for itself.
    DKULONG FlagsSet(int set, DKULONG bits);
    DKULONG QueryClientData();
    DKULONG SetClientData(DKULONG data);
    void PositionQuery(tagWTFMPOINT* point);
    unsigned char BmColorEnhanceQuery();
    void BmColorEnhanceSet(unsigned char mode);
    // The values belong to DKPS::bm_dither, which has just two entries: 0 for 1-bit targets and 1
    // for 4-bit and 8-bit targets.
    void BitmapSetDiffuseGamma(int which, unsigned char value);

    // Hooks and the abort callback.
    int AppQueryAbortCall();
    // The callback is kept in DKPS::abort_proc. If it runs during a locked call, it may use this
    // object again on the same thread, but another thread it waits for would block on the lock.
    void AppQueryAbortSetFunc(DKABORTPROC callback);

    // Transforms, extents, viewports and coordinate conversion.
    int TfmPush();
    // Levels are chained through DKTRANSFORM::link, and the bottom one is DKPS::base_tfm, a part
    // of the context and not a block of its own, so it must never be freed separately.
    void TfmQuery(unsigned char which, CTFMMATRIX* out);
    // Takes the cosine and sine themselves, not an angle. For a pure rotation their squares must
    // add up to 1, as 0.8 and 0.6 do for about 36.87 degrees; any other pair would scale as well.
    int TfmRotate(unsigned char which, unsigned char mode, float cosine, float sine);
    int TfmRotateAngle(unsigned char which, unsigned char mode, float degrees);
    int TfmScale(unsigned char which, unsigned char mode, float x, float y);
    // Each factor is a ratio of integers: nx 3 with dx 2 stands for 1.5. The second number of each
    // pair is a divisor, so zero gives no meaningful factor.
    int TfmScaleInt(unsigned char which, unsigned char mode, DKLONG nx, DKLONG dx, DKLONG ny,
                    DKLONG dy);
    int TfmSet(unsigned char which, unsigned char mode, const CTFMMATRIX* matrix);
    // DKTRANSFORM::page_window keeps the corners in a different order from these parameters: 1, 2,
    // 3, 4 is stored as 1, 3, 4, 2 (x1, x2, y2, y1). Code that reads the window must not assume
    // the order of the call.
    int TfmSetPage(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch);
    int TfmSkew(unsigned char which, unsigned char mode, tagWTFMFPOINT* x_axis,
                tagWTFMFPOINT* y_axis);
    // The distances are doubles because a float holds every integer exactly only up to 16777216;
    // larger page coordinates could be rounded.
    int TfmTranslate(unsigned char which, unsigned char mode, double x, double y);
    void ExtentQueryClip(tagWDKRECT* rect);
    void ExtentQueryDevice(tagWDKRECT* rect);
    void ExtentQueryPage(tagWDKRECT* rect);
    int ExtentSetDevice(unsigned char kind, const tagWDKRECT* rect);
    int ExtentSetPage(const tagWDKRECT* rect);
    void OffsetQuery(DKLONG* x, DKLONG* y);
    // The offset is stored in DKPS and not in a transform level, so it is not among the values a
    // pushed level holds.
    void OffsetSet(DKLONG x, DKLONG y);
    void PageSetOrientation(unsigned char orientation);
    // The unit belongs to the transform level. With unit 0, 1/1200 inch, 1200 page units at 600
    // dpi cover 600 device pixels before any further scaling.
    void PageSetUnits(unsigned char units);
    void ViewPortQuery(unsigned char index, int* enabled, tagWDKRECT* rect);
    // A level has three viewports, numbered 0 to 2, and records the disabled ones: viewport_off
    // 0x2 means viewport 1 is off while 0 and 2 are on. The sense is the reverse of the enable
    // argument.
    int ViewPortSet(unsigned char index, int enable, const tagWDKRECT* rect);
    // The source is const and the result goes to dst, so dst needs room for count points.
    // PointsTransform and PointsInvTransform have no destination and overwrite the caller's array.
    int PointsConvert(unsigned char from, unsigned char to, const tagWTFMPOINT* src, DKULONG count,
                      tagWTFMPOINT* dst, int translate);
    void PointsInvTransform(tagWTFMPOINT* points, DKULONG count, int translate);
    void PointsTransform(tagWTFMPOINT* points, DKULONG count, int translate);
    // One length needs two results because the resolutions may differ: at 600 by 300 dpi, an inch
    // is 600 pixels across but 300 down.
    void ScalarToDevice(DKLONG length, DKLONG* x, DKLONG* y);

    // Attributes.
    void AttrsFlush(int force);
    int AttrsPop();
    // A level holds pointers to patterns, gradients, dashes and pens. Copying it byte for byte
    // would leave two levels owning the same blocks, so the push and the pop must agree on who
    // frees what.
    int AttrsPush();
    void AttrsQueryCur(unsigned char* fill, unsigned char* line);
    void AttrsReset();
    // DKPS caches pointers to the current slots (fill_slot, line_slot, bitmap_fill, line), and
    // these must follow any change of slot or of attribute level.
    void AttrsSetCur(unsigned char fill, unsigned char line);
    void AttrsSetDefault();
    int ColorQuery16Flag();
    unsigned char ColorQueryEnhance();
    int ColorQueryIsDIX();
    int ColorQueryIsPalette();
    int ColorQueryIsTran(int foreground, unsigned char slot);
    DKULONG ColorQueryNumber();
    int ColorQueryPalette(unsigned short count, unsigned char first, unsigned char** out);
    void ColorQueryRgbt8(unsigned char* r, unsigned char* g, unsigned char* b, unsigned char* t,
                         int foreground, unsigned char slot);
    void ColorSet16Flag(int flag);
    int ColorSetDDX(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                    const unsigned char* fourth, unsigned char option);
    // The DIX maps sit in the attribute level, whereas the DDX maps sit in DKPS and serve all
    // levels. Colours pass through DKATTRS::combined_maps, so that table has to reflect both.
    int ColorSetDIX(const unsigned char* r, const unsigned char* g, const unsigned char* b,
                    unsigned char option);
    int ColorSetIndex(unsigned char index, int foreground, unsigned char slot);
    // Entries take four bytes each (red, green, blue, flag), so 16 entries need 64 bytes. The
    // count is 16 bits wide because a full 256 would not fit in a byte; first plus count must not
    // pass 256.
    int ColorSetPalette(unsigned char first, const unsigned char* entries, unsigned short count);
    // The components are kept as given in the raw fields beside the mapped 8-bit ones, so a later
    // change of transfer maps can start from the original values.
    int ColorSetRgbt(unsigned short r, unsigned short g, unsigned short b, unsigned short t,
                     int foreground, unsigned char slot, unsigned char index);
    int ColorSetTran(unsigned short t, int foreground, unsigned char slot);
    void ColorTransferDIX(unsigned char* r, unsigned char* g, unsigned char* b);
    unsigned char FillMethodQuery(unsigned char slot);
    void FillMethodSet(unsigned char method, unsigned char slot);
    unsigned char LineQueryInitEnd(unsigned char slot);
    unsigned char LineQueryTermEnd(unsigned char slot);
    unsigned char LineQueryJoin(unsigned char slot);
    int LineQueryIsStyle(unsigned char slot);
    int LineQueryStyle(unsigned short** dashes, unsigned short* count, unsigned char* option1,
                       unsigned char* option2, unsigned char slot);
    unsigned char LineQueryStyleIndex(unsigned char slot);
    // There is no slot argument because the scale is one value in DKPS, shared by the line slots
    // and outside the attribute stack.
    void LineSetArrowScale(float scale);
    // Ends 0 to 2 are caps and 10 to 24 arrowheads; no end type is defined for 3 to 9.
    void LineSetEnds(unsigned char start, unsigned char end, unsigned char slot);
    void LineSetJoin(unsigned char join, unsigned char slot);
    // The dash record repeats its lengths along the line in device pixels, and phase carries the
    // pattern into the next line. With device lengths 6 and 2 the total is 8, so a 20-pixel line
    // begun at phase 0 would leave the next one starting at 4.
    int LineSetStyle(const unsigned short* dashes, unsigned short count, unsigned char option1,
                     unsigned char option2, unsigned char slot);
    int LineSetStyleOffset(DKLONG offset, unsigned char slot);
    unsigned char MixQuery(unsigned char slot);
    void MixSet(unsigned char mix, unsigned char slot);
    int PatternQuery(unsigned char** bits, DKULONG* width, DKULONG* height, unsigned char* option1,
                     unsigned char* option2, unsigned char slot);
    unsigned char PatternQueryIndex(unsigned char slot);
    int PatternQueryIs(unsigned char slot);
    // Bits are packed from the most significant end, and a 12-pixel row takes at least 2 bytes.
    // DKPATTERN stores width and rows in 16 bits, so larger sizes cannot be represented.
    int PatternSet(const unsigned char* bits, DKULONG width, DKULONG height, unsigned char option1,
                   unsigned char option2, unsigned char slot);
    int PenQueryShape(unsigned char* kind, tagWTFMPOINT** points, DKULONG* count,
                      unsigned char slot);
    void PenQuerySize(unsigned short* width, unsigned short* height, unsigned char slot);
    void PenSetAngle(float degrees, unsigned char slot);
    int PenSetHotSpot(unsigned char spot, unsigned char slot);
    int PenSetShape(unsigned char kind, const tagWTFMPOINT* points, DKULONG count,
                    unsigned char slot);
    // DKLINE keeps the size in page units beside its device size, so the device values and the pen
    // outline go stale when the scale changes.
    int PenSetSize(unsigned short width, unsigned short height, unsigned char slot);
    int RefPointSet(DKLONG x, DKLONG y);
    unsigned char SRV2LineSetStyle(unsigned char number, unsigned char slot);
    unsigned char SRV2PatternSet(unsigned char number, unsigned char slot);
    void SRV2AttrsSetFill(DKULONG foreground, DKULONG background, unsigned char pattern,
                          unsigned char slot);
    // Sets in one locked call what would otherwise take several setters, so no other thread can
    // draw with a half-changed line.
    void SRV2AttrsSetLine(DKULONG foreground, DKULONG background, unsigned char pattern,
                          unsigned char style, unsigned char start, unsigned char end,
                          unsigned char join, unsigned short pen_width, unsigned short pen_height,
                          unsigned char slot);

    // Gradients.
    void ColorQueryGradient2Rgbt8Packed(unsigned char*, DKULONG*, DKULONG*, unsigned short*, float*,
                                        unsigned short*, unsigned short*, unsigned char*,
                                        unsigned char);
    int ColorQueryIsGradient(unsigned char);
    int ColorSetGradient(unsigned char, const unsigned short*, unsigned short,
                         const unsigned short*, float, unsigned short, unsigned short,
                         unsigned char, const tagWDKRECT*, unsigned char);
    int ColorSetGradient2Rgbt8Packed(unsigned char, DKULONG, DKULONG, unsigned short, float,
                                     unsigned short, unsigned short, unsigned char,
                                     const tagWDKRECT*, unsigned char);
    void ColorSetGradientMaxBands(unsigned char);
    void ColorSetGradientMethod(unsigned char);

    // Current point.
    int MoveTo(DKLONG x, DKLONG y);

    // Curves, arcs and B-splines.
    int Arc(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float, unsigned short);
    int ArcToDeviceExtent(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float,
                          unsigned short, tagWDKRECT*);
    // The point count is not known beforehand, so the array and its length come back through
    // pointers. Flattening follows DKPS::tolerance, in 16.16 device pixels, where 0x8000 is half a
    // pixel.
    int ArcToDevicePolyline(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float, float,
                            unsigned short, tagWTFMPOINT**, DKULONG*);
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
    // RgnDraw and RgnSetClip take no region because they use the one recorded since RgnOpen.
    // RgnDrawThis and RgnSetThisClip work on a region the caller passes, which they may not
    // modify.
    int RgnDraw(unsigned short);
    int RgnDrawThis(unsigned short, const tagWDKREGION*);
    int RgnOpen();
    int RgnToMask(const tagWDKREGION*, DKULONG*, unsigned char**);

    // Text path.
    int TextPathChar(unsigned short, DKULONG, DKLONG, int, tagWTFMPOINT*, float*);
    int TextPathClose();
    void TextPathDelete();
    DKULONG TextPathLength();
    // Opening comes before the TextPathChar calls, and closing after them. The context has a
    // single text_path, so one object cannot build two paths at once.
    int TextPathOpen(CTFMMATRIX*);

    // Textures and bitmap fills.
    void BitmapQuery(unsigned short*, unsigned char*, float*, DKULONG*, unsigned char);
    int BitmapQueryIs(unsigned char);
    // No data length is passed, so the pixels must really hold all the bytes that the size and
    // format imply; the overload with data_size is for data whose length needs checking.
    int BitmapSet(unsigned char, unsigned short, float, DKULONG, DKULONG, unsigned char,
                  unsigned char, const unsigned char*, DKULONG, unsigned char);
    // The handle comes back as an untyped pointer, as bitmap objects do, so the compiler cannot
    // stop a texture from being passed to BitmapPut or BitmapDelete.
    int TextureCreate(unsigned short, DKULONG, DKULONG, unsigned char, unsigned char,
                      const unsigned char*, const unsigned char*, void**);
    int TextureCreateAndSet(unsigned char, unsigned short, DKULONG, DKULONG, unsigned char,
                            unsigned char, const unsigned char*, const unsigned char*,
                            unsigned char);
    // The same calls for a caller that knows how many bytes its data holds: compressed data is
    // read no further, uncompressed data too short for its rows is refused (DKERR_BADARG).
    int BitmapSet(unsigned char, unsigned short, float, DKULONG, DKULONG, unsigned char,
                  unsigned char, const unsigned char*, DKULONG, unsigned char,
                  std::size_t data_size);
    int TextureCreateAndSet(unsigned char, unsigned short, DKULONG, DKULONG, unsigned char,
                            unsigned char, const unsigned char*, const unsigned char*,
                            unsigned char, std::size_t data_size);
    void TextureQuery(unsigned short*, unsigned char*, unsigned char);
    int TextureQueryIs(unsigned char);
    unsigned char TextureQueryReference(unsigned char);
    void TextureSet(unsigned char, void*, unsigned char);
    void TextureSetReference(unsigned char, unsigned short, unsigned short, unsigned short,
                             unsigned short, unsigned char);
    static CTextureList* GetTextureList();
    static int AddTexture(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char*, DKULONG,
                          unsigned char*, unsigned short, DKULONG*, char*, int, DKLONG,
                          unsigned short*);
    // Static calls have no object and so take no part in m_lock. They name textures by 16-bit id,
    // not by the handle TextureCreate returns.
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
    int BitmapContinueChunk(DKULONG, DKULONG, unsigned char, const unsigned char*,
                            const unsigned char*);
    int BitmapCreate(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, unsigned char, unsigned char,
                     const unsigned char*, void**, const unsigned char*, unsigned short,
                     const unsigned char*, unsigned char**);
    // Starts a banded bitmap whose later bands come through BitmapContinueChunk. Its state is
    // DKPS::bitmap_work, which is null when none is open, so a context handles one at a time.
    int BitmapCreateChunk(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, DKULONG, unsigned char,
                          DKULONG, const unsigned char*, const unsigned char*, unsigned short,
                          const unsigned char*);
    int BitmapCreateUnXformed(DKLONG, DKLONG, DKULONG, DKULONG, unsigned char, const unsigned char*,
                              void**, const unsigned char*, unsigned short, const unsigned char*,
                              unsigned char**);

protected:
    void _PSSetType(unsigned char type);
    // Association picks the colour functions from the device depth, so the depth must already be
    // in the context when this is called.
    int _PSAssociate();
    // The arrays run in parallel, count entries each, with ids from 1 to 57. An id is not simply
    // its slot plus one: dkHookSlot puts 42 in slot 44 and 54 in slot 41. Hooks are untyped, so a
    // wrong signature goes unnoticed until the call.
    void _InFuncsSet(void** functions, unsigned short* ids, unsigned short count);
    // Validity word: DKOK while initialised.
    DKULONG m_valid;
    // 1 when the object keeps two fill and two line slots.
    DKULONG m_dual;
    // The drawing context; null when creating it failed.
    DKPS* m_ps;
    // Held for the whole of every public call; re-entrant so hooks may call back in.
    std::recursive_mutex m_lock;
    // Kept here and not in DKPS, so a hook, which receives the context, has to go through
    // DKPS::owner and QueryClientData to read it.
    DKULONG m_client_data;
};

// 1 when every palette entry (red, green, blue, flag) has equal red, green and blue.
DRAWKIT_EXPORT int dkPaletteIsGray(const unsigned char* entries, unsigned short count);
