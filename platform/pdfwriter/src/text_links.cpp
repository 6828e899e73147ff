// Glyph runs, and links and named destinations through cairo's tags. Both are placed on the
// page from its top-left corner, which is cairo's own device space in points.
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/gcc_warnings.h"
#include "platform/base/text.h"
#include "writer.h"

namespace platform::pdfwriter {

namespace {

constexpr double kPointsPerUnit = 72.0 / 1200.0;
constexpr std::size_t kTargetBytes = 1024;
constexpr INT kMostGlyphs = 1 << 20;

std::string number(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A string value of cairo's attribute syntax: in single quotes, with quotes and backslashes
// escaped.
std::string attributeText(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// cairo copies link targets and destination names into PDF strings as they are, so that a
// parenthesis or backslash in one would end the string early and spoil the file. Those bytes
// are percent-encoded: in URIs with blanks, controls and bytes beyond ASCII, as URIs must be;
// in destination names with the percent sign itself, the same way at both ends, so that links
// still find their destinations.
enum class Kind { Uri, Name };
std::string pdfSafe(const std::string& text, Kind kind) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool special = c == '(' || c == ')' || c == '\\';
        const bool encode = kind == Kind::Uri ? special || byte <= 0x20 || byte >= 0x7F ||
                                                    c == '"' || c == '<' || c == '>'
                                              : special || c == '%';
        if (encode) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string rectOf(const PdfLinkRect& r) {
    const double left = std::min(r.left, r.right) * kPointsPerUnit;
    const double top = std::min(r.top, r.bottom) * kPointsPerUnit;
    const double width = std::abs(static_cast<double>(r.right) - r.left) * kPointsPerUnit;
    const double height = std::abs(static_cast<double>(r.bottom) - r.top) * kPointsPerUnit;
    // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
    PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
    return "[" + number(left) + " " + number(top) + " " + number(width) + " " + number(height) +
           "]";
    PLATFORM_GCC_IGNORE_END
}

// The destination a "_PAGE<n>#<name>" target names; nothing for any other target.
std::optional<std::string> destinationOf(const std::string& target) {
    constexpr std::string_view kPrefix = "_PAGE";
    if (target.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    std::size_t i = kPrefix.size();
    while (i < target.size() && target[i] >= '0' && target[i] <= '9') ++i;
    if (i == kPrefix.size() || i >= target.size() || target[i] != '#') return std::nullopt;
    return target.substr(i + 1);
}

}  // namespace

HRESULT PdfWriter::setFont(const PdfFont* font, double points) {
    if (!font || !font->file) return E_POINTER;
    if (!std::isfinite(points) || points <= 0 || points > 16384) return E_INVALIDARG;
    cairo_font_face_t* face = m_faces.face(font->file, font->index);
    if (!face) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    m_font = face;
    m_font_points = points;
    m_font_escapement = font->escapement;
    return S_OK;
}

HRESULT PdfWriter::showGlyphs(const WORD* glyphs, const INT* positions, INT count) {
    if (!m_cr || !m_in_text || !m_font) return E_UNEXPECTED;
    if (count < 0 || count > kMostGlyphs) return E_INVALIDARG;
    if (count == 0) return S_OK;
    if (!glyphs || !positions) return E_POINTER;
    std::vector<cairo_glyph_t> run(static_cast<std::size_t>(count));
    for (INT i = 0; i < count; ++i) {
        run[i].index = glyphs[i];
        run[i].x = positions[2 * i] * kPointsPerUnit;
        run[i].y = positions[2 * i + 1] * kPointsPerUnit;
    }
    cairo_t* cr = drawing();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_font_face(cr, m_font);
    // The page's y axis points down, where a positive angle turns clockwise.
    cairo_matrix_t size;
    cairo_matrix_init_rotate(&size, -m_font_escapement * std::numbers::pi / 1800.0);
    cairo_matrix_scale(&size, m_font_points, m_font_points);
    cairo_set_font_matrix(cr, &size);
    cairo_set_source_rgb(cr, GetRValue(m_text) / 255.0, GetGValue(m_text) / 255.0,
                         GetBValue(m_text) / 255.0);
    cairo_show_glyphs(cr, run.data(), count);
    cairo_restore(cr);
    return result();
}

HRESULT PdfWriter::addLink(const PdfLinkRect* rect, const PdfLinkTarget* target, INT reserved) {
    if (!rect || !target || !target->text) return E_POINTER;
    if (reserved != 0) return E_INVALIDARG;
    if (!m_cr) return E_UNEXPECTED;
    settleEntry();
    const std::size_t length = ::strnlen(target->text, kTargetBytes - 1);
    m_entry = Entry{*rect, cp1252ToUtf8(std::string_view(target->text, length))};
    return S_OK;
}

HRESULT PdfWriter::endLink() {
    if (!m_cr || !m_entry) return E_UNEXPECTED;
    const Entry entry = std::move(*m_entry);
    m_entry.reset();
    placeLink(entry);
    return result();
}

void PdfWriter::settleEntry() {
    if (!m_entry) return;
    const Entry entry = std::move(*m_entry);
    m_entry.reset();
    placeDestination(entry);
}

void PdfWriter::placeLink(const Entry& entry) {
    if (entry.target.empty()) return;
    std::string attributes = "rect=" + rectOf(entry.rect);
    if (auto name = destinationOf(entry.target)) {
        if (name->empty()) return;
        attributes += " dest=" + attributeText(pdfSafe(*name, Kind::Name));
    } else {
        attributes += " uri=" + attributeText(pdfSafe(entry.target, Kind::Uri));
    }
    cairo_save(m_cr.get());
    cairo_identity_matrix(m_cr.get());
    // cairo 1.16 leaves objects out of the file when a page with drawings carries a link that
    // belongs to no structure element; a section of its own gives it one.
    cairo_tag_begin(m_cr.get(), "Sect", "");
    cairo_tag_begin(m_cr.get(), CAIRO_TAG_LINK, attributes.c_str());
    cairo_tag_end(m_cr.get(), CAIRO_TAG_LINK);
    cairo_tag_end(m_cr.get(), "Sect");
    cairo_restore(m_cr.get());
}

void PdfWriter::placeDestination(const Entry& entry) {
    // cairo refuses a destination without a name, and the whole document with it.
    if (entry.target.empty() || !m_cr) return;
    const double left = std::min(entry.rect.left, entry.rect.right) * kPointsPerUnit;
    const double top = std::min(entry.rect.top, entry.rect.bottom) * kPointsPerUnit;
    const std::string attributes = "name=" + attributeText(pdfSafe(entry.target, Kind::Name)) +
                                   " x=" + number(left) + " y=" + number(top);
    cairo_save(m_cr.get());
    cairo_identity_matrix(m_cr.get());
    cairo_tag_begin(m_cr.get(), CAIRO_TAG_DEST, attributes.c_str());
    cairo_tag_end(m_cr.get(), CAIRO_TAG_DEST);
    if (!m_drawn) {
        // cairo 1.16 leaves out the destinations of a page it has nothing else to draw on; a
        // white point on the blank page keeps them.
        cairo_set_source_rgb(m_cr.get(), 1, 1, 1);
        cairo_rectangle(m_cr.get(), left, top, 1, 1);
        cairo_fill(m_cr.get());
        m_drawn = true;
    }
    cairo_restore(m_cr.get());
}

}  // namespace platform::pdfwriter
