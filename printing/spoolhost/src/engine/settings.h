#pragma once
// The value store of a print job. Two instances exist: the engine's own, which keeps the print
// settings block, the page definitions and the job DEVMODE that the preamble hands it, and one per
// job for everything else the preamble fills and the engine updates while the job runs.
//
// The byte blocks below are written by the submitting application and copied in as they come;
// they are read through their named offsets, never through a cast.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "job_file.h"
#include "pdf/pdf_settings.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"

namespace spoolhost {

// The submitting application's print settings. Only the offsets the job server reads are named.
struct PrintSettingsBlock {
    static constexpr std::size_t kSize = 2583;
    static constexpr std::size_t kOutputType = 264;
    static constexpr std::size_t kColourMode = 1835;
    static constexpr std::size_t kCollate = 1851;
    static constexpr std::size_t kLayoutKind = 1879;
    static constexpr std::size_t kLayoutPageDefinition = 1891;
    static constexpr std::size_t kHorizontalScale = 2295;
    static constexpr std::size_t kVerticalScale = 2299;
    static constexpr std::size_t kFooterOn = 2303;
    static constexpr std::size_t kFooterText = 2307;
    static constexpr std::size_t kFooterTextSize = 260;
    static constexpr std::size_t kCornerMarks = 2567;
    static constexpr std::size_t kHistory = 2571;
    static constexpr std::size_t kGridCounterOn = 2575;
    static constexpr std::size_t kGridCounter = 2579;

    std::array<BYTE, kSize> bytes{};

    DWORD value(std::size_t offset) const;
    void setValue(std::size_t offset, DWORD value);
};

// A page definition as the job sends it (388 bytes, lengths in 1/1200 inch); the server reads
// the margins, the paper's length and width and its orientation.
struct PageDefinition {
    static constexpr std::size_t kSize = kPageDefinitionSize;
    static constexpr std::size_t kMargins = 4;  // left, top, right, bottom
    static constexpr std::size_t kPaperLength = 304;
    static constexpr std::size_t kPaperWidth = 308;
    static constexpr std::size_t kOrientation = 332;  // 1 portrait, 2 landscape

    std::array<BYTE, kSize> bytes{};

    LONG value(std::size_t offset) const;
    void setValue(std::size_t offset, LONG value);
};

// Output kinds of the print settings block.
inline constexpr DWORD kOutputPostScript = 1;
inline constexpr DWORD kOutputPdf = 2;

// The section setup of code 75: byte offsets of its fields.
struct SectionSetup {
    static constexpr std::size_t kSize = 150;
    static constexpr std::size_t kIdentifier = 0;
    static constexpr std::size_t kName = 4;
    static constexpr std::size_t kNameSize = 90;
    static constexpr std::size_t kPageLength = 94;
    static constexpr std::size_t kPageWidth = 98;
    static constexpr std::size_t kValue3 = 102;
    static constexpr std::size_t kValue4 = 106;
    static constexpr std::size_t kValue5 = 110;
    static constexpr std::size_t kPaperSource = 114;
    static constexpr std::size_t kFormType = 116;  // then bytes 2, 3 and 4
    static constexpr std::size_t kTrailingValue = 120;
    // With the label layout: the orientation code (16 portrait), width and length of one
    // label's paper, in 1/1200 inch.
    static constexpr std::size_t kLabelOrientation = 130;
    static constexpr std::size_t kLabelWidth = 134;
    static constexpr std::size_t kLabelLength = 138;
    static constexpr std::size_t kValue9 = 142;
    static constexpr std::size_t kOrientation = 146;

    std::array<BYTE, kSize> bytes{};

    DWORD value(std::size_t offset) const;
    void setValue(std::size_t offset, DWORD value);
};

// A counted string of codes 131 to 134; empty when the job sent none or a length of 0.
using CountedString = std::vector<BYTE>;

// The page of a document before its first section, in 1/1200 inch.
inline constexpr LONG kDefaultPageWidth = 10200;
inline constexpr LONG kDefaultPageHeight = 13100;

// Page layout kinds of the print settings block.
inline constexpr DWORD kLayoutFitToPaper = 1;
inline constexpr DWORD kLayoutSeveralPerSheet = 2;
inline constexpr DWORD kLayoutPoster = 3;
inline constexpr DWORD kLayoutPosterTiled = 4;

class CSpoolHostSettings {
public:
    CSpoolHostSettings();
    virtual ~CSpoolHostSettings();
    CSpoolHostSettings(const CSpoolHostSettings&) = delete;
    CSpoolHostSettings& operator=(const CSpoolHostSettings&) = delete;

    void SetPrintSettings(const PrintSettingsBlock& block) { m_print_settings = block; }
    const PrintSettingsBlock& PrintSettings() const { return m_print_settings; }
    // Into both page definitions.
    void SetPageDefinition(const PageDefinition& definition);
    // A section inside the document changes only the paper.
    void SetPaperPageDefinition(const PageDefinition& definition) { m_paper_page = definition; }
    const PageDefinition& LayoutPageDefinition() const { return m_layout_page; }
    // The print settings block's layout page definition when the layout kind is 1 to 4, else
    // the paper page definition.
    PageDefinition CurrentPageDefinition() const;

    bool IsPdfOutput() const;
    bool IsPostScriptOutput() const;
    DWORD LayoutKind() const;
    bool FooterOn() const;
    bool CornerMarksOn() const;
    bool HistoryOn() const;
    bool GridCounterOn() const;
    DWORD GridCounter() const;

    // The duplex binding the document asks for: 1 the saved binding, 4 book, 5 tablet.
    LONG duplexBinding = 0;

    LONG SavedDuplexBinding() const { return m_saved_duplex_binding; }
    void SetSavedDuplexBinding(LONG value) { m_saved_duplex_binding = value; }
    // The job's DEVMODE bytes; empty when the job sent none (or none that holds together).
    const std::vector<BYTE>& JobDevMode() const { return m_job_devmode; }
    void SetJobDevMode(std::vector<BYTE> devmode) { m_job_devmode = std::move(devmode); }
    // The job's PDF options (code 176); empty for a job that sent none.
    CPDFSettings& PdfSettings() { return m_pdf_settings; }
    const CPDFSettings& PdfSettings() const { return m_pdf_settings; }

    // What one job hands the engine's settings (print settings block, page definitions, job
    // DEVMODE, PDF options) goes back to the constructor's values, so that no job runs with another
    // client's output kind, layout or history switch.
    void ResetJobInputs();
    // The preamble's heap copies: the job DEVMODE and the counted strings.
    void FreePreambleCopies();
    // The printer block goes after each job.
    void ClearPrinterBlock();

    // Job values (public fields as the engine's classes share them; names as the job keeps them).
    std::array<char16_t, 260> documentName{};
    std::array<char, 260> documentNameAnsi{};
    std::array<char, 50> statusTitle{};

    DWORD jobFlags = 0;
    WORD jobCopies = 1;
    BYTE charsetMode = 0;
    BYTE doubleByte = 0;
    BYTE bindingFlags = 0;
    WORD bindingDistance = 0;

    // Several pages per sheet (code 99).
    LONG gridFlag = 0;
    LONG gridColumns = 0;
    LONG gridRows = 0;
    LONG cellColumn = 1;
    LONG cellRow = 1;
    std::array<LONG, 3> gridFlags{};
    BYTE gridOrder = 0;
    std::array<LONG, 4> gridValues{};

    LONG fitFlag = 0;
    LONG scaleValue = 0;
    LONG tileCount = 0;
    LONG tileIndex = 0;
    SectionSetup preambleSection;
    LONG documentBegun = 0;

    // Printer block.
    HDC printerDC = nullptr;
    std::array<char, 260> printerName{};
    std::array<char, 260> printerString2{};
    std::array<char, 520> port{};
    std::array<char, 260> driverName{};
    std::array<char, 260> printerString5{};
    std::array<char, 260> firstPath{};
    std::array<char, 260> secondPath{};

    DWORD deviceState = 0;
    DWORD deviceOptionsA = 0;
    DWORD deviceOptionsB = 0;
    LONG resolutionX = 0;
    LONG resolutionY = 0;
    std::array<LONG, 2> code138{};
    std::array<CountedString, 2> pairA;
    std::array<CountedString, 2> pairB;
    CountedString stringC;
    CountedString stringD;
    BYTE orientationCode = 0;
    BYTE unitsCode = 0;
    SectionSetup currentSection;

    // Progress and page state.
    ULONGLONG dataLength = 0;
    ULONGLONG dataPosition = 0;
    WORD percent = 0;
    LONG pageRepeat = 0;
    LONG remainingCopies = 0;
    LONG copiesPerPass = 1;
    // The copies the printer device asks of the driver: for uncollated copies, for collated
    // copies, and the most the driver makes.
    LONG driverCopies = 1;
    LONG collatedCopies = 1;
    LONG driverMaxCopies = 1;
    WORD pageNumber = 0;
    WORD pageState = 0;
    BYTE pageCodeA = 0;
    BYTE pageCodeB = 0;
    LONG pageOffsetVertical = 0;
    LONG pageOffsetHorizontal = 0;
    DWORD textDecoration = 0;
    float textAngle = 0.0f;
    LONG pageResolutionX = 0;
    LONG pageResolutionY = 0;
    // The section's page as it lies on the sheet (turned for a landscape page), 1/1200 inch.
    LONG pageWidth = 0;
    LONG pageHeight = 0;
    LONG landscape = -1;
    LONG copyMode = 0;
    // The device colour handed to the printer's set-up: 0 default, 1 monochrome, 2 colour.
    LONG deviceColour = 0;
    // Device flags: kDeviceFlagMonochrome from the printer's colours and planes.
    DWORD deviceFlags = 0;
    // Several pages per sheet: the cells used on the open sheet, whether a sheet is open, the
    // page-number font with its height and average width, and the next number to print.
    LONG cellCounter = 0;
    LONG sheetOpen = 0;
    HFONT pageNumberFont = nullptr;
    LONG pageNumberHeight = 0;
    LONG pageNumberWidth = 0;
    LONG nextPageNumber = 1;
    // Set once the section's device set-up ran.
    LONG sectionApplied = 0;
    LONG textX = 0;
    LONG textY = 0;

private:
    PrintSettingsBlock m_print_settings;
    PageDefinition m_layout_page{};
    PageDefinition m_paper_page{};
    LONG m_saved_duplex_binding = 0;
    std::vector<BYTE> m_job_devmode;
    CPDFSettings m_pdf_settings;
};

// Job flag and device state bits the engine's classes share.
inline constexpr DWORD kJobFlagScaled = 0x20;
inline constexpr DWORD kJobFlagTurnedPages = 0x100000;
inline constexpr DWORD kJobFlagCode159 = 0x10000000;
inline constexpr DWORD kDeviceStateDoubleByte = 0x4000;
inline constexpr DWORD kDeviceStateDrawFrames = 0x40;
// The same bit of code 156: the text output draws decorations and outline text itself.
inline constexpr DWORD kDeviceStateDecorations = 0x40;
inline constexpr DWORD kDeviceStateDriverCopies = 0x80;
inline constexpr DWORD kDeviceFlagMonochrome = 0x800;
// The job's text colour is neither black nor white.
inline constexpr DWORD kDeviceFlagColouredText = 0x1000;

}  // namespace spoolhost
