// The document print object's settings fields, page numbers, facade values and named settings.
// Until Initialize has built the settings every settings slot answers 1.
#include <string>

#include "engine/doc_print.h"
#include "engine/texts.h"
#include "settings/print_settings_list.h"
#include "settings/utilities.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

// Numbers that getDwordField, setDwordField and stringField look up in m_settings->values(). The
// accessors below pass other fields as bare numbers, so a renumbering has to reach both places.
constexpr int kFieldCopies = 3;
constexpr int kFieldPageDefinitionSource = 13;
constexpr int kFieldDuplex = 31;
constexpr int kFieldPageRange = 33;
constexpr int kFieldColour = 37;

}  // namespace

// Shared body of the numeric getters. With current set, the document is made current before
// anything is checked, so even a call that then fails has switched it. Missing settings, a null
// out or a field that getDwordField refuses answers 1 and leaves *out as it was.
HRESULT CDocPrint::readValue(int field, INT* out, bool current) {
    if (current) makeCurrent();
    DWORD value = 0;
    if (!m_settings || !out || !getDwordField(m_settings->values(), field, value)) return 1;
    *out = static_cast<INT>(value);
    return 0;
}

// Shared body of the numeric setters. The value is stored as a DWORD and readValue casts it back,
// so -1 is kept as 4294967295 and read again as -1. Values are not range-checked here; a setter
// that needs a limit applies it before the call, as SetCopies does.
HRESULT CDocPrint::writeValue(int field, INT value, bool current) {
    if (current) makeCurrent();
    if (!m_settings || !setDwordField(m_settings->values(), field, static_cast<DWORD>(value)))
        return 1;
    return 0;
}

// Shared body of the text getters. The lookup gives a pointer into the settings, null when there
// are no settings or the field holds no text; either case answers 1 with the buffer untouched. The
// caller's signed size goes through callerBufferSize before it bounds the copy.
HRESULT CDocPrint::readText(int field, INT size, char* buffer, bool current) {
    if (current) makeCurrent();
    const std::string* text = m_settings ? stringField(m_settings->values(), field) : nullptr;
    if (!text || !buffer) return 1;
    copyToBuffer(*text, buffer, callerBufferSize(size));
    return 0;
}

// Counterpart of readText: it assigns through the pointer into the settings, so the stored string
// changes in place. A null text is refused, while an empty one is accepted and clears the field.
HRESULT CDocPrint::writeText(int field, const char* text, bool current) {
    if (current) makeCurrent();
    std::string* stored = m_settings ? stringField(m_settings->values(), field) : nullptr;
    if (!stored || !text) return 1;
    *stored = text;
    return 0;
}

// clang-format off
HRESULT CDocPrint::GetSettingsValue6(INT* out) { return readValue(6, out, true); }
HRESULT CDocPrint::GetCopies(INT* out) { return readValue(kFieldCopies, out, true); }
HRESULT CDocPrint::GetPrintRange(INT* out) { return readValue(2, out, true); }
// These three text getters pass false, so reading them does not change which document is current;
// the getter for field 46 does.
HRESULT CDocPrint::GetSettingsText2(INT size, char* buffer) { return readText(34, size, buffer, false); }
HRESULT CDocPrint::GetSettingsText3(INT size, char* buffer) { return readText(35, size, buffer, false); }
HRESULT CDocPrint::GetSettingsText4(INT size, char* buffer) { return readText(36, size, buffer, false); }
HRESULT CDocPrint::GetSettingsText5(INT size, char* buffer) { return readText(46, size, buffer, true); }
HRESULT CDocPrint::GetSettingsValue40(INT* out) { return readValue(40, out, true); }
HRESULT CDocPrint::GetSettingsValue45(INT* out) { return readValue(45, out, true); }
HRESULT CDocPrint::GetSettingsValue38(INT* out) { return readValue(38, out, true); }
HRESULT CDocPrint::GetSettingsValue5(INT* out) { return readValue(5, out, true); }
HRESULT CDocPrint::GetSettingsValue39(INT* out) { return readValue(39, out, true); }
HRESULT CDocPrint::GetDuplexMode(INT* out) { return readValue(kFieldDuplex, out, true); }
HRESULT CDocPrint::GetSettingsValue32(INT* out) { return readValue(32, out, true); }
HRESULT CDocPrint::GetCollate(BOOL* out) { return readValue(4, out, true); }
HRESULT CDocPrint::GetSettingsValue42(INT* out) { return readValue(42, out, true); }
HRESULT CDocPrint::GetPageDefinitionSource(INT* out) { return readValue(kFieldPageDefinitionSource, out, true); }
HRESULT CDocPrint::GetSettingsValue28(INT* out) { return readValue(28, out, true); }
HRESULT CDocPrint::GetSettingsValue29(INT* out) { return readValue(29, out, true); }
HRESULT CDocPrint::GetSettingsValue18(INT* out) { return readValue(18, out, true); }
HRESULT CDocPrint::GetSettingsValue23(INT* out) { return readValue(23, out, true); }
HRESULT CDocPrint::GetSettingsValue24(INT* out) { return readValue(24, out, true); }
HRESULT CDocPrint::GetSettingsValue26(INT* out) { return readValue(26, out, true); }
// A null buffer turns the call into a probe: 0 if settings exist, 1 if not, without making the
// document current. With a buffer it reads field 27 like the other text getters.
HRESULT CDocPrint::GetSettingsText1(INT size, char* buffer) {
    if (!buffer) return m_settings ? 0 : 1;
    return readText(27, size, buffer, true);
}
HRESULT CDocPrint::GetSettingsValue30(INT* out) { return readValue(30, out, true); }
HRESULT CDocPrint::SetSettingsValue6(INT value) { return writeValue(6, value, false); }
// Negative counts are raised to 0 before storing, so -3 becomes 0 and 0 itself passes through
// unchanged.
HRESULT CDocPrint::SetCopies(INT value) { return writeValue(kFieldCopies, value < 0 ? 0 : value, false); }
HRESULT CDocPrint::SetPrintRange(INT value) { return writeValue(2, value, false); }
HRESULT CDocPrint::SetPageRangeText(const char* text) { return writeText(kFieldPageRange, text, false); }
HRESULT CDocPrint::SetSettingsText2(const char* text) { return writeText(34, text, false); }
HRESULT CDocPrint::SetSettingsText3(const char* text) { return writeText(35, text, false); }
HRESULT CDocPrint::SetSettingsText4(const char* text) { return writeText(36, text, false); }
HRESULT CDocPrint::SetSettingsText5(const char* text) { return writeText(46, text, false); }
HRESULT CDocPrint::SetSettingsValue40(INT value) { return writeValue(40, value, false); }
HRESULT CDocPrint::SetSettingsValue45(INT value) { return writeValue(45, value, false); }
// Stores the plain field; GetColour may still answer 0 after a non-zero value was set here,
// because it also asks GetMoreThanTwoColours.
HRESULT CDocPrint::SetColour(BOOL value) { return writeValue(kFieldColour, value, false); }
HRESULT CDocPrint::SetSettingsValue38(INT value) { return writeValue(38, value, false); }
HRESULT CDocPrint::SetSettingsValue5(INT value) { return writeValue(5, value, false); }
// Passes true, unlike the setters around it, so the document becomes the current one before the
// write.
HRESULT CDocPrint::SetSettingsValue39(INT value) { return writeValue(39, value, true); }
HRESULT CDocPrint::SetDuplexMode(INT value) { return writeValue(kFieldDuplex, value, false); }
HRESULT CDocPrint::SetSettingsValue32(INT value) { return writeValue(32, value, false); }
HRESULT CDocPrint::SetCollate(BOOL value) { return writeValue(4, value, false); }
// The accessor pairs from here down to field 54 pass false both ways, so using them leaves the
// facade's current document alone.
HRESULT CDocPrint::GetSettingsValue9(INT* out) { return readValue(9, out, false); }
HRESULT CDocPrint::SetSettingsValue9(INT value) { return writeValue(9, value, false); }
HRESULT CDocPrint::GetSettingsText6(INT size, char* buffer) { return readText(7, size, buffer, false); }
HRESULT CDocPrint::SetSettingsText6(const char* text) { return writeText(7, text, false); }
HRESULT CDocPrint::GetSettingsText7(INT size, char* buffer) { return readText(8, size, buffer, false); }
HRESULT CDocPrint::SetSettingsText7(const char* text) { return writeText(8, text, false); }
HRESULT CDocPrint::GetSettingsValue10(INT* out) { return readValue(10, out, false); }
HRESULT CDocPrint::SetSettingsValue10(INT value) { return writeValue(10, value, false); }
HRESULT CDocPrint::GetSettingsValue49(INT* out) { return readValue(49, out, false); }
HRESULT CDocPrint::SetSettingsValue49(INT value) { return writeValue(49, value, false); }
HRESULT CDocPrint::GetSettingsValue50(INT* out) { return readValue(50, out, false); }
HRESULT CDocPrint::SetSettingsValue50(INT value) { return writeValue(50, value, false); }
HRESULT CDocPrint::GetSettingsValue51(INT* out) { return readValue(51, out, false); }
HRESULT CDocPrint::SetSettingsValue51(INT value) { return writeValue(51, value, false); }
HRESULT CDocPrint::GetSettingsValue47(INT* out) { return readValue(47, out, false); }
HRESULT CDocPrint::SetSettingsValue47(INT value) { return writeValue(47, value, false); }
HRESULT CDocPrint::GetSettingsValue48(INT* out) { return readValue(48, out, false); }
HRESULT CDocPrint::SetSettingsValue48(INT value) { return writeValue(48, value, false); }
HRESULT CDocPrint::SetSettingsValue12(INT value) { return writeValue(12, value, false); }
HRESULT CDocPrint::GetSettingsValue12(INT* out) { return readValue(12, out, false); }
HRESULT CDocPrint::SetSettingsValue52(INT value) { return writeValue(52, value, false); }
HRESULT CDocPrint::GetSettingsValue52(INT* out) { return readValue(52, out, false); }
HRESULT CDocPrint::SetSettingsValue53(INT value) { return writeValue(53, value, false); }
HRESULT CDocPrint::GetSettingsValue53(INT* out) { return readValue(53, out, false); }
HRESULT CDocPrint::SetSettingsValue54(INT value) { return writeValue(54, value, false); }
HRESULT CDocPrint::GetSettingsValue54(INT* out) { return readValue(54, out, false); }
HRESULT CDocPrint::GetSettingsValue55(INT* out) { return readValue(55, out, true); }
// Written into this document: it is made the facade's current one first, so the value never
// lands in another document's settings.
HRESULT CDocPrint::SetSettingsValue55(INT value) { return writeValue(55, value, true); }
HRESULT CDocPrint::SetSettingsValue26(INT value) { return writeValue(26, value, false); }
HRESULT CDocPrint::SetSettingsText1(const char* text) { return writeText(27, text, false); }
HRESULT CDocPrint::SetSettingsValue30(INT value) { return writeValue(30, value, false); }
// clang-format on

HRESULT CDocPrint::GetColour(BOOL* out) {
    // readValue also refuses a null out, which is why *out can be written below without a check of
    // its own.
    if (readValue(kFieldColour, out, true) != 0) return 1;
    // Starts at 1 and counts only when the query answers 0, so a failed query leaves the stored
    // colour value standing. A stored 1 becomes 0 only if the query succeeds and reports no more
    // than two colours.
    BOOL colours = 1;
    if (GetMoreThanTwoColours(&colours) == 0 && !colours) *out = 0;
    return 0;
}

// Reduces the stored mode to yes or no: modes 4 and 5 give 1, every other value, such as 3, gives
// 0.
HRESULT CDocPrint::GetDuplex(BOOL* out) {
    INT mode = 0;
    // The caller's pointer needs its own test because readValue sees only the local. It comes
    // first, so a null out does not make the document current.
    if (!out || readValue(kFieldDuplex, &mode, true) != 0) return 1;
    *out = mode == 4 || mode == 5 ? 1 : 0;
    return 0;
}

// Differs from readValue when there are no settings: *out is set to 0 although the call answers 1,
// so the caller finds a defined value even after that failure.
HRESULT CDocPrint::GetSettingsValue43(INT* out) {
    if (!out) return 1;
    if (!m_settings) {
        *out = 0;
        return 1;
    }
    return readValue(43, out, false);
}

// Here 1 means that the settings name a printer and 0 that the name is empty. Missing settings
// answer E_FAIL instead, which keeps them apart from both.
HRESULT CDocPrint::HasSettingsPrinter() {
    if (!m_settings) return E_FAIL;
    return m_settings->GetPrinterName().empty() ? 0 : 1;
}

// Hands out only the date member of the range date; the other member of the DateTimeValue does not
// reach the caller.
HRESULT CDocPrint::GetDate(DATE* out) {
    if (!out || !m_settings) return 1;
    *out = m_settings->GetRangeDate().date;
    return 0;
}

HRESULT CDocPrint::SetDate(DATE value) {
    if (!m_settings) return 1;
    // The whole DateTimeValue is replaced: its second member becomes 0, whatever it held before.
    m_settings->SetRangeDate(DateTimeValue{value, 0});
    return 0;
}

// Text kept in the settings wins; only when it is empty is a range built from the page numbers.
// With first page 0 and last page 7 the answer is "1-7", but "-7" under kAppCodeSR9.
HRESULT CDocPrint::GetPageRangeText(INT size, char* buffer) {
    if (!buffer || !m_settings) return 1;
    std::string text = m_settings->GetOutputText1();
    if (text.empty()) {
        if (m_app_code != kAppCodeSR9) {
            // The default is written to the members, not just to the text, so a page number of 0
            // reads as 1 from then on. With neither page set the text is "1-1".
            if (m_first_page == 0) m_first_page = 1;
            if (m_last_page == 0) m_last_page = 1;
            text = std::to_string(m_first_page) + "-" + std::to_string(m_last_page);
        } else {
            // For this application code 0 means an open end and stays stored: first page 3 with no
            // last page gives "3-", and neither page gives a lone "-".
            if (m_first_page != 0) text = std::to_string(m_first_page);
            text += "-";
            if (m_last_page != 0) text += std::to_string(m_last_page);
        }
    }
    copyToBuffer(text, buffer, callerBufferSize(size));
    return 0;
}

// A first page of 0 counts as not set. It is replaced by 1 and kept, except under kAppCodeSR9,
// where the caller receives the 0 itself. No settings are needed.
HRESULT CDocPrint::GetFirstPage(INT* out) {
    if (!out) return 1;
    if (m_app_code != kAppCodeSR9 && m_first_page == 0) m_first_page = 1;
    *out = m_first_page;
    return 0;
}

// Same rule as GetFirstPage, applied to the last page on its own: setting the first page to 5 does
// not raise an unset last page above 1.
HRESULT CDocPrint::GetLastPage(INT* out) {
    if (!out) return 1;
    if (m_app_code != kAppCodeSR9 && m_last_page == 0) m_last_page = 1;
    *out = m_last_page;
    return 0;
}

// Stored without a check and without comparing it to the last page. Setting 0 puts the page back
// to not set, so the getters apply their default again.
HRESULT CDocPrint::SetFirstPage(INT value) {
    m_first_page = value;
    return 0;
}

HRESULT CDocPrint::SetLastPage(INT value) {
    m_last_page = value;
    return 0;
}

HRESULT CDocPrint::GetOutputFileName(INT size, char* buffer) {
    // The path is held by the facade, so this document has to be its current one before the facade
    // is asked.
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!ui || !buffer) return 1;
    copyToBuffer(ui->GetPrintToFilePath(), buffer, callerBufferSize(size));
    return 0;
}

HRESULT CDocPrint::SetOutputFileName(const char* text) {
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!ui || !text) return 1;
    ui->SetPrintToFilePath(text);
    return 0;
}

HRESULT CDocPrint::GetFacadeValue3(INT* out) {
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!ui || !out) return 1;
    *out = ui->GetOption5Available();
    return 0;
}

HRESULT CDocPrint::GetFacadeValue4(INT* out) {
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!ui || !out) return 1;
    *out = ui->GetPageSetupState();
    return 0;
}

// Goes straight to the facade without a call to makeCurrent, as do the facade setters below down
// to SetFacadeSelection.
HRESULT CDocPrint::SetFacadeValue1(INT value) {
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    ui->SetSelectionAvailable(value);
    return 0;
}

HRESULT CDocPrint::SetFacadeValue2(INT value) {
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    ui->SetIgnoreDocumentSizeLimits(value);
    return 0;
}

HRESULT CDocPrint::SetFacadeValue3(INT value) {
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    ui->SetOption5Available(value);
    return 0;
}

// Accepts 0 to 5. Any other mode, such as 6 or -1, still changes the facade: the unit falls back
// to 0 and the call answers 1.
HRESULT CDocPrint::SetFacadeMode(INT mode) {
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    const bool valid = mode >= 0 && mode <= 5;
    ui->SetUnit(valid ? mode : 0);
    return valid ? 0 : 1;
}

HRESULT CDocPrint::SetFacadeSelection(INT kind) {
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    ui->SetOptionSwitch(kind);
    return 0;
}

// Copies the facade's print records into the caller's list. Only a null list answers 1; a list of
// another type, or a missing facade, answers 0 and leaves the list unchanged.
HRESULT CDocPrint::GetFacadeRecords(CObject* list) {
    if (!list) return 1;
    CPrintUIInterface* ui = facade();
    auto* records = dynamic_cast<CList<PrintRecord>*>(list);
    if (!records || !ui) return 0;
    // Emptied first, so the result replaces what the caller had instead of growing with repeated
    // calls.
    records->RemoveAll();
    const CList<PrintRecord>& source = *ui->GetPrintRecords();
    // GetNext returns the record at the position and moves the position on. It becomes null after
    // the last record, so an empty source copies nothing.
    for (POSITION at = source.GetHeadPosition(); at;) records->AddTail(source.GetNext(at));
    return 0;
}

HRESULT CDocPrint::GetFacadeMap(CObject* list) {
    // The facade keeps no map, so a pair list is left as it is.
    return list ? 0 : 1;
}

HRESULT CDocPrint::SetOutputFolder(const char* text) {
    if (!text) return 1;
    m_output_folder = text;
    return 0;
}

HRESULT CDocPrint::SetDocumentFileName(const char* text) {
    if (!text) return 1;
    m_document_file_name = text;
    return 0;
}

HRESULT CDocPrint::GetDocumentFileName(INT size, char* buffer) {
    copyToBuffer(m_document_file_name, buffer, callerBufferSize(size));
    return 0;
}

// Setting the first value always clears the second, so a caller that wants both sets this one
// first. After SetExtraValue2(5) and then SetExtraValue1(3), GetExtraValue2 yields 0.
HRESULT CDocPrint::SetExtraValue1(INT value) {
    m_extra_value1 = value;
    m_extra_value2 = 0;
    return 0;
}

HRESULT CDocPrint::SetExtraValue2(INT value) {
    m_extra_value2 = value;
    return 0;
}

HRESULT CDocPrint::GetExtraValue2(INT* out) {
    if (!out) return 1;
    *out = m_extra_value2;
    return 0;
}

// Gives the same value as GetExtraValue2 but reports a null pointer as E_POINTER instead of 1.
HRESULT CDocPrint::QueryExtraValue2(INT* out) {
    if (!out) return E_POINTER;
    *out = m_extra_value2;
    return S_OK;
}

namespace {

// The two built-in named settings cannot be saved over or deleted by a client.
bool isReservedName(const char* name) {
    // The names are loaded for each comparison and matched exactly, including case. The callers
    // have already refused a null name, which these comparisons could not take.
    return loadText(kTextDefaultNamedSetting) == name || loadText(kTextPrinterOnlySetting) == name;
}

// An empty text counts as a missing resource and answers E_FAIL before the buffer is touched.
HRESULT copyTextResource(std::uint32_t id, UINT size, BYTE* buffer) {
    const std::string text = loadText(id);
    if (text.empty()) return E_FAIL;
    copyToBuffer(text, reinterpret_cast<char*>(buffer), size);
    return 0;
}

}  // namespace

// An answer of 0 does not mean that something was stored: a reserved name is passed over, and a
// name already in the list keeps its earlier settings. Only a new name is added, from this
// document's settings.
HRESULT CDocPrint::SaveNamedSettings(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (!name || !list || !m_settings) return 1;
    if (isReservedName(name)) return 0;
    if (!list->Find(name)) list->AddNamed(m_settings.get(), name);
    return 0;
}

HRESULT CDocPrint::DeleteNamedSettings(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (!name || !list || !m_settings) return 1;
    if (isReservedName(name)) return 0;
    // When the list hands back replacement settings, they are copied into this document's own
    // object, so m_settings stays the same object. A null answer leaves the document's settings as
    // they are.
    if (const CPersistentPrintSettings* replacement = list->DeleteNamed(name))
        m_settings->Assign(*replacement);
    return 0;
}

// Works on this document's settings through the list, without the facade. Reserved names are not
// filtered out here, since applying one does not alter the saved entries under it.
HRESULT CDocPrint::ApplyNamedSettings(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (!name || !list || !m_settings) return 1;
    list->ApplyTo(m_settings.get(), name);
    return 0;
}

// The choice is made in the facade, so the document is made current first; ApplyNamedSettings
// needs no such step.
HRESULT CDocPrint::SelectNamedSettings(const char* name) {
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!name || !ui || !m_settings) return 1;
    ui->SelectNamedSettingForDocument(name);
    return 0;
}

// Answers the printer-only name, while GetDefaultSettingsName2 answers the default named setting.
// Both are names that isReservedName keeps from being saved or deleted.
HRESULT CDocPrint::GetDefaultSettingsName(UINT size, BYTE* buffer) {
    return copyTextResource(kTextPrinterOnlySetting, size, buffer);
}

HRESULT CDocPrint::GetDefaultSettingsName2(UINT size, BYTE* buffer) {
    return copyTextResource(kTextDefaultNamedSetting, size, buffer);
}

}  // namespace pressroom
