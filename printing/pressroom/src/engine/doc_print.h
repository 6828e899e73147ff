#pragma once
// CDocPrint: the object through which a client prints one document. It holds the document's
// settings and page definition, answers questions about the printers, builds the DEVMODE that
// the client hands to the printer device context, matches paper forms and runs the dialogs
// through the facade. It serves IDocPrint and, as its second base, IPrinterInfoUpdateServer.
//
// "The current printer" is the printer manager's selected printer, taken with a counted
// reference for one call and only once it is complete. Until Initialize has built the settings,
// every method that reads or writes a settings field answers 1 (E_UNEXPECTED where it answers
// an HRESULT).
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/ref_counted.h"
#include "platform/spooler/types.h"
#include "printers/printer.h"
#include "printers/printer_info_update.h"
#include "printing/print_interface.h"
#include "settings/print_settings.h"
#include "ui/print_ui_document.h"

namespace foundation {
class CPrintRegKey;
}

namespace pressroom {

class CFormList;
class FormListRef;
class CFormListManager;
class CPrinterManager;
class CPrintSettingsList;
class CPrintUIInterface;
class IPressRoomEngine;

// The general match's size test: the forms' own sizes or their display sizes.
enum class SizeTest { Plain, Display };

class CDocPrint final : public platform::com::RefCounted<IDocPrint, IPrinterInfoUpdateServer>,
                        public CPrintUIDocument {
public:
    // Takes one engine reference for the object's life (none for a null engine: Initialize then
    // answers E_UNEXPECTED) and counts in the module's live objects.
    explicit CDocPrint(IPressRoomEngine* engine);

    // IUnknown, shared by both bases.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

    // IPrinterInfoUpdateServer: forwarded to the printer manager.
    HRESULT Advise(IPrinterInfoUpdate* sink) override;
    HRESULT Unadvise(IPrinterInfoUpdate* sink) override;

    // IDocPrint, in slot order.
    // 3
    HRESULT Initialize(INT reserved, const char* language, DWORD appCode, const char* printerName,
                       BOOL select) override;
    HRESULT SetPageSizeLimits(INT limit1, INT limit2) override;
    HRESULT PrintDialog(INT* result) override;
    HRESULT PrintDialogFromClient(INT* result) override;
    HRESULT PageSetupDialog(INT* result) override;
    HRESULT EditPageDefinition(const char* formName, INT mode, INT* answer, INT* where, INT* what,
                               INT extra) override;
    HRESULT ShowStatusWindow() override;
    // 10
    HRESULT SetParentWindow(HWND window) override;
    HRESULT GetPrinterCount(INT* count) override;
    HRESULT GetPrinterNameLists(CStringArray* names, CStringArray* ports) override;
    HRESULT GetPrinterName(INT size, char* buffer) override;
    HRESULT QueryDefaultPrinterName(INT size, char* buffer) override;
    HRESULT GetDriverName(UINT size, char* buffer) override;
    HRESULT GetPort(UINT size, char* buffer) override;
    HRESULT GetDriverFile(UINT size, char* buffer) override;
    HRESULT GetDevModeSize(DWORD* size) override;
    HRESULT GetDevMode(BYTE* buffer) override;
    // 20
    HRESULT GetLandscapeAngle(INT* out) override;
    HRESULT GetDuplexCapable(BOOL* out) override;
    HRESULT GetMoreThanTwoColours(BOOL* out) override;
    HRESULT GetCopiesField(BOOL* out) override;
    HRESULT GetGraphicsModeKnown(BOOL* out) override;
    HRESULT GetEPSPrinting(BOOL* out) override;
    HRESULT GetSettingsValue6(INT* out) override;
    HRESULT GetOutputFileName(INT size, char* buffer) override;
    HRESULT IsPrintQualityDpi(BOOL* out) override;
    HRESULT GetPixelsPerInchX(INT* out) override;
    // 30
    HRESULT GetPixelsPerInchY(INT* out) override;
    HRESULT GetPrintQuality(INT* out) override;
    HRESULT GetCopies(INT* out) override;
    HRESULT GetPrintRange(INT* out) override;
    HRESULT GetPageRangeText(INT size, char* buffer) override;
    HRESULT GetSettingsText2(INT size, char* buffer) override;
    HRESULT GetSettingsText3(INT size, char* buffer) override;
    HRESULT GetSettingsText4(INT size, char* buffer) override;
    HRESULT GetSettingsText5(INT size, char* buffer) override;
    HRESULT GetSettingsValue40(INT* out) override;
    // 40
    HRESULT GetSettingsValue45(INT* out) override;
    HRESULT GetColour(BOOL* out) override;
    HRESULT GetSettingsValue38(INT* out) override;
    HRESULT GetSettingsValue5(INT* out) override;
    HRESULT GetSettingsValue39(INT* out) override;
    HRESULT GetDuplexMode(INT* out) override;
    HRESULT GetSettingsValue32(INT* out) override;
    HRESULT GetDuplex(BOOL* out) override;
    HRESULT GetCollate(BOOL* out) override;
    HRESULT GetSettingsValue42(INT* out) override;
    // 50
    HRESULT GetInitialFont(BOOL native, INT size, BYTE* buffer, BOOL* ok) override;
    HRESULT GetLanguage(UINT size, char* buffer) override;
    HRESULT GetDriverFlags(INT which, DWORD* out) override;
    HRESULT GetMinimumMargins(INT margins[4], const tagFORM* form) override;
    HRESULT GetFormPrintableArea(INT rect[4], const tagFORM* form) override;
    HRESULT CreatePrinterDC(HDC* out) override;
    HRESULT CreatePrinterIC(HDC* out) override;
    HRESULT GetPageDefinitionSource(INT* out) override;
    HRESULT GetFacadeValue3(INT* out) override;
    HRESULT GetSettingsValue28(INT* out) override;
    // 60
    HRESULT GetSettingsValue29(INT* out) override;
    HRESULT GetFacadeValue4(INT* out) override;
    HRESULT GetExtraValue2(INT* out) override;
    HRESULT GetSettingsValue18(INT* out) override;
    HRESULT GetSettingsValue23(INT* out) override;
    HRESULT GetSettingsValue24(INT* out) override;
    HRESULT GetSettingsPageDefinition(PageDefinitionRecord* out) override;
    HRESULT SetSettingsPageDefinition(PageDefinitionRecord record) override;
    HRESULT GetSettingsValue26(INT* out) override;
    HRESULT GetSettingsText1(INT size, char* buffer) override;
    // 70
    HRESULT GetSettingsValue30(INT* out) override;
    HRESULT SelectPrinter(const char* name) override;
    HRESULT SetSettingsValue6(INT value) override;
    HRESULT SetPrintQualityX(INT dpi) override;
    HRESULT SetResolutionY(INT dpi) override;
    HRESULT SetPrintQuality(INT quality) override;
    HRESULT SetCopies(INT value) override;
    HRESULT SetPrintRange(INT value) override;
    HRESULT SetPageRangeText(const char* text) override;
    HRESULT SetSettingsText2(const char* text) override;
    // 80
    HRESULT SetSettingsText3(const char* text) override;
    HRESULT SetSettingsText4(const char* text) override;
    HRESULT SetSettingsText5(const char* text) override;
    HRESULT SetSettingsValue40(INT value) override;
    HRESULT SetSettingsValue45(INT value) override;
    HRESULT SetColour(BOOL value) override;
    HRESULT SetSettingsValue38(INT value) override;
    HRESULT SetSettingsValue5(INT value) override;
    HRESULT SetSettingsValue39(INT value) override;
    HRESULT SetOutputFileName(const char* text) override;
    // 90
    HRESULT SetFacadeValue1(INT value) override;
    HRESULT SetFacadeValue2(INT value) override;
    HRESULT SetDuplexMode(INT value) override;
    HRESULT SetSettingsValue32(INT value) override;
    HRESULT SetFacadeMode(INT mode) override;
    HRESULT SetCollate(BOOL value) override;
    HRESULT SetInitialFont(BOOL native, INT size, const BYTE* data, BOOL* ok) override;
    HRESULT SetOutputFolder(const char* text) override;
    HRESULT SetDocumentFileName(const char* text) override;
    // 100
    HRESULT GetDocumentFileName(INT size, char* buffer) override;
    HRESULT SetExtraValue1(INT value) override;
    HRESULT SetExtraValue2(INT value) override;
    HRESULT GetPageCount(INT* out) override;
    HRESULT GetPageNames(CObject* array) override;
    HRESULT CountPagesOfKind(INT kind, INT* out) override;
    HRESULT FindPageByName(const char* name, tagFORM* out, BOOL* found) override;
    HRESULT GetPageForms(CObject* list) override;
    // 110
    HRESULT GetPageFormsOfKind(INT kind, CObject* list) override;
    HRESULT AddForm(BOOL standard, tagFORM* form, BOOL adjust) override;
    HRESULT DeleteForm(const char* name) override;
    HRESULT ChangeForm(const char* oldName, tagFORM* form, BOOL adjust) override;
    HRESULT ReplaceForm(const char* oldName, tagFORM* form, BOOL toStandard) override;
    HRESULT MatchPageForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) override;
    HRESULT MatchPrinterForm(const tagFORM* wanted, tagFORM* found, BOOL* matched) override;
    HRESULT FindStandardFit(const tagFORM* wanted, tagFORM* found, INT* deviation) override;
    HRESULT MatchStandardForm(const tagFORM* wanted, tagFORM* found, INT* deviation) override;
    HRESULT FindPageById(INT paperId, tagFORM* out, BOOL* found) override;
    HRESULT SetEnvelopeZipBox(const char* value, BOOL mailing, const BYTE* data) override;
    // 120
    HRESULT SetEnvelopeFarEast(const char* value, const BYTE* data) override;
    HRESULT GetEnvelopeZipBox(const char* value, BOOL mailing, BYTE* data) override;
    HRESULT GetEnvelopeFarEast(const char* value, BYTE* data, DWORD* size) override;
    HRESULT GetPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2, INT* binding,
                              INT reserved) override;
    HRESULT SetPageDefinition(const PageDefinitionRecord* in, INT layout1, INT binding,
                              INT reserved, INT layout3, INT layout4) override;
    HRESULT GetDefaultPageDefinition(PageDefinitionRecord* out) override;
    HRESULT SaveNamedSettings(const char* name) override;
    HRESULT DeleteNamedSettings(const char* name) override;
    HRESULT ApplyNamedSettings(const char* name) override;
    HRESULT SelectNamedSettings(const char* name) override;
    // 130
    HRESULT GetDefaultSettingsName(UINT size, BYTE* buffer) override;
    HRESULT GetDefaultSettingsName2(UINT size, BYTE* buffer) override;
    HRESULT GetFirstPage(INT* out) override;
    HRESULT GetLastPage(INT* out) override;
    HRESULT SetFirstPage(INT value) override;
    HRESULT SetLastPage(INT value) override;
    HRESULT GetSettingsValue9(INT* out) override;
    HRESULT SetSettingsValue9(INT value) override;
    HRESULT GetSettingsText6(INT size, char* buffer) override;
    HRESULT SetSettingsText6(const char* text) override;
    // 140
    HRESULT GetSettingsText7(INT size, char* buffer) override;
    HRESULT SetSettingsText7(const char* text) override;
    HRESULT GetDate(DATE* out) override;
    HRESULT SetDate(DATE value) override;
    HRESULT GetSettingsValue10(INT* out) override;
    HRESULT SetSettingsValue10(INT value) override;
    HRESULT AddExtraPropertyPage(CObject* page, INT which) override;
    HRESULT GetExtraPropertyPage(INT* cursor, CPropertyPage** out, INT which) override;
    HRESULT GetSettingsValue49(INT* out) override;
    HRESULT SetSettingsValue49(INT value) override;
    // 150
    HRESULT GetSettingsValue50(INT* out) override;
    HRESULT SetSettingsValue50(INT value) override;
    HRESULT GetSettingsValue51(INT* out) override;
    HRESULT SetSettingsValue51(INT value) override;
    HRESULT GetSettingsValue47(INT* out) override;
    HRESULT SetSettingsValue47(INT value) override;
    HRESULT GetSettingsValue48(INT* out) override;
    HRESULT SetSettingsValue48(INT value) override;
    HRESULT SetFacadeSelection(INT kind) override;
    HRESULT SetSettingsValue12(INT value) override;
    // 160
    HRESULT GetSettingsValue12(INT* out) override;
    HRESULT GetFacadeMap(CObject* list) override;
    HRESULT SetSettingsValue52(INT value) override;
    HRESULT GetSettingsValue52(INT* out) override;
    HRESULT SetSettingsValue53(INT value) override;
    HRESULT GetSettingsValue53(INT* out) override;
    HRESULT SetSettingsValue54(INT value) override;
    HRESULT GetSettingsValue54(INT* out) override;
    HRESULT GetFacadeRecords(CObject* list) override;
    HRESULT SetFacadeValue3(INT value) override;
    // 170
    HRESULT GetPaperFeed(const char* model, INT* code) override;
    HRESULT GetSettingsValue55(INT* out) override;
    HRESULT SetSettingsValue55(INT value) override;
    HRESULT SetSettingsValue26(INT value) override;
    HRESULT SetSettingsText1(const char* text) override;
    HRESULT SetSettingsValue30(INT value) override;
    HRESULT QueryExtraValue2(INT* out) override;
    HRESULT GetSettingsValue43(INT* out) override;
    HRESULT HasSettingsPrinter() override;
    HRESULT IsPrinterReachable() override;
    // 180
    HRESULT SetUseSystemDialog(BOOL value) override;

    // CPrintUIDocument: services for the dialog facade.
    DWORD GetApplicationCode() const override { return m_app_code; }
    INT GetPrintFileMode() const override { return m_extra_value1; }
    DWORD GetDocumentPageCount() const override { return static_cast<DWORD>(m_extra_value2); }
    const std::string& GetDocumentFileNameText() const override { return m_document_file_name; }
    const std::string& GetOutputFolder() const override { return m_output_folder; }
    HWND GetParentWindow() const override { return m_parent_window; }
    INT GetPageSizeLimit1() const override { return m_page_size_limit1; }
    INT GetPageSizeLimit2() const override { return m_page_size_limit2; }
    // Null until Initialize has built them.
    CPrintSettings* GetSettings() const override { return m_settings.get(); }
    void QueryPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                             INT* binding) override;
    void QueryAlternatePageDefinition(PageDefinitionRecord* out) override;
    INT EditPrinterProperties(HWND parent) override;
    void ListFormNames(CStringArray& out, BOOL pageList, BOOL skipUserForms) override;
    // The first form of the standard list or the printer's form list whose width and height are
    // each within 100 units of `size`'s; 1 when found.
    BOOL FindFormBySize(const tagFORM& size, tagFORM* out, BOOL standard,
                        BOOL useDisplaySize) override;
    BOOL FindSourceFormBySize(const tagFORM& form, tagFORM* out, BOOL standard) override;
    BOOL IsUserForm(const char* name) override;
    BOOL FindFormLocation(const char* name, INT* where) override;
    HRESULT LoadFormLists() override;
    HRESULT SaveFormLists() override;
    void AdjustForm(tagFORM& form, BOOL standard) override;
    // The settings merged into the current printer's working DEVMODE: the driver's validation
    // answer, 0 on failure.
    BOOL MergeSettingsIntoDevMode(CPrinter& printer);
    // The DEVMODE's values read into the settings: 1 when its form matched.
    BOOL ReadDevModeIntoSettings(const CDevMode& devmode);
    // The document's page definition built with its default values.
    PageDefinitionRecord MakeDefaultPageDefinition();

private:
    ~CDocPrint() override;

    platform::com::ComPtr<IPressRoomEngine> m_engine;
    CPrinterManager* printerManager() const;
    CFormListManager* formListManager() const;
    CPrintSettingsList* settingsList() const;
    CPrintUIInterface* facade() const;
    // The current printer: the selected one once complete (or as it is when `complete` is 0).
    PrinterRef currentPrinter(BOOL complete = TRUE) const;
    // Tells the facade that this document is its current one.
    void makeCurrent();
    void buildPageDefinition();
    FormListRef pageList();
    FormListRef printerFormList();
    // The general match of `wanted` against the page list (or the printer's form list).
    BOOL generalMatch(const tagFORM& wanted, tagFORM& out, BOOL page, SizeTest test);
    BOOL addUserForm(tagFORM& form, BOOL standard);
    HRESULT changeForm(const char* oldName, tagFORM* form, BOOL adjust, BOOL toStandard);
    void adjustForm(tagFORM& form, BOOL page, SizeTest test);
    // The printer's envelope key `subkey`, created when missing; null without a printer.
    std::unique_ptr<foundation::CPrintRegKey> envelopeKey(const char* subkey);
    // Binary values of exactly `size` bytes under an envelope key.
    HRESULT writeEnvelope(const char* value, const char* subkey, const BYTE* data, DWORD size);
    HRESULT readEnvelope(const char* value, const char* subkey, BYTE* data, DWORD size);
    HRESULT createContext(HDC* out, bool information);
    HRESULT standardFit(const tagFORM* wanted, tagFORM* found, INT* deviation, bool sameKind);
    // Answers 1 after OK, 3 otherwise.
    INT runSystemPrintDialog();
    // One settings field by its number, made current first when `current` is set; 1 without
    // settings or for a null pointer.
    HRESULT readValue(int field, INT* out, bool current);
    HRESULT writeValue(int field, INT value, bool current);
    HRESULT readText(int field, INT size, char* buffer, bool current);
    HRESULT writeText(int field, const char* text, bool current);

    PageDefinitionRecord m_page_definition{};
    INT m_layout1 = 0;
    INT m_layout2 = 0;
    INT m_arrangement = kArrangementSingle;
    BOOL m_page_definition_built = 0;
    INT m_layout3 = 1;
    INT m_layout4 = 1;
    DWORD m_app_code = 0;
    std::string m_output_folder;
    std::string m_document_file_name;
    INT m_first_page = 0;
    INT m_last_page = 0;
    INT m_page_size_limit1 = 0x7FFFFFFF;
    INT m_page_size_limit2 = 0x7FFFFFFF;
    std::unique_ptr<CPrintSettings> m_settings;
    INT m_extra_value1 = 0;
    INT m_extra_value2 = -1;
    std::vector<CPropertyPage*> m_print_pages;
    std::vector<CPropertyPage*> m_page_setup_pages;
    HWND m_parent_window = nullptr;
    BOOL m_use_system_dialog = 0;
};

}  // namespace pressroom
