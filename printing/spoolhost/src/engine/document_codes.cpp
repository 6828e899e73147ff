// The document, section and page codes: they open and close the document, each section and each
// page on the printer device context, set the device up for the section's paper, place each
// logical page on the sheet for the print layouts, and push and pop the drawing state around a
// transformed page region.
#include "engine/document_codes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/print_device.h"
#include "engine/extractor.h"
#include "engine/page_codes.h"
#include "engine/payload_fields.h"
#include "engine/queue_code_processor.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/spooler/types.h"
#include "printing/print_spooler.h"
#include "printing/queue_codes.h"
#include "printing/queue_records.h"
#include "status_reporter.h"

namespace spoolhost {

using namespace printing;

namespace {
constexpr DWORD kMessageGdiFailed = 32862;
constexpr WORD kPageStateSheet = 0x4000;
constexpr WORD kPageStateSetUp = 0x400;
constexpr DWORD kLabelBit = 0x200000;
constexpr DWORD kOptionAStartPageMessage = 0x80000;
constexpr LONG kOrientationLandscape = 32;
constexpr LONG kOrientationPortrait = 16;
constexpr std::size_t kFormLength = 260;
constexpr std::size_t kFormWidth = 264;
constexpr std::size_t kFormAdjustmentX = 276;
constexpr std::size_t kFormAdjustmentY = 280;
constexpr std::size_t kFormKind = 284;
constexpr std::size_t kFormOrientation = 288;
constexpr std::size_t kFormSource = 300;
constexpr LONG kMaxCells = 256;

int clampToInt(LONGLONG value) {
    return static_cast<int>(std::clamp<LONGLONG>(value, INT32_MIN, INT32_MAX));
}

CSpoolHostSettings* jobOf(CQueueCodeTranslator& t) { return t.JobSettings(); }

HDC dcOf(CQueueCodeTranslator& t) {
    CSpoolHostSettings* job = t.JobSettings();
    return job != nullptr ? job->printerDC : nullptr;
}

int deviceCaps(CQueueCodeTranslator& t, HDC dc, int index) {
    int value = 0;
    if (t.Engine().spooler != nullptr)
        t.Engine().spooler->GetDeviceCaps(dc, index, &value);
    else
        value = GetDeviceCaps(dc, index);
    return value;
}

platform::fonts::CTZTDocument* fontDocument(CQueueCodeTranslator& t) {
    return t.Engine().processor != nullptr ? t.Engine().processor->FontDocument() : nullptr;
}

// A failed GDI call is reported by the job's error report, with the call's name.
void check(CQueueCodeTranslator& t, bool ok, const char* call) {
    if (!ok) t.ReportError(kMessageGdiFailed, true, call);
}

// Lengths of the job in device units, bounded far beyond any sheet so that the sums and
// products of a few of them stay within 32 bits.
constexpr LONG kMaxDeviceLength = 1 << 24;
LONG toDevice(LONG value, LONG dpi) {
    return std::clamp<LONG>(ScaleToDevice(value, 1200, 1, dpi), -kMaxDeviceLength,
                            kMaxDeviceLength);
}

// Several pages per sheet: columns, rows, order and the three switches come with code 99.
struct Grid {
    LONG columns;
    LONG rows;
    bool downFirst;
    bool borders;
    bool numbers;
    bool reverse;
};

Grid gridOf(const CSpoolHostSettings& job) {
    // The job's counts are taken as far as a sheet can hold cells: the borders walk every cell.
    return {std::clamp<LONG>(job.gridColumns, 1, kMaxCells),
            std::clamp<LONG>(job.gridRows, 1, kMaxCells),
            job.gridOrder != 0,
            job.gridFlags[0] != 0,
            job.gridFlags[1] != 0,
            job.gridFlags[2] != 0};
}

bool firstCell(const CSpoolHostSettings& job, const Grid& grid) {
    if (grid.reverse) return job.cellColumn == grid.columns && job.cellRow == grid.rows;
    return job.cellColumn == 1 && job.cellRow == 1;
}

// One step through the cells; true when the last cell was passed (the sheet is full).
bool stepCell(LONG& column, LONG& row, const Grid& grid) {
    LONG& first = grid.downFirst ? row : column;
    LONG& second = grid.downFirst ? column : row;
    const LONG first_count = grid.downFirst ? grid.rows : grid.columns;
    const LONG second_count = grid.downFirst ? grid.columns : grid.rows;
    if (!grid.reverse) {
        if (++first <= first_count) return false;
        first = 1;
        if (++second <= second_count) return false;
        second = 1;
        return true;
    }
    if (--first >= 1) return false;
    first = first_count;
    if (--second >= 1) return false;
    second = second_count;
    return true;
}

struct SheetGeometry {
    LONG cellWidth;
    LONG cellHeight;
    LONG left;
    LONG top;
    LONG strip;
};

// The sheet of the print settings' page definition in device units: its printable part
// (within the margins) and where that part starts.
struct PrintableSheet {
    LONG left;
    LONG top;
    LONG width;
    LONG height;
};

PrintableSheet printableSheet(CQueueCodeTranslator& t, const CSpoolHostSettings& job) {
    const PageDefinition page = t.EngineSettings().CurrentPageDefinition();
    const LONG dpi_x = job.pageResolutionX;
    const LONG dpi_y = job.pageResolutionY;
    LONG width = page.value(PageDefinition::kPaperWidth);
    LONG length = page.value(PageDefinition::kPaperLength);
    if (page.value(PageDefinition::kOrientation) == 2) std::swap(width, length);
    PrintableSheet sheet{};
    sheet.left = toDevice(page.value(PageDefinition::kMargins), dpi_x);
    sheet.top = toDevice(page.value(PageDefinition::kMargins + 4), dpi_y);
    sheet.width = toDevice(width, dpi_x) - sheet.left -
                  toDevice(page.value(PageDefinition::kMargins + 8), dpi_x);
    sheet.height = toDevice(length, dpi_y) - sheet.top -
                   toDevice(page.value(PageDefinition::kMargins + 12), dpi_y);
    return sheet;
}

SheetGeometry sheetGeometry(CQueueCodeTranslator& t, const CSpoolHostSettings& job,
                            const Grid& grid) {
    const PrintableSheet sheet = printableSheet(t, job);
    SheetGeometry g{};
    g.cellWidth = sheet.width / grid.columns;
    g.cellHeight = sheet.height / grid.rows;
    g.left = sheet.left;
    g.top = sheet.top;
    g.strip = std::max<LONG>(2, toDevice(12, job.pageResolutionX));
    return g;
}

void drawBordersAndNumbers(CQueueCodeTranslator& t, CSpoolHostSettings& job) {
    const Grid grid = gridOf(job);
    HDC dc = job.printerDC;
    if (dc == nullptr || (!grid.borders && !grid.numbers)) return;
    const SheetGeometry g = sheetGeometry(t, job, grid);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, g.cellWidth, g.cellHeight, nullptr);
    SetViewportExtEx(dc, g.cellWidth, g.cellHeight, nullptr);
    // The borders and numbers belong to the sheet, not to its last page: an output that draws
    // past the context takes the last page's place and size back.
    t.PageMappingSet(dc);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ old_font =
        job.pageNumberFont != nullptr ? SelectObject(dc, job.pageNumberFont) : nullptr;
    const UINT old_align = SetTextAlign(dc, TA_BASELINE);
    const COLORREF old_colour = SetTextColor(dc, RGB(0, 0, 0));
    RECT fill{};
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    LONG column = grid.reverse ? grid.columns : 1;
    LONG row = grid.reverse ? grid.rows : 1;
    for (LONG cell = 1; cell <= grid.columns * grid.rows; ++cell) {
        const LONG x = g.left + (column - 1) * g.cellWidth;
        const LONG y = g.top + (row - 1) * g.cellHeight;
        if (grid.borders) {
            fill = {x + g.cellWidth - g.strip, y, x + g.cellWidth, y + g.cellHeight};
            FillRect(dc, &fill, black);
            fill = {x, y + g.cellHeight - g.strip, x + g.cellWidth, y + g.cellHeight};
            FillRect(dc, &fill, black);
            if (column == 1) {
                fill = {x, y, x + g.strip, y + g.cellHeight};
                FillRect(dc, &fill, black);
            }
            if (row == 1) {
                fill = {x, y, x + g.cellWidth, y + g.strip};
                FillRect(dc, &fill, black);
            }
        }
        if (grid.numbers && job.pageNumberFont != nullptr && job.cellCounter >= cell) {
            char text[16];
            const int length =
                std::snprintf(text, sizeof text, "%ld", static_cast<long>(job.nextPageNumber));
            const LONG text_x = x + g.cellWidth / 2 - length * job.pageNumberWidth / 2;
            const LONG text_y = y + g.cellHeight - 2 * g.strip;
            ExtTextOutA(dc, text_x, text_y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
            ++job.nextPageNumber;
        }
        stepCell(column, row, grid);
    }
    SetTextColor(dc, old_colour);
    SetTextAlign(dc, old_align);
    if (old_font != nullptr) SelectObject(dc, old_font);
    SelectObject(dc, old_brush);
}

void endSheet(CQueueCodeTranslator& t, CSpoolHostSettings& job) {
    job.sheetOpen = 0;
    HDC dc = job.printerDC;
    if (dc == nullptr) return;
    SetLastError(0);
    if (EndPage(dc) < 0) {
        if (GetLastError() == ERROR_PRINT_CANCELLED) {
            t.Engine().cancelFlag = 1;
            t.Engine().cancelled = 1;
        } else {
            t.ReportError(kMessageGdiFailed, true, "EndPage");
        }
    }
}

void beginDocument(CQueueCodeTranslator& t, int) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    job->pageWidth = kDefaultPageWidth;
    job->pageHeight = kDefaultPageHeight;
    // Sections inside the document take effect from here on.
    job->documentBegun = 1;
    t.Services().ReportStatus(kKindBusy, 0);
}

// Steps 5 and 6 of a section: the context's modes, the device's offsets, resolution and
// colours, and the print quality for the font document.
void readDevice(CQueueCodeTranslator& t, CSpoolHostSettings& job) {
    HDC dc = job.printerDC;
    if (dc != nullptr) {
        check(t, SetMapMode(dc, MM_TEXT) != 0, "SetMapMode");
        check(t, SetBkMode(dc, TRANSPARENT) != 0, "SetBkMode");
        check(t, SetTextAlign(dc, TA_BASELINE) != GDI_ERROR, "SetTextAlign");
        TranslatorDrawingState& state = t.DrawingState();
        state.physicalOffsetX = deviceCaps(t, dc, PHYSICALOFFSETX);
        state.physicalOffsetY = deviceCaps(t, dc, PHYSICALOFFSETY);
        if (state.drawing) state.drawing->OffsetSet(state.physicalOffsetX, state.physicalOffsetY);
        job.pageResolutionX = deviceCaps(t, dc, LOGPIXELSX);
        job.pageResolutionY = deviceCaps(t, dc, LOGPIXELSY);
        job.resolutionX = job.pageResolutionX;
        job.resolutionY = job.pageResolutionY;
        if (deviceCaps(t, dc, NUMCOLORS) == 2 && deviceCaps(t, dc, PLANES) == 1)
            job.deviceFlags |= kDeviceFlagMonochrome;
        else
            job.deviceFlags &= ~kDeviceFlagMonochrome;
    }
    const DWORD flags = job.jobFlags;
    constexpr DWORD bit22 = 1u << 22;
    constexpr DWORD bit23 = 1u << 23;
    constexpr DWORD bit25 = 1u << 25;
    int quality = 2;
    if ((flags & bit25) != 0) {
        quality = 5;
    } else if ((flags & (bit22 | bit23 | bit25)) == bit22) {
        quality = 4;
    } else if ((flags & (bit22 | bit23 | bit25)) == bit23) {
        quality = 3;
    }
    if (auto* document = fontDocument(t)) {
        if (job.landscape == 1)
            document->SetPrintQuality(quality, job.pageResolutionY, job.pageResolutionX);
        else
            document->SetPrintQuality(quality, job.pageResolutionX, job.pageResolutionY);
    }
}

void setLandscape(CQueueCodeTranslator& t, CSpoolHostSettings& job, LONG orientation_code) {
    job.landscape = orientation_code == kOrientationLandscape ? 1 : 0;
    if (auto* document = fontDocument(t)) document->SetOrientation(job.landscape);
}

// The page's size as it lies on the sheet: the section's paper, turned for a landscape page
// unless the layout places the page itself (labels, fit to paper, several pages per sheet).
// Every section sets it, whichever record brought the section.
void setPageSize(CQueueCodeTranslator& t, CSpoolHostSettings& job, const SectionSetup& section) {
    const DWORD kind = t.EngineSettings().LayoutKind();
    const bool label = (section.value(SectionSetup::kValue5) & kLabelBit) != 0;
    LONG width = static_cast<LONG>(section.value(SectionSetup::kPageWidth));
    LONG height = static_cast<LONG>(section.value(SectionSetup::kPageLength));
    if (!label && kind != kLayoutFitToPaper && kind != kLayoutSeveralPerSheet && job.landscape == 1)
        std::swap(width, height);
    job.pageWidth = width;
    job.pageHeight = height;
}

}  // namespace

void qcPreambleEnd(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    if (loaded == 0) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    const std::span<const BYTE> payload(record + kRecordHeadSize,
                                        std::min(length, kMaxLoadedPayload));
    const PayloadFields p(payload);
    SectionSetup& section = job->currentSection;
    const LONG current = static_cast<LONG>(section.value(SectionSetup::kIdentifier));
    if (current == -1 || current != p.i32(0)) {
        if (job->documentBegun != 0)
            applySectionPayload(payload, section);
        else
            section = job->preambleSection;
    }
    setLandscape(t, *job, static_cast<LONG>(section.value(SectionSetup::kOrientation)));
    setPageSize(t, *job, section);
    const DWORD kind = t.EngineSettings().LayoutKind();
    CPrintDevice* device = t.Engine().printDevice;
    const bool pdf = t.EngineSettings().IsPdfOutput();
    if (!pdf && device != nullptr && (kind != kLayoutSeveralPerSheet || job->sectionApplied == 0)) {
        const WORD source = static_cast<WORD>(section.value(SectionSetup::kPaperSource) & 0xFFFF);
        const DWORD form_type = section.value(SectionSetup::kFormType) & 0xFF;
        if ((section.value(SectionSetup::kValue5) & kLabelBit) != 0) {
            // Labels print one to a sheet of the label's own paper: its width and length, and
            // its orientation (portrait only for 16, as the labels are counted).
            device->SetPage(static_cast<LONG>(section.value(SectionSetup::kLabelWidth)),
                            static_cast<LONG>(section.value(SectionSetup::kLabelLength)),
                            section.value(SectionSetup::kLabelOrientation) ==
                                    static_cast<DWORD>(kOrientationPortrait)
                                ? 0u
                                : 1u,
                            source, 0, form_type);
        } else {
            device->SetPage(static_cast<LONG>(section.value(SectionSetup::kPageWidth)),
                            static_cast<LONG>(section.value(SectionSetup::kPageLength)),
                            job->landscape == 1 ? 1u : 0u, source, 0, form_type);
        }
    } else if (pdf && device != nullptr && job->printerDC == nullptr) {
        // PDF output sets no printer up, but its text is measured on a context of its own: a
        // document whose sections all come this way would have none otherwise, and nothing
        // would be drawn.
        job->printerDC = device->GetPrinterDC(nullptr, 0);
    }
    readDevice(t, *job);
    job->sectionApplied = 1;
}

void qcSectionSetup(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    std::array<BYTE, kFormRecordSize> form{};
    if (loaded != 0) {
        const DWORD n = std::min<DWORD>({length, kMaxLoadedPayload, kFormRecordSize});
        std::memcpy(form.data(), record + kRecordHeadSize, n);
    } else if (PayloadSource* source = t.Source()) {
        source->ReadPayloadBytes(form.data(), static_cast<DWORD>(kFormRecordSize));
    }
    const PayloadFields f(form);
    PageDefinition definition;
    std::memcpy(definition.bytes.data() + 44, form.data(), kFormRecordSize);
    t.EngineSettings().SetPaperPageDefinition(definition);
    // The section takes the form's name (its ANSI text as 16-bit characters, as a section record
    // gives it), paper, image adjustments as its page offsets, source and kind; a form's section
    // has the flag bytes 1 and 1 and the trailing value -2.
    SectionSetup& section = job->currentSection;
    const auto* name = reinterpret_cast<const char*>(form.data());
    setSectionName(section,
                   platform::cp1252ToUtf16(std::string_view(name, strnlen(name, kFormLength))));
    section.setValue(SectionSetup::kPageLength, f.u32(kFormLength));
    section.setValue(SectionSetup::kPageWidth, f.u32(kFormWidth));
    section.setValue(SectionSetup::kValue3, f.u32(kFormAdjustmentX));
    section.setValue(SectionSetup::kValue4, f.u32(kFormAdjustmentY));
    storeLe16(section.bytes.data() + SectionSetup::kPaperSource,
              static_cast<WORD>(f.u32(kFormSource)));
    section.bytes[SectionSetup::kFormType] = static_cast<BYTE>(f.u32(kFormKind));
    section.bytes[SectionSetup::kFormType + 1] = 1;
    section.bytes[SectionSetup::kFormType + 2] = 1;
    storeLe16(section.bytes.data() + SectionSetup::kTrailingValue, 0xFFFE);
    const LONG code = f.u32(kFormOrientation) == 2 ? kOrientationLandscape : kOrientationPortrait;
    section.setValue(SectionSetup::kOrientation, static_cast<DWORD>(code));
    setLandscape(t, *job, code);
    setPageSize(t, *job, section);
    CPrintDevice* device = t.Engine().printDevice;
    const DWORD kind = t.EngineSettings().LayoutKind();
    // A sheet of several pages that is still open keeps its device context: the context cannot
    // be reset within a page, and a new one would end the document with the sheet half drawn.
    // Its paper is the layout's, which no page's form changes.
    const bool sheet_open = kind == kLayoutSeveralPerSheet && job->sheetOpen != 0;
    if (device != nullptr && !sheet_open) {
        // The form is matched among the printer's own forms for the pages that follow; PDF
        // output sets up its device (the display) from the form itself.
        const bool pdf = t.EngineSettings().IsPdfOutput();
        const bool layout = kind >= kLayoutFitToPaper && kind <= kLayoutPosterTiled;
        device->SetDocPage(
            formOf(!pdf && layout ? t.EngineSettings().CurrentPageDefinition() : definition));
    }
    readDevice(t, *job);
}

namespace {

void pageNumberFont(CQueueCodeTranslator& t, CSpoolHostSettings& job, const Grid& grid) {
    HDC dc = job.printerDC;
    if (!grid.numbers || job.pageNumberFont != nullptr || dc == nullptr) return;
    const LONG points = LONGLONG{grid.columns} * grid.rows <= 36 ? 8 : 6;
    LOGFONTA logfont{};
    logfont.lfHeight = -(job.pageResolutionX * points / 72);
    logfont.lfWeight = 400;
    logfont.lfOutPrecision = 7;
    logfont.lfQuality = 0;
    logfont.lfPitchAndFamily = 0x12;
    std::strcpy(logfont.lfFaceName, "Times New Roman");
    job.pageNumberFont = CreateFontIndirectA(&logfont);
    if (job.pageNumberFont == nullptr) return;
    HGDIOBJ old = SelectObject(dc, job.pageNumberFont);
    TEXTMETRICA metrics{};
    if (GetTextMetricsA(dc, &metrics) != 0) {
        job.pageNumberHeight = metrics.tmHeight + metrics.tmInternalLeading;
        job.pageNumberWidth = metrics.tmAveCharWidth;
    }
    SelectObject(dc, old);
    job.nextPageNumber = 1;
    (void)t;
}

void placeInCell(CQueueCodeTranslator& t, CSpoolHostSettings& job, HDC dc) {
    const Grid grid = gridOf(job);
    pageNumberFont(t, job, grid);
    SetMapMode(dc, MM_ANISOTROPIC);
    const SheetGeometry g = sheetGeometry(t, job, grid);
    LONG page_w = toDevice(job.pageWidth, job.pageResolutionX);
    LONG page_h = toDevice(job.pageHeight, job.pageResolutionY);
    if (static_cast<LONG>(job.currentSection.value(SectionSetup::kOrientation)) ==
        kOrientationLandscape)
        std::swap(page_w, page_h);
    if (page_w <= 0 || page_h <= 0 || g.cellWidth <= 0 || g.cellHeight <= 0) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    // The limiting side fills the cell; then 95 % of both.
    LONGLONG fit_w = g.cellWidth;
    LONGLONG fit_h = LONGLONG{page_h} * g.cellWidth / page_w;
    if (fit_h > g.cellHeight) {
        fit_h = g.cellHeight;
        fit_w = LONGLONG{page_w} * g.cellHeight / page_h;
    }
    fit_w = fit_w * 95 / 100;
    fit_h = fit_h * 95 / 100;
    const TranslatorDrawingState& state = t.DrawingState();
    const LONGLONG offset_x =
        (g.cellWidth - g.strip - fit_w) / 2 + LONGLONG{state.physicalOffsetX} * fit_w / page_w;
    const LONGLONG offset_y =
        (g.cellHeight - g.strip - fit_h) / 2 + LONGLONG{state.physicalOffsetY} * fit_h / page_h;
    const LONG h = job.pageNumberHeight;
    if (h > 0 && (fit_w >= fit_h || (g.cellHeight - fit_h) / 2 < h)) fit_h -= h;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, page_w, page_h, nullptr);
    SetViewportExtEx(dc, static_cast<int>(fit_w), static_cast<int>(fit_h), nullptr);
    SetViewportOrgEx(dc,
                     clampToInt(LONGLONG{job.cellColumn - 1} * g.cellWidth + g.left -
                                state.physicalOffsetX + offset_x),
                     clampToInt(LONGLONG{job.cellRow - 1} * g.cellHeight + g.top -
                                state.physicalOffsetY + offset_y),
                     nullptr);
}

void labelOrPoster(CQueueCodeTranslator& t, CSpoolHostSettings& job, HDC dc, bool label) {
    const PrintSettingsBlock& block = t.EngineSettings().PrintSettings();
    LONG h_scale = static_cast<LONG>(block.value(PrintSettingsBlock::kHorizontalScale));
    LONG v_scale = static_cast<LONG>(block.value(PrintSettingsBlock::kVerticalScale));
    const LONG w = deviceCaps(t, dc, HORZSIZE) * 100 / 254 * job.pageResolutionX / 10;
    const LONG h = deviceCaps(t, dc, VERTSIZE) * 100 / 254 * job.pageResolutionY / 10;
    SetMapMode(dc, MM_ANISOTROPIC);
    if (label) {
        if (static_cast<LONG>(block.value(PrintSettingsBlock::kHorizontalScale)) <= 0)
            job.scaleValue = 100;
        SetWindowOrgEx(dc, clampToInt(LONGLONG{job.tileIndex - 1} * w), 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, w, h, nullptr);
        SetViewportExtEx(dc, w * 95 / 100, h * 95 / 100, nullptr);
        return;
    }
    // A poster may be smaller than its page too; a scale left unset is full size.
    if (h_scale <= 0) h_scale = 100;
    if (v_scale <= 0) v_scale = 100;
    if (h_scale != v_scale) job.jobFlags |= kJobFlagScaled;
    // The job's page at the poster's scale over the paper it is printed on.
    const PageDefinition paper = t.EngineSettings().CurrentPageDefinition();
    const PageDefinition& page = t.EngineSettings().LayoutPageDefinition();
    const auto printed = [](const PageDefinition& d) {
        return d.value(PageDefinition::kOrientation) == 1 ? d.value(PageDefinition::kPaperWidth)
                                                          : d.value(PageDefinition::kPaperLength);
    };
    const LONGLONG denominator = LONGLONG{printed(paper)} * 100;
    LONG across = 1;
    if (denominator <= 0) {
        t.ReportError(kMessageShortRecord);
    } else {
        const LONGLONG numerator = LONGLONG{printed(page)} * h_scale;
        across = static_cast<LONG>(std::clamp<LONGLONG>(
            numerator > 0 ? (numerator + denominator - 1) / denominator : 1, 1, 0x7FFF));
    }
    const LONG tile = job.tileIndex;
    const LONG row = static_cast<LONG>(std::floor(static_cast<double>(tile) / across + 0.99)) - 1;
    const LONG column = tile - row * across;
    LONG vw = clampToInt(LONGLONG{w} * h_scale / 100);
    LONG vh = clampToInt(LONGLONG{h} * v_scale / 100);
    if (h_scale > 100 || v_scale > 100) {
        vw = vw * 95 / 100;
        vh = vh * 95 / 100;
    }
    SetViewportExtEx(dc, vw, vh, nullptr);
    SetWindowOrgEx(dc, static_cast<int>(LONGLONG{column - 1} * w * 100 / h_scale),
                   static_cast<int>(LONGLONG{row} * h * 100 / v_scale), nullptr);
    SetWindowExtEx(dc, w, h, nullptr);
}

void fitToPaper(CQueueCodeTranslator& t, CSpoolHostSettings& job, HDC dc) {
    // The job's page fills the printable part of the sheet.
    const PrintableSheet sheet = printableSheet(t, job);
    const LONG left = sheet.left;
    const LONG top = sheet.top;
    const LONG printable_w = sheet.width;
    const LONG printable_h = sheet.height;
    const PageDefinition& paper = t.EngineSettings().LayoutPageDefinition();
    const LONG dpi_x = job.pageResolutionX;
    const LONG dpi_y = job.pageResolutionY;
    LONG paper_w = paper.value(PageDefinition::kPaperWidth);
    LONG paper_h = paper.value(PageDefinition::kPaperLength);
    if (paper.value(PageDefinition::kOrientation) != 1) std::swap(paper_w, paper_h);
    paper_w = toDevice(paper_w, dpi_x);
    paper_h = toDevice(paper_h, dpi_y);
    if (paper_w <= 0 || paper_h <= 0) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, paper_w, paper_h, nullptr);
    SetViewportExtEx(dc, printable_w, printable_h, nullptr);
    const TranslatorDrawingState& state = t.DrawingState();
    const double x = left - static_cast<double>(state.physicalOffsetX) * printable_w / paper_w;
    const double y = top - static_cast<double>(state.physicalOffsetY) * printable_h / paper_h;
    SetViewportOrgEx(dc, clampToInt(std::llround(x)), clampToInt(std::llround(y)), nullptr);
}

void qcPageBegin(CQueueCodeTranslator& t) {
    CSpoolHostSettings* job = jobOf(t);
    HDC dc = dcOf(t);
    if (job == nullptr || dc == nullptr) return;
    const DWORD kind = t.EngineSettings().LayoutKind();
    const Grid grid = gridOf(*job);
    // A sheet starts at its first cell, and also at a later one when none is open: the grid
    // counter may place the document's first page there, and nothing is drawn outside a page.
    if (kind != kLayoutSeveralPerSheet || firstCell(*job, grid) || job->sheetOpen == 0) {
        int started = 0;
        if (t.Engine().spooler != nullptr)
            t.Engine().spooler->StartPage(dc, &started);
        else
            started = StartPage(dc);
        if (started <= 0) {
            if ((job->deviceOptionsA & kOptionAStartPageMessage) != 0)
                t.ReportError(kMessagePageNotStarted);
            else
                t.ReportError(kMessageGdiFailed, true, "StartPage");
            return;
        }
        t.SheetStarted();
        check(t, SetBkMode(dc, TRANSPARENT) != 0, "SetBkMode");
        check(t, SetTextAlign(dc, TA_BASELINE) != GDI_ERROR, "SetTextAlign");
        check(t, SetMapMode(dc, MM_TEXT) != 0, "SetMapMode");
        job->pageState ^= kPageStateSheet;
        job->pageState &= static_cast<WORD>(~kPageStateSetUp);
        check(t,
              SetViewportOrgEx(dc, -toDevice(job->pageOffsetHorizontal, job->pageResolutionX),
                               -toDevice(job->pageOffsetVertical, job->pageResolutionY),
                               nullptr) != 0,
              "SetViewportOrgEx");
    }
    const PrintSettingsBlock& block = t.EngineSettings().PrintSettings();
    const auto h_scale = static_cast<LONG>(block.value(PrintSettingsBlock::kHorizontalScale));
    const auto v_scale = static_cast<LONG>(block.value(PrintSettingsBlock::kVerticalScale));
    if (kind == kLayoutSeveralPerSheet) {
        placeInCell(t, *job, dc);
    } else if ((job->currentSection.value(SectionSetup::kValue5) & kLabelBit) != 0) {
        labelOrPoster(t, *job, dc, true);
    } else if (kind == kLayoutFitToPaper) {
        fitToPaper(t, *job, dc);
    } else if (kind == kLayoutPoster || kind == kLayoutPosterTiled || h_scale > 100 ||
               v_scale > 100) {
        labelOrPoster(t, *job, dc, false);
    } else {
        return;
    }
    // The page's place and size on the sheet, for an output that draws past the context.
    t.PageMappingSet(dc);
}

void qcPageEnd(CQueueCodeTranslator& t) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    bool end = true;
    if (t.EngineSettings().LayoutKind() == kLayoutSeveralPerSheet) {
        job->sheetOpen = 1;
        const Grid grid = gridOf(*job);
        ++job->cellCounter;
        end = stepCell(job->cellColumn, job->cellRow, grid);
        if (end) {
            drawBordersAndNumbers(t, *job);
            job->cellCounter = 0;
        }
    }
    if (end) endSheet(t, *job);
    job->textX = 0;
    job->textY = 0;
    HDC dc = job->printerDC;
    if (!t.IsCancelled() && dc != nullptr)
        check(t, SetViewportOrgEx(dc, 0, 0, nullptr) != 0, "SetViewportOrgEx");
}

void qcDocumentEnd(CQueueCodeTranslator& t) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    if (job->sheetOpen != 0) {
        drawBordersAndNumbers(t, *job);
        job->cellCounter = 0;
        endSheet(t, *job);
    }
    job->landscape = -1;
    job->currentSection.setValue(SectionSetup::kIdentifier, 0xFFFFFFFFu);
}

void qcPageTransform(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CSpoolHostSettings* job = jobOf(t);
    if (job == nullptr) return;
    if (loaded == 0 || length < 26) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    const PayloadFields p(std::span<const BYTE>(record + kRecordHeadSize, length));
    t.Services().ReportStatus(kKindTransform, 0);
    TranslatorDrawingState& state = t.DrawingState();
    double x = state.boxOriginX;
    double y = state.boxOriginY;
    const bool kv9 = t.Services().ApplicationCode() == applicationCode("KV9");
    if (!kv9) {
        if (job->pageResolutionX != 0) x -= state.physicalOffsetX * 1200.0 / job->pageResolutionX;
        if (job->pageResolutionY != 0) y -= state.physicalOffsetY * 1200.0 / job->pageResolutionY;
    }
    if (CQueueCodeProcessor* engine = t.Engine().processor)
        engine->DeviceSetUp(p.u8(16), p.u8(17), p.i32(18), p.i32(22));
    HDC dc = job->printerDC;
    if (dc != nullptr) check(t, SetBkMode(dc, OPAQUE) != 0, "SetBkMode");
    CDKBASE* dk = t.GetGraphicsInterface();
    if (dk == nullptr) return;
    if (dk->TfmPush() != 0) return;
    if (dk->AttrsPush() != 0) {
        dk->TfmPop();
        return;
    }
    if (dk->ClipPush() != 0) {
        dk->AttrsPop();
        dk->TfmPop();
        return;
    }
    dk->TfmScaleInt(1, 0, job->pageResolutionX, 1200, job->pageResolutionY, 1200);
    dk->TfmTranslate(1, 0, x, y);
    // A bound page takes its binding offset from the page layout, which moves every item of
    // the page once (frames and text alike): the transform adds none of its own.
    dk->TfmRotateAngle(1, 0, static_cast<float>(state.boxRotation));
}

void qcPageRestore(CQueueCodeTranslator& t, const BYTE*, int, DWORD) {
    CDKBASE* dk = t.GetGraphicsInterface();
    if (dk != nullptr && dk->ClipPop() == 0 && dk->AttrsPop() == 0) dk->TfmPop();
    HDC dc = dcOf(t);
    if (dc == nullptr) return;
    SelectClipRgn(dc, nullptr);
    check(t, SetBkMode(dc, TRANSPARENT) != 0, "SetBkMode");
}

void qcDeviceReset(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CSpoolHostSettings* job = jobOf(t);
    CPrintDevice* device = t.Engine().printDevice;
    if (job == nullptr || device == nullptr) return;
    const WORD prompt =
        loaded != 0 && length >= 2
            ? PayloadFields(std::span<const BYTE>(record + kRecordHeadSize, length)).u16(0)
            : 0;
    const std::vector<BYTE>& bytes = t.EngineSettings().JobDevMode();
    if (bytes.empty()) return;
    DevModeBuffer devmode(bytes);
    if (devmode.holds(offsetof(DEVMODEA, dmDefaultSource), sizeof(SHORT))) {
        devmode.get()->dmFields |= DM_DEFAULTSOURCE;
        devmode.get()->dmDefaultSource = 4;  // manual feed
    }
    t.EngineSettings().SetJobDevMode(devmode.bytes());
    HDC current = job->printerDC;
    HDC dc = device->GetPrinterDC(current, 0);
    if (dc == nullptr) return;
    job->printerDC = dc;
    // A context reset in place would go on with its document: it is ended and another started
    // with the same document info, so that the pages fed by hand form a document of their own.
    // A new context started its own document.
    if (dc == current) device->RestartDocument();
    readDevice(t, *job);
    t.Services().ReportStatus(kKindWarning, prompt);
}

}  // namespace

void installDocumentCodes(QueueCodeTable& table) {
    table.beginDocument = &beginDocument;
    table.pageBegin = &qcPageBegin;
    table.documentEnd = &qcDocumentEnd;
    table.pageEnd = &qcPageEnd;
    table.records[kCodePageTransform] = &qcPageTransform;
    table.records[kCodePageRestore] = &qcPageRestore;
    table.records[kCodeSection] = &qcPreambleEnd;
    table.records[kCodeDeviceReset] = &qcDeviceReset;
    table.records[kCodeSectionSetup] = &qcSectionSetup;
}

}  // namespace spoolhost
