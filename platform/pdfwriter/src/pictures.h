#pragma once
// The pictures of one document, stored by the writer itself rather than by cairo.
//
// cairo deflates a picture's raw samples at zlib's default level, which is slow and large for
// most pictures. The writer deflates each picture once, after PNG's "sub" row predictor, and
// hands cairo a placeholder of the picture's size whose only content is a marker: JPEG data that
// cairo copies into its image object untouched. PdfOutput finds the marker in cairo's output and
// puts the stored picture in the object's place. The placeholder's pixels are never drawn (the
// PDF surface writes every paint of an opaque picture as an image object), so they stay unset.
//
// Like cairo, the writer stores a picture with nothing but grey pixels as grey, and one of only
// black and white pixels with one bit a pixel.
//
// Invariants: every placeholder handed out on the open page stays alive, with its stored stream,
// until the page has been written (pageWritten); a placeholder kept for reuse keeps its stream
// while it is kept. Streams are found by the marker's number.
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/types.h"

namespace platform::pdfwriter {

// A picture's samples as its image object holds them, deflated.
struct StoredPicture {
    std::int32_t width = 0;
    std::uint8_t colours = 3;  // 3 RGB, 1 grey
    std::uint8_t bits = 8;     // bits per sample: 8, or 1 for black and white
    std::string stream;        // after the row predictor, deflated
    bool kept = false;         // the placeholder is kept for reuse
};

// A buffer reused from picture to picture and never cleared: what is taken is written before
// it is read.
class Scratch {
public:
    // `size` bytes of unset content.
    std::uint8_t* take(std::size_t size);
    std::span<const std::uint8_t> bytes() const { return {m_data.get(), m_size}; }
    // Gives the buffer back when it is larger than `most`.
    void trim(std::size_t most);

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class PictureStore {
public:
    PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;
    ~PictureStore();

    // How a placeholder is used: painted onto the page itself, or the source of a pattern.
    enum class Use { kPaint, kPattern };

    // The placeholder for a device-independent bitmap (a new reference, top row first, of the
    // bitmap's size), the one already handed out when the document drew the same pixels before;
    // null when the header is not one the writer reads or the picture is too large. cairo names
    // a painted picture among its page's resources once for every paint, which would repeat a
    // key there: a picture painted again on the open page gets a placeholder of its own, for
    // the same stored samples.
    cairo_surface_t* placeholderFor(const BITMAPINFO& info, const void* bits, Use use);

    // The text every marker starts with, unique to this document.
    std::string_view markerPrefix() const { return m_prefix; }
    // The bytes after the prefix that a marker ends with.
    static constexpr std::size_t kNumberDigits = 16;
    // The stored picture whose marker ends with `number` (kNumberDigits hex digits); null when
    // there is none.
    const StoredPicture* find(std::string_view number) const;

    // The open page has been written: its placeholders and the streams nobody keeps go.
    void pageWritten();

private:
    struct Kept {
        std::size_t hash;
        std::string rows;  // the predicted rows, to tell equal pictures apart
        std::int32_t width;
        std::int32_t height;
        std::uint8_t colours;
        std::uint8_t bits;
        std::uint64_t number;
        cairo_surface_t* surface;  // one reference held
        std::size_t bytes;         // the rows and the stream
        std::uint64_t last_use;
    };

    cairo_surface_t* placeholder(std::uint64_t number, std::int32_t width, std::int32_t height,
                                 std::uint8_t colours, std::uint8_t bits);
    void forgetOldest();

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    std::vector<std::unique_ptr<std::uint8_t, Free>> m_blanks;  // the last one the largest
    std::size_t m_blank_bytes = 0;
    std::string m_prefix;
    std::uint64_t m_next = 1;
    std::unordered_map<std::uint64_t, StoredPicture> m_stored;
    std::vector<Kept> m_kept;
    std::size_t m_kept_bytes = 0;
    std::uint64_t m_clock = 0;
    std::vector<cairo_surface_t*> m_page;           // one reference each
    std::vector<const cairo_surface_t*> m_painted;  // of m_page, painted on the open page
    // Reused from picture to picture: the rows before deflating, and what zlib writes.
    Scratch m_rows;
    Scratch m_deflated;
};

}  // namespace platform::pdfwriter
