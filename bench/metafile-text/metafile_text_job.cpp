// Writes the job of the metafile text benchmark: one Letter page whose frame plays a Windows
// metafile of 40 fonts, 1,000 to 2,000 pixels an em on a 150-dpi printer, each drawing the 224
// characters 0x20 to 0xFF in one run, every fifth turned a quarter down. Spread, each run is a
// TextOut at the font's own advances from a point of the page (most glyphs land off it); crowded,
// an ExtTextOut whose characters are 5 pixels apart from the page's left (every glyph lands
// partly on it). The metafile is written from its record layouts: a placeable header of 1/1200
// inch over the page, then records of a size in words, a function and parameters.
// Usage: metafile_text_job FILE PRINTER OUTPUT SPACING [PDF_TARGET], OUTPUT printer, ps or pdf,
// SPACING spread or crowded.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "jobclient/page_records.h"
#include "metafile_page_job.h"

namespace {

constexpr int kFonts = 40;
constexpr std::int32_t kPageWidth = bench::kLetterWidth;
constexpr std::int32_t kPageLength = bench::kLetterLength;

constexpr std::uint16_t kSetBkMode = 0x0102, kSelectObject = 0x012D, kDeleteObject = 0x01F0,
                        kCreateFont = 0x02FB, kTextOut = 0x0521, kExtTextOut = 0x0A32;

class Metafile {
public:
    void record(std::uint16_t function, const jobclient::PayloadBuilder& parameters) {
        const auto words = static_cast<std::uint32_t>(3 + parameters.data().size() / 2);
        m_records.u32(words).u16(function).bytes(parameters.data());
        m_largest = std::max(m_largest, words);
    }
    // Behind the 22-byte placeable header that gives the page's box in 1/1200 inch.
    std::vector<std::uint8_t> placeable(std::uint16_t objects) const {
        jobclient::PayloadBuilder head;
        head.u32(0x9AC6CDD7).u16(0);
        for (std::int32_t v : {0, 0, kPageWidth, kPageLength})
            head.u16(static_cast<std::uint16_t>(v));
        head.u16(1200).u32(0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < head.data().size(); i += 2)
            sum ^= static_cast<std::uint16_t>(head.data()[i] | head.data()[i + 1] << 8);
        head.u16(sum);
        const auto total = static_cast<std::uint32_t>(9 + m_records.data().size() / 2 + 3);
        head.u16(1).u16(9).u16(0x300).u32(total).u16(objects).u32(m_largest).u16(0);
        head.bytes(m_records.data()).u32(3).u16(0);
        return head.data();
    }

private:
    std::uint32_t m_largest = 3;
    jobclient::PayloadBuilder m_records;
};

jobclient::PayloadBuilder words(std::initializer_list<int> values) {
    jobclient::PayloadBuilder b;
    for (int v : values) b.u16(static_cast<std::uint16_t>(v));
    return b;
}

// A LOGFONT of em height `height` (negative), escapement and weight, italic or not, and its face.
jobclient::PayloadBuilder font(int height, int escapement, int weight, bool italic,
                               std::string_view face) {
    jobclient::PayloadBuilder b = words({height, 0, escapement, escapement, weight});
    b.u8(italic ? 1 : 0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    for (char c : face) b.u8(static_cast<std::uint8_t>(c));
    b.u8(0);
    if (b.data().size() % 2 != 0) b.u8(0);
    return b;
}

std::vector<std::uint8_t> fontsMetafile(bool crowded) {
    static constexpr const char* kFaces[] = {"Arial", "Times New Roman", "Courier New"};
    std::string text;
    for (int c = 0x20; c <= 0xFF; ++c) text += static_cast<char>(c);
    Metafile m;
    m.record(kSetBkMode, words({1}));  // transparent: every run's letters show
    for (int k = 0; k < kFonts; ++k) {
        // Slots 0 and 1 in turn: the font before is deleted once the next is selected.
        const int slot = k % 2;
        const int em_pixels = 1000 + k * 1000 / (kFonts - 1);
        const bool turned = k % 5 == 4;
        m.record(kCreateFont, font(-em_pixels * 8, turned ? 2700 : 0, k % 4 < 2 ? 400 : 700,
                                   k % 3 == 2, kFaces[k % 3]));
        m.record(kSelectObject, words({slot}));
        if (k > 0) m.record(kDeleteObject, words({1 - slot}));
        const int x = 300 + k * 1733 % 9000, y = turned ? 600 : 1500 + k * 2917 % 11000;
        if (crowded) {
            jobclient::PayloadBuilder out = words({y, 300, 224, 0});
            for (char c : text) out.u8(static_cast<std::uint8_t>(c));
            for (std::size_t i = 0; i < text.size(); ++i) out.u16(40);
            m.record(kExtTextOut, out);
            continue;
        }
        jobclient::PayloadBuilder out = words({static_cast<int>(text.size())});
        for (char c : text) out.u8(static_cast<std::uint8_t>(c));
        out.u16(static_cast<std::uint16_t>(y)).u16(static_cast<std::uint16_t>(x));
        m.record(kTextOut, out);
    }
    return m.placeable(2);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::writeMetafilePageJob(argc, argv, "metafile_text_job", u"metafile text", "spread",
                                       "crowded", fontsMetafile, 8192);
}
