#pragma once
// CPublisher: the vector back end that the output hooks drive. A publisher turns paths, paints,
// colours, line styles and graphics-state saves into its output (PostScript text, PDF pages). The
// base fixes the interface, holds the drawing device whose figures it publishes (not owned), and
// draws the arrowheads that both publishers put on lines with arrow ends.
//
// Path flags are the drawing library's: DKPRIM_OUTLINE stroke, DKPRIM_FILL fill, DKPRIM_CLOSED
// closed; DKF_RGNOPEN in the context flags while a path is being recorded. "slot" is an attribute
// slot of the context: fill slots 0 and 1, line slots 2 and 3.
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "device/recorded_path.h"
#include "drawkit/base.h"
#include "engine/print_settings_provider.h"
#include "platform/gdi/types.h"

namespace spoolhost {

// What LineRect, RoundRectangle and PutBitmap answer for a figure the publisher does not draw
// (it has no output to draw it on): the output hook then has the drawing library draw the figure
// itself. Never one of the library's result codes.
inline constexpr int kPublisherNotHandled = -1;

class CGraphicsInterface;

class CPublisher : public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CPublisher)

public:
    explicit CPublisher(EngineState& engine) : CPrintSettingsProvider(engine) {}
    ~CPublisher() override = default;
    CPublisher(const CPublisher&) = delete;
    CPublisher& operator=(const CPublisher&) = delete;

    virtual int Open();   // begin of output; 1
    virtual int Close();  // end of output; 1
    // Binds the publisher to the job's drawing device; 1 when it is non-null.
    virtual int SetDevice(CDKBASE* device);
    virtual CDKBASE* GetDevice();

    virtual int MoveTo(DKLONG x, DKLONG y) = 0;
    virtual int LineTo(DKLONG x, DKLONG y) = 0;
    virtual int CurveTo(const tagWTFMPOINT& control1, const tagWTFMPOINT& control2,
                        const tagWTFMPOINT& end) = 0;
    // Puts the context's current transform into effect.
    virtual int Transform(DKPS* context) = 0;
    // An open or closed polyline, with arrowheads.
    virtual int Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points,
                         DKULONG count) = 0;
    virtual int Stroke() = 0;
    virtual int NewPath() = 0;
    virtual int SetFillColor(DKPS* context) = 0;
    // Fills (DKPRIM_FILL) and/or strokes (DKPRIM_OUTLINE) the current path.
    virtual int Paint(DKPS* context, unsigned short flags) = 0;
    virtual int SetPattern(DKPS* context) = 0;
    // Fills the current path with the current fill slot's colour, pattern or gradient.
    virtual int Fill(DKPS* context) = 0;
    virtual int Gradient(DKPS* context) = 0;
    virtual int SetStrokeColor(DKPS* context) = 0;
    virtual int SetDash(DKPS* context, unsigned char slot) = 0;
    virtual int SetLineCap(DKPS* context, unsigned char slot) = 0;
    virtual int SetLineJoin(DKPS* context, unsigned char slot) = 0;
    virtual int SetLineWidth(DKPS* context, unsigned char slot) = 0;
    // A closed rectangle subpath: MoveTo, three LineTo and ClosePath.
    virtual int Rectangle(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
    virtual int ClosePath() = 0;
    // Narrows the clip to the current path (by the fill slot's rule) and ends the path.
    int ClipToPath(DKPS* context);
    virtual int SaveState() = 0;
    virtual int RestoreState() = 0;
    // The current path as its path calls drew it, taking the fill slot's rule as a clip's.
    RecordedPath PathAsClip(const DKPS* context) const;
    // Narrows the clip to a recorded path, drawn again under the transforms it was drawn
    // under (which stay in effect), and ends the path.
    int ClipToRecordedPath(DKPS* context, const RecordedPath& path);

    // Rules, rounded rectangles and placed bitmaps: the hooks take them from the drawing library,
    // so a publisher draws them, or answers kPublisherNotHandled and the library draws them. The
    // base draws them from the primitives below (publishLineRect, publishRoundRectangle,
    // publishBitmap). `bitmap` is the library's device bitmap record; `mask`, when there is one,
    // marks the pixels of it that show (see PlacedImage).
    virtual int LineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int vertical);
    virtual int RoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                               DKLONG y2, DKULONG rx, DKULONG ry);
    virtual int PutBitmap(DKPS* context, const tagWDKBITMAP* bitmap, const unsigned char* mask);

    // The line record of line slot `slot` (2 or 3); null without attributes.
    static const DKLINE* LineOf(const DKPS* context, unsigned char slot);
    // Whether a transform moves nothing (within 1e-6), whatever its flags say.
    static bool MovesNothing(const CTFMMATRIX& m);
    // The fill (DKPRIM_FILL) and outline (DKPRIM_OUTLINE) parts of `flags` that show: a slot
    // whose colour is transparent, and that has no pattern with an opaque background, paints
    // nothing, as the drawing library leaves it out on its own devices.
    static unsigned short VisibleParts(const DKPS* context, unsigned short flags);

    // Arrowhead of a line of pen width `pen_width`: its length and the depth of its notch. A
    // limit of 0 or more shortens the arrow to the limit (never below 5 units).
    static void ArrowSize(float pen_width, DKLONG limit, DKLONG* notch_depth, DKLONG* arrow_length);
    // Drops the points after an arrowed start that lie nearer to the first point than
    // `start_trim`, and likewise before an arrowed end; the two end points always stay.
    static void TrimPolyline(DKLONG start_trim, DKLONG end_trim, bool start_arrow, bool end_arrow,
                             tagWTFMPOINT* points, DKULONG* count);

    // A placed bitmap as a device-independent bitmap (rows bottom-up) and where the drawing
    // library put it: device pixels, y down from the printable area's top-left corner. A bitmap
    // the library mapped at an angle fills the box around it, and its mask marks the pixels of
    // the box that show: one bit a pixel of the DIB, the high bit first, rows of whole bytes,
    // the top row first.
    struct PlacedImage {
        const BITMAPINFO* info = nullptr;
        const void* rows = nullptr;
        DKLONG x = 0;
        DKLONG y = 0;
        DKULONG width = 0;
        DKULONG height = 0;
        const unsigned char* mask = nullptr;  // null: every pixel shows
    };

    // A rectangle in the units of the path being drawn (y down): a figure's box, or where one
    // copy of a picture lies.
    struct PictureRect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };
    // The copies of a `picture_width` x `picture_height` picture that a picture fill of `kind`
    // (with its factor and reference mode `anchor`) lays over `box`, fitting the picture to the
    // box as the drawing library fits it to a figure: copies that repeat start from the place the
    // fitting gives and cover the box, and parts of them may lie outside it. Empty for more
    // copies than a page can hold.
    static std::vector<PictureRect> PictureCopies(unsigned char kind, unsigned char anchor,
                                                  float factor, double picture_width,
                                                  double picture_height, const PictureRect& box);

protected:
    // The drawn figures both publishers share, from the slots and the primitives below.
    int publishLineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int vertical);
    int publishRoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                              DKLONG y2, DKULONG rx, DKULONG ry);
    int publishBitmap(DKPS* context, const tagWDKBITMAP* bitmap, const unsigned char* mask);
    // Narrows the clip to the pixels of `image` that its mask shows, in units of the DIB's
    // pixels: column c covers c to c + 1, and row r from the top r to r + 1, or, with
    // `rows_up`, height - r - 1 to height - r. False when no pixel shows.
    bool clipToMask(DKPS* context, const PlacedImage& image, bool rows_up);
    // The picture of the context's picture fill as a DIB held in `storage`: `image` gets its
    // header and rows and the picture's size (no place). False without a picture a DIB holds.
    static bool pictureFillImage(const DKPS* context, std::vector<BYTE>& storage,
                                 PlacedImage& image);
    // Fills the current path with the context's picture fill: the picture fitted to the path's
    // bounds, clipped to the path, or the fill's fallback colour when the picture cannot be
    // drawn. False (nothing sent) when the context has no picture fill to realise.
    bool publishPictureFill(DKPS* context);
    // Fills the current path with the texture of the fill slot, tiled from the top left corner
    // of the figure's box on the device as the drawing library tiles it. False (nothing sent)
    // without a texture the output can draw.
    bool publishTextureFill(DKPS* context);
    // A device bitmap record of the library (placed bitmap or texture) as a DIB, held in
    // `storage` when it has to be made; `image` gets its header, rows, place and size. False for
    // a record no publisher reads.
    static bool bitmapImage(const DKPS* context, const tagWDKBITMAP& bitmap,
                            std::vector<BYTE>& storage, PlacedImage& image);
    // The path calls note what they add (MoveTo, LineTo, CurveTo, ClosePath), NewPath forgets
    // it: the path's bounds, its current point and the start of its subpath (a segment from
    // nowhere starts its subpath; closing returns to the start), and its steps, each under the
    // transform then in effect.
    void noteMove(tagWTFMPOINT to);
    void noteLine(tagWTFMPOINT to);
    void noteCurve(tagWTFMPOINT control1, tagWTFMPOINT control2, tagWTFMPOINT end);
    void noteClose();
    void forgetPath();
    // A painted path is finished (PostScript's fill and stroke finish theirs) but its current
    // point stays, so that a line drawn on from it starts where the last one ended.
    void endPaintedPath();
    // Narrows the clip to the current path, keeping the path.
    virtual void clipToPath(DKPS* context, bool non_zero);
    // Concatenates `change` to the output's transform.
    virtual void concatTransform(const CTFMMATRIX& change);
    // Puts `wanted` into effect: `apply` sends the change since the transform last put into
    // effect (`wanted`, then the inverse the device keeps of that one) unless it moves nothing,
    // and the device keeps the inverse of `wanted`. Only a transform that the next change can
    // take back goes into effect, however small; one without an inverse, or whose change has
    // none, leaves the last in effect (DKERR_SINGULAR), and its figure has no area.
    int changeTransform(const CTFMMATRIX& wanted,
                        const std::function<void(const CTFMMATRIX&)>& apply);
    // Draws the picture (a DIB, its size given) once into each of `copies`, the top row at each
    // copy's top; false when the picture's layout is not one the output reads (nothing drawn).
    virtual bool drawPictureCopies(const PlacedImage& picture,
                                   const std::vector<PictureRect>& copies);
    virtual void setLineWidthValue(int width);
    virtual void setLineCapValue(int cap);
    virtual void clearDash();
    virtual void setFillColour(DKPS* context, const DKCOLOUR& colour);
    // Fills the current path by the non-zero rule.
    virtual void fillNonZero();
    virtual void placeImage(DKPS* context, const PlacedImage& image);
    // Fills the current path with copies of `tile` (its place the first copy's, its width and
    // height one copy's, on the device) repeated edge to edge over `box` (on the device); false
    // when nothing was drawn.
    virtual bool fillWithTiles(DKPS* context, const PlacedImage& tile, const tagWDKRECT& box,
                               bool non_zero);

    // How a publisher's Polyline differs: the pen width factor.
    struct ArrowStyle {
        float width_factor = 1.0f;
    };
    // Fills an arrowhead's outline, the current path: in the colour already set (Fill).
    virtual void FillArrowhead(DKPS* context) { Fill(context); }
    // The common Polyline: arrowheads when the line has arrow ends, then the line. Changes the
    // points in place.
    int publishPolyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                        const ArrowStyle& style);

private:
    void arrowhead(DKPS* context, tagWTFMPOINT tip, float angle_degrees, DKLONG arrow_length,
                   DKLONG notch_depth, float pen_width);

    void notePathPoint(DKLONG x, DKLONG y);
    void noteStep(RecordedPath::Kind kind, std::initializer_list<tagWTFMPOINT> points);

    CDKBASE* m_device = nullptr;
    CGraphicsInterface* m_graphics = nullptr;  // the device as the job's drawing device
    std::optional<tagWDKRECT> m_path_bounds;   // of the current path's points
    std::optional<tagWTFMPOINT> m_current;
    tagWTFMPOINT m_subpath_start{};
    RecordedPath m_path;  // the current one
};

}  // namespace spoolhost
