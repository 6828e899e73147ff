#pragma once
// PDF output: the publisher that forwards paths, colours, line styles, transforms, gradients,
// images, text and links to the PDF writer, and the drawing device of PDF jobs.
//
// The writer is made at the first PDF document and kept until the publisher goes. Each document
// starts the writer afresh with the job's own PDF options, so no job writes to another job's
// output target. Colours go to the writer as 0x00BBGGRR of the components as the drawing library
// reads them (the high bytes of 16-bit colours).
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "device/publisher.h"
#include "platform/com/com_ptr.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace spoolhost {

inline constexpr DWORD kMessagePdfWriterMissing = 32880;
inline constexpr DWORD kMessagePdfWriterReason = 32881;
// A drawing library answer the publishers give for a line style they cannot express.
inline constexpr int kPublisherRefused = 0x2010001;

class CPDFPublisher : public CPublisher {
    DECLARE_DYNAMIC(CPDFPublisher)

public:
    explicit CPDFPublisher(EngineState& engine);
    ~CPDFPublisher() override;

    // Starts the writer with the job's PDF options; 0 (nothing written) when the writer cannot
    // be made or the job names no output target.
    int Open() override;
    // Ends the writer's output; 1 when the document was written to its target.
    int Close() override;

    int MoveTo(DKLONG x, DKLONG y) override;
    int LineTo(DKLONG x, DKLONG y) override;
    int CurveTo(const tagWTFMPOINT& control1, const tagWTFMPOINT& control2,
                const tagWTFMPOINT& end) override;
    int Transform(DKPS* context) override;
    int Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points, DKULONG count) override;
    void FillArrowhead(DKPS* context) override;
    int Stroke() override;
    int NewPath() override;
    int SetFillColor(DKPS* context) override;
    int Paint(DKPS* context, unsigned short flags) override;
    int SetPattern(DKPS* context) override;
    int Fill(DKPS* context) override;
    int Gradient(DKPS* context) override;
    int SetStrokeColor(DKPS* context) override;
    int SetDash(DKPS* context, unsigned char slot) override;
    int SetLineCap(DKPS* context, unsigned char slot) override;
    int SetLineJoin(DKPS* context, unsigned char slot) override;
    int SetLineWidth(DKPS* context, unsigned char slot) override;
    int ClosePath() override;
    int SaveState() override;
    int RestoreState() override;
    int LineRect(DKPS* context, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int vertical) override;
    int RoundRectangle(DKPS* context, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                       DKLONG y2, DKULONG rx, DKULONG ry) override;
    int PutBitmap(DKPS* context, const tagWDKBITMAP* bitmap, const unsigned char* mask) override;

    // Concatenates the inverse of the transform in effect: back to the page's own space (1/1200
    // inch, y up from the paper's bottom edge). Between a SaveState and a RestoreState.
    void UndoTransform();
    // The size of the pages begun from now on (1/1200 inch), and what it is now.
    void SetPageSize(const platform::pdfwriter::PdfPageSize& size);
    const platform::pdfwriter::PdfPageSize& PageSize() const { return m_page_size; }
    // The writer of the open output; null before the first Open.
    platform::pdfwriter::IPdfWriter* Writer() { return m_writer.get(); }
    // Text objects: the writer's begin text is sent once before the first glyph run after an
    // end; EndText closes an open one (before font and colour changes and at page end).
    void EndText();
    int SetTextColour(COLORREF colour);
    // A glyph run in the face of `file` (index `index`) at `points`, turned by `escapement`
    // (tenths of a degree): a new face, size or turn ends the open text object first. Positions
    // are (x, y) pairs from the page's top-left corner.
    int ShowGlyphs(const std::string& file, int index, double points, LONG escapement,
                   const std::vector<WORD>& glyphs, const std::vector<INT>& positions);

protected:
    void setLineWidthValue(int width) override;
    void setLineCapValue(int cap) override;
    void clearDash() override;
    void setFillColour(DKPS* context, const DKCOLOUR& colour) override;
    void fillNonZero() override;
    void placeImage(DKPS* context, const PlacedImage& image) override;
    bool fillWithTiles(DKPS* context, const PlacedImage& tile, const tagWDKRECT& box,
                       bool non_zero) override;
    void clipToPath(DKPS* context, bool non_zero) override;
    void concatTransform(const CTFMMATRIX& change) override;
    bool drawPictureCopies(const PlacedImage& picture,
                           const std::vector<PictureRect>& copies) override;

private:
    CGraphicsInterface* graphics();
    // Where a bitmap the library placed on its device lies on the page: the writer's one-point
    // image square mapped onto it, in the page's own space.
    platform::pdfwriter::PdfMatrix imagePlace(const DKPS* context, const PlacedImage& image);
    // Makes the writer when there is none; false (reported) when it cannot be made.
    bool makeWriter();

    platform::com::ComPtr<platform::pdfwriter::IPdfWriter> m_writer;
    bool m_text_open = false;
    COLORREF m_text_colour = 0;
    std::string m_font_file;
    int m_font_index = -1;
    double m_font_points = 0;
    LONG m_font_escapement = 0;
    platform::pdfwriter::PdfPageSize m_page_size = platform::pdfwriter::kDefaultPageSize;
};

class CPDFGraphicsInterface : public CGraphicsInterface {
    DECLARE_DYNAMIC(CPDFGraphicsInterface)

public:
    CPDFGraphicsInterface(EngineState& engine, CPDFPublisher* publisher, int dual);
};

// 0x00BBGGRR of a colour record as the drawing context reads it.
COLORREF pdfColour(const DKPS* context, const DKCOLOUR& colour);

}  // namespace spoolhost
