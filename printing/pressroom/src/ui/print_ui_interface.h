#pragma once
// CPrintUIInterface: the dialog facade. The engine makes one per process; every document method
// that runs a dialog or reads the settings through the dialogs first makes its document the
// facade's current document. The facade keeps a few values that the application sets through
// the document interface and forwards the rest to the current document, the settings list and
// the printer manager.
//
// The document interface reaches the facade's values like this:
//   SetFacadeSelection (kind)   SetOptionSwitch (kind): 0/1 set/clear switch 1, 2/3 switch 2,
//                               4/5 switch 3
//   SetFacadeMode (0 to 5)      SetUnit (mode): the unit, and the unit-set flag
//   Get/SetOutputFileName       the print-to-file path
//   GetFacadeRecords            the print records
//   option field 1 (set)        selection available: the system print dialog offers a
//                               selection range while it is set
//   option field 2 (set)        ignore document size limits (page setup run for the document
//                               clears it)
//   option field 3 (get, set)   option 5 available
//   option field 4 (get)        the page-setup state (1 at the start)
//   GetFacadeMap                the facade keeps no map: the list stays empty
//
// The preview callback belongs to the application alone: the Page Setup pages keep their
// edit-allowed flag in their controls data (its preview-shown flag), so the Print sheet's extra
// button never calls through a flag taken for an interface.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/classlib/collections.h"
#include "printers/printer.h"
#include "printers/printer_info_update.h"
#include "printing/print_interface.h"
#include "settings/page_ranges.h"
#include "settings/print_settings_list.h"
#include "ui/print_ui_document.h"

namespace pressroom {

class CFormListManager;
class CPrintUIDocument;
class IPressRoomEngine;

using PropertyPageArray = std::vector<CPropertyPage*>;

// The answer of a dialog that was not shown.
inline constexpr INT kDialogNotShown = 3;
// The page width and height answered while document size limits are ignored (ten metres).
inline constexpr INT kNoPageSizeLimit = 472440;
inline constexpr DWORD kDefaultNamedSettingWait = 5000;
inline constexpr const char* kNamedSettingWaitValue = "WaitForSelectPrinterByNamedSetting";

class CPrintUIInterface : public CPrinterInfoUpdateServer, public INamedSettingDisplay {
public:
    // `engine` gives the printer manager, the form list manager and the settings list; it may
    // be null in tests of the values alone.
    explicit CPrintUIInterface(IPressRoomEngine* engine);
    ~CPrintUIInterface() override;

    // Reads the named-setting printer wait (writing 5000 when missing) and loads the control
    // library: the answer of its loading.
    BOOL Init();
    BOOL LoadControlLibrary();
    void FreeControlLibrary();
    HMODULE GetControlLibrary() const { return m_control_library; }

    // The current document.
    CPrintUIDocument* SetCurrentDocument(CPrintUIDocument* document);
    CPrintUIDocument* GetCurrentDocument() const { return m_document; }
    CPrintSettings* GetDocumentSettings() const;
    DWORD GetApplicationCode() const;
    // The engine's caption text (CPressRoomCom::GetCaptionText); empty without an engine.
    std::string GetCaptionText() const;
    std::string GetDocumentFileName() const;
    std::string GetDocumentFolder() const;
    // 472440 without a document or settings; else the form of the settings' page definition as
    // printed (exchanged in landscape).
    INT GetPageWidth() const;
    INT GetPageHeight() const;
    BOOL IsCollateAvailable() const;
    // Whether the document's print range is of kind 2 (the layout page withholds its
    // several-pages-per-sheet layout then).
    BOOL IsRangeKindTwo() const;
    INT GetDocumentPrintFileMode() const;
    std::string GetPrinterNameOfSettings() const;
    void SetPrinterNameOfSettings(const char* name);
    // A negative count is stored as 0.
    void SetCopies(INT copies);
    void GetPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2, INT* binding);
    void GetAlternatePageDefinition(PageDefinitionRecord* out);
    BOOL EditPrinterProperties(HWND parent);
    // The form name of the standard list's default page definition.
    std::string GetDefaultFormName() const;

    void SetIgnoreDocumentSizeLimits(INT value) { m_ignore_size_limits = value; }
    INT GetIgnoreDocumentSizeLimits() const { return m_ignore_size_limits; }
    INT GetMaxPageWidth() const;
    INT GetMaxPageHeight() const;

    // Values the application sets through the document interface.
    void SetOptionSwitch(INT code);
    void GetOptionSwitches(INT out[3]) const;
    void SetSelectionAvailable(INT value) { m_selection_available = value; }
    INT GetSelectionAvailable() const { return m_selection_available; }
    // Whether check box 1088 of the advanced page may be enabled (1 unless the application
    // says otherwise).
    void SetOption1088Enabled(INT value) { m_option1088_enabled = value; }
    INT GetOption1088Enabled() const { return m_option1088_enabled; }
    void SetOption5Available(INT value) { m_option5_available = value; }
    INT GetOption5Available() const { return m_option5_available; }
    void SetUnit(INT unit);
    // The unit the application set, else 3 when the locale measures in metric, else 0.
    INT GetUnit() const;
    BOOL IsUnitSet() const { return m_unit_set; }
    void SetPreviewCallback(IUnknown* callback) { m_preview_callback = callback; }
    IUnknown* GetPreviewCallback() const { return m_preview_callback; }
    void SetPrintToFilePath(std::string path) { m_print_to_file_path = std::move(path); }
    const std::string& GetPrintToFilePath() const { return m_print_to_file_path; }
    CDiapasonList* GetPageRanges() { return &m_page_ranges; }
    CList<PrintRecord>* GetPrintRecords() { return &m_print_records; }
    void SetRangeTextEdited(INT value) { m_range_text_edited = value; }
    INT GetRangeTextEdited() const { return m_range_text_edited; }
    INT GetPageSetupState() const { return m_page_setup_state; }
    DWORD GetNamedSettingWait() const { return m_named_setting_wait; }

    // Dialogs: each answers kDialogNotShown when no parent window can be found or an argument is
    // missing; the sheets themselves belong to the dialogs.
    INT RunPrintDialog(const PropertyPageArray* extraPages, HWND parent, BOOL* keepOrRestore);
    // The record, the value taken back after OK, the document's two values kept across runs,
    // two further document values and the extra pages.
    INT RunPageSetup(PageDefinitionRecord* record, INT* value, INT* documentValue1,
                     INT* documentValue2, INT value3, INT value4,
                     const PropertyPageArray* extraPages);
    INT RunPageDefinitionDialog(tagFORM* record, INT mode, INT extra, INT* origin, INT* newOrigin);
    BOOL OpenJobStatusWindow();

    // Named settings, through the engine's settings list.
    void GetNamedSettingNames(CStringArray& out) const;
    std::string GetCurrentNamedSettingName() const;
    CPrintSettings* FindNamedSetting(const char* name);
    void ApplyNamedSetting(const char* name);
    void SelectNamedSettingForDocument(const char* name);
    void SaveNamedSetting(const char* name);
    void UpdateNamedSetting(const char* name);
    void DeleteNamedSetting(const char* name);
    void ResetDefaultNamedSetting();
    // The named settings dialog's button states, the named setting shown as the facade shows it
    // (refreshed from the printer when it follows the printer).
    SettingsComparison CompareNamedSettingWithDocument(const char* name, const MaskSet& masks,
                                                       INT mode);
    std::string GetApplicationFolderName() const;
    std::string GetSharedSettingsFolderName() const;
    // The three field masks and the DeviceValueMode of the document's settings, and the list's
    // offered masks; zeros where there are none.
    void GetSettingsMasks(MaskSet& masks, MaskSet& offered, INT& mode) const;
    const CPrintSettings* GetNamedSettingForDisplay(const CPersistentPrintSettings& entry) override;
    // 1 when the settings follow the printer (DeviceValueMode 1) and the printer's values were
    // merged into them.
    BOOL ApplyPrinterDefaults(CPrintSettings* settings);

    // The current printer; each query answers its neutral value when there is none (or, for the
    // ready-only queries, while its information is incomplete).
    void GetPrinterNames(CStringArray& out) const;
    BOOL IsPrinterNameKnown(const char* name) const;
    std::string GetDefaultPrinterName() const;
    std::string GetPrinterName() const;
    std::string GetPrinterDriverName() const;
    std::string GetPrinterStatusText() const;
    std::string GetPrinterPortName() const;
    std::string GetPrinterComment() const;
    INT GetPrinterMaxCopies() const;
    BOOL IsPrinterReady() const;
    BOOL IsPrinterAccessible() const;
    // 1 duplex capable, 2 more than two colours, 3 graphics mode known.
    INT GetPrinterCapability1() const;
    INT GetPrinterCapability2() const;
    INT GetPrinterCapability3() const;
    BOOL HasCurrentPrinter() const;
    void GetPrinterBinNames(CStringArray& out) const;
    // The id of the first bin named exactly `name`; 0 when none is.
    WORD GetPrinterBinId(const char* name) const;
    std::string GetPrinterBinName(WORD id) const;
    DWORD GetPaperFeedCode() const;
    void SetPaperFeedCode(DWORD code);
    // Makes `name` (empty: the default printer) the printer manager's current printer, waiting
    // at most the manager's selection wait.
    BOOL SelectPrinter(const char* name);

    // Forms, through the current document and the form list manager.
    // The page definitions of the current printer (1) or the printer's own forms (0).
    void GetFormNames(CStringArray& out, BOOL pageDefinitions, BOOL skipUserDefined);
    void RebuildPrinterForms();
    void RebuildAllForms();
    BOOL FindFormByName(const char* name, INT unused, tagFORM* out);
    BOOL AddForm(tagFORM* record, BOOL standard);
    BOOL ReplaceForm(const char* oldName, tagFORM* record, BOOL standard);
    BOOL DeleteForm(const char* name);
    void StoreForm(tagFORM* record, BOOL standard);
    // Keeps what the page definition dialog made (new) or edited in the list the user chose
    // (standard or the printer's): an edited definition that changed lists is made anew there.
    void SaveEditedForm(tagFORM* record, BOOL newMode, BOOL standard);
    BOOL FindFormBySize(const tagFORM& size, tagFORM* out, BOOL standard);
    BOOL FindMatchingForm(const tagFORM& record, tagFORM* out, BOOL standard);
    // origin: 1 standard list only, 0 the printer's forms only, 2 both; FALSE (origin 1) when in
    // neither.
    BOOL LookUpFormName(const char* name, INT* origin);
    BOOL GetFormPrintableArea(const char* name, RECT* out);
    // The paper (0, 0, width, height) and its printable area on the current printer.
    BOOL GetFormRects(const char* name, RECT* paper, RECT* printable);
    // The printable area the current printer's page definition already knows, without asking
    // the printer: FALSE (and `out` untouched) while it is not known.
    BOOL GetKnownFormPrintableArea(const char* name, RECT* out);
    // 1 when neither the standard page definitions nor the printer's forms have the name.
    BOOL IsFormNameUnused(const char* name);

private:
    CPrinterManager* printerManager() const;
    CPrintSettingsList* settingsList() const;
    CFormListManager* formListManager() const;
    // The current printer with a reference, or null; `readyOnly` refuses an incomplete one.
    PrinterRef currentPrinter(BOOL readyOnly) const;

    IPressRoomEngine* m_engine;
    INT m_ignore_size_limits = 1;
    INT m_option_switches[3] = {1, 1, 1};
    CPrintUIDocument* m_document = nullptr;
    std::string m_print_to_file_path;
    INT m_page_setup_state = 1;
    INT m_selection_available = 0;
    INT m_option5_available = 0;
    INT m_option1088_enabled = 1;
    CDiapasonList m_page_ranges;
    CList<PrintRecord> m_print_records;
    IUnknown* m_preview_callback = nullptr;
    HMODULE m_control_library = nullptr;
    INT m_unit = 0;
    BOOL m_unit_set = 0;
    INT m_range_text_edited = 0;
    DWORD m_named_setting_wait = kDefaultNamedSettingWait;
};

}  // namespace pressroom
