#include "pdf/pdf_publisher.h"

#include <cmath>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/resources/resources.h"
#include "printing/queue_records.h"

namespace spoolhost {

using namespace printing;

namespace {

using platform::pdfwriter::PdfGradient;
using platform::pdfwriter::PdfMatrix;

PdfMatrix matrixOf(const CTFMMATRIX& m) {
    const bool translated = (m.flags & TFM_NOTRANSLATE) == 0;
    return PdfMatrix{m.a, m.b, m.c, m.d, translated ? m.tx : 0.0, translated ? m.ty : 0.0};
}

constexpr char16_t kCreator[] = u"spoolhost";
constexpr double kUnitsPerInch = 1200.0;
constexpr double kPointsPerInch = 72.0;
constexpr DKULONG kStateJoinSet = DKS_WIDE;
// Drawing library gradient kinds: 3 to 6 radial, 2 and 7 to 10 rectangular, the rest linear.
constexpr unsigned char kFirstRadialKind = 3;
constexpr unsigned char kFirstRectangularKind = 7;
constexpr unsigned char kLastRectangularKind = 10;
constexpr unsigned char kPlainRectangularKind = 2;

bool succeeded(HRESULT result) { return result >= 0; }

BYTE componentByte(const DKPS* context, std::uint16_t value) {
    const bool wide = context != nullptr && context->attrs != nullptr && context->attrs->colour16;
    return static_cast<BYTE>(wide ? value >> 8 : value & 0xFF);
}

}  // namespace

COLORREF pdfColour(const DKPS* context, const DKCOLOUR& colour) {
    // The record's own 8-bit components have been through the colour maps (code 11).
    if (context != nullptr && context->attrs != nullptr && context->attrs->combined_maps != nullptr)
        return RGB(colour.red, colour.green, colour.blue);
    return RGB(componentByte(context, colour.raw_red), componentByte(context, colour.raw_green),
               componentByte(context, colour.raw_blue));
}

IMPLEMENT_DYNAMIC(CPDFPublisher, CPublisher)
IMPLEMENT_DYNAMIC(CPDFGraphicsInterface, CGraphicsInterface)

CPDFPublisher::CPDFPublisher(EngineState& engine) : CPublisher(engine) {}

CPDFPublisher::~CPDFPublisher() = default;

CGraphicsInterface* CPDFPublisher::graphics() {
    return dynamic_cast<CGraphicsInterface*>(GetDevice());
}

bool CPDFPublisher::makeWriter() {
    if (m_writer != nullptr) return true;
    if (succeeded(platform::pdfwriter::createPdfWriter(m_writer.put())) && m_writer != nullptr)
        return true;
    m_writer.detach();  // a failed call's answer holds no reference
    // The reason follows the message; nobody may hide it, as no PDF comes without the writer.
    ReportError(kMessagePdfWriterMissing, false, platform::loadString(kMessagePdfWriterReason),
                false);
    return false;
}

int CPDFPublisher::Open() {
    if (!makeWriter()) return 0;
    m_text_open = false;
    m_text_colour = 0;
    m_font_file.clear();
    m_font_index = -1;
    m_page_size = platform::pdfwriter::kDefaultPageSize;
    m_writer->start();
    m_writer->setCreator(platform::com::bstrOf(kCreator).get());
    platform::com::ComPtr<platform::pdfwriter::IPdfWriterSettings> settings;
    if (!succeeded(m_writer->settings(settings.put())) || settings == nullptr) return 0;
    const CPDFSettings& pdf = EngineSettings().PdfSettings();
    pdf.Apply(settings.get());
    const std::u16string& path = pdf.OutputTarget();
    // A job that names no output target (or one the writer refuses) writes nothing.
    return succeeded(m_writer->setOutputTarget(platform::com::bstrOf(path).get())) ? 1 : 0;
}

void CPDFPublisher::SetPageSize(const platform::pdfwriter::PdfPageSize& size) {
    if (m_writer == nullptr || !succeeded(m_writer->setPageSize(&size))) return;
    m_page_size = size;
}

int CPDFPublisher::Close() {
    if (m_writer == nullptr) return 0;
    m_text_open = false;
    return succeeded(m_writer->finish()) ? 1 : 0;
}

int CPDFPublisher::MoveTo(DKLONG x, DKLONG y) {
    noteMove({x, y});
    if (m_writer != nullptr) m_writer->moveTo(x, y);
    return 0;
}

int CPDFPublisher::LineTo(DKLONG x, DKLONG y) {
    noteLine({x, y});
    if (m_writer != nullptr) m_writer->lineTo(x, y);
    return 0;
}

int CPDFPublisher::CurveTo(const tagWTFMPOINT& c1, const tagWTFMPOINT& c2,
                           const tagWTFMPOINT& end) {
    noteCurve(c1, c2, end);
    if (m_writer != nullptr) m_writer->curveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    return 0;
}

int CPDFPublisher::Stroke() {
    if (m_writer != nullptr) m_writer->stroke();
    return 0;
}
int CPDFPublisher::NewPath() {
    forgetPath();
    if (m_writer != nullptr) m_writer->newPath();
    return 0;
}
int CPDFPublisher::ClosePath() {
    noteClose();
    if (m_writer != nullptr) m_writer->closePath();
    return 0;
}
int CPDFPublisher::SaveState() {
    if (m_writer != nullptr) m_writer->saveState();
    return 0;
}
int CPDFPublisher::RestoreState() {
    if (m_writer != nullptr) m_writer->restoreState();
    return 0;
}

void CPDFPublisher::UndoTransform() {
    CGraphicsInterface* device = graphics();
    CTFMMATRIX saved;
    if (m_writer == nullptr || device == nullptr || device->GetSavedTransform(&saved) == 0) return;
    concatTransform(saved);
}

int CPDFPublisher::Transform(DKPS* context) {
    if (m_writer == nullptr || context == nullptr || context->tfm == nullptr) return 0;
    return changeTransform(context->tfm->world, [&](const CTFMMATRIX& change) {
        const PdfMatrix m = matrixOf(change);
        m_writer->concatMatrix(&m);
    });
}

int CPDFPublisher::Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points,
                            DKULONG count) {
    if (context == nullptr || points == nullptr || count == 0) return 0;
    if (count == 1) {
        // A dot: a zero-length stroke.
        NewPath();
        MoveTo(points[0].x, points[0].y);
        LineTo(points[0].x, points[0].y);
        return Stroke();
    }
    return publishPolyline(context, flags, points, count, {2.0f});
}

// An arrowhead takes its line's colour; the line itself, and a fill of the polyline, keep the
// colours of their own slots.
void CPDFPublisher::FillArrowhead(DKPS* context) {
    if (m_writer == nullptr || context == nullptr || context->line_slot == nullptr) return;
    m_writer->setFillColor(pdfColour(context, context->line_slot->fore));
    m_writer->fill(0);
}

int CPDFPublisher::SetFillColor(DKPS* context) {
    if (m_writer == nullptr || context == nullptr) return 0;
    if (context->fill_slot == nullptr) return 0;
    m_writer->setFillColor(pdfColour(context, context->fill_slot->fore));
    return 0;
}

// Patterns go out as the slot's plain colour.
int CPDFPublisher::SetPattern(DKPS* context) { return SetFillColor(context); }

int CPDFPublisher::SetStrokeColor(DKPS* context) {
    if (m_writer != nullptr && context != nullptr && context->line_slot != nullptr)
        m_writer->setStrokeColor(pdfColour(context, context->line_slot->fore));
    return 0;
}

// A paint of nothing (a curve that a figure goes on to close, a transparent colour) leaves the
// path as it is.
int CPDFPublisher::Paint(DKPS* context, unsigned short flags) {
    if (context == nullptr || (context->flags & DKF_RGNOPEN) != 0) return 0;
    flags = VisibleParts(context, flags);
    if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) return 0;
    if ((flags & DKPRIM_FILL) != 0 &&
        (m_writer == nullptr || (!publishPictureFill(context) && !publishTextureFill(context)))) {
        if (context->fill_slot != nullptr && context->fill_slot->pattern != nullptr)
            SetPattern(context);
        else
            SetFillColor(context);
        Fill(context);
    }
    if ((flags & DKPRIM_OUTLINE) != 0 && context->attrs != nullptr) {
        const unsigned char slot = context->attrs->line_slot;
        SetStrokeColor(context);
        SetDash(context, slot);
        SetLineCap(context, slot);
        SetLineJoin(context, slot);
        SetLineWidth(context, slot);
        Stroke();
    }
    endPaintedPath();
    return 0;
}

int CPDFPublisher::Fill(DKPS* context) {
    if (m_writer == nullptr || context == nullptr) return 0;
    if (context->fill_slot != nullptr && context->fill_slot->fore.gradient != nullptr)
        return Gradient(context);
    const bool non_zero =
        context->fill_slot != nullptr && (context->fill_slot->fore.fill_rule & 1) != 0;
    m_writer->fill(non_zero ? 0 : 1);
    return 0;
}

int CPDFPublisher::Gradient(DKPS* context) {
    CDKBASE* device = GetDevice();
    if (m_writer == nullptr || device == nullptr || context == nullptr || context->attrs == nullptr)
        return 0;
    unsigned char kind = 0;
    DKULONG colours[2] = {0, 0};
    unsigned short bands = 0, centre_x = 0, centre_y = 0;
    float angle = 0.0f;
    unsigned char option = 0;
    // The library hands out the two end colours of the list, as 8-bit values.
    device->ColorQueryGradient2Rgbt8Packed(&kind, &colours[0], &colours[1], &bands, &angle,
                                           &centre_x, &centre_y, &option,
                                           context->attrs->fill_slot);
    COLORREF list[2] = {colours[0] & 0xFFFFFF, colours[1] & 0xFFFFFF};
    if (Services().ApplicationCode() == applicationCode("KV9")) std::swap(list[0], list[1]);
    PdfGradient gradient{};
    const bool rectangular = kind == kPlainRectangularKind ||
                             (kind >= kFirstRectangularKind && kind <= kLastRectangularKind);
    gradient.kind = rectangular ? platform::pdfwriter::kGradientRectangular
                    : kind >= kFirstRadialKind && kind < kFirstRectangularKind
                        ? platform::pdfwriter::kGradientRadial
                        : platform::pdfwriter::kGradientLinear;
    gradient.angle = static_cast<SHORT>(angle);
    gradient.first = centre_x;
    gradient.second = centre_y;
    gradient.count = 2;
    gradient.colours = list;
    m_writer->fillGradient(&gradient);
    return 0;
}

int CPDFPublisher::SetDash(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (m_writer == nullptr || line == nullptr) return 0;
    const DKDASH* dash = line->dash;
    const HRESULT result = dash != nullptr && dash->count > 0
                               ? m_writer->setDash(dash->given, dash->count, dash->phase)
                               : m_writer->setDash(nullptr, 0, 0);
    return succeeded(result) ? 0 : kPublisherRefused;
}

int CPDFPublisher::SetLineCap(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (m_writer == nullptr || line == nullptr) return 0;
    if (line->start_type != line->end_type) return kPublisherRefused;
    const INT cap = line->start_type == DKEND_ROUND ? 1 : line->start_type == DKEND_SQUARE ? 2 : 0;
    m_writer->setLineCap(cap);
    return 0;
}

int CPDFPublisher::SetLineJoin(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (m_writer == nullptr || line == nullptr || (context->state & kStateJoinSet) == 0) return 0;
    const INT join = line->join == DKJOIN_MITER ? 0 : line->join == DKJOIN_ROUND ? 1 : 2;
    m_writer->setLineJoin(join);
    return 0;
}

int CPDFPublisher::SetLineWidth(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (m_writer == nullptr || line == nullptr) return 0;
    // A hairline dashed pen would vanish in PDF: it is drawn 10 units wide. Any other hairline
    // is one pixel of the device the job was laid out on, as a printer draws it (the writer
    // draws nothing for a width of 0).
    INT width = line->pen_width;
    if (width == 0 && line->dash != nullptr) {
        width = 10;
    } else if (width == 0) {
        const CSpoolHostSettings* job = JobSettings();
        width = job != nullptr && job->pageResolutionX > 0 && job->pageResolutionX < kUnitsPerInch
                    ? static_cast<INT>(kUnitsPerInch / job->pageResolutionX)
                    : 1;
    }
    m_writer->setLineWidth(width);
    return 0;
}

// Without a writer there is no page to publish on: the drawing library draws these figures.
int CPDFPublisher::LineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
                            int vertical) {
    if (m_writer == nullptr) return kPublisherNotHandled;
    return publishLineRect(context, x1, y1, x2, y2, vertical);
}

int CPDFPublisher::RoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1,
                                  DKLONG x2, DKLONG y2, DKULONG rx, DKULONG ry) {
    if (m_writer == nullptr) return kPublisherNotHandled;
    return publishRoundRectangle(context, flags, x1, y1, x2, y2, rx, ry);
}

int CPDFPublisher::PutBitmap(DKPS* context, const tagWDKBITMAP* bitmap, const unsigned char* mask) {
    if (m_writer == nullptr) return kPublisherNotHandled;
    return publishBitmap(context, bitmap, mask);
}

void CPDFPublisher::setLineWidthValue(int width) { m_writer->setLineWidth(width); }
void CPDFPublisher::setLineCapValue(int cap) { m_writer->setLineCap(cap); }
void CPDFPublisher::clearDash() { m_writer->setDash(nullptr, 0, 0); }
void CPDFPublisher::setFillColour(DKPS* context, const DKCOLOUR& colour) {
    m_writer->setFillColor(pdfColour(context, colour));
}
void CPDFPublisher::fillNonZero() { m_writer->fill(0); }

// The library placed the bitmap on its device, turning its rows as the device's y axis asks.
// Turned by the page transform (orientation code 1) that device counts up from the paper's
// bottom edge as the writer's page does, with the rows turned over; otherwise it counts down
// from the top.
PdfMatrix CPDFPublisher::imagePlace(const DKPS* context, const PlacedImage& image) {
    const TranslatorDrawingState& state = Engine().drawingState;
    const CSpoolHostSettings* job = JobSettings();
    // A job whose page units are the device's (units code 2) has the library's device count in
    // the page's own 1/1200 inch, which PDF output's page transform leaves unscaled; any other
    // has it count the printer's pixels, from the printable area's corner for a job in device
    // pixels (units code 1).
    const bool pixels = job == nullptr || job->unitsCode != 2;
    const bool from_printable_area = job != nullptr && job->unitsCode == 1;
    // Page units (1/1200 inch) a device unit.
    const double ux = pixels && context->dpi_x != 0 ? kUnitsPerInch / context->dpi_x : 1.0;
    const double uy = pixels && context->dpi_y != 0 ? kUnitsPerInch / context->dpi_y : 1.0;
    const double x = image.x + (from_printable_area ? state.physicalOffsetX : 0);
    const double y = image.y + (from_printable_area ? state.physicalOffsetY : 0);
    const double rows = static_cast<double>(image.height);
    double edge = y + rows;  // the edge the DIB's first row lies along
    double height = -rows;
    if (job == nullptr || job->orientationCode != 1) {
        const double extent = job == nullptr ? 0.0 : job->pageHeight;
        edge = extent / uy - (y + rows);
        height = rows;
    }
    constexpr double kPointUnits = kPointsPerInch / kUnitsPerInch;
    return PdfMatrix{static_cast<float>(image.width * ux * kPointUnits), 0.0f,   0.0f,
                     static_cast<float>(height * uy * kPointUnits),      x * ux, edge * uy};
}

// A mask clips the image to the pixels it shows, drawn in the image's pixels: the writer's
// one-point square is as wide and high as the DIB.
void CPDFPublisher::placeImage(DKPS* context, const PlacedImage& image) {
    SaveState();
    UndoTransform();
    const PdfMatrix place = imagePlace(context, image);
    m_writer->concatMatrix(&place);
    bool shows = true;
    if (image.mask != nullptr) {
        const double columns = image.info->bmiHeader.biWidth;
        const double rows = std::fabs(image.info->bmiHeader.biHeight);
        constexpr double kPointUnits = kUnitsPerInch / kPointsPerInch;
        const PdfMatrix pixels{static_cast<float>(kPointUnits / columns), 0.0f, 0.0f,
                               static_cast<float>(kPointUnits / rows),    0.0,  0.0};
        const PdfMatrix square{static_cast<float>(columns / kPointUnits), 0.0f, 0.0f,
                               static_cast<float>(rows / kPointUnits),    0.0,  0.0};
        m_writer->concatMatrix(&pixels);
        shows = clipToMask(context, image, true);
        m_writer->concatMatrix(&square);
    }
    if (shows) m_writer->drawImage(0, image.info, image.rows);
    RestoreState();
}

// The writer repeats the first tile over the whole path. The library sizes a texture's pixels
// for a device of its resolution, also where its device counts the page's own 1/1200 inch (units
// code 2): there a tile is that many of the resolution's pixels wide, not of the device's units.
bool CPDFPublisher::fillWithTiles(DKPS* context, const PlacedImage& tile, const tagWDKRECT&,
                                  bool non_zero) {
    const CSpoolHostSettings* job = JobSettings();
    PlacedImage sized = tile;
    if (job != nullptr && job->unitsCode == 2 && context->dpi_x != 0 && context->dpi_y != 0) {
        sized.width =
            static_cast<DKULONG>(std::lround(tile.width * kUnitsPerInch / context->dpi_x));
        sized.height =
            static_cast<DKULONG>(std::lround(tile.height * kUnitsPerInch / context->dpi_y));
    }
    SaveState();
    UndoTransform();
    const PdfMatrix place = imagePlace(context, sized);
    const HRESULT filled = m_writer->fillImage(non_zero ? 0 : 1, &place, sized.info, sized.rows);
    RestoreState();
    return succeeded(filled);
}

void CPDFPublisher::clipToPath(DKPS*, bool non_zero) {
    if (m_writer != nullptr) m_writer->clip(non_zero ? 0 : 1);
}

void CPDFPublisher::concatTransform(const CTFMMATRIX& change) {
    const PdfMatrix m = matrixOf(change);
    if (m_writer != nullptr) m_writer->concatMatrix(&m);
}

// Each copy maps the writer's one-point image square onto the copy, y down as the path's units.
// Several copies tile the box edge to edge: the first one repeated fills the clipped path, and
// the file holds the picture once.
bool CPDFPublisher::drawPictureCopies(const PlacedImage& picture,
                                      const std::vector<PictureRect>& copies) {
    constexpr double kPointUnits = kPointsPerInch / kUnitsPerInch;
    const auto placeOf = [](const PictureRect& copy) {
        return PdfMatrix{
            static_cast<float>(copy.width * kPointUnits),   0.0f,   0.0f,
            static_cast<float>(-copy.height * kPointUnits), copy.x, copy.y + copy.height};
    };
    if (copies.size() > 1) {
        const PdfMatrix place = placeOf(copies.front());
        return succeeded(m_writer->fillImage(0, &place, picture.info, picture.rows));
    }
    m_writer->saveState();
    const PdfMatrix place = placeOf(copies.front());
    m_writer->concatMatrix(&place);
    const HRESULT drawn = m_writer->drawImage(0, picture.info, picture.rows);
    m_writer->restoreState();
    return succeeded(drawn);
}

void CPDFPublisher::EndText() {
    if (m_writer != nullptr && m_text_open) m_writer->endText();
    m_text_open = false;
}

int CPDFPublisher::SetTextColour(COLORREF colour) {
    if (m_writer == nullptr || colour == m_text_colour) return 0;
    EndText();
    m_text_colour = colour;
    m_writer->setTextColor(colour);
    return 0;
}

int CPDFPublisher::ShowGlyphs(const std::string& file, int index, double points, LONG escapement,
                              const std::vector<WORD>& glyphs, const std::vector<INT>& positions) {
    if (m_writer == nullptr || glyphs.empty() || positions.size() != 2 * glyphs.size()) return 0;
    if (file != m_font_file || index != m_font_index || points != m_font_points ||
        escapement != m_font_escapement) {
        EndText();
        m_writer->textBreak();
        const platform::pdfwriter::PdfFont font{file.c_str(), index, escapement};
        m_writer->setFont(&font, points);
        m_font_file = file;
        m_font_index = index;
        m_font_points = points;
        m_font_escapement = escapement;
    }
    if (!m_text_open) {
        m_writer->beginText();
        m_text_open = true;
    }
    m_writer->showGlyphs(glyphs.data(), positions.data(), static_cast<INT>(glyphs.size()));
    return 0;
}

CPDFGraphicsInterface::CPDFGraphicsInterface(EngineState& engine, CPDFPublisher* publisher,
                                             int dual)
    : CGraphicsInterface(engine, publisher, dual, kDeviceKindPdf) {}

}  // namespace spoolhost
