#pragma once
// The values the Page Setup pages share: form, orientation, margins, the grid of logical pages
// and the binding, kept consistent with each other and with the form's printable area. Lengths
// in 1/1200 inch. Belongs to the dialog thread.
//
// Stored page definitions may hold any values: no result divides by zero or goes below zero
// (a grid denominator of 0 or less counts as 1; margins, offsets and their maximums stop at 0).
#include <string>

#include "platform/base/types.h"
#include "printing/form_records.h"

namespace pressroom {

// Binding edges.
inline constexpr int kBindingLeft = 1;
inline constexpr int kBindingRight = 2;
inline constexpr int kBindingTop = 3;
inline constexpr int kBindingBottom = 4;

class CPageSetupDlgControlsData {
public:
    CPageSetupDlgControlsData() = default;
    virtual ~CPageSetupDlgControlsData() = default;

    void InitFromPageDefinition(const PageDefinitionRecord& page, int value, BOOL facing_pages,
                                int arrangement);
    void SetForm(const tagFORM& form);
    void SetOrientation(int orientation);
    void MarkOrientationChanged();
    void NoteInitialOrientation();
    PageDefinitionRecord BuildPageDefinition() const;

    // offsets: left, top, right, bottom.
    void SetBindingFromOffsets(const int offsets[4]);
    int MaxBindingOffset() const;
    void SetBindingEdge(int edge);
    void SetBindingOffset(int offset);
    void SetArrangement(int arrangement);

    void SetLeftMargin(int value);
    void SetRightMargin(int value);
    void SetTopMargin(int value);
    void SetBottomMargin(int value);
    int GetMaxLeftMargin() const;
    int GetMaxRightMargin() const;
    int GetMaxTopMargin() const;
    int GetMaxBottomMargin() const;
    void EqualMargins();
    void MinimumMargins();

    int GetMaxColumns() const;
    int GetMaxRows() const;
    // Between one page and as many as fit.
    void SetColumns(int columns);
    void SetRows(int rows);

    int GetLeftMargin() const { return m_margins[0]; }
    int GetTopMargin() const { return m_margins[1]; }
    int GetRightMargin() const { return m_margins[2]; }
    int GetBottomMargin() const { return m_margins[3]; }
    int GetMinLeftMargin() const;
    int GetMinTopMargin() const;
    int GetMinRightMargin() const;
    int GetMinBottomMargin() const;
    int GetOrientation() const { return m_orientation; }
    const std::string& GetFormName() const { return m_form_name; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetBindingOffset() const { return m_binding_offset; }
    int GetBindingEdge() const { return m_binding_edge; }
    int GetArrangement() const { return m_arrangement; }
    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    BOOL IsPreviewShown() const { return m_preview_shown; }
    void SetPreviewShown(BOOL shown) { m_preview_shown = shown; }
    BOOL IsFacingPages() const { return m_facing_pages; }
    void SetFacingPages(BOOL facing) { m_facing_pages = facing; }
    int GetPageWidth() const { return m_page_width; }
    int GetPageHeight() const { return m_page_height; }

private:
    void orientPage();
    void clampBinding();
    void fitMargins();
    void clampGrid();
    // The binding offset when it lies along the width (left or right edge), else 0; the same for
    // the height.
    int horizontalBinding() const;
    int verticalBinding() const;
    bool isEnvelope() const;
    int defaultOrientation() const;

    int m_last_edited = 0;
    BOOL m_facing_pages = FALSE;
    INT m_form_value = 0;  // the form's value at record offset 300 (its paper source)
    PageDefinitionRecord m_page{};
    int m_page_width = 0;
    int m_page_height = 0;
    int m_columns = 1;
    int m_rows = 1;
    int m_binding_offset = 0;
    int m_binding_edge = 0;
    int m_orientation = 1;
    int m_printable[4] = {};  // left, top, right, bottom, oriented
    int m_margins[4] = {};    // left, top, right, bottom
    BOOL m_initialised = FALSE;
    std::string m_form_name;
    int m_value = 0;
    BOOL m_preview_shown = TRUE;
    int m_arrangement = kArrangementSingle;
    BOOL m_orientation_changed = FALSE;
    int m_envelope_orientation = 0;
    int m_other_orientation = 0;
};

}  // namespace pressroom
