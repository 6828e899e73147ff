/*
 * Moves a form's fields between the object, a tagFORM record and the 68-byte value kept in the
 * registry. The record is the in-memory route, also used for copying; the stored value is a fixed
 * row of 32-bit numbers whose order ToStoredValue and FromStoredValue must share. Neither carries
 * the display size, and the stored value also lacks the printable area and the name, which Save
 * and Load keep as the registry value's name.
 */
#include "printers/form.h"

#include <cstring>

#include "platform/base/byte_io.h"
#include "platform/registry/registry.h"

namespace pressroom {

CForm::CForm(const CForm& other) : CObject() {
    tagFORM record{};
    other.ToRecord(record);
    FromRecord(record);
    // Takes the effective size: when the other's display size is 0 x 0, its width and height
    // become this form's display size and no longer follow SetSize.
    other.GetDisplaySize(m_display_width, m_display_height);
}

// Leaves printableArea unread, so the area this form had before, known or not, stays.
void CForm::FromRecord(const tagFORM& record) {
    SetName(recordName(record));
    m_height = record.height;
    m_width = record.width;
    m_custom_value1 = record.customValue1;
    m_custom_value2 = record.customValue2;
    m_horizontal_adjustment = record.horizontalAdjustment;
    m_vertical_adjustment = record.verticalAdjustment;
    m_kind = record.kind;
    m_orientation = record.orientation;
    m_rotated_shape = record.rotatedShape;
    m_paper_id = static_cast<WORD>(record.paperId & 0xFFFF);
    m_paper_source = record.paperSource;
    std::memcpy(m_extra_values.data(), record.extraValues, sizeof record.extraValues);
    m_layout_value8 = record.layoutValue8;
    m_printer_own = record.printerOwn;
}

void CForm::ToRecord(tagFORM& out) const {
    out = tagFORM{};
    SetRecordName(out, m_name);
    out.height = m_height;
    out.width = m_width;
    if (m_kind == kFormKindCustom) {
        out.customValue1 = m_custom_value1;
        out.customValue2 = m_custom_value2;
    }
    out.horizontalAdjustment = m_horizontal_adjustment;
    out.verticalAdjustment = m_vertical_adjustment;
    out.kind = m_kind;
    out.orientation = m_orientation;
    out.rotatedShape = m_rotated_shape;
    out.paperId = m_paper_id;
    out.paperSource = m_paper_source;
    if (m_printable_known) {
        out.printableArea[0] = m_printable.left;
        out.printableArea[1] = m_printable.top;
        out.printableArea[2] = m_printable.right;
        out.printableArea[3] = m_printable.bottom;
    }
    std::memcpy(out.extraValues, m_extra_values.data(), sizeof out.extraValues);
    out.layoutValue8 = m_layout_value8;
    out.printerOwn = m_printer_own;
}

void CForm::GetDisplaySize(INT& width, INT& height) const {
    if (m_display_width == 0 && m_display_height == 0) {
        width = m_width;
        height = m_height;
    } else {
        width = m_display_width;
        height = m_display_height;
    }
}

FormRect CForm::GetPrintableArea(BOOL* known) const {
    if (known) *known = m_printable_known;
    if (m_printable_known) return m_printable;
    return FormRect{0, 0, m_width, m_height};
}

std::array<std::uint8_t, kStoredFormSize> CForm::ToStoredValue() const {
    platform::ByteWriter out;
    out.i32(m_height).i32(m_width).i32(m_custom_value1).i32(m_custom_value2);
    out.i32(m_horizontal_adjustment).i32(m_vertical_adjustment).i32(m_kind).i32(m_orientation);
    out.i32(m_rotated_shape).u32(m_paper_id).i32(m_paper_source);
    // Eleven numbers come before these four and two after: 17 x 4 = 68 bytes. A field added here
    // also needs a new kStoredFormSize and new indices in FromStoredValue.
    for (const INT value : m_extra_values) out.i32(value);
    out.i32(m_layout_value8).i32(m_printer_own);
    std::array<std::uint8_t, kStoredFormSize> bytes{};
    std::memcpy(bytes.data(), out.data().data(), kStoredFormSize);
    return bytes;
}

bool CForm::FromStoredValue(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kStoredFormSize) return false;
    platform::ByteReader in(bytes);
    // All 17 numbers are read before the first field is set, so a failed read leaves the form as
    // it was.
    INT v[17] = {};
    for (INT& value : v)
        if (!in.i32(value)) return false;
    m_height = v[0];
    m_width = v[1];
    m_custom_value1 = v[2];
    m_custom_value2 = v[3];
    m_horizontal_adjustment = v[4];
    m_vertical_adjustment = v[5];
    m_kind = v[6];
    m_orientation = v[7];
    m_rotated_shape = v[8];
    m_paper_id = static_cast<WORD>(v[9] & 0xFFFF);
    m_paper_source = v[10];
    for (int i = 0; i < 4; ++i) m_extra_values[i] = v[11 + i];
    m_layout_value8 = v[15];
    m_printer_own = v[16];
    return true;
}

BOOL CForm::Save(foundation::CPrintRegKey& key) const {
    const auto bytes = ToStoredValue();
    return key.SetBinary(m_name.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
}

BOOL CForm::Load(foundation::CPrintRegKey& key, const char* name) {
    std::array<std::uint8_t, kStoredFormSize> bytes{};
    DWORD size = static_cast<DWORD>(bytes.size());
    // `size` goes in as the buffer's 68 and is compared after the read, so a shorter value is
    // refused.
    if (!key.GetBinary(name, bytes.data(), &size) || size != kStoredFormSize) return FALSE;
    if (!FromStoredValue(bytes)) return FALSE;
    // Last, so that a refused value leaves the old name; the name kept is the normalised one,
    // which may differ from `name`.
    SetName(name);
    return TRUE;
}

}  // namespace pressroom
