#pragma once
// CPrintSettings: one complete set of choices for printing a document. Three field masks say
// which groups of fields a record carries; merging, comparing and the named settings work group
// by group under them. Four values depend on the printer (copies, collation, duplex, colour): a
// record keeps its own, follows the printer's current ones, or keeps a snapshot of them
// (DeviceValueMode 0, 1, 2).
//
// The fields are numbered 1 to 59 in declaration order, one number per name; the stored form
// and the clients that address "settings field n" use these numbers.
#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/classlib/object.h"
#include "printing/form_records.h"

namespace pressroom {

// The printer's current values, filled from its device mode.
struct DeviceValuesRecord {
    BOOL Color;
    BOOL Collate;
    INT Copies;
    INT Duplex;  // 0 one-sided, 4 long edge, 5 short edge
    char PrinterName[260];
};
static_assert(sizeof(DeviceValuesRecord) == 276);

// A date and time as the class library keeps it: days since 30 December 1899 and a status.
struct DateTimeValue {
    double date = 0;
    INT status = 0;  // 0 valid
    static DateTimeValue now();
    // Same year, month and day.
    bool sameDay(const DateTimeValue& other) const;
};

// Mask bits of the printer-dependent fields.
inline constexpr DWORD kGeneralCopies = 0x4;
inline constexpr DWORD kGeneralCollate = 0x8;
inline constexpr DWORD kLayoutDuplex = 0x100;
inline constexpr DWORD kOutputColour = 0x10;

// The fields, in declaration order. Names are those the clients use.
struct PrintSettingsValues {
    std::string PrinterName;  // 1
    INT RangeKind = 1;
    INT Copies = 1;
    BOOL Collate = 1;
    INT OptionA10 = 0;  // 5
    INT OptionA20 = 0;
    std::string RangeText1;
    std::string RangeText2;
    INT RangeValue1 = 1;
    INT RangeValue2 = 1;  // 10
    DateTimeValue RangeDate;
    INT RangeValue3 = 1;
    INT LayoutKind = 0;
    PageDefinitionRecord PageDefinition{};
    INT LayoutExtra1 = 0;  // 15
    INT LayoutExtra2 = 0;
    INT PosterScaleX = 100;
    INT PosterScaleY = 100;
    INT PosterTilesAcross = 1;
    INT PosterTilesDown = 1;  // 20
    BOOL PosterKeepProportions = 1;
    BOOL PosterByPages = 0;
    INT NupAcross = 1;
    INT NupDown = 1;
    INT NupOrder = 0;  // 25
    BOOL PrintFileInfo = 0;
    std::string FileInfoText;
    BOOL NupOption1 = 0;
    BOOL NupOption2 = 0;
    BOOL LayoutOption400 = 0;  // 30
    INT Duplex = 1;
    BOOL LayoutOption800 = 0;
    std::string OutputText1;
    std::string OutputText2;
    std::string OutputText3;  // 35
    std::string OutputText4;
    BOOL Color = 1;
    INT OutputOption20 = 0;
    INT OutputOption40 = 0;
    INT OutputOption80 = 0;  // 40
    INT OutputOption100 = 1;
    INT OutputOption200 = 1;
    INT OutputOption400 = 0;
    INT OutputOption800 = 0;
    INT OutputValue = 0;  // 45
    std::string OutputText5;
    INT OutputOption1000 = 1;
    INT OutputOption2000 = 0;
    INT OutputOption4000 = 0;
    INT OutputOption8000 = 1;  // 50
    INT OutputOption10000 = 1;
    INT OutputOption20000 = 1;
    INT OutputOption80000 = 0;
    INT OutputOption40000 = 0;
    INT OutputOption100000 = 0;  // 55
    DWORD GeneralMask = 0;
    DWORD LayoutMask = 0;
    DWORD OutputMask = 0;
    INT DeviceValueMode = 1;  // 59
    DeviceValuesRecord DeviceValues{};
    BOOL DeviceValuesValid = 0;
};

// Generates the plain getter and setter of a field.
#define PRESSROOM_SETTINGS_FIELD(Type, Name)         \
    Type Get##Name() const { return m_values.Name; } \
    void Set##Name(const Type& value) { m_values.Name = value; }

class CPrintSettings : public CObject {
    DECLARE_DYNAMIC(CPrintSettings)

public:
    // Defaults, the printer name, the page definition made from `form` (null: zeros) and the masks.
    CPrintSettings(const tagFORM* form, const char* printerName, DWORD generalMask,
                   DWORD layoutMask, DWORD outputMask);
    CPrintSettings(const CPrintSettings&) = default;
    CPrintSettings& operator=(const CPrintSettings&) = default;
    ~CPrintSettings() override = default;

    // Copies every field.
    void Assign(const CPrintSettings& other) { *this = other; }
    // Takes from `source` what the source's masks select, then its masks, mode and device values.
    void MergeFrom(const CPrintSettings& source);
    // 1 when equal in what `other`'s masks select.
    BOOL IsEqual(const CPrintSettings& other, BOOL sameMasks, BOOL againstSnapshot) const;
    // Keeps the printer's values and takes those of the printer-dependent fields that the masks
    // carry.
    void SetDeviceValues(const DeviceValuesRecord& values);

    const PrintSettingsValues& values() const { return m_values; }
    PrintSettingsValues& values() { return m_values; }

    PRESSROOM_SETTINGS_FIELD(std::string, PrinterName)
    PRESSROOM_SETTINGS_FIELD(INT, RangeKind)
    INT GetCopies() const { return m_values.Copies; }
    void SetCopies(INT value) { m_values.Copies = value < 0 ? 0 : value; }
    PRESSROOM_SETTINGS_FIELD(BOOL, Collate)
    PRESSROOM_SETTINGS_FIELD(INT, OptionA10)
    PRESSROOM_SETTINGS_FIELD(INT, OptionA20)
    PRESSROOM_SETTINGS_FIELD(std::string, RangeText1)
    PRESSROOM_SETTINGS_FIELD(std::string, RangeText2)
    PRESSROOM_SETTINGS_FIELD(INT, RangeValue1)
    PRESSROOM_SETTINGS_FIELD(INT, RangeValue2)
    PRESSROOM_SETTINGS_FIELD(DateTimeValue, RangeDate)
    PRESSROOM_SETTINGS_FIELD(INT, RangeValue3)
    PRESSROOM_SETTINGS_FIELD(INT, LayoutKind)
    PRESSROOM_SETTINGS_FIELD(PageDefinitionRecord, PageDefinition)
    PRESSROOM_SETTINGS_FIELD(INT, LayoutExtra1)
    PRESSROOM_SETTINGS_FIELD(INT, LayoutExtra2)
    INT GetPosterScaleX() const { return m_values.PosterScaleX; }
    void SetPosterScaleX(INT value) { m_values.PosterScaleX = value < 0 ? 0 : value; }
    INT GetPosterScaleY() const { return m_values.PosterScaleY; }
    void SetPosterScaleY(INT value) { m_values.PosterScaleY = value < 0 ? 0 : value; }
    INT GetPosterTilesAcross() const { return m_values.PosterTilesAcross; }
    void SetPosterTilesAcross(INT value) { m_values.PosterTilesAcross = value < 0 ? 0 : value; }
    INT GetPosterTilesDown() const { return m_values.PosterTilesDown; }
    void SetPosterTilesDown(INT value) { m_values.PosterTilesDown = value < 0 ? 0 : value; }
    PRESSROOM_SETTINGS_FIELD(BOOL, PosterKeepProportions)
    PRESSROOM_SETTINGS_FIELD(BOOL, PosterByPages)
    INT GetNupAcross() const { return m_values.NupAcross; }
    void SetNupAcross(INT value) { m_values.NupAcross = value < 0 ? 0 : value; }
    INT GetNupDown() const { return m_values.NupDown; }
    void SetNupDown(INT value) { m_values.NupDown = value < 0 ? 0 : value; }
    PRESSROOM_SETTINGS_FIELD(INT, NupOrder)
    PRESSROOM_SETTINGS_FIELD(BOOL, PrintFileInfo)
    PRESSROOM_SETTINGS_FIELD(std::string, FileInfoText)
    PRESSROOM_SETTINGS_FIELD(BOOL, NupOption1)
    PRESSROOM_SETTINGS_FIELD(BOOL, NupOption2)
    PRESSROOM_SETTINGS_FIELD(BOOL, LayoutOption400)
    PRESSROOM_SETTINGS_FIELD(INT, Duplex)
    PRESSROOM_SETTINGS_FIELD(BOOL, LayoutOption800)
    PRESSROOM_SETTINGS_FIELD(std::string, OutputText1)
    PRESSROOM_SETTINGS_FIELD(std::string, OutputText2)
    PRESSROOM_SETTINGS_FIELD(std::string, OutputText3)
    PRESSROOM_SETTINGS_FIELD(std::string, OutputText4)
    PRESSROOM_SETTINGS_FIELD(BOOL, Color)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption20)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption40)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption80)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption100)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption200)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption400)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption800)
    PRESSROOM_SETTINGS_FIELD(INT, OutputValue)
    PRESSROOM_SETTINGS_FIELD(std::string, OutputText5)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption1000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption2000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption4000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption8000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption10000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption20000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption80000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption40000)
    PRESSROOM_SETTINGS_FIELD(INT, OutputOption100000)
    PRESSROOM_SETTINGS_FIELD(INT, DeviceValueMode)

    // Masks in the order general, layout, output.
    void GetMasks(DWORD& general, DWORD& layout, DWORD& output) const;
    void SetMasks(DWORD general, DWORD layout, DWORD output);
    BOOL FollowsPrinter() const { return m_values.DeviceValueMode == 1; }
    BOOL CarriesPrinterName() const { return (m_values.GeneralMask & 0x1) ? TRUE : FALSE; }
    const DeviceValuesRecord& GetDeviceValues() const { return m_values.DeviceValues; }
    BOOL GetDeviceValuesValid() const { return m_values.DeviceValuesValid; }

protected:
    PrintSettingsValues m_values;
};

#undef PRESSROOM_SETTINGS_FIELD

// The fields of the stored form, in its order; a field number each.
enum class StoredKind { Dword, String, PageDefinition };
struct StoredField {
    int number;
    StoredKind kind;
};
inline constexpr int kStoredFieldCount = 58;  // every field but 11, the date
extern const StoredField kStoredOrder[kStoredFieldCount];

// The field `number` (1 to 59, not 11) as stored: a DWORD or a string; false for another kind.
bool getDwordField(const PrintSettingsValues& values, int number, DWORD& out);
bool setDwordField(PrintSettingsValues& values, int number, DWORD value);
std::string* stringField(PrintSettingsValues& values, int number);

}  // namespace pressroom
