#pragma once
// The poster layout's sizes: the document page enlarged to a poster, and the sheets of paper it
// is printed on. Lengths in 1/10000 mm, scales in percent, all doubles.
//
// Every value comes from stored settings or a spin control, so none is trusted: a page size of
// 0 or less counts as no document, an empty range collapses to its minimum, and solving always
// ends with every value inside its range.
#include <cstdint>

#include "platform/base/types.h"
#include "printing/form_records.h"
#include "ui/dialog_units.h"

namespace pressroom {

// A document page as long as this (1/1200 inch, 10 m) stands for "no document".
inline constexpr INT kNoDocumentPageSize = 472440;
// Longest poster side, 9999.98 mm.
inline constexpr double kPosterMaximumLength = 99999800.0;
inline constexpr double kPosterMinimumScale = 10.0;
inline constexpr double kPosterMaximumScale = 1000.0;

// Poster values become whole numbers to the nearest, halves up (held within 32 bits).
std::int64_t RoundPosterValue(double value);

class PosterGeometry {
public:
    // page_width, page_height: the document's page in 1/1200 inch. min_length: the shortest
    // poster side (one step of the display unit, 1/10000 mm). form: the sheet's paper.
    void Init(INT page_width, INT page_height, double min_length, double scale_x, double scale_y,
              BOOL keep_proportions, const tagFORM& form);
    void SetSheet(const tagFORM& form);
    void SetKeepProportions(BOOL keep) { m_keep_proportions = keep ? 1 : 0; }

    // One of the four is the new value; the others are 0. A value counts as given above 1.
    void Solve(double width, double height, double scale_x, double scale_y);
    void SetSheetsAcross(std::int64_t sheets);
    void SetSheetsDown(std::int64_t sheets);

    // Whole sheets the poster takes, rounded up; at least 1.
    std::int64_t SheetsAcross() const;
    std::int64_t SheetsDown() const;
    // The sheet spins' ranges: the scale range in whole hundreds, rounded up.
    std::int64_t MinSheetsAcross() const;
    std::int64_t MaxSheetsAcross() const;
    std::int64_t MinSheetsDown() const;
    std::int64_t MaxSheetsDown() const;

    BOOL IsValid() const { return m_valid; }
    double PageWidth() const { return m_page_width; }
    double PageHeight() const { return m_page_height; }
    double PosterWidth() const { return m_poster_width; }
    double PosterHeight() const { return m_poster_height; }
    double ScaleX() const { return m_scale_x; }
    double ScaleY() const { return m_scale_y; }
    double SheetWidth() const { return m_sheet_width; }
    double SheetHeight() const { return m_sheet_height; }
    double MinWidth() const { return m_min_width; }
    double MaxWidth() const { return m_max_width; }
    double MinHeight() const { return m_min_height; }
    double MaxHeight() const { return m_max_height; }
    double MinScaleX() const { return m_min_scale_x; }
    double MaxScaleX() const { return m_max_scale_x; }
    double MinScaleY() const { return m_min_scale_y; }
    double MaxScaleY() const { return m_max_scale_y; }
    BOOL KeepProportions() const { return m_keep_proportions; }

private:
    struct Values {
        double width, height, scale_x, scale_y;
    };
    Values Compute(double width, double height, double scale_x, double scale_y) const;
    void ClampToRanges(Values& values) const;

    BOOL m_valid = 0;
    double m_page_width = 0;
    double m_page_height = 0;
    double m_poster_width = 0;
    double m_poster_height = 0;
    double m_scale_x = 100;
    double m_scale_y = 100;
    double m_sheet_width = 0;
    double m_sheet_height = 0;
    double m_min_width = 0;
    double m_max_width = 0;
    double m_min_height = 0;
    double m_max_height = 0;
    double m_min_scale_x = 0;
    double m_max_scale_x = 0;
    double m_min_scale_y = 0;
    double m_max_scale_y = 0;
    BOOL m_keep_proportions = 0;
};

}  // namespace pressroom
