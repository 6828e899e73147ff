#pragma once
// Strings as a PDF file stores them (bytes), and text strings as they are shown (UTF-16).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pdfprobe {

// The bytes of a literal string, hex string or name, after escapes and "#xx" codes are resolved.
class CPDFString {
public:
    CPDFString() = default;
    explicit CPDFString(std::string_view bytes) : m_bytes(bytes) {}

    void set(std::string_view bytes) { m_bytes.assign(bytes); }
    void clear() { m_bytes.clear(); }
    void append(char byte) { m_bytes.push_back(byte); }

    const std::string& bytes() const { return m_bytes; }
    std::span<const std::uint8_t> data() const {
        return {reinterpret_cast<const std::uint8_t*>(m_bytes.data()), m_bytes.size()};
    }
    std::span<std::uint8_t> mutableData() {
        return {reinterpret_cast<std::uint8_t*>(m_bytes.data()), m_bytes.size()};
    }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }

    friend bool operator==(const CPDFString&, const CPDFString&) = default;
    friend auto operator<=>(const CPDFString&, const CPDFString&) = default;

private:
    std::string m_bytes;
};

// A text string of a document: UTF-16 when it begins with FE FF, else PDFDocEncoding bytes.
class CPDFTextString {
public:
    // Takes the string's text: UTF-16 big-endian after FE FF, a last odd byte becoming a code unit
    // of its own (the byte taken as signed, as the document format's first readers did).
    void set(const CPDFString& string);

    // PDFDocEncoding is the format's own fixed code page; it never depends on the process locale.
    std::u16string toWide() const;
    bool isWide() const { return m_wide; }

private:
    bool m_wide = false;
    std::string m_narrow;
    std::u16string m_text;
};

// One PDFDocEncoding byte as a UTF-16 code unit (U+FFFD for the bytes it leaves undefined).
char16_t pdfDocEncodingToUnicode(std::uint8_t byte);

}  // namespace pdfprobe
