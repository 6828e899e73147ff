/*
 * Declares the binary contract between pressroom and its print clients: identifiers, two plain
 * record types and two abstract method tables. A caller asks for an interface by its IID and then
 * works by slot. Values go in as arguments and come back through out pointers, while the return
 * value carries only the status, so the two are read separately. Nothing here holds state, and the
 * only method bodies are those of the empty slots. A changed parameter list or record size breaks
 * a built client just as a moved slot does.
 */
#pragma once
// The interfaces that clients of pressroom print through: IDocPrint (one object per document),
// IAppPrint (one per application), and the spooler and printer-change interfaces declared beside
// their objects. spoolhost shares this header. Slots are in table order and none may move: a
// client built against an older table calls by slot. Objects delete themselves in Release, so no
// interface has a public destructor.
//
// Results: every method answers an HRESULT-sized value; many answer a plain 0 (done) or 1 (not
// done, for example no printer) rather than an error code. Lengths are in 1/1200 inch. String
// copies into a caller's buffer take (size, buffer), are cut to size - 1 bytes at a UTF-8
// boundary and terminated; a size of 0 writes nothing.
#include "platform/base/handles.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "printing/form_records.h"
#include "printing/print_spooler.h"

// These stay in the global namespace: declared inside pressroom they would be new, unrelated
// types. Declarations suffice because the methods below pass them only by pointer. A source that
// converts between them, or uses their members, needs the full definitions.
class CObject;
class CStringArray;
class CPropertyPage;

namespace pressroom {

// Built clients carry these identifier bytes compiled in, so a changed digit makes the class or
// interface unfindable for them. An incompatible table needs a new IID rather than an edit of the
// old one.
inline constexpr CLSID CLSID_PressRoom = {
    0xE19B5FC5, 0x10A9, 0x4728, {0x92, 0x7D, 0x16, 0xCE, 0x61, 0x57, 0x3A, 0xB6}};
inline constexpr IID IID_IDocPrint = {
    0x7919F09E, 0x7CE9, 0x4DD3, {0x93, 0x13, 0xCB, 0xAF, 0x58, 0xE4, 0xEB, 0x21}};
inline constexpr IID IID_IAppPrint = {
    0x2E5EE2CF, 0x1A5F, 0x4AB7, {0xBD, 0x4C, 0x94, 0xAE, 0x7A, 0x15, 0xF0, 0x34}};

// Application codes are three ASCII characters in the low bytes; spoolhost prints as "SR9".
inline constexpr DWORD kAppCodeSR9 = 0x395253;

// One record of the dialog facade's record list, handed to the application as it stands: the
// interface gives its bytes no meaning.
struct PrintRecord {
    // Bytes have an alignment of 1, so the record has no padding and can start at any address. The
    // defaulted comparison covers all 408 bytes, so two records that differ in a single byte are
    // unequal.
    BYTE bytes[408];
    bool operator==(const PrintRecord&) const = default;
};
// The size is part of the contract: in a packed sequence record n starts at 408 * n, so a client
// built with another size would misread everything after the first record.
static_assert(sizeof(PrintRecord) == 408);

// One entry of the dialog facade's map.
struct PrintPair {
    // Two 4-byte integers without padding between them. Equality needs key and value to match, so
    // a search for a key alone must compare this field itself.
    INT key;
    INT value;
    bool operator==(const PrintPair&) const = default;
};
static_assert(sizeof(PrintPair) == 8);

// The document print object. Slot numbers below count from 0 with IUnknown's three methods.
class IDocPrint : public IUnknown {
public:
    // 3
    virtual HRESULT Initialize(INT reserved, const char* language, DWORD appCode,
                               const char* printerName, BOOL select) = 0;
    virtual HRESULT SetPageSizeLimits(INT limit1, INT limit2) = 0;
    virtual HRESULT PrintDialog(INT* result) = 0;
    virtual HRESULT PrintDialogFromClient(INT* result) = 0;
    virtual HRESULT PageSetupDialog(INT* result) = 0;
    virtual HRESULT EditPageDefinition(const char* formName, INT mode, INT* answer, INT* where,
                                       INT* what, INT extra) = 0;
    virtual HRESULT ShowStatusWindow() = 0;
    // 10
    virtual HRESULT SetParentWindow(HWND window) = 0;
    virtual HRESULT GetPrinterCount(INT* count) = 0;
    virtual HRESULT GetPrinterNameLists(CStringArray* names, CStringArray* ports) = 0;
    // The cut rule with numbers: the name "Café" takes 5 bytes in UTF-8. With size 5 only 4 bytes
    // may be text, which would split the two-byte last letter, so the caller gets "Caf" and the
    // terminator.
    virtual HRESULT GetPrinterName(INT size, char* buffer) = 0;
    virtual HRESULT QueryDefaultPrinterName(INT size, char* buffer) = 0;
    // The size is unsigned here but signed in GetPrinterName. A length of -1 computed by a caller
    // would arrive as 4294967295, so check it before the call.
    virtual HRESULT GetDriverName(UINT size, char* buffer) = 0;
    virtual HRESULT GetPort(UINT size, char* buffer) = 0;
    virtual HRESULT GetDriverFile(UINT size, char* buffer) = 0;
    virtual HRESULT GetDevModeSize(DWORD* size) = 0;
    // No size is passed, so the callee cannot tell how much room there is. The caller has to ask
    // GetDevModeSize first and provide at least that many bytes, with no change of printer between
    // the two calls.
    virtual HRESULT GetDevMode(BYTE* buffer) = 0;
    // 20
    virtual HRESULT GetLandscapeAngle(INT* out) = 0;
    virtual HRESULT GetDuplexCapable(BOOL* out) = 0;
    virtual HRESULT GetMoreThanTwoColours(BOOL* out) = 0;
    virtual HRESULT GetCopiesField(BOOL* out) = 0;
    virtual HRESULT GetGraphicsModeKnown(BOOL* out) = 0;
    virtual HRESULT GetEPSPrinting(BOOL* out) = 0;
    virtual HRESULT GetSettingsValue6(INT* out) = 0;
    virtual HRESULT GetOutputFileName(INT size, char* buffer) = 0;
    virtual HRESULT IsPrintQualityDpi(BOOL* out) = 0;
    virtual HRESULT GetPixelsPerInchX(INT* out) = 0;
    // 30
    virtual HRESULT GetPixelsPerInchY(INT* out) = 0;
    virtual HRESULT GetPrintQuality(INT* out) = 0;
    virtual HRESULT GetCopies(INT* out) = 0;
    virtual HRESULT GetPrintRange(INT* out) = 0;
    virtual HRESULT GetPageRangeText(INT size, char* buffer) = 0;
    virtual HRESULT GetSettingsText2(INT size, char* buffer) = 0;
    virtual HRESULT GetSettingsText3(INT size, char* buffer) = 0;
    virtual HRESULT GetSettingsText4(INT size, char* buffer) = 0;
    virtual HRESULT GetSettingsText5(INT size, char* buffer) = 0;
    virtual HRESULT GetSettingsValue40(INT* out) = 0;
    // 40
    virtual HRESULT GetSettingsValue45(INT* out) = 0;
    virtual HRESULT GetColour(BOOL* out) = 0;
    virtual HRESULT GetSettingsValue38(INT* out) = 0;
    virtual HRESULT GetSettingsValue5(INT* out) = 0;
    virtual HRESULT GetSettingsValue39(INT* out) = 0;
    virtual HRESULT GetDuplexMode(INT* out) = 0;
    virtual HRESULT GetSettingsValue32(INT* out) = 0;
    virtual HRESULT GetDuplex(BOOL* out) = 0;
    virtual HRESULT GetCollate(BOOL* out) = 0;
    virtual HRESULT GetSettingsValue42(INT* out) = 0;
    // 50
    virtual HRESULT GetInitialFont(BOOL native, INT size, BYTE* buffer, BOOL* ok) = 0;
    virtual HRESULT GetLanguage(UINT size, char* buffer) = 0;
    virtual HRESULT GetDriverFlags(INT which, DWORD* out) = 0;
    // As a parameter, margins[4] is just a pointer and the compiler does not check the length, so
    // the caller must supply four elements. In units of 1/1200 inch a quarter-inch margin is 300.
    // The same holds for the rect of GetFormPrintableArea.
    virtual HRESULT GetMinimumMargins(INT margins[4], const tagFORM* form) = 0;
    virtual HRESULT GetFormPrintableArea(INT rect[4], const tagFORM* form) = 0;
    virtual HRESULT CreatePrinterDC(HDC* out) = 0;
    // An information context has the same HDC type as the device context of CreatePrinterDC, so
    // the compiler cannot tell them apart. It serves for device queries, not for drawing.
    virtual HRESULT CreatePrinterIC(HDC* out) = 0;
    virtual HRESULT GetPageDefinitionSource(INT* out) = 0;
    virtual HRESULT GetFacadeValue3(INT* out) = 0;
    virtual HRESULT GetSettingsValue28(INT* out) = 0;
    // 60
    virtual HRESULT GetSettingsValue29(INT* out) = 0;
    virtual HRESULT GetFacadeValue4(INT* out) = 0;
    virtual HRESULT GetExtraValue2(INT* out) = 0;
    virtual HRESULT GetSettingsValue18(INT* out) = 0;
    virtual HRESULT GetSettingsValue23(INT* out) = 0;
    virtual HRESULT GetSettingsValue24(INT* out) = 0;
    virtual HRESULT GetSettingsPageDefinition(PageDefinitionRecord* out) = 0;
    // The record travels by value: the callee works on its own copy, and the record's size becomes
    // part of the call itself. Caller and callee must therefore be built with the same
    // PageDefinitionRecord layout, even more strictly than for the pointer methods.
    virtual HRESULT SetSettingsPageDefinition(PageDefinitionRecord record) = 0;
    virtual HRESULT GetSettingsValue26(INT* out) = 0;
    virtual HRESULT GetSettingsText1(INT size, char* buffer) = 0;
    // 70
    virtual HRESULT GetSettingsValue30(INT* out) = 0;
    virtual HRESULT SelectPrinter(const char* name) = 0;
    virtual HRESULT SetSettingsValue6(INT value) = 0;
    virtual HRESULT SetPrintQualityX(INT dpi) = 0;
    virtual HRESULT SetResolutionY(INT dpi) = 0;
    virtual HRESULT SetPrintQuality(INT quality) = 0;
    virtual HRESULT SetCopies(INT value) = 0;
    virtual HRESULT SetPrintRange(INT value) = 0;
    virtual HRESULT SetPageRangeText(const char* text) = 0;
    virtual HRESULT SetSettingsText2(const char* text) = 0;
    // 80
    virtual HRESULT SetSettingsText3(const char* text) = 0;
    virtual HRESULT SetSettingsText4(const char* text) = 0;
    virtual HRESULT SetSettingsText5(const char* text) = 0;
    virtual HRESULT SetSettingsValue40(INT value) = 0;
    virtual HRESULT SetSettingsValue45(INT value) = 0;
    virtual HRESULT SetColour(BOOL value) = 0;
    virtual HRESULT SetSettingsValue38(INT value) = 0;
    virtual HRESULT SetSettingsValue5(INT value) = 0;
    virtual HRESULT SetSettingsValue39(INT value) = 0;
    virtual HRESULT SetOutputFileName(const char* text) = 0;
    // 90
    virtual HRESULT SetFacadeValue1(INT value) = 0;
    // The table has no getter for this value or for that of SetFacadeValue1, so a caller that
    // needs either one later has to remember what it set.
    virtual HRESULT SetFacadeValue2(INT value) = 0;
    virtual HRESULT SetDuplexMode(INT value) = 0;
    virtual HRESULT SetSettingsValue32(INT value) = 0;
    virtual HRESULT SetFacadeMode(INT mode) = 0;
    // An empty slot.
    virtual HRESULT Reserved95(INT) { return 0; }
    // Slot 96, because Reserved95 keeps its place. Without that empty method this one and all that
    // follow would move up by one, and a built client would reach the wrong method.
    virtual HRESULT SetCollate(BOOL value) = 0;
    // Success is reported twice: in the return value and in ok. The size goes with data as a byte
    // count, since a plain byte pointer says nothing about its length.
    virtual HRESULT SetInitialFont(BOOL native, INT size, const BYTE* data, BOOL* ok) = 0;
    virtual HRESULT SetOutputFolder(const char* text) = 0;
    virtual HRESULT SetDocumentFileName(const char* text) = 0;
    // 100
    virtual HRESULT GetDocumentFileName(INT size, char* buffer) = 0;
    virtual HRESULT SetExtraValue1(INT value) = 0;
    virtual HRESULT SetExtraValue2(INT value) = 0;
    virtual HRESULT GetPageCount(INT* out) = 0;
    // The container is passed as a bare CObject, so the compiler accepts any class derived from
    // it. The caller must pass the very container class the implementation fills; the same goes
    // for the other methods here with a CObject list.
    virtual HRESULT GetPageNames(CObject* array) = 0;
    virtual HRESULT CountPagesOfKind(INT kind, INT* out) = 0;
    virtual HRESULT FindPageByName(const char* name, tagFORM* out, BOOL* found) = 0;
    // Two empty slots.
    virtual HRESULT Reserved107(INT) { return 0; }
    // Having a body instead of "= 0", it need not be overridden by an implementing class. It still
    // occupies its slot, which keeps GetPageForms at 109.
    virtual HRESULT Reserved108(INT) { return 0; }
    virtual HRESULT GetPageForms(CObject* list) = 0;
    // 110
    virtual HRESULT GetPageFormsOfKind(INT kind, CObject* list) = 0;
    // The form is not const, unlike the wanted form of the matching methods, so the callee may
    // write to it. A caller that needs its original values afterwards should keep a copy.
    // ChangeForm takes its form the same way.
    virtual HRESULT AddForm(BOOL standard, tagFORM* form, BOOL adjust) = 0;
    virtual HRESULT DeleteForm(const char* name) = 0;
    virtual HRESULT ChangeForm(const char* oldName, tagFORM* form, BOOL adjust) = 0;
    virtual HRESULT MatchPageForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) = 0;
    virtual HRESULT MatchPrinterForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) = 0;
    // The last argument is a number here, not the yes-or-no flag of MatchPageForm and
    // MatchPrinterForm. In Win32 BOOL is an int, so the compiler does not notice when the two
    // kinds are mixed up.
    virtual HRESULT FindStandardFit(const tagFORM* wanted, tagFORM* found, INT* deviation) = 0;
    virtual HRESULT MatchStandardForm(const tagFORM* wanted, tagFORM* found, INT* deviation) = 0;
    virtual HRESULT FindPageById(INT paperId, tagFORM* out, BOOL* found) = 0;
    virtual HRESULT SetEnvelopeZipBox(const char* value, BOOL mailing, const BYTE* data) = 0;
    // 120
    virtual HRESULT SetEnvelopeFarEast(const char* value, const BYTE* data) = 0;
    virtual HRESULT GetEnvelopeZipBox(const char* value, BOOL mailing, BYTE* data) = 0;
    virtual HRESULT GetEnvelopeFarEast(const char* value, BYTE* data, DWORD* size) = 0;
    virtual HRESULT GetPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                                      INT* binding, INT reserved) = 0;
    // The arguments do not mirror GetPageDefinition: that one gives layout1, layout2, binding,
    // while this one takes layout1, binding, reserved, layout3, layout4. All are plain integers,
    // so values passed on by position would land in the wrong places without a compiler message.
    virtual HRESULT SetPageDefinition(const PageDefinitionRecord* in, INT layout1, INT binding,
                                      INT reserved, INT layout3, INT layout4) = 0;
    virtual HRESULT GetDefaultPageDefinition(PageDefinitionRecord* out) = 0;
    virtual HRESULT SaveNamedSettings(const char* name) = 0;
    virtual HRESULT DeleteNamedSettings(const char* name) = 0;
    virtual HRESULT ApplyNamedSettings(const char* name) = 0;
    virtual HRESULT SelectNamedSettings(const char* name) = 0;
    // 130
    virtual HRESULT GetDefaultSettingsName(UINT size, BYTE* buffer) = 0;
    virtual HRESULT GetDefaultSettingsName2(UINT size, BYTE* buffer) = 0;
    virtual HRESULT GetFirstPage(INT* out) = 0;
    virtual HRESULT GetLastPage(INT* out) = 0;
    virtual HRESULT SetFirstPage(INT value) = 0;
    virtual HRESULT SetLastPage(INT value) = 0;
    virtual HRESULT GetSettingsValue9(INT* out) = 0;
    virtual HRESULT SetSettingsValue9(INT value) = 0;
    virtual HRESULT GetSettingsText6(INT size, char* buffer) = 0;
    virtual HRESULT SetSettingsText6(const char* text) = 0;
    // 140
    virtual HRESULT GetSettingsText7(INT size, char* buffer) = 0;
    virtual HRESULT SetSettingsText7(const char* text) = 0;
    // A DATE is a double counting days from 30 December 1899, with the time of day as the
    // fraction: noon on 1 January 1900 is 2.5.
    virtual HRESULT GetDate(DATE* out) = 0;
    virtual HRESULT SetDate(DATE value) = 0;
    virtual HRESULT GetSettingsValue10(INT* out) = 0;
    virtual HRESULT SetSettingsValue10(INT value) = 0;
    virtual HRESULT AddExtraPropertyPage(CObject* page, INT which) = 0;
    virtual HRESULT GetExtraPropertyPage(INT* cursor, CPropertyPage** out, INT which) = 0;
    virtual HRESULT GetSettingsValue49(INT* out) = 0;
    virtual HRESULT SetSettingsValue49(INT value) = 0;
    // 150
    virtual HRESULT GetSettingsValue50(INT* out) = 0;
    virtual HRESULT SetSettingsValue50(INT value) = 0;
    virtual HRESULT GetSettingsValue51(INT* out) = 0;
    virtual HRESULT SetSettingsValue51(INT value) = 0;
    virtual HRESULT GetSettingsValue47(INT* out) = 0;
    virtual HRESULT SetSettingsValue47(INT value) = 0;
    virtual HRESULT GetSettingsValue48(INT* out) = 0;
    virtual HRESULT SetSettingsValue48(INT value) = 0;
    virtual HRESULT SetFacadeSelection(INT kind) = 0;
    virtual HRESULT SetSettingsValue12(INT value) = 0;
    // 160
    virtual HRESULT GetSettingsValue12(INT* out) = 0;
    virtual HRESULT GetFacadeMap(CObject* list) = 0;
    virtual HRESULT SetSettingsValue52(INT value) = 0;
    virtual HRESULT GetSettingsValue52(INT* out) = 0;
    virtual HRESULT SetSettingsValue53(INT value) = 0;
    virtual HRESULT GetSettingsValue53(INT* out) = 0;
    virtual HRESULT SetSettingsValue54(INT value) = 0;
    virtual HRESULT GetSettingsValue54(INT* out) = 0;
    virtual HRESULT GetFacadeRecords(CObject* list) = 0;
    virtual HRESULT SetFacadeValue3(INT value) = 0;
    // 170
    virtual HRESULT GetPaperFeed(const char* model, INT* code) = 0;
    virtual HRESULT GetSettingsValue55(INT* out) = 0;
    virtual HRESULT SetSettingsValue55(INT value) = 0;
    virtual HRESULT SetSettingsValue26(INT value) = 0;
    // Its getter sits far away at slot 69, this setter at 174. Pairs are not always neighbours in
    // the table, and moving them together for tidiness would break the numbering.
    virtual HRESULT SetSettingsText1(const char* text) = 0;
    virtual HRESULT SetSettingsValue30(INT value) = 0;
    // Has the same parameters as GetExtraValue2 at slot 62 but is a separate entry, so both must
    // be implemented and neither can be dropped as a duplicate.
    virtual HRESULT QueryExtraValue2(INT* out) = 0;
    virtual HRESULT GetSettingsValue43(INT* out) = 0;
    virtual HRESULT HasSettingsPrinter() = 0;
    // Like HasSettingsPrinter it has no out argument, so the return value is the whole answer.
    // SUCCEEDED is true for 0 and for 1 alike; compare the value itself.
    virtual HRESULT IsPrinterReachable() = 0;
    // 180
    virtual HRESULT SetUseSystemDialog(BOOL value) = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile, and not virtual, so it
    // adds no entry to the table. The implementing class must destroy itself as its own full type.
    ~IDocPrint() = default;
};

// The application print object: starts the engine for an application that prints no document
// yet, refreshes the printer list and reads texts of pressroom's language bundle.
class IAppPrint : public IUnknown {
public:
    // The order differs from IDocPrint's Initialize, which takes a reserved number, the language
    // and then the code. The code is packed lowest byte first: "S" 0x53, "R" 0x52 and "9" 0x39
    // give 0x395253.
    virtual HRESULT Initialize(DWORD appCode, const char* applicationName, const char* language,
                               DWORD reserved) = 0;
    virtual HRESULT RefreshPrinters() = 0;
    virtual HRESULT GetTextLength(UINT textId, DWORD* length) = 0;
    // GetTextLength serves to size the buffer beforehand. Leave room for the terminator as well: a
    // six-letter ASCII text needs a size of 7, and with 6 it loses its last letter.
    virtual HRESULT GetText(UINT textId, DWORD size, BYTE* buffer) = 0;

protected:
    ~IAppPrint() = default;
};

}  // namespace pressroom
