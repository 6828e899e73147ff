/*
 * Checks encodeFrame and decodeFrame against datagrams put together field by field. Comparing with
 * fixed bytes matters because a round trip alone would still pass if both functions changed their
 * layout in the same way. A datagram is a 48-byte header followed by the data and, for a send, a
 * title. The header states the length of what follows, and decoding requires it to match exactly.
 * Malformed input yields ERROR_INVALID_DATA and no frame.
 */
#include "wire.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "testing/byte_builder.h"

namespace {

using platform::window::decodeFrame;
using platform::window::encodeFrame;
using platform::window::Frame;
using platform::window::FrameKind;
using testing_support::ByteBuilder;

// A Post header built by hand, to pin the byte layout.
ByteBuilder header(std::uint16_t version, std::uint16_t kind, std::uint32_t data_length) {
    ByteBuilder b;
    b.u32(0x4D574C46);  // "FLWM"
    // In order: version, kind, target, message, status and data length. With the magic that makes
    // 24 bytes.
    b.u16(version).u16(kind).u32(0x10004).u32(0xC001).u32(0).u32(data_length);
    // wparam, lparam and one more 64-bit field, which bring the header to 48 bytes.
    b.u64(2).u64(0x68).u64(0);
    return b;
}

TEST(WireFrame, LayoutAndRoundTrip) {
    // Kind 2 is a send, and the length 3 matches the three bytes added next.
    ByteBuilder b = header(1, 2, 3);
    b.u8(1).u8(2).u8(3);
    const auto frame = decodeFrame(b.data().data(), b.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind, FrameKind::Send);
    EXPECT_EQ(frame->target, 0x10004u);
    EXPECT_EQ(frame->message, 0xC001u);
    EXPECT_EQ(frame->wparam, 2u);
    EXPECT_EQ(frame->lparam, 0x68);
    EXPECT_EQ(frame->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(encodeFrame(*frame), b.data());
}

// A send's title condition follows its data; the status field holds its length.
TEST(WireFrame, ASendCarriesItsTitleAfterItsData) {
    Frame send;
    send.kind = FrameKind::Send;
    send.target = 0x10004;
    send.message = 0x4A;  // WM_COPYDATA
    send.data = {1, 2, 3};
    send.title = "Listener";
    const auto bytes = encodeFrame(send);
    ByteBuilder b;
    // The status field holds the title's length, 8, and the data length counts both parts: 3 + 8 =
    // 11.
    b.u32(0x4D574C46).u16(1).u16(2).u32(0x10004).u32(0x4A).u32(8).u32(11);
    b.u64(0).u64(0).u64(0).u8(1).u8(2).u8(3).text("Listener");
    EXPECT_EQ(bytes, b.data());
    const auto frame = decodeFrame(bytes.data(), bytes.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(frame->title, "Listener");
    // On the wire this field was 8. Decoding uses it to split the 11 bytes into 3 of data and 8 of
    // title, then hands it back as 0.
    EXPECT_EQ(frame->status, 0u);
    // A title longer than the data is malformed.
    ByteBuilder longer;
    // Claims a title of 4 bytes within 3 bytes of data. Without a check, 3 - 4 would wrap round to
    // a huge unsigned length.
    longer.u32(0x4D574C46).u16(1).u16(2).u32(0x10004).u32(0x4A).u32(4).u32(3);
    longer.u64(0).u64(0).u64(0).u8(1).u8(2).u8(3);
    const auto refused = decodeFrame(longer.data().data(), longer.size());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ERROR_INVALID_DATA);
}

TEST(WireFrame, RejectsMalformedDatagrams) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Each case spoils one thing in an otherwise well-formed datagram. The oversized one really
    // carries its 200000 bytes, so only the limit can refuse it and not a length mismatch.
    std::vector<Case> cases = {
        {"empty", {}},
        {"version 2", header(2, 1, 0).data()},
        {"kind 0", header(1, 0, 0).data()},
        {"kind 4", header(1, 4, 0).data()},
        {"data shorter than said", header(1, 1, 4).fill(3).data()},
        {"data longer than said", header(1, 1, 2).fill(3).data()},
        {"data over the limit", header(1, 2, 200000).fill(200000).data()},
    };
    // 47 bytes, one short of a full header. The stated data length is 0, so nothing else is wrong.
    auto short_header = header(1, 1, 0).data();
    short_header.pop_back();
    cases.push_back({"short header", short_header});
    auto bad_magic = header(1, 1, 0).data();
    // The magic is stored low byte first, so this replaces its 'F'.
    bad_magic[0] = 'X';
    cases.push_back({"magic", bad_magic});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case data() may be null, so decodeFrame has to look at the size before it
        // reads.
        const auto frame = decodeFrame(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error(), ERROR_INVALID_DATA);
    }
}

}  // namespace
