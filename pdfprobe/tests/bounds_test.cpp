// Huge files are answered from their two ends: the header from the first 1024 bytes, the
// end-of-file mark and startxref from the last 4 KiB, and a file too large to read whole is
// refused before it is read.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "document.h"
#include "pdf_builder.h"
#include "pdfprobe/pdfprobe.h"
#include "testing/temp_dir.h"

namespace {

using pdfprobe_test::PdfBuilder;
using pdfprobe_test::simpleDocument;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// A file image whose pages [first_guard, end_guard) cannot be read: a reader that touches them
// crashes, which shows that it walked where it had no reason to.
class GuardedImage {
public:
    GuardedImage(const std::string& bytes, std::size_t first_guard, std::size_t end_guard)
        : m_size(bytes.size()), m_length((bytes.size() + kPage - 1) / kPage * kPage) {
        void* memory =
            ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        m_memory = static_cast<std::uint8_t*>(memory);
        std::memcpy(m_memory, bytes.data(), bytes.size());
        if (::mprotect(m_memory + first_guard * kPage, (end_guard - first_guard) * kPage,
                       PROT_NONE) != 0)
            release();
    }
    ~GuardedImage() { release(); }
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;

    bool ready() const { return m_memory != nullptr; }
    std::span<const std::uint8_t> bytes() const { return {m_memory, m_size}; }

private:
    void release() {
        if (m_memory != nullptr) ::munmap(m_memory, m_length);
        m_memory = nullptr;
    }

    std::size_t m_size;
    std::size_t m_length;
    std::uint8_t* m_memory = nullptr;
};

TEST(Bounds, AFirstLineLongerThanTheHeaderReachIsNotWalked) {
    // "%PDF-1.4" followed by five pages without a line end, then the document.
    PdfBuilder pdf;
    pdf.mutableText() = "%PDF-1.4" + std::string(5 * kPage, 'x') + "\n";
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "<< /Title (Far away) >>")
        .finish("/Root 1 0 R /Info 4 0 R");
    const GuardedImage image(pdf.text(), 2, 4);
    ASSERT_TRUE(image.ready());
    pdfprobe::CPDFDocument document;
    document.openImage(image.bytes(), {});
    ASSERT_EQ(document.status(), PDF_STATUS_OK);
    PDFDocInfoW info;
    EXPECT_EQ(document.PDFFillDocInfo(info), 1);
    EXPECT_EQ(document.status(), PDF_STATUS_OK);
    EXPECT_EQ(info.Title, u"Far away");
    EXPECT_EQ(info.version_minor, 4);
    EXPECT_EQ(info.page_width, 612);
}

TEST(Bounds, AnEndOfFileMarkBeforeTheLastFourKibIsNotFound) {
    // A document followed by four pages without a line end: its %%EOF lies too far back, and
    // nothing before the last 4 KiB is read to find that out.
    const std::string text = simpleDocument("<< /Title (t) >>") + std::string(4 * kPage, 'x');
    ASSERT_LT(text.size() - 4 * kPage, kPage);
    const GuardedImage image(text, 2, 3);
    ASSERT_TRUE(image.ready());
    pdfprobe::CPDFDocument document;
    document.openImage(image.bytes(), {});
    EXPECT_EQ(document.status(), PDF_STATUS_SYNTAX);

    // Within the reach it is found, after lines of any kind.
    const std::string near = simpleDocument("<< /Title (t) >>") + std::string(4000, '\n');
    pdfprobe::CPDFDocument readable;
    readable.openImage({reinterpret_cast<const std::uint8_t*>(near.data()), near.size()}, {});
    EXPECT_EQ(readable.status(), PDF_STATUS_OK);
}

TEST(Bounds, HugeSparseFilesGetTheirStatusAtOnce) {
    testing_support::TempDir dir;
    constexpr std::uintmax_t kHuge = std::uintmax_t{3} << 30;
    struct Case {
        const char* name;
        std::string start;
        PDFDocStatus mapped;
    };
    const Case cases[] = {
        {"zeros", "", PDF_STATUS_NOT_PDF},
        {"a document, then zeros", simpleDocument("<< /Title (t) >>"), PDF_STATUS_SYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / "huge.pdf";
        pdfprobe_test::writeFile(path, c.start);
        std::filesystem::resize_file(path, kHuge);  // a hole: no disk is used
        const std::u16string wide = path.u16string();
        for (const std::uint32_t flags : {0u, PDF_READ_WHOLE_FILE}) {
            PDFDocRequestW request;
            request.path = wide.c_str();
            request.flags = flags;
            PDFDocInfoW info;
            EXPECT_EQ(GetPDFDocInfoW(&request, &info), 0);
            // Read whole, it would take 3 GiB of memory: refused as a block that cannot be had.
            EXPECT_EQ(info.status, flags == 0 ? c.mapped : PDF_STATUS_OUT_OF_MEMORY);
            EXPECT_EQ(PDFIsPasswordValidW(&request), info.status);
        }
    }
}

}  // namespace
