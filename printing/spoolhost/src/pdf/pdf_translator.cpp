/*
 * Turns the queue codes of a print job into calls on a PDF writer. A copy of the base code table
 * gets some handlers replaced; these cast the translator they receive back to the PDF one and
 * reach the writer through its publisher, which may have none. Text runs, link ends and
 * destinations share the text position in the job settings, kept in device units and scaled to
 * 1/1200 inch on the way out. BeginDocument opens the publisher and makes the drawing device
 * before output starts; EndDocument drops what is pending and returns the result of closing.
 */
#include "pdf/pdf_translator.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

#include "engine/document_codes.h"
#include "engine/drawing_codes.h"
#include "engine/page_layout.h"
#include "engine/payload_fields.h"
#include "engine/printer_translator.h"
#include "engine/queue_code_processor.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "postscript/font_record.h"
#include "printing/queue_codes.h"
#include "printing/queue_records.h"
#include "status_reporter.h"
#include "text/font_table.h"
#include "text/output_text.h"
#include "text/paragraph_store.h"

namespace spoolhost {

using namespace printing;

namespace {
constexpr WORD kPageStateOpen = 0x4000;
constexpr WORD kPageStateDrawn = 0x10;
constexpr DWORD kDeviceStateSectionSeen = 0x1;
// Longest link or destination text in bytes; longer text is cut, not refused.
constexpr std::size_t kTargetTextLimit = 1023;
constexpr LONG kUnitsPerInch = 1200;
// A tenth of an inch in the writer's units, the height given to a named destination.
constexpr LONG kDestinationHeight = 120;

// The cast is unchecked, so a handler that uses it may only stand in a table given to a
// CPDFQueueCodeTranslator, as the constructor below does with PdfTable.
CPDFQueueCodeTranslator& pdfOf(CQueueCodeTranslator& t) {
    return static_cast<CPDFQueueCodeTranslator&>(t);
}

// Can be null, so callers test the result before they use it.
platform::pdfwriter::IPdfWriter* writerOf(CQueueCodeTranslator& t) {
    return pdfOf(t).Publisher().Writer();
}

// Reads a fixed-size text field that may lack a terminating zero. Offset and size are both cut to
// the block: for a 10-byte block, offset 8 and size 5 give at most 2 bytes, and an offset past the
// end gives an empty string.
std::string textAt(std::span<const BYTE> block, std::size_t offset, std::size_t size) {
    const auto field = block.subspan(std::min(offset, block.size()),
                                     std::min(size, block.size() - std::min(offset, block.size())));
    const auto end = std::find(field.begin(), field.end(), BYTE{0});
    return std::string(field.begin(), end);
}

// Builds a new string, so a replacement that itself contains the searched character is not
// replaced again.
void replaceAll(std::string& text, char from, const char* to) {
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    text = std::move(out);
}

// Only the text is lowered before comparing, so the prefix must be passed in lower case. A text
// shorter than the prefix does not match.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// A "file://" URL: the first of "/", "\", ":", "|" or ".." after the prefix decides whether it
// already names a path ("/", "\") or needs the local form ("file:///" and the rest).
std::string fileUrl(const std::string& url) {
    constexpr std::size_t kPrefix = 7;
    const std::string rest = url.substr(kPrefix);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '/' || c == '\\') return url;
        if (c == ':' || c == '|') return "file:///" + rest;
        if (c == '.' && i + 1 < rest.size() && rest[i + 1] == '.') return "file:///" + rest;
    }
    return url;
}

// Pushes and pops the drawing device's transform, attributes and clip together.
void pushDevice(CDKBASE& device) {
    device.TfmPush();
    device.AttrsPush();
    device.ClipPush();
}
// Pops in the reverse order of pushDevice; keep the two functions in step when adding another
// stack.
void popDevice(CDKBASE& device) {
    device.ClipPop();
    device.AttrsPop();
    device.TfmPop();
}

// Code 13: the palette with the flags bytes whose high bit is set cleared.
void pdfPalette(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CDKBASE* device = t.GetGraphicsInterface();
    std::vector<BYTE> copy;
    const auto payload = payloadOf(t, record, loaded, length, copy);
    if (device == nullptr || !payload) return;
    const PayloadFields p(*payload);
    const WORD count = p.u16(1);
    // Each entry takes four bytes from offset 3, so a count of 2 needs 8 bytes. A count that
    // claims more than the record holds is reported as a short record and leaves the palette
    // alone.
    const auto bytes = p.bytes(3, std::size_t{count} * 4);
    if (!p.holds(0, 3) || bytes.size() != std::size_t{count} * 4) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    std::vector<BYTE> entries(bytes.begin(), bytes.end());
    // The flags are the fourth byte of each entry, hence the start at 3. The whole byte is
    // cleared, not just its high bit: 0x85 becomes 0, while 0x05 stays.
    for (std::size_t i = 3; i < entries.size(); i += 4)
        if ((entries[i] & 0x80) != 0) entries[i] = 0;
    device->ColorSetPalette(p.u8(0), entries.data(), count);
}

// Code 14: the colour as the job gave it, in the common layout (mode at byte 7, slot at byte 6),
// so that a job prints the same colours to every output.
void pdfRgbt(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CDKBASE* device = t.GetGraphicsInterface();
    std::vector<BYTE> copy;
    const auto payload = payloadOf(t, record, loaded, length, copy);
    if (device == nullptr || !payload) return;
    const PayloadFields p(*payload);
    // Ten bytes are needed: two single bytes, then four 16-bit values at offsets 2, 4, 6 and 8.
    if (!p.holds(0, 10)) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    device->ColorSetRgbt(p.u16(2), p.u16(4), p.u16(6), p.u16(8), p.u8(1), p.u8(0), 0);
}

// Code 65: the page's own state in the writer, and the device turned to the writer's y-up page
// at the box origin.
void pdfPageTransform(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    t.Services().ReportStatus(kKindTransform, 0);
    // The engine's device set-up with the record's colour and orientation bytes and extents,
    // as on the printers: it makes the drawing device anew.
    const PayloadFields p(loaded != 0 ? std::span<const BYTE>(record + kRecordHeadSize,
                                                              std::min(length, kMaxLoadedPayload))
                                      : std::span<const BYTE>());
    // The fields read here end at byte 26 of the payload. A record that was not loaded gives an
    // empty span, so the set-up is skipped, but the transform below is still applied.
    if (CQueueCodeProcessor* engine = t.Engine().processor; engine != nullptr && p.holds(16, 10))
        engine->DeviceSetUp(p.u8(16), p.u8(17), p.i32(18), p.i32(22));
    // Fetched only after DeviceSetUp, because that call replaces the drawing device and an earlier
    // pointer would dangle.
    auto* device = dynamic_cast<CGraphicsInterface*>(t.GetGraphicsInterface());
    CSpoolHostSettings* job = t.JobSettings();
    if (device == nullptr || job == nullptr || writerOf(t) == nullptr) return;
    // Saved in the order writer, device stacks, saved transform; pdfPageRestore undoes them in the
    // opposite order.
    writerOf(t)->savePageState();
    pushDevice(*device);
    device->PushSavedTransform();
    const TranslatorDrawingState& state = t.DrawingState();
    double y = state.boxOriginY;
    // Measures the origin from the opposite edge: with a page height of 13200 and a y of 1200, the
    // result is 12000.
    if (job->orientationCode == 1) y = job->pageHeight - y;
    device->TfmTranslate(1, 0, state.boxOriginX, y);
    // The negative y scale makes y grow downwards in what is drawn, while the writer's own page
    // has y growing upwards.
    device->TfmScale(1, 0, 1.0f, -1.0f);
    device->TfmRotateAngle(1, 0, static_cast<float>(state.boxRotation));
}

// Code 70: the end of the page transform.
void pdfPageRestore(CQueueCodeTranslator& t, const BYTE*, int, DWORD) {
    auto* device = dynamic_cast<CGraphicsInterface*>(t.GetGraphicsInterface());
    if (device == nullptr || writerOf(t) == nullptr) return;
    // The saved transform went on last, so it comes off first, and the writer's page state, saved
    // first, is restored last.
    device->PopSavedTransform();
    popDevice(*device);
    writerOf(t)->restorePageState();
}

// The page size of the following pages: the section's, as it lies on the sheet (the section
// turned it for a landscape page).
void sendPageSize(CQueueCodeTranslator& t) {
    const CSpoolHostSettings* job = t.JobSettings();
    if (job == nullptr || writerOf(t) == nullptr) return;
    const platform::pdfwriter::PdfPageSize size{job->pageWidth, job->pageHeight};
    // A width or height that is zero or negative is not passed on, so the publisher is not told of
    // a page without an area.
    if (size.width > 0 && size.height > 0) pdfOf(t).Publisher().SetPageSize(size);
}

// Code 75: the common section set-up, then the page size, as for a section of code 102.
void pdfSection(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    // The common set-up has to run first, since sendPageSize reads the page size from the job
    // settings.
    qcPreambleEnd(t, record, loaded, length);
    sendPageSize(t);
}

// Code 102: the common section set-up, then the page size (PDF output makes no driver copies).
void pdfSectionSetup(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    qcSectionSetup(t, record, loaded, length);
    CSpoolHostSettings* job = t.JobSettings();
    if (job == nullptr) return;
    // The driver-copies bit is cleared only at the first section, and after qcSectionSetup, so
    // that a value left by the common code does not survive. Later sections find the seen bit set
    // and leave the copies bit alone.
    if ((job->deviceState & kDeviceStateSectionSeen) == 0) {
        job->deviceState &= ~kDeviceStateDriverCopies;
        job->deviceState |= kDeviceStateSectionSeen;
    }
    sendPageSize(t);
}

// Code 103: the page item's three values.
void pdfPageItem(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    std::vector<BYTE> copy;
    const auto payload = payloadOf(t, record, loaded, length, copy);
    if (!payload || writerOf(t) == nullptr) return;
    const PayloadFields p(*payload);
    // Three signed 32-bit values, twelve bytes in all; a shorter record is reported and the writer
    // is not called.
    if (!p.holds(0, 12)) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    writerOf(t)->pageItem(p.i32(0), p.i32(4), p.i32(8));
}

void pdfBeginDocument(CQueueCodeTranslator& t, int) {
    CSpoolHostSettings* job = t.JobSettings();
    // Sections inside the document take effect from here on, as for every output, and a
    // document without one has the default page.
    if (job != nullptr) {
        job->documentBegun = 1;
        job->pageWidth = kDefaultPageWidth;
        job->pageHeight = kDefaultPageHeight;
    }
    // A memory device context made from null is compatible with the screen, so the resolution
    // stored below is the screen's logical one, not a printer's. If it cannot be made, the
    // writer's beginDocument is not called.
    HDC display = CreateCompatibleDC(nullptr);
    if (display == nullptr) {
        t.ReportError(kMessageNoDisplayContext, false);
        return;
    }
    if (job != nullptr) {
        job->resolutionX = GetDeviceCaps(display, LOGPIXELSX);
        job->resolutionY = GetDeviceCaps(display, LOGPIXELSY);
    }
    DeleteDC(display);
    if (writerOf(t) != nullptr) writerOf(t)->beginDocument();
}

void pdfPageBegin(CQueueCodeTranslator& t) {
    if (CSpoolHostSettings* job = t.JobSettings()) {
        job->pageState ^= kPageStateOpen;
        // Each page starts with the drawn bit clear. The complement is computed as an int, hence
        // the cast back to WORD.
        job->pageState &= static_cast<WORD>(~kPageStateDrawn);
    }
    if (writerOf(t) != nullptr) writerOf(t)->beginPage();
}

void pdfDocumentEnd(CQueueCodeTranslator& t) {
    // A cancelled job's document is dropped unfinished (the translator's end removes it), so
    // that a partial document never replaces an existing target.
    if (writerOf(t) != nullptr && t.Engine().cancelled == 0) writerOf(t)->endDocument();
}

void pdfPageEnd(CQueueCodeTranslator& t) {
    // Text the publisher still has open must end inside its page, so this comes before endPage.
    pdfOf(t).Publisher().EndText();
    if (writerOf(t) != nullptr) writerOf(t)->endPage();
}

}  // namespace

std::string linkTargetText(std::span<const BYTE> block) {
    const std::string type = textAt(block, LinkTargetBlock::kType, 3);
    const std::string file = textAt(block, LinkTargetBlock::kFile, sizeof(LinkTargetBlock::file));
    std::string text;
    if (type == "URL") {
        text = startsWithNoCase(file, "file://") ? fileUrl(file) : file;
    } else {
        const std::string folder =
            textAt(block, LinkTargetBlock::kFolder, sizeof(LinkTargetBlock::folder));
        std::string path;
        if (type == "UNC") {
            path = textAt(block, LinkTargetBlock::kServer, sizeof(LinkTargetBlock::server)) + "/" +
                   textAt(block, LinkTargetBlock::kShare, sizeof(LinkTargetBlock::share)) + "/";
            if (!folder.empty()) path += folder + "/";
            path += file;
        } else {
            path = textAt(block, LinkTargetBlock::kShare, sizeof(LinkTargetBlock::share)) + "|/" +
                   folder + "/" + file;
        }
        // Done before the scheme is put in front, so that the colon of "file:" is not replaced as
        // well.
        std::replace(path.begin(), path.end(), ':', '/');
        text = (type == "UNC" ? "file://///" : "file:///") + path;
    }
    replaceAll(text, ' ', "%20");
    // Backslashes are turned before the search for "://", so a scheme written with backslashes is
    // recognised and does not get a second one in front.
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.find("://") == std::string::npos) text = "http://" + text;
    // The cut comes last because both the "%20" replacement and the added scheme make the text
    // longer.
    if (text.size() > kTargetTextLimit) text.resize(kTargetTextLimit);
    return text;
}

// Page 0 and bookmark "Intro" give "_PAGE0#Intro". When the text is too long, it is the end of the
// bookmark that is lost.
std::string bookmarkTargetText(int page, const std::string& bookmark) {
    std::string text = "_PAGE" + std::to_string(page) + "#" + bookmark;
    if (text.size() > kTargetTextLimit) text.resize(kTargetTextLimit);
    return text;
}

IMPLEMENT_DYNAMIC(CPDFQueueCodeTranslator, CQueueCodeTranslator)

QueueCodeTable CPDFQueueCodeTranslator::PdfTable() {
    // Starting from the base table means that a code or hook not set below keeps its common
    // handler.
    QueueCodeTable table = BaseTable();
    table.records[kCodeColorSetPalette] = &pdfPalette;
    table.records[kCodeColorSetRgbt] = &pdfRgbt;
    // Takes out whatever handler the base table has for this code.
    table.records[kCodePassThroughFile] = nullptr;
    table.records[kCodePageTransform] = &pdfPageTransform;
    table.records[kCodePageRestore] = &pdfPageRestore;
    table.records[kCodeSection] = &pdfSection;
    table.records[kCodeSectionSetup] = &pdfSectionSetup;
    table.records[kCodePageItem] = &pdfPageItem;
    table.records[kCodeMetafile] = &pdfMetafile;
    // The text draw pass's link items: links over the text between start and end, named
    // destinations at targets.
    table.itemHook93 = [](CQueueCodeTranslator& t, DWORD, const LinkItem& link) {
        // The font's size becomes the height of the link area, so the current font is read when
        // the link starts. Without a font the height is 0.
        const FontRecord* font =
            t.Engine().fontTable != nullptr ? t.Engine().fontTable->CurrentFont() : nullptr;
        const bool has_target = (link.flags & kLinkHasTarget) != 0;
        pdfOf(t).BeginLink(has_target ? 1 : 0, platform::utf16ToCp1252(link.text), link.block,
                           font != nullptr ? font->size : 0);
    };
    table.linkItem = [](CQueueCodeTranslator& t, DWORD, const LinkItem&) { pdfOf(t).EndLink(); };
    table.itemHook95 = [](CQueueCodeTranslator& t, DWORD, const LinkItem& target) {
        pdfOf(t).AddDestination(platform::utf16ToCp1252(target.text));
    };
    // The page layout's frames that are links, and its link areas.
    table.frameItem = [](CQueueCodeTranslator& t, LayoutItem& frame) { pdfOf(t).FrameLink(frame); };
    table.linkArea = [](CQueueCodeTranslator& t, LayoutItem& area) {
        pdfOf(t).LinkAreaTarget(area);
    };
    table.textMoveTo = [](CQueueCodeTranslator& t, LONG x, LONG y, int flag) {
        pdfOf(t).TextMoveTo(x, y, flag);
    };
    table.textAdvance = [](CQueueCodeTranslator& t, LONG x, LONG y, int flag) {
        pdfOf(t).TextAdvance(x, y, flag);
    };
    table.textDecoration = [](CQueueCodeTranslator& t, DWORD word) {
        pdfOf(t).TextDecoration(word);
    };
    table.textColor = [](CQueueCodeTranslator& t, DWORD colour) { pdfOf(t).TextColour(colour); };
    table.highlightColor = [](CQueueCodeTranslator& t, DWORD colour) {
        pdfOf(t).HighlightColour(colour);
    };
    table.decorationColor = [](CQueueCodeTranslator& t, DWORD colour) {
        pdfOf(t).DecorationColour(colour);
    };
    table.beginDocument = &pdfBeginDocument;
    table.pageBegin = &pdfPageBegin;
    table.documentEnd = &pdfDocumentEnd;
    table.pageEnd = &pdfPageEnd;
    return table;
}

CPDFQueueCodeTranslator::CPDFQueueCodeTranslator(EngineState& engine, CPDFPublisher& publisher)
    : CQueueCodeTranslator(engine, OutputKind::Pdf, PdfTable()), m_publisher(publisher) {}

CPDFQueueCodeTranslator::~CPDFQueueCodeTranslator() = default;

int CPDFQueueCodeTranslator::BeginDocument() {
    // The publisher is opened first, and if that fails no drawing device is made. A return of 0
    // means the document could not be started.
    if (m_publisher.Open() == 0) return 0;
    m_runs = {};
    return CreateGraphicsInterface(1) != 0 ? 1 : 0;
}

int CPDFQueueCodeTranslator::EndDocument() {
    // A link begun but not ended is dropped here without reaching the writer.
    m_link.reset();
    // The cache is keyed by the addresses of font records, so entries must not outlive the
    // document: a later record at the same address would get the wrong face.
    m_faces.clear();
    // 0 when the document did not reach its target whole: the job must not end as printed.
    return m_publisher.Close();
}

// Gives the factors from device units to 1/1200 inch: a resolution of 600 gives 2.0. A missing or
// non-positive x resolution gives 1.0, and a missing y resolution takes over the x factor.
std::pair<double, double> CPDFQueueCodeTranslator::pageUnits() const {
    const CSpoolHostSettings* job = JobSettings();
    const double x = job != nullptr && job->pageResolutionX > 0
                         ? double(kUnitsPerInch) / job->pageResolutionX
                         : 1.0;
    const double y = job != nullptr && job->pageResolutionY > 0
                         ? double(kUnitsPerInch) / job->pageResolutionY
                         : x;
    return {x, y};
}

// Fills a rectangle given in the text's coordinates, with y downwards from the top. The transform
// is undone and changed between SaveState and RestoreState, so later output does not see it.
void CPDFQueueCodeTranslator::fillRectangle(const RECT& rect, COLORREF colour) {
    platform::pdfwriter::IPdfWriter* writer = m_publisher.Writer();
    if (writer == nullptr) return;
    // PDF does not allow path operators inside a text object, so open text is ended before the
    // path is built.
    m_publisher.EndText();
    m_publisher.SaveState();
    m_publisher.UndoTransform();
    // From the page's own y-up space to the text's, y down from the paper's top edge.
    const double height = m_publisher.PageSize().height;
    // Maps y to height minus y: with a height of 13200, a y of 1200 lands at 12000.
    const platform::pdfwriter::PdfMatrix down{1, 0, 0, -1, 0, height};
    writer->concatMatrix(&down);
    // The mask keeps the three colour bytes and drops the top byte of the COLORREF.
    writer->setFillColor(colour & 0xFFFFFF);
    writer->newPath();
    writer->moveTo(rect.left, rect.top);
    writer->lineTo(rect.right, rect.top);
    writer->lineTo(rect.right, rect.bottom);
    writer->lineTo(rect.left, rect.bottom);
    writer->closePath();
    writer->fill(0);
    writer->newPath();
    m_publisher.RestoreState();
}

int CPDFQueueCodeTranslator::CreateGraphicsInterface(int reset) {
    // Without a reset the present device is kept and the call counts as successful.
    if (reset == 0) return 1;
    TranslatorDrawingState& state = DrawingState();
    // The physical offsets belong to the page, not the device. They are read before the old device
    // goes and written back after Initialize, so values set while the new one is made do not
    // stick.
    const LONG offset_x = state.physicalOffsetX;
    const LONG offset_y = state.physicalOffsetY;
    state.drawing.reset();
    std::unique_ptr<CPDFGraphicsInterface> made;
    try {
        made = std::make_unique<CPDFGraphicsInterface>(Engine(), &m_publisher, 1);
    } catch (const std::bad_alloc&) {
        ReportError(kMessageNoGraphicsInterface);
        return 0;
    }
    // The publisher gets a plain pointer; ownership moves to the drawing state below, so the
    // device lives until that state lets go of it.
    m_publisher.SetDevice(made.get());
    const int result = made->Initialize(nullptr, 0, 0);
    state.physicalOffsetX = offset_x;
    state.physicalOffsetY = offset_y;
    state.drawing = std::move(made);
    return result;
}

void CPDFQueueCodeTranslator::BeginLink(BYTE kind, const std::string& bookmark,
                                        std::span<const BYTE> target, LONG font_size) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    const auto [ux, uy] = pageUnits();
    const LONG x = scalePosition(job->textX, ux), y = scalePosition(job->textY, uy);
    auto link = std::make_unique<PendingLink>();
    // The area reaches from one font size above the baseline down to it, with a width of one inch
    // until EndLink knows the real end. With a factor of 2, position 300, 600 and size 50 give
    // left 600, top 1100, right 1800 and bottom 1200. The sums are made in 64 bits so that
    // clampPosition sees an overflow instead of a wrapped value.
    link->rect = {x, clampPosition(std::int64_t{y} - scalePosition(font_size, uy)),
                  clampPosition(std::int64_t{x} + kUnitsPerInch), y};
    // A target block that is too short to hold its fields is not read; the link then falls back to
    // its bookmark.
    link->text = kind == 1 && target.size() >= LinkTargetBlock::kSize
                     ? linkTargetText(target)
                     : bookmarkTargetText(0, bookmark);
    // Only one link can be pending, so a new one replaces an unfinished one.
    m_link = std::move(link);
}

void CPDFQueueCodeTranslator::EndLink() {
    const CSpoolHostSettings* job = JobSettings();
    // Moved out before the checks, so the pending link is gone even on an early return and a
    // second EndLink does nothing.
    const std::unique_ptr<PendingLink> link = std::move(m_link);
    if (link == nullptr || job == nullptr) return;
    // OutputTextRun has moved textX past the linked text by now, which gives the true right edge.
    link->rect.right = scalePosition(job->textX, pageUnits().first);
    addEntry(link->rect, link->text, true);
}

platform::pdfwriter::PdfLinkRect CPDFQueueCodeTranslator::itemArea(const LayoutItem& item) const {
    const TranslatorDrawingState& state = DrawingState();
    if (item.descriptor && (item.descriptor->flag & kLinkPlacedOnPage) != 0) {
        // Placed when it was read: in 1/1200 inch already, with the device's offset added.
        const LONG x = clampPosition(std::int64_t{item.x} - state.physicalOffsetX);
        const LONG y = clampPosition(std::int64_t{item.y} - state.physicalOffsetY);
        return {x, y, clampPosition(std::int64_t{x} + item.width),
                clampPosition(std::int64_t{y} + item.height)};
    }
    const auto [ux, uy] = pageUnits();
    // Right and bottom are scaled as sums rather than as separately scaled widths, so two items
    // that share an edge get the same value for it. Adding in double also avoids integer overflow.
    return {scalePosition(item.x, ux), scalePosition(item.y, uy),
            scalePosition(double(item.x) + item.width, ux),
            scalePosition(double(item.y) + item.height, uy)};
}

// Sends one area with its target text to the writer. Links pass true and get the closing endLink;
// destinations pass false and do not.
void CPDFQueueCodeTranslator::addEntry(const platform::pdfwriter::PdfLinkRect& area,
                                       const std::string& text, bool link) {
    platform::pdfwriter::IPdfWriter* writer = m_publisher.Writer();
    if (writer == nullptr) return;
    // The target only points into the caller's string, which must stay alive through the calls
    // below.
    const platform::pdfwriter::PdfLinkTarget target{{0, 0, 0, 0, 0}, text.c_str()};
    writer->addLink(&area, &target, 0);
    if (link) writer->endLink();
}

void CPDFQueueCodeTranslator::FrameLink(const LayoutItem& frame) {
    if (!frame.descriptor) return;
    const ItemDescriptor& link = *frame.descriptor;
    addEntry(itemArea(frame),
             link.block.size() >= LinkTargetBlock::kSize ? linkTargetText(link.block)
                                                         : bookmarkTargetText(0, link.name),
             true);
}

void CPDFQueueCodeTranslator::LinkAreaTarget(const LayoutItem& area) {
    if (area.descriptor) addEntry(itemArea(area), area.descriptor->name, false);
}

void CPDFQueueCodeTranslator::AddDestination(const std::string& name) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    const auto [ux, uy] = pageUnits();
    const LONG x = scalePosition(job->textX, ux), y = scalePosition(job->textY, uy);
    // An area an inch wide and a tenth of an inch high that stands on the baseline: at 600, 1200
    // it covers 600 to 1800 across and 1080 to 1200 down.
    addEntry({x, clampPosition(std::int64_t{y} - kDestinationHeight),
              clampPosition(std::int64_t{x} + kUnitsPerInch), y},
             name, false);
}

// Opens the face for a font record once and keeps it until EndDocument. The record's contents are
// not compared again, so a record changed in place keeps its earlier face. The returned pointer
// leads into the cache and must not be kept beyond its clearing.
const platform::fonts::Font* CPDFQueueCodeTranslator::faceOf(const FontRecord& font) {
    auto found = m_faces.find(&font);
    if (found == m_faces.end()) {
        const char* face = font.logFont.lfFaceName;
        // The face name may fill its whole array without a terminating zero, so its length is
        // bounded.
        const std::string name(face, strnlen(face, sizeof font.logFont.lfFaceName));
        platform::fonts::FontRequest request;
        request.face_name = platform::cp1252ToUtf8(name);
        request.height = -static_cast<std::int32_t>(std::max<WORD>(font.size, 1));
        request.weight = std::clamp<LONG>(font.logFont.lfWeight, 0, 1000);
        request.italic = font.logFont.lfItalic != 0;
        auto opened = platform::fonts::Font::open(request);
        found =
            m_faces.emplace(&font, opened ? std::optional(std::move(*opened)) : std::nullopt).first;
    }
    return found->second ? &*found->second : nullptr;
}

namespace {

// The page direction of a font's escapement as a step per unit of advance: counterclockwise
// from the right, the page's y axis pointing down; exact at right angles.
std::pair<double, double> textDirection(LONG escapement) {
    switch (escapement) {
        case 0:
        case 3600:
            return {1.0, 0.0};
        case 900:
            return {0.0, -1.0};
        case 1800:
            return {-1.0, 0.0};
        case 2700:
            return {0.0, 1.0};
        default: {
            // The angle is in tenths of a degree: 450 gives about 0.707 and -0.707, up and to the
            // right. Right angles are handled above because cos and sin would leave tiny
            // remainders there.
            const double a = escapement * std::numbers::pi / 1800.0;
            return {std::cos(a), -std::sin(a)};
        }
    }
}

}  // namespace

// Places the characters from first up to but not including end, moves the text position past them,
// then sends highlight, colour and glyphs to the publisher. Extra spacing is in device units, like
// the widths.
void CPDFQueueCodeTranslator::OutputTextRun(WORD first, WORD end, const ParagraphStore& paragraph,
                                            LONG space_extra, LONG letter_extra, DWORD, DWORD) {
    CSpoolHostSettings* job = JobSettings();
    CFontTable* table = Engine().fontTable;
    FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    if (first == 0xFFFF || job == nullptr || font == nullptr) return;
    const platform::fonts::Font* face = faceOf(*font);
    if (face == nullptr) return;
    // Positions and widths are in the printer's device units; the writer counts 1/1200 inch.
    const auto [to_units, to_units_y] = pageUnits();
    std::vector<WORD> glyphs;
    std::vector<INT> positions;
    // The run advances along the font's escapement, as the printer's text does.
    const LONG escapement = font->logFont.lfEscapement;
    const auto [step_x, step_y] = textDirection(escapement);
    double along = 0;
    // The end is cut to the paragraph's length, so a range that reaches too far stops at the last
    // character.
    const WORD last = std::min<WORD>(end, paragraph.count());
    for (WORD i = first; i < last; ++i) {
        // Marked characters are neither drawn nor counted in the advance.
        if ((paragraph.flags[i] & kCharMark) != 0) continue;
        const WORD ansi = table->ProductToAnsi(paragraph.characters[i], font);
        // Codes above 0xFF are double-byte Shift-JIS; the others are single bytes of code page
        // 1252.
        const char32_t code = ansi > 0xFF ? platform::fonts::shiftJisToUnicode(ansi)
                                          : platform::cp1252ToUnicode(static_cast<BYTE>(ansi));
        const std::uint32_t glyph = face->glyphIndex(code);
        // Glyph 0 stands for a character the font lacks, and larger indexes do not fit a WORD.
        // Such characters are not drawn, but their width still counts below, so the following text
        // keeps its place.
        if (glyph != 0 && glyph <= 0xFFFF) {
            glyphs.push_back(static_cast<WORD>(glyph));
            positions.push_back(scalePosition(job->textX + along * step_x, to_units));
            positions.push_back(scalePosition(job->textY + along * step_y, to_units_y));
        }
        // With textX 300, widths 20 and 30 and a letter extra of 1, the characters start at 300
        // and 321 and the run ends at 352. A factor of 2 makes the positions 600 and 642.
        along += paragraph.widths[i] + letter_extra + (ansi == ' ' ? space_extra : 0);
    }
    // Kept for the highlight, because textX is overwritten two lines below.
    const double start_x = job->textX;
    const double x = job->textX + along * step_x;
    job->textX = scalePosition(x, 1.0);
    job->textY = scalePosition(job->textY + along * step_y, 1.0);
    // Tested after the position is updated, so a run without drawable glyphs still moves the
    // following text.
    if (glyphs.empty()) return;
    if ((job->textDecoration & kAttrHighlight) != 0) {
        // Behind the run, from a fifth of the size below the baseline to the size above that.
        const LONG y = scalePosition(job->textY, to_units_y);
        const LONG below = font->size / 5;
        fillRectangle(RECT{scalePosition(start_x, to_units),
                           clampPosition(std::int64_t{y} + below - font->size),
                           scalePosition(x, to_units), clampPosition(std::int64_t{y} + below)},
                      m_highlight);
    }
    if (CDKBASE* device = GetGraphicsInterface(); device != nullptr && device->DCQuery() != nullptr)
        m_publisher.SetTextColour(GetTextColor(device->DCQuery()) & 0xFFFFFF);
    // The realised font's em height on the printer (a cell height is taken as it is).
    const LONG em = font->logFont.lfHeight != 0 ? std::abs(font->logFont.lfHeight) : font->size;
    // From device units through 1/1200 inch to points: an em of 100 with a factor of 2 is 200
    // units, or 12 points.
    const double points = em * to_units_y * 72.0 / kUnitsPerInch;
    m_publisher.ShowGlyphs(face->file(), face->faceIndex(), points, escapement, glyphs, positions);
}

void CPDFQueueCodeTranslator::TextBreak() {
    // Open text is ended first, so the writer gets the break after the glyphs already sent.
    m_publisher.EndText();
    if (m_publisher.Writer() != nullptr) m_publisher.Writer()->textBreak();
}

}  // namespace spoolhost
