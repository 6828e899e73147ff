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
#include <memory>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/classlib/collections.h"
#include "pressroom/page_ranges.h"
#include "pressroom/print_interface.h"
#include "pressroom/print_settings_list.h"
#include "pressroom/printer_info_update.h"

namespace pressroom {

class CDocPrint;
class IPressRoomEngine;

using PropertyPageArray = std::vector<CPropertyPage*>;

// The answer of a dialog that was not shown.
inline constexpr INT kDialogNotShown = 3;
// The page width and height answered while document size limits are ignored (ten metres).
inline constexpr INT kNoPageSizeLimit = 472440;
inline constexpr DWORD kDefaultNamedSettingWait = 5000;
inline constexpr const char* kNamedSettingWaitValue = "WaitForSelectPrinterByNamedSetting";

class CPrintUIInterface : public CPrinterInfoUpdateServer {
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
    CDocPrint* SetCurrentDocument(CDocPrint* document);
    CDocPrint* GetCurrentDocument() const { return m_document; }
    CPrintSettings* GetDocumentSettings() const;

    void SetIgnoreDocumentSizeLimits(INT value) { m_ignore_size_limits = value; }
    INT GetIgnoreDocumentSizeLimits() const { return m_ignore_size_limits; }
    INT GetMaxPageWidth() const;
    INT GetMaxPageHeight() const;

    // Values the application sets through the document interface.
    void SetOptionSwitch(INT code);
    void GetOptionSwitches(INT out[3]) const;
    void SetSelectionAvailable(INT value) { m_selection_available = value; }
    INT GetSelectionAvailable() const { return m_selection_available; }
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
    // 1 when the settings follow the printer (DeviceValueMode 1) and the printer's values were
    // merged into them.
    BOOL ApplyPrinterDefaults(CPrintSettings* settings);

private:
    CPrinterManager* printerManager() const;
    CPrintSettingsList* settingsList() const;

    IPressRoomEngine* m_engine;
    INT m_ignore_size_limits = 1;
    INT m_option_switches[3] = {1, 1, 1};
    CDocPrint* m_document = nullptr;
    std::string m_print_to_file_path;
    INT m_page_setup_state = 1;
    INT m_selection_available = 0;
    INT m_option5_available = 0;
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
