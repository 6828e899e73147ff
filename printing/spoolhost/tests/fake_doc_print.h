/*
 * Stands in for pressroom::IDocPrint with canned data: a test fills the public fields, hands the
 * object to the code under test, and the served methods copy those fields out through their out
 * parameters. Fields are read at the moment of the call, so a test may change an answer between
 * two calls, and no initialising call has to come first. Data runs the other way in one place,
 * SelectPrinter, which records the name it was given so that the test can check it afterwards. The
 * remaining document and settings methods return E_NOTIMPL and touch nothing.
 */
#pragma once
// A document print object for the printer device's tests: it answers form matching, the paper
// feed and the printable area as each test sets them; every other slot is not served.
#include <algorithm>
#include <string>
#include <vector>

#include "printing/print_interface.h"

namespace spoolhost_test {

using pressroom::PageDefinitionRecord;
using pressroom::PrintPair;
using pressroom::PrintRecord;
using pressroom::tagFORM;

// The fields are independent of one another: nothing keeps printerCount, printerName and devmode
// consistent, so a test that needs a plausible current printer sets all three itself. There is no
// locking either, so a field must not be changed while another thread may be calling in.
class FakeDocPrint final : public pressroom::IDocPrint {
public:
    // What the matching answers.
    pressroom::tagFORM printerForm{};
    // With the default FALSE a fresh object reports that no printer form matched, while the call
    // itself still succeeds with S_OK. A test of the matched path has to set this as well as
    // printerForm.
    BOOL printerFormMatched = FALSE;
    pressroom::tagFORM standardForm{};
    // Handed out by GetPaperFeed for whatever arguments it gets, so one object cannot give two
    // printers different feeds at the same time.
    INT paperFeed = 0;
    // Written by SelectPrinter, not meant as an answer: it holds the name from the latest call. An
    // empty string can mean that no call came, or that the name was null or empty.
    std::string selectedPrinter;
    // Copied out in index order by GetFormPrintableArea; four zeros until the test sets them.
    INT printableArea[4] = {0, 0, 0, 0};
    // The document's current printer: how many there are, its DEVMODE and name, and the
    // answer of the DEVMODE size question.
    INT printerCount = 0;
    // Raw bytes that are not parsed or checked here. The vector's length is also the size
    // GetDevModeSize reports, so a test sets the two together by filling this one field.
    std::vector<BYTE> devmode;
    std::string printerName;
    // A failure code here makes only the size question fail; GetDevMode goes on answering S_OK. It
    // lets a test exercise the caller's handling of a failed size query without touching the other
    // answers.
    HRESULT devmodeSizeAnswer = S_OK;

    // No other interface can be reached through this object, not even IUnknown, and the out
    // pointer is left unwritten, so callers must go by the HRESULT.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // References are not counted: the constant 1 says nothing about how many holders there are.
    // The test owns the object and must keep it alive for as long as the code under test may use
    // it.
    ULONG AddRef() override { return 1; }
    // Nothing is deleted here, which is what allows a test to keep the object on the stack or as a
    // fixture member whatever number of Release calls it receives.
    ULONG Release() override { return 1; }

    HRESULT SelectPrinter(const char* name) override {
        // Null is turned into an empty string first, because assigning a null char pointer to a
        // std::string is undefined behaviour. The selection has no effect on later answers;
        // GetPrinterName still returns printerName.
        selectedPrinter = name != nullptr ? name : "";
        return S_OK;
    }
    // The form asked about is ignored. The found form is written even when the match flag is
    // FALSE, so a test can check that its caller goes by the flag and not by the contents. Both
    // out pointers must be valid.
    HRESULT MatchPrinterForm(const pressroom::tagFORM*, pressroom::tagFORM* found,
                             BOOL* matched) override {
        *found = printerForm;
        *matched = printerFormMatched;
        return S_OK;
    }
    // Reports an exact fit each time, since the deviation is fixed at 0 and has no field of its
    // own. A test that needs a nonzero deviation would need a new field here.
    HRESULT MatchStandardForm(const pressroom::tagFORM*, pressroom::tagFORM* found,
                              INT* deviation) override {
        *found = standardForm;
        *deviation = 0;
        return S_OK;
    }
    HRESULT GetPaperFeed(const char*, INT* code) override {
        *code = paperFeed;
        return S_OK;
    }
    // The array parameter is really a pointer, so the caller must supply room for four INTs; the
    // form is ignored. With printableArea set to {10, 20, 300, 400}, rect receives those four
    // values in that order for any form.
    HRESULT GetFormPrintableArea(INT rect[4], const pressroom::tagFORM*) override {
        for (int i = 0; i < 4; ++i) rect[i] = printableArea[i];
        return S_OK;
    }
    HRESULT GetPrinterCount(INT* count) override {
        *count = printerCount;
        return S_OK;
    }
    // The size is written even when devmodeSizeAnswer is a failure. Three bytes in devmode give 3;
    // an empty vector gives 0, with S_OK unless the test changed the answer.
    HRESULT GetDevModeSize(DWORD* size) override {
        *size = static_cast<DWORD>(devmode.size());
        return devmodeSizeAnswer;
    }
    // No buffer length is passed, so the caller must have allocated at least what GetDevModeSize
    // reported. An empty devmode writes nothing and still returns S_OK.
    HRESULT GetDevMode(BYTE* buffer) override {
        std::copy(devmode.begin(), devmode.end(), buffer);
        return S_OK;
    }
    // Here size counts the terminator, and a name that is too long is cut without an error. For
    // "Raster" and size 4, n is min(6, 3) = 3, giving "Ras" plus the terminator; size 7 is the
    // smallest that holds the whole name, and size 1 yields an empty string.
    HRESULT GetPrinterName(INT size, char* buffer) override {
        // Must come before the subtraction below: with size 0, size - 1 is -1, which becomes a
        // huge std::size_t, and the minimum would then let the whole name be copied into a buffer
        // with no room.
        if (size < 1) return E_INVALIDARG;
        const std::size_t n = std::min<std::size_t>(printerName.size(), size - 1);
        std::copy_n(printerName.data(), n, buffer);
        buffer[n] = '\0';
        return S_OK;
    }

    // From here on the slots fail with E_NOTIMPL and leave their out parameters as they were, so a
    // caller that ignores the HRESULT reads its own old values. To serve one, add a field and copy
    // it out as the methods above do. The override on each makes the compiler reject a signature
    // that no longer agrees with IDocPrint.
    HRESULT Initialize(INT, const char*, DWORD, const char*, BOOL) override { return E_NOTIMPL; }
    HRESULT SetPageSizeLimits(INT, INT) override { return E_NOTIMPL; }
    HRESULT PrintDialog(INT*) override { return E_NOTIMPL; }
    HRESULT PrintDialogFromClient(INT*) override { return E_NOTIMPL; }
    HRESULT PageSetupDialog(INT*) override { return E_NOTIMPL; }
    HRESULT EditPageDefinition(const char*, INT, INT*, INT*, INT*, INT) override {
        return E_NOTIMPL;
    }
    HRESULT ShowStatusWindow() override { return E_NOTIMPL; }
    HRESULT SetParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT GetPrinterNameLists(CStringArray*, CStringArray*) override { return E_NOTIMPL; }
    HRESULT QueryDefaultPrinterName(INT, char*) override { return E_NOTIMPL; }
    // Unlike GetPrinterName, the text getters below do not even write a terminator, so the
    // caller's buffer must not be read as a string after the failure.
    HRESULT GetDriverName(UINT, char*) override { return E_NOTIMPL; }
    HRESULT GetPort(UINT, char*) override { return E_NOTIMPL; }
    HRESULT GetDriverFile(UINT, char*) override { return E_NOTIMPL; }
    HRESULT GetLandscapeAngle(INT*) override { return E_NOTIMPL; }
    HRESULT GetDuplexCapable(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetMoreThanTwoColours(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCopiesField(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetGraphicsModeKnown(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetEPSPrinting(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue6(INT*) override { return E_NOTIMPL; }
    HRESULT GetOutputFileName(INT, char*) override { return E_NOTIMPL; }
    HRESULT IsPrintQualityDpi(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetPixelsPerInchX(INT*) override { return E_NOTIMPL; }
    HRESULT GetPixelsPerInchY(INT*) override { return E_NOTIMPL; }
    HRESULT GetPrintQuality(INT*) override { return E_NOTIMPL; }
    HRESULT GetCopies(INT*) override { return E_NOTIMPL; }
    HRESULT GetPrintRange(INT*) override { return E_NOTIMPL; }
    HRESULT GetPageRangeText(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText2(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText3(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText4(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText5(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue40(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue45(INT*) override { return E_NOTIMPL; }
    HRESULT GetColour(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue38(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue5(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue39(INT*) override { return E_NOTIMPL; }
    HRESULT GetDuplexMode(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue32(INT*) override { return E_NOTIMPL; }
    HRESULT GetDuplex(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetCollate(BOOL*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue42(INT*) override { return E_NOTIMPL; }
    HRESULT GetInitialFont(BOOL, INT, BYTE*, BOOL*) override { return E_NOTIMPL; }
    HRESULT GetLanguage(UINT, char*) override { return E_NOTIMPL; }
    HRESULT GetDriverFlags(INT, DWORD*) override { return E_NOTIMPL; }
    // Margins are a separate question from GetFormPrintableArea: setting printableArea does not
    // make this one answer.
    HRESULT GetMinimumMargins(INT*, const tagFORM*) override { return E_NOTIMPL; }
    // No device context is created and the handle is not written, so the caller has nothing to
    // delete afterwards.
    HRESULT CreatePrinterDC(HDC*) override { return E_NOTIMPL; }
    HRESULT CreatePrinterIC(HDC*) override { return E_NOTIMPL; }
    HRESULT GetPageDefinitionSource(INT*) override { return E_NOTIMPL; }
    HRESULT GetFacadeValue3(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue28(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue29(INT*) override { return E_NOTIMPL; }
    HRESULT GetFacadeValue4(INT*) override { return E_NOTIMPL; }
    HRESULT GetExtraValue2(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue18(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue23(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue24(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsPageDefinition(PageDefinitionRecord*) override { return E_NOTIMPL; }
    HRESULT SetSettingsPageDefinition(PageDefinitionRecord) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue26(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText1(INT, char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue30(INT*) override { return E_NOTIMPL; }
    // The setters store nothing, so a value set here cannot be read back through the matching
    // getter, which fails as well.
    HRESULT SetSettingsValue6(INT) override { return E_NOTIMPL; }
    HRESULT SetPrintQualityX(INT) override { return E_NOTIMPL; }
    HRESULT SetResolutionY(INT) override { return E_NOTIMPL; }
    HRESULT SetPrintQuality(INT) override { return E_NOTIMPL; }
    HRESULT SetCopies(INT) override { return E_NOTIMPL; }
    HRESULT SetPrintRange(INT) override { return E_NOTIMPL; }
    HRESULT SetPageRangeText(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText2(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText3(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText4(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText5(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue40(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue45(INT) override { return E_NOTIMPL; }
    HRESULT SetColour(BOOL) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue38(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue5(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue39(INT) override { return E_NOTIMPL; }
    HRESULT SetOutputFileName(const char*) override { return E_NOTIMPL; }
    HRESULT SetFacadeValue1(INT) override { return E_NOTIMPL; }
    HRESULT SetFacadeValue2(INT) override { return E_NOTIMPL; }
    HRESULT SetDuplexMode(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue32(INT) override { return E_NOTIMPL; }
    HRESULT SetFacadeMode(INT) override { return E_NOTIMPL; }
    HRESULT SetCollate(BOOL) override { return E_NOTIMPL; }
    HRESULT SetInitialFont(BOOL, INT, const BYTE*, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetOutputFolder(const char*) override { return E_NOTIMPL; }
    HRESULT SetDocumentFileName(const char*) override { return E_NOTIMPL; }
    HRESULT GetDocumentFileName(INT, char*) override { return E_NOTIMPL; }
    HRESULT SetExtraValue1(INT) override { return E_NOTIMPL; }
    HRESULT SetExtraValue2(INT) override { return E_NOTIMPL; }
    HRESULT GetPageCount(INT*) override { return E_NOTIMPL; }
    HRESULT GetPageNames(CObject*) override { return E_NOTIMPL; }
    HRESULT CountPagesOfKind(INT, INT*) override { return E_NOTIMPL; }
    HRESULT FindPageByName(const char*, tagFORM*, BOOL*) override { return E_NOTIMPL; }
    HRESULT GetPageForms(CObject*) override { return E_NOTIMPL; }
    HRESULT GetPageFormsOfKind(INT, CObject*) override { return E_NOTIMPL; }
    HRESULT AddForm(BOOL, tagFORM*, BOOL) override { return E_NOTIMPL; }
    HRESULT DeleteForm(const char*) override { return E_NOTIMPL; }
    HRESULT ChangeForm(const char*, tagFORM*, BOOL) override { return E_NOTIMPL; }
    // Takes the same arguments as MatchPrinterForm but is not served; printerForm and
    // printerFormMatched do not reach it.
    HRESULT MatchPageForm(const tagFORM*, tagFORM*, BOOL*) override { return E_NOTIMPL; }
    // Likewise shares its parameter list with MatchStandardForm, yet standardForm is not returned
    // here.
    HRESULT FindStandardFit(const tagFORM*, tagFORM*, INT*) override { return E_NOTIMPL; }
    HRESULT FindPageById(INT, tagFORM*, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetEnvelopeZipBox(const char*, BOOL, const BYTE*) override { return E_NOTIMPL; }
    HRESULT SetEnvelopeFarEast(const char*, const BYTE*) override { return E_NOTIMPL; }
    HRESULT GetEnvelopeZipBox(const char*, BOOL, BYTE*) override { return E_NOTIMPL; }
    HRESULT GetEnvelopeFarEast(const char*, BYTE*, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetPageDefinition(PageDefinitionRecord*, INT*, INT*, INT*, INT) override {
        return E_NOTIMPL;
    }
    HRESULT SetPageDefinition(const PageDefinitionRecord*, INT, INT, INT, INT, INT) override {
        return E_NOTIMPL;
    }
    HRESULT GetDefaultPageDefinition(PageDefinitionRecord*) override { return E_NOTIMPL; }
    HRESULT SaveNamedSettings(const char*) override { return E_NOTIMPL; }
    HRESULT DeleteNamedSettings(const char*) override { return E_NOTIMPL; }
    HRESULT ApplyNamedSettings(const char*) override { return E_NOTIMPL; }
    HRESULT SelectNamedSettings(const char*) override { return E_NOTIMPL; }
    HRESULT GetDefaultSettingsName(UINT, BYTE*) override { return E_NOTIMPL; }
    HRESULT GetDefaultSettingsName2(UINT, BYTE*) override { return E_NOTIMPL; }
    HRESULT GetFirstPage(INT*) override { return E_NOTIMPL; }
    HRESULT GetLastPage(INT*) override { return E_NOTIMPL; }
    HRESULT SetFirstPage(INT) override { return E_NOTIMPL; }
    HRESULT SetLastPage(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue9(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue9(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsText6(INT, char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText6(const char*) override { return E_NOTIMPL; }
    HRESULT GetSettingsText7(INT, char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsText7(const char*) override { return E_NOTIMPL; }
    HRESULT GetDate(DATE*) override { return E_NOTIMPL; }
    HRESULT SetDate(DATE) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue10(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue10(INT) override { return E_NOTIMPL; }
    HRESULT AddExtraPropertyPage(CObject*, INT) override { return E_NOTIMPL; }
    HRESULT GetExtraPropertyPage(INT*, CPropertyPage**, INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue49(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue49(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue50(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue50(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue51(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue51(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue47(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue47(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue48(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue48(INT) override { return E_NOTIMPL; }
    HRESULT SetFacadeSelection(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue12(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue12(INT*) override { return E_NOTIMPL; }
    HRESULT GetFacadeMap(CObject*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue52(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue52(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue53(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue53(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue54(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue54(INT*) override { return E_NOTIMPL; }
    HRESULT GetFacadeRecords(CObject*) override { return E_NOTIMPL; }
    HRESULT SetFacadeValue3(INT) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue55(INT*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue55(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue26(INT) override { return E_NOTIMPL; }
    HRESULT SetSettingsText1(const char*) override { return E_NOTIMPL; }
    HRESULT SetSettingsValue30(INT) override { return E_NOTIMPL; }
    HRESULT QueryExtraValue2(INT*) override { return E_NOTIMPL; }
    HRESULT GetSettingsValue43(INT*) override { return E_NOTIMPL; }
    // With no out parameter, the HRESULT is the whole answer, so E_NOTIMPL reaches the caller as a
    // failure and not as a plain no. The same holds for IsPrinterReachable.
    HRESULT HasSettingsPrinter() override { return E_NOTIMPL; }
    HRESULT IsPrinterReachable() override { return E_NOTIMPL; }
    HRESULT SetUseSystemDialog(BOOL) override { return E_NOTIMPL; }
};

}  // namespace spoolhost_test
