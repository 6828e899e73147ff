/*
 * Turns the bytes of a PDF string into UTF-16. set() looks once for a leading FE FF and fills one
 * of two buffers, code units or raw bytes; toWide() then returns the units as they are or maps
 * each byte through pdfDocEncodingToUnicode().
 */
#include "pdf_string.h"

namespace pdfprobe {
namespace {

// 0x18 to 0x1F: spacing diacritics; 0x80 to 0xA0: typographic marks and a few letters; the rest
// of 0x00 to 0xFF is Latin-1, except the undefined 0x7F, 0x9F and 0xAD.
constexpr char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte - 0x80. The undefined 0x9F has its 0xFFFD here, at index 31, so the function
// below tests only 0x7F and 0xAD itself.
constexpr char16_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC,
};

}  // namespace

char16_t pdfDocEncodingToUnicode(std::uint8_t byte) {
    if (byte >= 0x18 && byte <= 0x1F) return kLow[byte - 0x18];
    if (byte >= 0x80 && byte <= 0xA0) return kHigh[byte - 0x80];
    if (byte == 0x7F || byte == 0xAD) return 0xFFFD;
    return byte;
}

void CPDFTextString::set(const CPDFString& string) {
    const std::string& bytes = string.bytes();
    m_narrow.clear();
    m_text.clear();
    m_wide = bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFE &&
             static_cast<std::uint8_t>(bytes[1]) == 0xFF;
    if (!m_wide) {
        m_narrow = bytes;
        return;
    }
    // Starts after the mark, so FE FF alone gives an empty wide text. FE FF 00 41 80 gives 0x0041,
    // then 0xFF80 from the sign-extended last byte.
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        if (i + 1 < bytes.size())
            m_text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) << 8 |
                                                   static_cast<std::uint8_t>(bytes[i + 1])));
        else
            m_text.push_back(static_cast<char16_t>(
                static_cast<std::int16_t>(static_cast<std::int8_t>(bytes[i]))));
    }
}

std::u16string CPDFTextString::toWide() const {
    if (m_wide) return m_text;
    std::u16string wide;
    wide.reserve(m_narrow.size());
    for (char byte : m_narrow)
        wide.push_back(pdfDocEncodingToUnicode(static_cast<std::uint8_t>(byte)));
    return wide;
}

}  // namespace pdfprobe
