// Whole calls of the exported functions over files written by the tests, over the qpdf-made
// fixtures, and over the faults the reader must not repeat.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "info.h"
#include "pdf_builder.h"
#include "pdfprobe/pdfprobe.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using pdfprobe_test::PdfBuilder;
using pdfprobe_test::simpleDocument;
using pdfprobe_test::writeFile;

// The return value and the status are kept apart because they can disagree: a page of zero size
// gives result 1 together with PDF_STATUS_STRUCTURE.
struct Answer {
    std::int32_t result = 0;
    PDFDocInfoW info;
};

class DocumentTest : public testing::Test {
protected:
    // Tests that need the file again after probe(), for a password check or for pdfinfo, rely on
    // the default name and look for test.pdf in m_dir.
    std::filesystem::path write(const std::string& bytes, const std::string& name = "test.pdf") {
        const auto path = m_dir.path() / name;
        writeFile(path, bytes);
        return path;
    }

    static Answer probePath(const std::filesystem::path& path, std::uint32_t flags = 0,
                            const std::string& password = {}) {
        // The request holds bare pointers into this string and into the password, so both must
        // live until the call returns. The password goes with its length and may therefore contain
        // zero bytes.
        const std::u16string wide = path.u16string();
        PDFDocRequestW request;
        request.path = wide.c_str();
        request.flags = flags;
        request.password = reinterpret_cast<const std::uint8_t*>(password.data());
        request.password_length = static_cast<std::uint32_t>(password.size());
        Answer answer;
        answer.result = GetPDFDocInfoW(&request, &answer.info);
        return answer;
    }

    // Reads the bytes in both modes, which must agree, and gives the answer.
    Answer probe(const std::string& bytes, const std::string& password = {}) {
        const auto path = write(bytes);
        Answer mapped = probePath(path, 0, password);
        const Answer whole = probePath(path, PDF_READ_WHOLE_FILE, password);
        // These checks do not stop the test, so a difference between the modes is reported and the
        // caller's own checks still run. Fields not compared here, such as Author or the dates,
        // are seen by callers only as the call with flags 0 read them.
        EXPECT_EQ(mapped.result, whole.result);
        EXPECT_EQ(mapped.info.status, whole.info.status);
        EXPECT_EQ(mapped.info.Title, whole.info.Title);
        EXPECT_EQ(mapped.info.page_count, whole.info.page_count);
        EXPECT_EQ(mapped.info.page_width, whole.info.page_width);
        EXPECT_EQ(mapped.info.page_height, whole.info.page_height);
        return mapped;
    }

    // The password check returns its status directly, with no info structure to fill. Flags stay
    // at their default here.
    static PDFDocStatus passwordStatus(const std::filesystem::path& path,
                                       const std::string& password) {
        const std::u16string wide = path.u16string();
        PDFDocRequestW request;
        request.path = wide.c_str();
        request.password = reinterpret_cast<const std::uint8_t*>(password.data());
        request.password_length = static_cast<std::uint32_t>(password.size());
        return PDFIsPasswordValidW(&request);
    }

    testing_support::TempDir m_dir;
    // Dates become midnight in the local time zone, so the expected numbers in these tests hold
    // only with TZ fixed at UTC.
    testing_support::ScopedEnv m_tz{"TZ", "UTC"};
};

TEST_F(DocumentTest, ReadsTheInformationOfADocument) {
    // Three ways of writing a string are covered. Title escapes its inner parentheses. Subject is
    // a hex string whose FEFF mark announces UTF-16, big end first: 004A, 00FC and 0072 are J, u
    // with diaeresis and r. Author has no such mark, so its bytes go through PDFDocEncoding.
    const Answer a = probe(simpleDocument(
        "<< /Title (A \\(small\\) test) /Subject <FEFF004A00FC0072> /Author (\x80 \xA0 \x18)"
        " /Keywords (k) /Creator (c) /Producer (p)"
        " /CreationDate (D:20200315123000+02'00') /ModDate (D:20211231) >>"));
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.info.status, PDF_STATUS_OK);
    EXPECT_EQ(a.info.Title, u"A (small) test");
    EXPECT_EQ(a.info.Subject, u"J\u00FCr");
    // PDFDocEncoding: bullet, euro sign, breve.
    EXPECT_EQ(a.info.Author, u"\u2022 \u20AC \u02D8");
    EXPECT_EQ(a.info.Keywords, u"k");
    EXPECT_EQ(a.info.Creator, u"c");
    EXPECT_EQ(a.info.Producer, u"p");
    // The time 12:30 and the offset +02'00' are both dropped; only the named day counts.
    EXPECT_EQ(a.info.creation_date, 1584230400);  // 2020-03-15 00:00 UTC
    // A date without a time part is read too: 2021-12-31 00:00 UTC.
    EXPECT_EQ(a.info.modification_date, 1640908800);
    EXPECT_EQ(a.info.page_count, 1);
    EXPECT_EQ(a.info.page_width, 612);
    EXPECT_EQ(a.info.page_height, 792);
    EXPECT_EQ(a.info.version_major, 1);
    EXPECT_EQ(a.info.version_minor, 4);
}

TEST_F(DocumentTest, NarrowFunctionsUseWindows1252) {
    // The path is Windows-1252 text: 0xE9 is e with acute accent.
    const auto path = write(simpleDocument("<< /Title (\x80 caf\xE9 \x8D) >>"), "caf\u00E9.pdf");
    // Stops here if the file was not created under this name; the narrow call below could then
    // only fail to open it.
    ASSERT_TRUE(std::filesystem::exists(path));
    PDFDocRequestA request;
    // Only the last part of the name is spelled in Windows-1252, so the temporary directory's own
    // path must have the same bytes in both encodings, as plain ASCII does. The string must
    // outlive both calls that use the request.
    const std::string narrow = (m_dir.path() / "caf").string() + "\xE9.pdf";
    request.path = narrow.c_str();
    PDFDocInfoA info;
    EXPECT_EQ(GetPDFDocInfoA(&request, &info), 1);
    EXPECT_EQ(info.status, PDF_STATUS_OK);
    // Bullet and euro have Windows-1252 bytes; the left double quotation mark (PDFDocEncoding 0x8D)
    // becomes 0x93.
    EXPECT_EQ(info.Title, "\x95 caf\xE9 \x93");
    EXPECT_EQ(info.page_width, 612);
    EXPECT_EQ(PDFIsPasswordValidA(&request), PDF_STATUS_OK);
}

TEST(DocumentDates, AreLocalMidnightOfTheNamedDay) {
    // This test does not use the fixture, so it sets its own zone: five hours behind UTC, or four
    // from the second Sunday in March to the first Sunday in November. In 2020 summer time began
    // on 8 March, so 15 March falls in it and 15 January does not.
    testing_support::ScopedEnv tz("TZ", "EST5EDT,M3.2.0,M11.1.0");
    struct Case {
        const char* text;
        std::int64_t want;
    };
    // The first want is 1584230400, midnight UTC of 15 March, plus 4 * 3600. Zero is the answer
    // for text that gives no usable date: no month and day, month 13, no "D:" in front, or nothing
    // at all. 1 June 1970 gives 0 as well, although its midnight would be a positive number. A day
    // past the end of its month is not refused but carried over.
    const Case cases[] = {
        {"D:20200315123000+02'00'", 1584244800},  // daylight saving time: midnight is 04:00 UTC
        {"D:20200115", 1579064400},               // standard time: 05:00 UTC
        {"D:20200230", 1583038800},               // 30 February rolls over to 1 March
        {"D:19700601", 0},
        {"D:2020", 0},
        {"D:20201301", 0},
        {"20200315", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        pdfprobe::CPDFTextString text;
        text.set(pdfprobe::CPDFString(c.text));
        EXPECT_EQ(pdfprobe::dateToLocalMidnight(text), c.want);
    }
    // A date stored as UTF-16 text is not read.
    pdfprobe::CPDFTextString wide;
    // The length is passed because the text contains zero bytes, where a plain C string would end.
    // An octal escape takes at most three digits, so \0002 is a zero byte followed by the
    // character 2.
    wide.set(pdfprobe::CPDFString(
        std::string("\xFE\xFF\0D\0:\0002\0000\0002\0000\0000\0001\0000\0001", 18)));
    EXPECT_EQ(pdfprobe::dateToLocalMidnight(wide), 0);
}

TEST_F(DocumentTest, ReportsFilesItCannotRead) {
    PDFDocInfoW info;
    // A marker value: the two calls with a null argument must return 0 without writing to the
    // structure, so 77 has to survive them.
    info.status = 77;
    EXPECT_EQ(GetPDFDocInfoW(nullptr, &info), 0);
    PDFDocRequestW request;
    EXPECT_EQ(GetPDFDocInfoW(&request, nullptr), 0);
    EXPECT_EQ(info.status, 77u);
    // With both pointers given but no path set, the fault is now written to the structure as well
    // as shown by the return value.
    EXPECT_EQ(GetPDFDocInfoW(&request, &info), 0);
    EXPECT_EQ(info.status, PDF_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(PDFIsPasswordValidW(&request), PDF_STATUS_BAD_ARGUMENT);
    // The password check can report even a null request, since its status is the return value.
    EXPECT_EQ(PDFIsPasswordValidW(nullptr), PDF_STATUS_BAD_ARGUMENT);

    // Keeps the other files clear of the size check, which would otherwise answer before their
    // contents are looked at.
    const std::string padding(200, ' ');
    struct Case {
        const char* name;
        std::string bytes;
        PDFDocStatus want;
    };
    // The first file has 9 + 118 = 127 bytes and a good header, yet the size is what gets
    // reported, so size is judged before the missing end mark. The last one passes both the size
    // and header checks and fails only for want of that mark.
    const Case cases[] = {
        {"127 bytes", "%PDF-1.4\n" + std::string(118, ' '), PDF_STATUS_BAD_SIZE},
        {"PostScript", "%!PS-Adobe-3.0\n" + padding, PDF_STATUS_POSTSCRIPT},
        {"other text", "Hello\n" + padding, PDF_STATUS_NOT_PDF},
        {"no end of file mark", "%PDF-1.4\n" + padding, PDF_STATUS_SYNTAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = probe(c.bytes);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(a.info.status, c.want);
        // Reads the test.pdf that probe() has just written; the password check must give the same
        // reason as the full call.
        EXPECT_EQ(passwordStatus(m_dir.path() / "test.pdf", ""), c.want);
    }
    EXPECT_EQ(probePath(m_dir.path() / "missing.pdf").info.status, PDF_STATUS_CANNOT_OPEN);
    // A directory is refused with the same status as a missing file.
    EXPECT_EQ(probePath(m_dir.path()).info.status, PDF_STATUS_CANNOT_OPEN);
}

// Page trees, dictionaries and cross-reference chains that an earlier reader got wrong.
TEST_F(DocumentTest, WalksPageTreesToTheFirstLeafPage) {
    struct Case {
        const char* name;
        std::vector<std::string> objects;  // objects 2 up; 1 is the catalog
        PDFDocStatus status;
        std::int32_t width, height;
    };
    // A page without a /MediaBox takes the one of its nearest ancestor that has one. Sizes are
    // differences of the corners with the fraction cut off: [10 20 110.9 220.5] is 100.9 by 200.5
    // and gives 100 and 200. A box of zero size is a structure fault, while no box anywhere on the
    // way down is a syntax fault. The node that lists itself as its kid must end in an error and
    // not in an endless walk.
    const Case cases[] = {
        {"media box of the root above an intermediate node",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 3 0 R >>"},
         PDF_STATUS_OK,
         300,
         400},
        {"first page, not the last size set",
         {"<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 150] >>",
          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 250] >>"},
         PDF_STATUS_OK,
         100,
         150},
        {"an empty first subtree is passed",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 110.9 220.5] >>"},
         PDF_STATUS_OK,
         100,
         200},
        {"a box set further down wins",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 500 600] >>",
          "<< /Type /Page /Parent 3 0 R >>"},
         PDF_STATUS_OK,
         500,
         600},
        {"unknown values passed over whole",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /Annots [<< /Contents (x >> y % z) >>] /Group << /S "
          "/Transparency >>"
          " /MediaBox [0 0 10 20] >>"},
         PDF_STATUS_OK,
         10,
         20},
        {"a page of zero size",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>"},
         PDF_STATUS_STRUCTURE,
         0,
         0},
        {"a page without any size",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"},
         PDF_STATUS_SYNTAX,
         0,
         0},
        {"a wrong parent",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 1 0 R >>"},
         PDF_STATUS_SYNTAX,
         0,
         0},
        {"a node that holds itself",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
         PDF_STATUS_SYNTAX,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder pdf;
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // The object at index 0 becomes object 2, the page tree root named by the catalog, and the
        // next is object 3. The references written in the table depend on this numbering.
        for (std::size_t i = 0; i < c.objects.size(); ++i)
            pdf.object(static_cast<int>(i) + 2, c.objects[i]);
        pdf.finish("/Root 1 0 R");
        const Answer a = probe(pdf.text());
        // The call returns 1 even in the cases whose page size cannot be found; only the status
        // tells them apart. The page count is filled in as well, and since one case has two pages
        // the check is for at least 1.
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.info.status, c.status);
        EXPECT_GE(a.info.page_count, 1);
        EXPECT_EQ(a.info.page_width, c.width);
        EXPECT_EQ(a.info.page_height, c.height);
        if (c.status == PDF_STATUS_OK) {
            // The size is the first page's, as pdfinfo reports it.
            const testing_support::ToolRun info =
                testing_support::runTool("pdfinfo '" + (m_dir.path() / "test.pdf").string() + "'");
            ASSERT_EQ(info.status, 0) << info.output;
            const std::size_t at = info.output.find("Page size:");
            ASSERT_NE(at, std::string::npos) << info.output;
            double width = 0, height = 0;
            // A blank in the format matches a run of blanks of any length, so the column padding
            // in the tool's output does not matter. Both numbers must be read, hence 2.
            ASSERT_EQ(
                std::sscanf(info.output.c_str() + at, "Page size: %lf x %lf", &width, &height), 2)
                << info.output;
            // Cut like the reader's own result, so a reported 100.9 compares as 100.
            EXPECT_EQ(static_cast<std::int32_t>(width), c.width);
            EXPECT_EQ(static_cast<std::int32_t>(height), c.height);
        }
    }
}

TEST_F(DocumentTest, DeepPageTreesEndInASyntaxError) {
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Objects 2 to 201 are nodes with one kid each, and object 202 is the page. The parent and kid
    // links all agree and the page has a box, so the depth is what the reader has to object to.
    const int levels = 200;
    for (int n = 2; n < 2 + levels; ++n) {
        // The root, object 2, is the one node without a /Parent; object 3 names 2, object 4 names
        // 3, and so on.
        const std::string parent = n == 2 ? "" : " /Parent " + std::to_string(n - 1) + " 0 R";
        pdf.object(n, "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1" +
                          parent + " >>");
    }
    pdf.object(2 + levels, "<< /Type /Page /Parent " + std::to_string(1 + levels) +
                               " 0 R /MediaBox [0 0 1 1] >>");
    pdf.finish("/Root 1 0 R");
    const Answer a = probe(pdf.text());
    EXPECT_EQ(a.info.status, PDF_STATUS_SYNTAX);
}

TEST_F(DocumentTest, ReadsInformationDictionariesWhole) {
    // Each entry before /Title is a trap for a reader that searches for text. The % and >> in
    // /Custom belong to a string, so they start no comment and close no dictionary. The ] inside
    // (]) closes no array. /Title is found only if all of these were passed over exactly.
    const Answer a = probe(simpleDocument(
        "<< /Trapped /False /Custom (100% >> sure) /Nested << /Producer (wrong) /Deep [[(])]] >>"
        " /Title (right) >>"));
    EXPECT_EQ(a.info.status, PDF_STATUS_OK);
    EXPECT_EQ(a.info.Title, u"right");
    // The /Producer inside /Nested belongs to that dictionary and must not be taken for the
    // document's.
    EXPECT_EQ(a.info.Producer, u"");

    // The brackets balance, so the nesting depth is the only objection. Here the call returns 0,
    // unlike for faults met while looking for the page size.
    const Answer deep =
        probe(simpleDocument("<< /Deep " + std::string(500, '[') + std::string(500, ']') + " >>"));
    EXPECT_EQ(deep.result, 0);
    EXPECT_EQ(deep.info.status, PDF_STATUS_SYNTAX);
}

TEST_F(DocumentTest, FollowsCrossReferenceSectionsNewestFirst) {
    // The second finish() adds a newer cross-reference section with a /Prev to the first. Object 4
    // is then listed twice, and the entry in the newer section has to win.
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R >>")
        .object(4, "<< /Title (old) >>")
        .finish("/Root 1 0 R /Info 4 0 R")
        .object(4, "<< /Title (new) >>")
        .finish("/Root 1 0 R /Info 4 0 R");
    const Answer a = probe(pdf.text());
    EXPECT_EQ(a.info.status, PDF_STATUS_OK);
    EXPECT_EQ(a.info.Title, u"new");

    // A /Prev that points back at its own section is stopped.
    std::string looped = pdf.text();
    // The leading newline in the pattern keeps it from matching inside "startxref"; adding 1 steps
    // over that newline to the x of xref.
    const std::size_t last_xref = looped.rfind("\nxref\n") + 1;
    const std::size_t prev = looped.rfind("/Prev ");
    // 6 is the length of "/Prev ", so the search starts at the number and finds the blank behind
    // it.
    const std::size_t prev_end = looped.find(' ', prev + 6);
    // The new offset may have a different number of digits. That moves only what follows /Prev;
    // the section itself starts earlier, so last_xref stays right. The position of startxref does
    // move, which is why it is looked up after this step.
    looped.replace(prev + 6, prev_end - prev - 6, std::to_string(last_xref));
    const std::size_t startxref = looped.rfind("startxref\n") + 10;
    // The reader starts at the section whose /Prev now names that same section, so following the
    // chain would never end without a check.
    looped.replace(startxref, looped.find('\n', startxref) - startxref, std::to_string(last_xref));
    const Answer loop = probe(looped);
    // A broken chain fails the whole call, so the result is 0.
    EXPECT_EQ(loop.result, 0);
    EXPECT_EQ(loop.info.status, PDF_STATUS_SYNTAX);
}

TEST_F(DocumentTest, ReportsCrossReferenceStreamsAsUnreadableStructure) {
    std::string text = "%PDF-1.5\n";
    // The offset of object 1, right behind the 9-byte header, which startxref must give for the
    // reader to find the stream.
    const std::size_t xref = text.size();
    text +=
        "1 0 obj\n<< /Type /XRef /Size 2 /W [1 2 1] /Root 2 0 R /Length 0 "
        ">>\nstream\n\nendstream\nendobj\n";
    // Without the 100 newlines the file would have 119 bytes and be refused for its size before
    // the stream was looked at.
    text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n" + std::string(100, '\n');
    const auto path = write(text);
    const Answer a = probePath(path);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.info.status, PDF_STATUS_STRUCTURE);
    // The password check answers 11 for any trailer it cannot judge.
    EXPECT_EQ(passwordStatus(path, "any"), PDF_STATUS_WRONG_PASSWORD);
}

TEST_F(DocumentTest, PageTreeRootWithoutPagesIsAStructureFault) {
    PdfBuilder pdf;
    // A page tree that is present but has no page is a structure fault; below, a catalog with no
    // /Pages entry is a syntax fault.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [] /Count 0 >>")
        .finish("/Root 1 0 R");
    EXPECT_EQ(probe(pdf.text()).info.status, PDF_STATUS_STRUCTURE);
    PdfBuilder no_pages;
    no_pages.object(1, "<< /Type /Catalog >>")
        .object(2, "(padding padding padding padding)")
        .finish("/Root 1 0 R");
    EXPECT_EQ(probe(no_pages.text()).info.status, PDF_STATUS_SYNTAX);
}

TEST_F(DocumentTest, NarrowCallCopiesOnlyTheStatusOfAFailedCall) {
    PdfBuilder pdf;
    // The zero box makes the call return 1 with a status other than OK, the case in which a wide
    // result is partly filled.
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>")
        .finish("/Root 1 0 R");
    const auto path = write(pdf.text());
    const std::string narrow = path.string();
    PDFDocRequestA request;
    request.path = narrow.c_str();
    PDFDocInfoA info;
    EXPECT_EQ(GetPDFDocInfoA(&request, &info), 1);
    EXPECT_EQ(info.status, PDF_STATUS_STRUCTURE);
    // The wide call does report a page count for such a file, as the page tree test shows. The
    // narrow one leaves this field and the version at their defaults, so its callers must look at
    // the status and not only at the return value.
    EXPECT_EQ(info.page_count, 0);
    EXPECT_EQ(info.version_major, 0);
    EXPECT_EQ(info.creation_date, 0);
}

// Encrypted files made by qpdf from source.pdf (see fixtures/make_fixtures.py).
TEST_F(DocumentTest, OpensEncryptedDocumentsWithTheirPasswords) {
    struct Case {
        const char* file;
        const char* password;
        // Whether the password decrypts the strings. This is separate from password_status, since
        // a password may open the strings and still be turned down by the password check.
        bool strings_read;
        PDFDocStatus info_status;
        PDFDocStatus password_status;
    };
    // A wrong password does not fail the information call: its status is OK and only the strings
    // are missing. In rc4-128-no-extract.pdf the user password reads the strings, yet the password
    // check accepts only the owner's. An unencrypted file accepts any password. For the AES files
    // the two functions differ too: one reports unsupported encryption, the other a wrong
    // password.
    const Case cases[] = {
        {"source.pdf", "anything", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-40.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-40.pdf", "owner", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-40.pdf", "wrong", false, PDF_STATUS_OK, PDF_STATUS_WRONG_PASSWORD},
        {"rc4-128.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-128.pdf", "owner", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-128.pdf", "", false, PDF_STATUS_OK, PDF_STATUS_WRONG_PASSWORD},
        {"rc4-128-empty-user.pdf", "", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-128-no-extract.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_WRONG_PASSWORD},
        {"rc4-128-no-extract.pdf", "owner", true, PDF_STATUS_OK, PDF_STATUS_OK},
        // Without /ID the keys are made with an empty one, as pdfinfo and qpdf read such a file.
        {"rc4-128-no-id.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-128-no-id.pdf", "owner", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"rc4-128-no-id.pdf", "wrong", false, PDF_STATUS_OK, PDF_STATUS_WRONG_PASSWORD},
        {"v4-rc4.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"v4-rc4-cleartext-metadata.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"v4-identity-strings.pdf", "user", true, PDF_STATUS_OK, PDF_STATUS_OK},
        {"aes-128.pdf", "user", false, PDF_STATUS_UNSUPPORTED_ENCRYPTION,
         PDF_STATUS_WRONG_PASSWORD},
        {"aes-256.pdf", "user", false, PDF_STATUS_UNSUPPORTED_ENCRYPTION,
         PDF_STATUS_WRONG_PASSWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " with \"" << c.password << "\"");
        const std::filesystem::path path = std::filesystem::path(PDFPROBE_FIXTURES) / c.file;
        for (std::uint32_t flags : {0u, PDF_READ_WHOLE_FILE}) {
            const std::u16string wide = path.u16string();
            const std::string password = c.password;
            PDFDocRequestW request;
            request.path = wide.c_str();
            request.flags = flags;
            request.password = reinterpret_cast<const std::uint8_t*>(password.data());
            request.password_length = static_cast<std::uint32_t>(password.size());
            PDFDocInfoW info;
            // Marker values that show whether the call wrote to these fields or left them alone.
            info.Title = u"untouched";
            info.creation_date = 42;
            const std::int32_t result = GetPDFDocInfoW(&request, &info);
            EXPECT_EQ(info.status, c.info_status);
            // Uses the same request, flags included, so the password check is run in both read
            // modes as well.
            EXPECT_EQ(PDFIsPasswordValidW(&request), c.password_status);
            // For unsupported encryption the call fails as a whole, and the remaining fields are
            // not checked.
            if (c.info_status != PDF_STATUS_OK) {
                EXPECT_EQ(result, 0);
                continue;
            }
            EXPECT_EQ(result, 1);
            // PDF encryption covers strings and streams but not numbers, so the page count and
            // size are right even with a wrong password.
            EXPECT_EQ(info.page_count, 1);
            EXPECT_EQ(info.page_width, 595);
            EXPECT_EQ(info.page_height, 842);
            if (c.strings_read) {
                EXPECT_EQ(info.Title, u"Probe fixture");
                // An indirect string, decrypted with its own object number.
                EXPECT_EQ(info.Author, u"Indirect author");
                EXPECT_EQ(info.Subject, u"\u00C4\u00DF");
                // 2021-07-04 00:00 UTC, which again depends on the fixture's time zone.
                EXPECT_EQ(info.creation_date, 1625356800);
            } else {
                // Strings that cannot be decrypted are neither cleared nor filled with garbage:
                // the caller's earlier contents remain. A structure used for several files would
                // keep the values of the previous one.
                EXPECT_EQ(info.Title, u"untouched");
                EXPECT_EQ(info.creation_date, 42);
            }
        }
    }
}

TEST_F(DocumentTest, PasswordsLongerThan32BytesAreCut) {
    const std::filesystem::path path = std::filesystem::path(PDFPROBE_FIXTURES) / "rc4-128.pdf";
    // The password is padded to 32 bytes: "user" then the padding string's first 28 bytes.
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length. Without it the text would end
    // at the first \x00 in the padding.
    const std::string padded =
        "user\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE"s;
    // Guards the literal: 4 bytes of "user" and 28 of padding. With any other length the next
    // check would not test the cut at 32.
    ASSERT_EQ(padded.size(), 32u);
    EXPECT_EQ(passwordStatus(path, padded + "trailing bytes"), PDF_STATUS_OK);
    // After the cut this is "user" and 28 times x, where the right password has the padding bytes,
    // so it must not fit.
    EXPECT_EQ(passwordStatus(path, "user" + std::string(40, 'x')), PDF_STATUS_WRONG_PASSWORD);
}

}  // namespace

namespace {

TEST_F(DocumentTest, JudgesEncryptionDictionaries) {
    // 64 hex digits make the 32 bytes expected of /O and /U in these revisions. The strings of 96
    // digits further down make 48 bytes.
    const std::string o = "<" + std::string(64, 'a') + ">", u = "<" + std::string(64, 'b') + ">";
    const std::string standard = "/Filter /Standard /P -4 /O " + o + " /U " + u;
    struct Case {
        std::string body;
        PDFDocStatus want;
    };
    // The order of the checks shows in the results. A 48-byte /O is malformed with /V 1, but with
    // /V 5 the version is refused first and the length does not matter. A missing /Filter is a
    // syntax error, a foreign one is unsupported. A /Length of 44 is no multiple of 8. With /V 4,
    // what counts is the filter that /StrF names: AESV2 merely defined under /CF does no harm
    // while strings use /Identity.
    const Case cases[] = {
        {"<< " + standard + " /V 1 /R 2 >>", PDF_STATUS_OK},
        {"<< " + standard + " /V 2 /R 3 /Length 128 >>", PDF_STATUS_OK},
        {"<< " + standard + " /V 2 /R 4 >>", PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< " + standard + " /V 2 /R 5 >>", PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< " + standard + " /V 3 /R 3 >>", PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< " + standard + " /V 2 /R 3 /Length 44 >>", PDF_STATUS_SYNTAX},
        {"<< /Filter /FooHandler /V 1 /R 2 >>", PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< /V 1 /R 2 >>", PDF_STATUS_SYNTAX},
        {"<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(96, 'a') + "> /U " + u + " >>",
         PDF_STATUS_SYNTAX},
        {"<< /Filter /Standard /V 1 /R 2 /O " + o + " /U " + u + " >>", PDF_STATUS_SYNTAX},
        // Later handlers have longer keys and hashes: they are unsupported, not malformed.
        {"<< /Filter /Standard /V 5 /R 6 /Length 256 /P -4 /O <" + std::string(96, 'a') + "> /U <" +
             std::string(96, 'b') + "> >>",
         PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< " + standard +
             " /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 >> >> /StrF /StdCF /StmF /StdCF >>",
         PDF_STATUS_UNSUPPORTED_ENCRYPTION},
        {"<< " + standard +
             " /V 4 /R 4 /CF << /StdCF << /CFM /AESV2 >> >> /StrF /Identity /StmF /Identity >>",
         PDF_STATUS_OK},
        {"<< " + standard +
             " /V 4 /R 4 /CF << /StdCF << /CFM /V2 >> >> /StrF /StdCF /StmF /StdCF >>",
         PDF_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        PdfBuilder pdf;
        // Object 5 is the encryption dictionary under test. The rest is a sound document, so a
        // status other than OK comes from that dictionary.
        pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
            .object(3, "<< /Type /Page /Parent 2 0 R >>")
            .object(4, "<< /Title (t) >>")
            .object(5, c.body)
            .finish(
                "/Root 1 0 R /Info 4 0 R /Encrypt 5 0 R /ID "
                "[<00112233445566778899AABBCCDDEEFF><00>]");
        const Answer a = probe(pdf.text(), "password");
        EXPECT_EQ(a.info.status, c.want);
        // None of the passwords fits these made-up hashes: the strings stay unread.
        if (c.want == PDF_STATUS_OK) {
            EXPECT_EQ(a.info.Title, u"");
        }
    }
}

TEST_F(DocumentTest, MissingOrEmptyIdsAreHashedAsEmpty) {
    const std::filesystem::path fixture = std::filesystem::path(PDFPROBE_FIXTURES) / "rc4-128.pdf";
    // Binary mode, since the offsets in the file hold only if no line end is converted.
    std::ifstream in(fixture, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const std::size_t id = original.find("/ID [");
    ASSERT_NE(id, std::string::npos);
    // One past the closing bracket, so end - id is the length of the whole entry.
    const std::size_t end = original.find(']', id) + 1;
    // Both replacements are exactly as long as the entry they replace: blanks alone, or the 10
    // characters of "/ID [<><>]" and blanks for the rest. The offsets in the cross-reference table
    // and after startxref therefore stay right. The original entry must have at least 10
    // characters, or the unsigned subtraction would wrap.
    for (const std::string& replacement :
         {std::string(end - id, ' '), "/ID [<><>]" + std::string(end - id - 10, ' ')}) {
        SCOPED_TRACE(replacement);
        // Each round starts from a fresh copy, so the second replacement is not applied on top of
        // the first.
        std::string changed = original;
        changed.replace(id, end - id, replacement);
        const Answer a = probe(changed, "user");
        // The keys were made with the real ID, so the password no longer fits; nothing is read
        // from outside the strings.
        EXPECT_EQ(a.result, 1);
        EXPECT_EQ(a.info.status, PDF_STATUS_OK);
        EXPECT_EQ(a.info.Title, u"");
        EXPECT_EQ(a.info.page_count, 1);
        EXPECT_EQ(passwordStatus(m_dir.path() / "test.pdf", "user"), PDF_STATUS_WRONG_PASSWORD);
    }
}

}  // namespace
