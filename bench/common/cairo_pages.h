#pragma once
// The peers of the job benchmarks: cairo drawing on a 300-dpi letter page what a job's pages
// hold, without antialiasing, and writing the page as PNG with cairo's own writer.
#include <cairo.h>

#include <filesystem>
#include <vector>

#include "jobclient/sample_jobs.h"

namespace bench {

inline constexpr int kPageDpi = 300;
inline constexpr int kPageWidth = 2550;  // letter at 300 dpi
inline constexpr int kPageHeight = 3300;
// Job coordinates are 1/1200 inch.
inline constexpr double kJobScale = static_cast<double>(kPageDpi) / 1200;

// A white page with job coordinates as user space.
inline cairo_t* startPage(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_scale(cr, kJobScale, kJobScale);
    return cr;
}

inline void drawShapes(cairo_t* cr, const std::vector<jobclient::SampleShape>& shapes) {
    cairo_set_line_width(cr, 1 / kJobScale);
    for (const auto& shape : shapes) {
        cairo_set_source_rgb(cr, shape.red / 255.0, shape.green / 255.0, shape.blue / 255.0);
        for (const auto& p : shape.points) cairo_line_to(cr, p.x, p.y);
        if (shape.kind == jobclient::SampleShape::Line) {
            cairo_stroke(cr);
        } else if (shape.kind == jobclient::SampleShape::Rectangle) {
            cairo_new_path(cr);
            const auto& a = shape.points[0];
            const auto& b = shape.points[1];
            cairo_rectangle(cr, a.x, a.y, b.x - a.x, b.y - a.y);
            cairo_fill(cr);
        } else {
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
}

// Draws one page with `draw(cr)` and writes it to `file`.
template <typename Draw>
void writePage(const std::filesystem::path& file, Draw draw) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
    cairo_t* cr = startPage(surface);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
}

}  // namespace bench
