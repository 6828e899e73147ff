/*
 * Holds the print settings record and the rules for numbering, merging and comparing its fields.
 * One table maps field numbers to members and a second gives the order in which they are stored,
 * so the saving code can walk the fields without knowing their names. Three masks (general, layout
 * and output) say which fields a record speaks for: merging copies and comparing checks mainly the
 * fields whose bit is set in the other record. Copies, collation, duplex and colour may also
 * follow the printer, and for these a snapshot of the device's values is kept beside the settings.
 */
#include "settings/print_settings.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <variant>

#include "printers/records.h"

namespace pressroom {

IMPLEMENT_DYNAMIC(CPrintSettings, CObject)

namespace {

using V = PrintSettingsValues;
using Member =
    std::variant<std::monostate, INT V::*, DWORD V::*, std::string V::*, PageDefinitionRecord V::*>;

// Field n is kMembers[n]; 11 (the date) is never stored and has no entry.
const Member kMembers[60] = {
    {},
    &V::PrinterName,
    &V::RangeKind,
    &V::Copies,
    &V::Collate,
    &V::OptionA10,
    &V::OptionA20,
    &V::RangeText1,
    &V::RangeText2,
    &V::RangeValue1,
    &V::RangeValue2,
    {},
    &V::RangeValue3,
    &V::LayoutKind,
    &V::PageDefinition,
    &V::LayoutExtra1,
    &V::LayoutExtra2,
    &V::PosterScaleX,
    &V::PosterScaleY,
    &V::PosterTilesAcross,
    &V::PosterTilesDown,
    &V::PosterKeepProportions,
    &V::PosterByPages,
    &V::NupAcross,
    &V::NupDown,
    &V::NupOrder,
    &V::PrintFileInfo,
    &V::FileInfoText,
    &V::NupOption1,
    &V::NupOption2,
    &V::LayoutOption400,
    &V::Duplex,
    &V::LayoutOption800,
    &V::OutputText1,
    &V::OutputText2,
    &V::OutputText3,
    &V::OutputText4,
    &V::Color,
    &V::OutputOption20,
    &V::OutputOption40,
    &V::OutputOption80,
    &V::OutputOption100,
    &V::OutputOption200,
    &V::OutputOption400,
    &V::OutputOption800,
    &V::OutputValue,
    &V::OutputText5,
    &V::OutputOption1000,
    &V::OutputOption2000,
    &V::OutputOption4000,
    &V::OutputOption8000,
    &V::OutputOption10000,
    &V::OutputOption20000,
    &V::OutputOption80000,
    &V::OutputOption40000,
    &V::OutputOption100000,
    &V::GeneralMask,
    &V::LayoutMask,
    &V::OutputMask,
    &V::DeviceValueMode,
};

StoredField dword(int n) { return {n, StoredKind::Dword}; }
StoredField text(int n) { return {n, StoredKind::String}; }

// True when at least one bit of the flag is set in the mask.
bool bit(DWORD mask, DWORD flag) { return (mask & flag) != 0; }

}  // namespace

// This order is the saved format itself: moving, adding or removing an entry makes values already
// stored read back wrongly. It follows the field numbers up to 52 except for 32, which comes after
// 53; field 54 precedes 53, and the masks run 58, 57, 56. Each kind must agree with the member's
// type in kMembers, because a mismatch is not reported by the code that walks the table.
const StoredField kStoredOrder[kStoredFieldCount] = {
    text(1),
    dword(2),
    dword(3),
    dword(4),
    dword(5),
    dword(6),
    text(7),
    text(8),
    dword(9),
    dword(10),
    dword(12),
    dword(13),
    {14, StoredKind::PageDefinition},
    dword(15),
    dword(16),
    dword(17),
    dword(18),
    dword(19),
    dword(20),
    dword(21),
    dword(22),
    dword(23),
    dword(24),
    dword(25),
    dword(26),
    text(27),
    dword(28),
    dword(29),
    dword(30),
    dword(31),
    text(33),
    text(34),
    text(35),
    text(36),
    dword(37),
    dword(38),
    dword(39),
    dword(40),
    dword(41),
    dword(42),
    dword(43),
    dword(44),
    dword(45),
    text(46),
    dword(47),
    dword(48),
    dword(49),
    dword(50),
    dword(51),
    dword(52),
    dword(54),
    dword(53),
    dword(32),
    dword(55),
    dword(58),
    dword(57),
    dword(56),
    dword(59),
};

bool getDwordField(const PrintSettingsValues& values, int number, DWORD& out) {
    // Keeps the number inside the 60 entries of kMembers. Numbers 0 and 11 are not stored fields
    // either: 0 stops here, while 11 holds an empty entry that matches no type below.
    if (number < 1 || number > 59) return false;
    const Member& m = kMembers[number];
    if (const auto* p = std::get_if<INT V::*>(&m)) {
        // The cast keeps the bit pattern, so an INT of -1 is stored as 0xFFFFFFFF and
        // setDwordField turns it back into -1.
        out = static_cast<DWORD>(values.*(*p));
        return true;
    }
    if (const auto* p = std::get_if<DWORD V::*>(&m)) {
        out = values.*(*p);
        return true;
    }
    // String fields and the page definition end here, with out left untouched.
    return false;
}

// The mirror of getDwordField. It accepts every value as it comes, with no range check for the
// field.
bool setDwordField(PrintSettingsValues& values, int number, DWORD value) {
    if (number < 1 || number > 59) return false;
    const Member& m = kMembers[number];
    if (const auto* p = std::get_if<INT V::*>(&m)) {
        values.*(*p) = static_cast<INT>(value);
        return true;
    }
    if (const auto* p = std::get_if<DWORD V::*>(&m)) {
        values.*(*p) = value;
        return true;
    }
    return false;
}

// Gives direct access to the member inside values, so the pointer is good only as long as that
// record. Numbers that do not name a string give null.
std::string* stringField(PrintSettingsValues& values, int number) {
    if (number < 1 || number > 59) return nullptr;
    const auto* p = std::get_if<std::string V::*>(&kMembers[number]);
    return p ? &(values.*(*p)) : nullptr;
}

DateTimeValue DateTimeValue::now() {
    using namespace std::chrono;
    // The clock counts from 1 January 1970 in UTC, so the day changes at midnight UTC and not at
    // local midnight. Eighteen hours after that start is 64800 / 86400 = 0.75, which gives
    // 25569.75.
    const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // 25569 days lie between 30 December 1899 and 1 January 1970.
    return DateTimeValue{seconds / 86400.0 + 25569.0, 0};
}

bool DateTimeValue::sameDay(const DateTimeValue& other) const {
    // The whole part counts the days on both sides of the epoch; the fraction is the time of day.
    return std::trunc(date) == std::trunc(other.date);
}

CPrintSettings::CPrintSettings(const tagFORM* form, const char* printerName, DWORD generalMask,
                               DWORD layoutMask, DWORD outputMask) {
    m_values.PrinterName = printerName ? printerName : "";
    m_values.RangeDate = DateTimeValue::now();
    PageDefinitionRecord& page = m_values.PageDefinition;
    page = MakePageDefinition(form);
    // The orientation is set to 1 whatever the given form says; its other values are kept.
    page.form.orientation = 1;
    // A form too small for one-inch margins gets half of what is left of it on each side.
    if (page.form.width - 10 < 1200) page.margins[0] = page.margins[2] = (page.form.width - 10) / 2;
    // Height is treated apart from width, so a long narrow form can keep one pair of margins and
    // lose the other. A height of 1010 leaves 1000, so both margins become 500 and 10 units stay
    // between them.
    if (page.form.height - 10 < 1200)
        page.margins[1] = page.margins[3] = (page.form.height - 10) / 2;
    SetMasks(generalMask, layoutMask, outputMask);
}

void CPrintSettings::GetMasks(DWORD& general, DWORD& layout, DWORD& output) const {
    general = m_values.GeneralMask;
    layout = m_values.LayoutMask;
    output = m_values.OutputMask;
}

// Replaces the masks only. Field values stay as they are, so setting a bit makes the value already
// present count in later merges and comparisons.
void CPrintSettings::SetMasks(DWORD general, DWORD layout, DWORD output) {
    m_values.GeneralMask = general;
    m_values.LayoutMask = layout;
    m_values.OutputMask = output;
}

void CPrintSettings::MergeFrom(const CPrintSettings& source) {
    const V& s = source.m_values;
    V& d = m_values;
    // The source's masks alone decide what is copied; the target's own masks have no say and are
    // overwritten at the end.
    const DWORD g = s.GeneralMask, l = s.LayoutMask, o = s.OutputMask;
    if (bit(g, 0x1)) d.PrinterName = s.PrinterName;
    // The seven range fields travel together, since the kind and the values that go with it would
    // not fit each other if only some were copied.
    if (bit(g, 0x2)) {
        d.RangeKind = s.RangeKind;
        d.RangeText1 = s.RangeText1;
        d.RangeText2 = s.RangeText2;
        d.RangeValue1 = s.RangeValue1;
        d.RangeDate = s.RangeDate;
        d.RangeValue2 = s.RangeValue2;
        d.RangeValue3 = s.RangeValue3;
    }
    if (bit(g, 0x4)) d.Copies = s.Copies;
    if (bit(g, 0x8)) d.Collate = s.Collate;
    if (bit(g, 0x10)) d.OptionA10 = s.OptionA10;
    if (bit(g, 0x20)) d.OptionA20 = s.OptionA20;
    // The layout kind has no bit of its own and is copied every time, even when the layout mask is
    // 0.
    d.LayoutKind = s.LayoutKind;

    if (bit(l, 0x1)) d.PageDefinition = s.PageDefinition;
    if (bit(l, 0x2)) {
        d.LayoutExtra1 = s.LayoutExtra1;
        d.LayoutExtra2 = s.LayoutExtra2;
        d.PosterScaleX = s.PosterScaleX;
        d.PosterScaleY = s.PosterScaleY;
        d.PosterTilesAcross = s.PosterTilesAcross;
        d.PosterTilesDown = s.PosterTilesDown;
    }
    if (bit(l, 0x4)) d.PosterKeepProportions = s.PosterKeepProportions;
    if (bit(l, 0x8)) d.PosterByPages = s.PosterByPages;
    if (bit(l, 0x10)) {
        d.NupAcross = s.NupAcross;
        d.NupDown = s.NupDown;
    }
    if (bit(l, 0x20)) d.NupOrder = s.NupOrder;
    if (bit(l, 0x200)) {
        d.PrintFileInfo = s.PrintFileInfo;
        d.FileInfoText = s.FileInfoText;
    }
    if (bit(l, 0x40)) d.NupOption1 = s.NupOption1;
    if (bit(l, 0x80)) d.NupOption2 = s.NupOption2;
    if (bit(l, 0x400)) d.LayoutOption400 = s.LayoutOption400;
    if (bit(l, 0x100)) d.Duplex = s.Duplex;
    if (bit(l, 0x800)) d.LayoutOption800 = s.LayoutOption800;

    // This text has two switches, one in the output mask and one in the general mask, and either
    // is enough. IsEqual applies the same pair.
    if (bit(o, 0x1) || bit(g, 0x40)) d.OutputText1 = s.OutputText1;
    if (bit(o, 0x2)) d.OutputText2 = s.OutputText2;
    if (bit(o, 0x4)) d.OutputText3 = s.OutputText3;
    if (bit(o, 0x8)) d.OutputText4 = s.OutputText4;
    if (bit(o, 0x10)) d.Color = s.Color;
    if (bit(o, 0x20)) d.OutputOption20 = s.OutputOption20;
    if (bit(o, 0x40)) d.OutputOption40 = s.OutputOption40;
    if (bit(o, 0x80)) d.OutputOption80 = s.OutputOption80;
    if (bit(o, 0x100)) d.OutputOption100 = s.OutputOption100;
    if (bit(o, 0x200)) d.OutputOption200 = s.OutputOption200;
    if (bit(o, 0x400)) d.OutputOption400 = s.OutputOption400;
    if (bit(o, 0x800)) d.OutputOption800 = s.OutputOption800;
    // These two output fields are copied without looking at a mask.
    d.OutputValue = s.OutputValue;
    d.OutputText5 = s.OutputText5;
    if (bit(o, 0x1000)) d.OutputOption1000 = s.OutputOption1000;
    if (bit(o, 0x2000)) d.OutputOption2000 = s.OutputOption2000;
    if (bit(o, 0x4000)) d.OutputOption4000 = s.OutputOption4000;
    if (bit(o, 0x8000)) d.OutputOption8000 = s.OutputOption8000;
    if (bit(o, 0x10000)) d.OutputOption10000 = s.OutputOption10000;
    if (bit(o, 0x20000)) d.OutputOption20000 = s.OutputOption20000;
    if (bit(o, 0x40000)) d.OutputOption40000 = s.OutputOption40000;
    if (bit(o, 0x80000)) d.OutputOption80000 = s.OutputOption80000;
    if (bit(o, 0x100000)) d.OutputOption100000 = s.OutputOption100000;

    // The masks are replaced and not combined. A target with general mask 0x4 that merges a source
    // with 0x8 ends with 0x8: it keeps its own Copies value, but that value no longer counts as
    // selected.
    d.GeneralMask = s.GeneralMask;
    d.LayoutMask = s.LayoutMask;
    d.OutputMask = s.OutputMask;
    // The device mode and snapshot go along with the masks, so later comparisons against this
    // record treat its printer-dependent fields as they would the source's.
    d.DeviceValueMode = s.DeviceValueMode;
    d.DeviceValues = s.DeviceValues;
    d.DeviceValuesValid = s.DeviceValuesValid;
}

BOOL CPrintSettings::IsEqual(const CPrintSettings& other, BOOL sameMasks,
                             BOOL againstSnapshot) const {
    const V& a = m_values;
    const V& b = other.m_values;
    // The other record's masks choose what is compared, so the call is not symmetric: swapping the
    // two objects can change the answer when their masks differ.
    const DWORD g = b.GeneralMask, l = b.LayoutMask, o = b.OutputMask;
    // A printer-dependent value of a record that follows the printer is the printer's snapshot.
    const bool follows = b.DeviceValueMode == 1;
    // Compares one printer-dependent value. If the other record follows the printer, its own field
    // is ignored: the value is held against the snapshot, or accepted as it is when
    // againstSnapshot is off. With 2 copies here, 1 there and 2 in the snapshot, a following
    // record matches and any other does not.
    const auto device = [&](INT mine, INT theirs, INT snapshot) {
        if (follows) return !againstSnapshot || mine == snapshot;
        return mine == theirs;
    };
    // With sameMasks set, two records that select different fields differ at once, even if all
    // their values agree.
    if (sameMasks && (a.GeneralMask != b.GeneralMask || a.LayoutMask != b.LayoutMask ||
                      a.OutputMask != b.OutputMask || a.DeviceValueMode != b.DeviceValueMode))
        return FALSE;
    if (bit(g, 0x1) && a.PrinterName != b.PrinterName) return FALSE;
    // The date is compared by day only, because the constructor stamps each object with the
    // current time and two equal settings would otherwise hardly ever match.
    if (bit(g, 0x2) && (a.RangeKind != b.RangeKind || a.RangeText1 != b.RangeText1 ||
                        a.RangeText2 != b.RangeText2 || a.RangeValue1 != b.RangeValue1 ||
                        !a.RangeDate.sameDay(b.RangeDate) || a.RangeValue2 != b.RangeValue2 ||
                        a.RangeValue3 != b.RangeValue3))
        return FALSE;
    if (bit(g, kGeneralCopies) && !device(a.Copies, b.Copies, b.DeviceValues.Copies)) return FALSE;
    if (bit(g, kGeneralCollate) && !device(a.Collate, b.Collate, b.DeviceValues.Collate))
        return FALSE;
    if (bit(l, kLayoutDuplex) && !device(a.Duplex, b.Duplex, b.DeviceValues.Duplex)) return FALSE;
    if (bit(o, kOutputColour) && !device(a.Color, b.Color, b.DeviceValues.Color)) return FALSE;
    if (bit(g, 0x10) && a.OptionA10 != b.OptionA10) return FALSE;
    if (bit(g, 0x20) && a.OptionA20 != b.OptionA20) return FALSE;
    if (a.LayoutKind != b.LayoutKind) return FALSE;
    // With layout kind 0 the fields in this block do not matter, so leftovers from another layout
    // cause no difference. Kinds were found equal just above, so testing one side is enough.
    // Duplex and the two layout checks after the block apply to every kind.
    if (b.LayoutKind != 0) {
        if (bit(l, 0x1) && !PageDefinitionsEqual(a.PageDefinition, b.PageDefinition)) return FALSE;
        if (bit(l, 0x2) &&
            (a.LayoutExtra1 != b.LayoutExtra1 || a.LayoutExtra2 != b.LayoutExtra2 ||
             a.PosterScaleX != b.PosterScaleX || a.PosterScaleY != b.PosterScaleY ||
             a.PosterTilesAcross != b.PosterTilesAcross || a.PosterTilesDown != b.PosterTilesDown))
            return FALSE;
        if (bit(l, 0x4) && a.PosterKeepProportions != b.PosterKeepProportions) return FALSE;
        if (bit(l, 0x8) && a.PosterByPages != b.PosterByPages) return FALSE;
        if (bit(l, 0x10) && (a.NupAcross != b.NupAcross || a.NupDown != b.NupDown)) return FALSE;
        if (bit(l, 0x20) && a.NupOrder != b.NupOrder) return FALSE;
        if (bit(l, 0x40) && a.NupOption1 != b.NupOption1) return FALSE;
        if (bit(l, 0x80) && a.NupOption2 != b.NupOption2) return FALSE;
        if (bit(l, 0x400) && a.LayoutOption400 != b.LayoutOption400) return FALSE;
    }
    if (bit(l, 0x200) && a.PrintFileInfo != b.PrintFileInfo) return FALSE;
    if (bit(l, 0x800) && a.LayoutOption800 != b.LayoutOption800) return FALSE;
    if ((bit(o, 0x1) || bit(g, 0x40)) && a.OutputText1 != b.OutputText1) return FALSE;
    if (bit(o, 0x2) && a.OutputText2 != b.OutputText2) return FALSE;
    if (bit(o, 0x4) && a.OutputText3 != b.OutputText3) return FALSE;
    if (bit(o, 0x8) && a.OutputText4 != b.OutputText4) return FALSE;
    // Pairs each plain output flag with its member so that one loop can check them. Colour is not
    // listed because it goes through the device rule above. A new output option needs an entry
    // here as well as a line in MergeFrom.
    const struct {
        DWORD flag;
        INT V::*field;
    } options[] = {
        {0x20, &V::OutputOption20},       {0x40, &V::OutputOption40},
        {0x80, &V::OutputOption80},       {0x100, &V::OutputOption100},
        {0x200, &V::OutputOption200},     {0x400, &V::OutputOption400},
        {0x800, &V::OutputOption800},     {0x1000, &V::OutputOption1000},
        {0x2000, &V::OutputOption2000},   {0x4000, &V::OutputOption4000},
        {0x8000, &V::OutputOption8000},   {0x10000, &V::OutputOption10000},
        {0x20000, &V::OutputOption20000}, {0x40000, &V::OutputOption40000},
        {0x80000, &V::OutputOption80000}, {0x100000, &V::OutputOption100000},
    };
    for (const auto& option : options)
        if (bit(o, option.flag) && a.*option.field != b.*option.field) return FALSE;
    return TRUE;
}

// Stores the printer's current values as the snapshot and brings the selected fields into line
// with it. The snapshot is replaced in full whatever the masks say, while a field whose bit is
// clear keeps its own value. The device mode is not consulted, so a caller that wants fixed values
// kept must decide that before calling.
void CPrintSettings::SetDeviceValues(const DeviceValuesRecord& values) {
    V& v = m_values;
    v.DeviceValues = values;
    v.DeviceValuesValid = TRUE;
    if (bit(v.GeneralMask, kGeneralCopies)) v.Copies = values.Copies;
    if (bit(v.GeneralMask, kGeneralCollate)) v.Collate = values.Collate;
    if (bit(v.LayoutMask, kLayoutDuplex)) v.Duplex = values.Duplex;
    if (bit(v.OutputMask, kOutputColour)) v.Color = values.Color;
}

}  // namespace pressroom
