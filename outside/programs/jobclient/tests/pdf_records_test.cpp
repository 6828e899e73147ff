// The records of PDF jobs read back the way the job server reads them.
#include "jobclient/pdf_records.h"

#include <gtest/gtest.h>

#include "pdf/pdf_settings.h"
#include "pdf/pdf_translator.h"

namespace {

using namespace jobclient;

TEST(PdfRecords, OptionsAndOutputTypeAsTheServerReadsThem) {
    spoolhost::CPDFSettings settings;
    settings.Load(pdf::pdfOptions(u"/tmp/out put.pdf"));
    EXPECT_EQ(settings.OutputTarget(), u"/tmp/out put.pdf");
    const auto block = pdf::printSettingsFor(pdf::kOutputPdf);
    // The size is asserted, not just expected, so that the index below is within the block.
    ASSERT_EQ(block.size(), 2583u);
    EXPECT_EQ(block[264], 2);
}

TEST(PdfRecords, LinksAndTargetsAtTheirOffsets) {
    JobFileWriter w;
    // A new writer already holds the file header, so the record under test begins at this offset
    // rather than at 0.
    const std::size_t start = w.bytes().size();
    const pdf::LinkTarget web{.type = "URL", .file = "example.com/a b"};
    pdf::linkStart(w, u"Top", &web);
    const std::vector<std::uint8_t> r(w.bytes().begin() + static_cast<std::ptrdiff_t>(start),
                                      w.bytes().end());
    ASSERT_EQ(r[0], pdf::kCodeLinkStart);
    EXPECT_EQ(r[6], 0x80);             // a target block follows the name
    EXPECT_EQ(r[11] | r[12] << 8, 3);  // name length
    EXPECT_EQ(r[13], 'T');             // the name
    // The block starts right after the name, whose three characters take two bytes each: 13 + 6 =
    // 19.
    const std::span<const std::uint8_t> block(r.data() + 13 + 6, 960);
    EXPECT_EQ(spoolhost::linkTargetText(block), "http://example.com/a%20b");

    const std::size_t target = w.bytes().size();
    pdf::linkTarget(w, u"Top");
    // The pointer is taken after the write, as a growing buffer may move; the offset noted before
    // it stays good.
    const std::uint8_t* t = w.bytes().data() + target;
    EXPECT_EQ(t[0], pdf::kCodeLinkTarget);
    EXPECT_EQ(t[6], 3);
    EXPECT_EQ(t[12] | t[13] << 8, 3);
    EXPECT_EQ(t[14], 'T');
}

}  // namespace
