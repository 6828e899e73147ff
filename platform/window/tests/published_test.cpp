// The layout of the file in which a window's process publishes its class, title and style.
#include "published.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "testing/byte_builder.h"

namespace {

using platform::window::decodeInfo;
using platform::window::encodeInfo;
using platform::window::kMaxInfoSize;
using platform::window::WindowInfo;
using testing_support::ByteBuilder;

// Writes the bytes field by field instead of calling encodeInfo, so a layout change made in both
// encoder and decoder is still noticed. The title length is passed separately to let a test make
// it disagree with the title.
ByteBuilder facts(std::uint16_t version, const std::string& class_name, const std::string& title,
                  std::uint32_t title_length) {
    ByteBuilder b;
    b.u32(0x49574C46);  // "FLWI"
    b.u16(version).u16(static_cast<std::uint16_t>(class_name.size()));
    b.u32(0x90000000).u32(4242).u32(title_length);
    b.text(class_name).text(title);
    return b;
}

TEST(PublishedInfo, LayoutAndRoundTrip) {
    const ByteBuilder b = facts(1, "Server", "Spool Host Zeta", 15);
    const auto info = decodeInfo(b.data().data(), b.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->style, 0x90000000u);
    EXPECT_EQ(info->process_id, 4242u);
    EXPECT_EQ(info->class_name, "Server");
    EXPECT_EQ(info->title, "Spool Host Zeta");
    // Encoding has to give back the very bytes built by hand, which fixes the layout in both
    // directions.
    EXPECT_EQ(encodeInfo(*info), b.data());
}

TEST(PublishedInfo, RejectsWhatIsNotAWindowsFacts) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Both lengths must account for the file exactly, neither more nor less. With 0xFFFFFFFF a
    // 32-bit sum of the 20-byte header, 6 and the length would wrap to 25, less than the 30 bytes
    // present. In the last case the lengths agree, so only the size limit can refuse it.
    std::vector<Case> cases = {
        {"empty", {}},
        {"version 2", facts(2, "Server", "Zeta", 4).data()},
        {"title longer than said", facts(1, "Server", "Zeta", 3).data()},
        {"title shorter than said", facts(1, "Server", "Zeta", 5).data()},
        {"title length past any file", facts(1, "Server", "Zeta", 0xFFFFFFFF).data()},
        {"over the size limit",
         facts(1, "Server", std::string(kMaxInfoSize, 'z'), kMaxInfoSize).data()},
    };
    // With both strings empty only the header remains, and one byte less cuts into its last field.
    auto header_only = facts(1, "", "", 0).data();
    header_only.pop_back();
    cases.push_back({"short header", header_only});
    auto bad_magic = facts(1, "Server", "Zeta", 4).data();
    bad_magic[0] = 'X';
    cases.push_back({"magic", bad_magic});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = decodeInfo(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(info);
        EXPECT_EQ(info.error(), ERROR_INVALID_DATA);
    }
}

// A title too long for the file is published cut short, and the file is still sound.
TEST(PublishedInfo, ALongTitleIsCutToTheLimit) {
    const WindowInfo info{0, 1, "Recorder", std::string(kMaxInfoSize * 2, 't')};
    const auto bytes = encodeInfo(info);
    EXPECT_EQ(bytes.size(), kMaxInfoSize);
    const auto back = decodeInfo(bytes.data(), bytes.size());
    // Decoding succeeds only if the stored title length is that of the shortened title. The class
    // name is kept whole, so the title alone gives way.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->class_name, "Recorder");
    EXPECT_EQ(back->title, info.title.substr(0, back->title.size()));
}

}  // namespace
