/*
 * Writes sizes and bytes through vecwriter::Srv2Output into a host stream and compares the exact
 * bytes that arrive.
 */
#include "output.h"

#include <gtest/gtest.h>

#include "cvthost/host.h"

namespace {

std::vector<std::uint8_t> sizeBytes(std::uint32_t v) {
    cvthost::ConverterHost host;
    const WcvtStream stream = host.newStream();
    vecwriter::Srv2Output out(*host.services(), stream);
    out.SRV2WriteVarSize(v);
    EXPECT_EQ(out.code(), kWcvtOk);
    return *host.streamBytes(stream);
}

}  // namespace

TEST(Srv2Output, VariableSizes) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(sizeBytes(254), (Bytes{254}));
    EXPECT_EQ(sizeBytes(255), (Bytes{0xFF, 0xFF, 0x00}));
    EXPECT_EQ(sizeBytes(0x7FFF), (Bytes{0xFF, 0xFF, 0x7F}));
    // From 0x8000 up a size takes two words after the 0xFF, the high one first with its top bit
    // set: 40000 is 0x9C40, so 0x8000 and then 0x9C40.
    EXPECT_EQ(sizeBytes(40000), (Bytes{0xFF, 0x00, 0x80, 0x40, 0x9C}));
    EXPECT_EQ(sizeBytes(0x12345678), (Bytes{0xFF, 0x34, 0x92, 0x78, 0x56}));
}

TEST(Srv2Output, OpenSizeIsPatchedInPlace) {
    cvthost::ConverterHost host;
    const WcvtStream stream = host.newStream();
    vecwriter::Srv2Output out(*host.services(), stream);
    out.u8(7);
    const std::uint32_t at = out.openSize();
    EXPECT_EQ(*host.streamBytes(stream),
              (std::vector<std::uint8_t>{7, 0xFF, 0x00, 0x80, 0x01, 0x80}));
    out.u8(9);
    // The size was opened in the five-byte form, so the 3 fits over it and the 9 already written
    // behind it stays put.
    out.patchSize(at, 3);
    out.u8(10);
    EXPECT_EQ(*host.streamBytes(stream),
              (std::vector<std::uint8_t>{7, 0xFF, 0x00, 0x80, 0x03, 0x00, 9, 10}));
}

TEST(Srv2Output, FirstFailureSticks) {
    cvthost::ConverterHost host;
    // The host has made no stream here, so the first write fails; the second must leave that code
    // in place.
    vecwriter::Srv2Output out(*host.services(), 999);
    out.u8(1);
    out.u16(2);
    EXPECT_EQ(out.code(), cvthost::kHostBadStream);
}
