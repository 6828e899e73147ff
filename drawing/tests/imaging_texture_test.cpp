// The texture store, picture fills and device textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core_support.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "drawkit/texture.h"
#include "imaging/texture_analysis.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into memory from the library's own allocator. The tests pass such blocks to
// AddTexture and do not free them afterwards.
unsigned char* block(const Bytes& bytes) {
    auto* b = static_cast<unsigned char*>(dkWinMemAlloc(static_cast<DKULONG>(bytes.size())));
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
}

class Store : public ::testing::Test {
protected:
    // The store is shared by the whole process, so entries left behind would change the ids the
    // next test sees; several tests expect the first id to be 1. The loop relies on each deletion
    // taking the head entry out of the list.
    void TearDown() override {
        CTextureList* store = CDKBASE::GetTextureList();
        while (store->head) store->DeleteTextureAndData(store->head->id);
    }
    // Adds a 24-bit picture and checks the return code against result. The id starts at 0, so a
    // call that sets none gives 0 back. A file_id of -1 stands for no file.
    unsigned short add(const Bytes& rgb, int w, int h, const char* name = nullptr,
                       DKLONG file_id = -1, int result = 1) {
        unsigned short id = 0;
        char* n = name ? const_cast<char*>(name) : nullptr;
        EXPECT_EQ(
            CDKBASE::AddTexture(w, h, DKBMF_RGB24, 0, block(rgb), static_cast<DKULONG>(rgb.size()),
                                nullptr, 0, nullptr, n, 1, file_id, &id),
            result);
        return id;
    }
};

TEST_F(Store, IdentityByPictureByNameAndByFileId) {
    const Bytes red{255, 0, 0, 255, 0, 0}, blue{0, 0, 255, 0, 0, 255};
    const unsigned short first = add(red, 2, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(add(red, 2, 1), first);  // same pixels, no names: the first entry
    EXPECT_EQ(add(blue, 2, 1), 2);     // the newest id + 1
    // Named entries with different names stay apart even with equal pixels.
    const unsigned short a = add(red, 2, 1, "a.png");
    const unsigned short b = add(red, 2, 1, "b.png");
    EXPECT_NE(a, b);
    // A file id given to an existing picture moves to it from any other entry.
    const unsigned short c = add(blue, 2, 1, nullptr, 77);
    // Blue is already entry 2, so adding it again with a file id gives that entry the id and
    // creates no new one.
    EXPECT_EQ(c, 2);
    EXPECT_EQ(CDKBASE::GetTextureIDFromFileID(77), 2);
    // The newest entry with these pixels (b.png) takes the file id.
    EXPECT_EQ(add(red, 2, 1, nullptr, 77), b);
    EXPECT_EQ(CDKBASE::GetTextureIDFromFileID(77), b);
    // File id 77 has moved to b, so entry 2 must be back at -1; otherwise two entries would claim
    // the same file.
    EXPECT_EQ(CDKBASE::QueryTexture(2)->file_id, -1);
    // The store keeps its own copy of names.
    char name[] = "c.png";
    const unsigned short named = add(Bytes{1, 2, 3, 4, 5, 6}, 2, 1, name);
    // Changing the caller's buffer after the call shows whether the store merely kept the pointer:
    // the lookup by the old name would then fail.
    name[0] = 'x';
    EXPECT_EQ(CDKBASE::GetTextureIDFromFilename(const_cast<char*>("c.png")), named);
    // Entries keep their bits compressed when that succeeds.
    EXPECT_EQ(CDKBASE::QueryTexture(first)->compression, DKBMC_LZW1);
}

TEST_F(Store, CrcCollisionsAreCheckedAgainstTheBytes) {
    // Two different 1 × 1 pictures with the same CRC, found by search.
    const drawkit::imaging::Picture base{1, 1, DKBMF_RGB24, 0, {}, nullptr, 0};
    // Computes the CRC of a 1x1 picture with the given pixel. The other fields come from base, so
    // two results can differ through the pixel bytes alone.
    auto crcOf = [&](const Bytes& px) {
        drawkit::imaging::Picture p = base;
        p.data = px;
        return *drawkit::imaging::pictureCrc(p);
    };
    const Bytes first{10, 20, 30};
    const std::uint16_t target = crcOf(first);
    Bytes other;
    // The first byte is fixed at 11 while the target pixel starts with 10, so any match is a
    // different picture. The inner break leaves one loop; the test on other ends the outer one.
    for (int g = 0; g < 256 && other.empty(); ++g)
        for (int b = 0; b < 256; ++b) {
            const Bytes candidate{11, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
            if (crcOf(candidate) == target) {
                other = candidate;
                break;
            }
        }
    ASSERT_FALSE(other.empty());
    const unsigned short id1 = add(first, 1, 1);
    const unsigned short id2 = add(other, 1, 1);
    // Equal CRCs must not be enough to merge two pictures: an entry may be reused only after its
    // bytes have been compared.
    EXPECT_NE(id1, id2);
}

TEST_F(Store, IdsNeverWrapToZeroOrReuseLiveIds) {
    CTextureList* store = CDKBASE::GetTextureList();
    const unsigned short one = add(Bytes{1, 1, 1}, 1, 1);
    const unsigned short top = add(Bytes{2, 2, 2}, 1, 1);
    // The head is the newest entry, and 65535 is the largest unsigned short, so the newest id plus
    // 1 would wrap to 0.
    store->head->id = 65535;  // as after many additions
    EXPECT_EQ(one, 1);
    EXPECT_NE(top, 0);
    const unsigned short next = add(Bytes{3, 3, 3}, 1, 1);
    EXPECT_NE(next, 0);
    EXPECT_NE(next, 1);
    // Counting on from 65535 passes over 0 and the live id 1. Id 2 is free again because its
    // former holder was renumbered above.
    EXPECT_EQ(next, 2);
}

TEST_F(Store, QueriesAndDerivedEntries) {
    const unsigned short id = add(Bytes{0, 0, 0, 0, 0, 0}, 2, 1);
    // The start value is not black, so a query that writes nothing would fail the next check.
    DKULONG colour = 1;
    ASSERT_EQ(CDKBASE::QueryTextureDominantColor(id, &colour), 1);
    EXPECT_EQ(colour, 0u);  // black
    unsigned short inverted = 0;
    EXPECT_EQ(CDKBASE::TextureInvert(id, &inverted), 1);
    ASSERT_NE(inverted, 0);
    EXPECT_NE(inverted, id);
    ASSERT_EQ(CDKBASE::QueryTextureDominantColor(inverted, &colour), 1);
    EXPECT_EQ(colour, 0xFFFFFFu);  // white
    // The start value of 9 shows that a failed inversion writes 0 to the result instead of leaving
    // it alone.
    unsigned short missing = 9;
    EXPECT_EQ(CDKBASE::TextureInvert(999, &missing), 0);
    EXPECT_EQ(missing, 0);

    // Transparent index of a palette.
    Bytes palette{1, 2, 3, 0, 254, 253, 252, 0};
    unsigned short indexed = 0;
    // The palette length counts entries, not bytes: 2 here for 8 bytes of four-byte entries.
    ASSERT_EQ(CDKBASE::AddTexture(2, 1, DKBMF_PAL8, 0, block(Bytes{0, 1}), 2, block(palette), 2,
                                  nullptr, nullptr, 0, -1, &indexed),
              1);
    EXPECT_EQ(CDKBASE::QueryTexture(indexed)->QueryTranIdx(), 1);
    EXPECT_EQ(CDKBASE::IsPicture(indexed), 1);
    // A 24-bit picture without a palette has no transparent index and reports -1.
    EXPECT_EQ(CDKBASE::QueryTexture(id)->QueryTranIdx(), -1);

    // Use flags.
    CDKBASE::ResetTextureUseFlags();
    // After the reset this is the one entry marked as used, so the sweep keeps it and removes the
    // inverted picture.
    CDKBASE::GetTextureList()->SetUseFlag(id);
    CDKBASE::GetTextureList()->DeleteUnusedTextures();
    EXPECT_NE(CDKBASE::QueryTexture(id), nullptr);
    EXPECT_EQ(CDKBASE::QueryTexture(inverted), nullptr);
}

TEST(FillTexture, KindsAndAnchors) {
    const Bytes pixels{1, 2, 3, 4};  // 2 × 2 grey
    DKULONG w = 0, h = 0;
    unsigned char *bits = nullptr, *mask = nullptr;
    DKLONG rx = 0, ry = 0;
    // The box corners are inclusive: 10 to 17 is 8 columns and 20 to 23 is 4 rows, the size
    // checked below. This kind covers the whole box and so returns no mask.
    ASSERT_EQ(dkBitmapFillTexture(10, 20, 17, 23, 0, 7, 0, 2, 2, DKBMF_GRAY8, pixels.data(), &w, &h,
                                  &bits, &mask, &rx, &ry),
              0);
    EXPECT_EQ(w, 8u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(rx, 10);
    dkWinMemFree(bits);
    // Contain: a box-sized picture with a mask of the picture's area, centred.
    ASSERT_EQ(dkBitmapFillTexture(0, 0, 7, 3, 5, 0, 0, 2, 2, DKBMF_GRAY8, pixels.data(), &w, &h,
                                  &bits, &mask, &rx, &ry),
              0);
    EXPECT_EQ(w, 8u);
    ASSERT_NE(mask, nullptr);
    // The 2x2 picture grows to 4x4 to fit the height of 4, and centring it in 8 columns leaves two
    // free on each side: 00111100.
    EXPECT_EQ(mask[0], 0x3C);  // columns 2..5
    // The picture's first pixel lands at column 2 of the top row.
    EXPECT_EQ(bits[2], 1);
    dkWinMemFree(bits);
    dkWinMemFree(mask);
    // Fit width repeated downwards with a factor above 1: one tile of H / f rows.
    ASSERT_EQ(dkBitmapFillTexture(0, 0, 9, 9, 7, 9, 2.0f, 2, 2, DKBMF_GRAY8, pixels.data(), &w, &h,
                                  &bits, &mask, &rx, &ry),
              0);
    EXPECT_EQ(w, 10u);
    // The box has 10 rows, and a factor of 2 gives a tile of 10 / 2 = 5 rows.
    EXPECT_EQ(h, 5u);
    // The reference row lies one past the inclusive bottom edge of 9.
    EXPECT_EQ(ry, 10);
    dkWinMemFree(bits);
}

TEST(TextureSlots, CreateSetAndReference) {
    drawkit_test::TestRaster raster(20, 20);
    ASSERT_EQ(raster.Initialize(), 1);
    const Bytes pixels(4 * 4 * 3, 90);
    ASSERT_EQ(raster.TextureCreateAndSet(1, 42, 4, 4, DKBMF_RGB24, 0, pixels.data(), nullptr, 0),
              0);
    EXPECT_EQ(raster.TextureQueryIs(0), 1);
    unsigned short id = 0;
    // The start value differs from the tiling set above, so the query has to write it.
    unsigned char tiling = 9;
    raster.TextureQuery(&id, &tiling, 0);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(tiling, 1);
    EXPECT_NE(raster.ps()->state & DKS_FILLTEXTURE, 0u);
    // Setting a null texture empties the slot and must also clear the state bit; otherwise fills
    // would still count as textured.
    raster.TextureSet(0, nullptr, 0);
    EXPECT_EQ(raster.TextureQueryIs(0), 0);
    EXPECT_EQ(raster.ps()->state & DKS_FILLTEXTURE, 0u);
    // A reference value of 11 is not kept and reads back as 1, while 10 below is stored as given.
    raster.TextureSetReference(11, 0, 0, 0, 0, 0);
    EXPECT_EQ(raster.TextureQueryReference(0), 1);
    raster.TextureSetReference(10, 1, 2, 3, 4, 0);
    EXPECT_EQ(raster.TextureQueryReference(0), 10);

    ASSERT_EQ(raster.BitmapSet(2, 7, 0.5f, 4, 4, DKBMF_RGB24, 0, pixels.data(), 0x112233, 0), 0);
    EXPECT_EQ(raster.BitmapQueryIs(0), 1);
    unsigned char kind = 0;
    float factor = 1;
    raster.BitmapQuery(&id, &kind, &factor, nullptr, 0);
    EXPECT_EQ(kind, 3);  // unknown kinds become 3
    // The factor of 0.5 given to BitmapSet is not kept; it reads back as 0.
    EXPECT_EQ(factor, 0.0f);
    EXPECT_NE(raster.ps()->flags & DKF_BITMAPFILL, 0u);
    // Null bits with a zero size empty the slot, and the call still reports success.
    ASSERT_EQ(raster.BitmapSet(2, 7, 0, 0, 0, DKBMF_RGB24, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(raster.BitmapQueryIs(0), 0);

    // The store's device cache of an entry for this object, released with the entry.
    unsigned short entry = 0;
    ASSERT_EQ(CDKBASE::AddTexture(4, 4, DKBMF_RGB24, 0, block(pixels), 48, nullptr, 0, nullptr,
                                  nullptr, 1, -1, &entry),
              1);
    CTexture* t = CDKBASE::QueryTexture(entry);
    ASSERT_EQ(t->CacheDeviceData(&raster), 1);
    EXPECT_NE(t->device_texture, nullptr);
    // A second call for the same object succeeds too, with the device texture already in place.
    EXPECT_EQ(t->CacheDeviceData(&raster), 1);
    // This test does not use the Store fixture, so it has to remove its own entry from the shared
    // store. Doing so here releases the device texture while raster is still alive.
    CDKBASE::GetTextureList()->DeleteTextureAndData(entry);
}

}  // namespace
