#pragma once
// CForm: one named paper form inside the engine, and its 68-byte stored value. A form's name
// is kept as forms keep names (normaliseFormName); lists find forms by that name without
// regard to case.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/print_reg_key.h"
#include "platform/classlib/object.h"
#include "printers/records.h"

namespace pressroom {

// The stored form: REG_BINARY, exactly this long, named by the form's name.
inline constexpr std::size_t kStoredFormSize = 68;

struct FormSize {
    INT width = 0;
    INT height = 0;
};

struct FormRect {
    INT left = 0;
    INT top = 0;
    INT right = 0;
    INT bottom = 0;
    bool operator==(const FormRect&) const = default;
};

class CForm : public CObject {
public:
    CForm() = default;
    // As ToRecord and FromRecord would carry it, with the other's display size; the printable
    // area is not carried.
    CForm(const CForm& other);
    CForm& operator=(const CForm&) = delete;
    ~CForm() override = default;

    void FromRecord(const tagFORM& record);
    // Custom values only for kind 13; the printable area when known, else zeros.
    void ToRecord(tagFORM& out) const;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string_view text) { m_name = normaliseFormName(text); }

    // The display size, or the width and height when it is 0 x 0.
    void GetDisplaySize(INT& width, INT& height) const;
    void SetDisplaySize(INT width, INT height) {
        m_display_width = width;
        m_display_height = height;
    }
    void SetPrintableArea(const FormRect& area) {
        m_printable = area;
        m_printable_known = TRUE;
    }
    // The stored area when known, else (0, 0, width, height) with known 0.
    FormRect GetPrintableArea(BOOL* known) const;

    BOOL IsEnvelope() const { return m_kind == kFormKindEnvelope; }
    INT GetHeight() const { return m_height; }
    INT GetWidth() const { return m_width; }
    void SetSize(INT width, INT height) {
        m_width = width;
        m_height = height;
    }
    INT GetKind() const { return m_kind; }
    void SetKind(INT kind) { m_kind = kind; }
    INT GetOrientation() const { return m_orientation; }
    void SetOrientation(INT orientation) { m_orientation = orientation; }
    INT GetRotatedShape() const { return m_rotated_shape; }
    void SetRotatedShape(INT flag) { m_rotated_shape = flag; }
    WORD GetPaperId() const { return m_paper_id; }
    void SetPaperId(WORD id) { m_paper_id = id; }
    INT GetPaperSource() const { return m_paper_source; }
    void SetPaperSource(INT source) { m_paper_source = source; }
    INT GetLayoutValue8() const { return m_layout_value8; }
    void SetLayoutValue8(INT value) { m_layout_value8 = value; }
    INT GetPrinterOwn() const { return m_printer_own; }
    void SetPrinterOwn(INT flag) { m_printer_own = flag; }

    // The 68-byte stored value, and back (only exactly 68 bytes; the name is not touched).
    std::array<std::uint8_t, kStoredFormSize> ToStoredValue() const;
    bool FromStoredValue(std::span<const std::uint8_t> bytes);

    // Writes the stored value named by the form's name; 1 when the write succeeded.
    BOOL Save(foundation::CPrintRegKey& key) const;
    // Takes the value `name` when it is a REG_BINARY of exactly 68 bytes (the form's name becomes
    // `name`); else 0 and the form is unchanged.
    BOOL Load(foundation::CPrintRegKey& key, const char* name);

private:
    std::string m_name;
    INT m_height = 0;
    INT m_width = 0;
    INT m_custom_value1 = 0;
    INT m_custom_value2 = 0;
    INT m_horizontal_adjustment = 0;
    INT m_vertical_adjustment = 0;
    INT m_kind = 1;
    INT m_orientation = 1;
    INT m_rotated_shape = 0;
    WORD m_paper_id = 0;
    INT m_paper_source = 0;
    std::array<INT, 4> m_extra_values{};
    INT m_layout_value8 = 1;
    INT m_printer_own = 0;
    FormRect m_printable;
    BOOL m_printable_known = FALSE;
    INT m_display_width = 0;
    INT m_display_height = 0;
};

}  // namespace pressroom
