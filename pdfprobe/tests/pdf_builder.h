#pragma once
// Builds small PDF files for tests: numbered objects, a classic cross-reference table and a
// trailer, with correct offsets, plus incremental updates.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pdfprobe_test {

class PdfBuilder {
public:
    explicit PdfBuilder(std::string version = "1.4")
        : m_text("%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n") {}

    // Object `number` (generation 0) with the given body; numbers from 1 up.
    PdfBuilder& object(int number, const std::string& body) {
        if (static_cast<std::size_t>(number) >= m_offsets.size()) m_offsets.resize(number + 1, -1);
        m_offsets[number] = static_cast<std::int64_t>(m_text.size());
        m_text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        m_section.push_back(number);
        return *this;
    }

    // Writes the cross-reference section of the objects added since the last one, its trailer
    // (`trailer` holds the keys besides /Size and /Prev), startxref and %%EOF.
    PdfBuilder& finish(const std::string& trailer) {
        const std::int64_t xref = static_cast<std::int64_t>(m_text.size());
        m_text += "xref\n";
        if (m_previous < 0) {
            m_text += "0 1\n0000000000 65535 f \n";
        }
        for (int number : m_section) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                          static_cast<long long>(m_offsets[number]));
            m_text += std::to_string(number) + " 1\n" + entry;
        }
        m_text += "trailer\n<< /Size " + std::to_string(m_offsets.size()) + " ";
        if (m_previous >= 0) m_text += "/Prev " + std::to_string(m_previous) + " ";
        m_text += trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        m_previous = xref;
        m_section.clear();
        return *this;
    }

    const std::string& text() const { return m_text; }
    std::string& mutableText() { return m_text; }

private:
    std::string m_text;
    std::vector<std::int64_t> m_offsets{-1};
    std::vector<int> m_section;
    std::int64_t m_previous = -1;
};

// A document with a catalog (1), a page tree root (2) holding one page (3) of 612 x 792 and an
// information dictionary (4) with the given body.
inline std::string simpleDocument(const std::string& info_body,
                                  const std::string& version = "1.4") {
    PdfBuilder pdf(version);
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, info_body)
        .finish("/Root 1 0 R /Info 4 0 R");
    return pdf.text();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace pdfprobe_test
