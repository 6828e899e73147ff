// Times the imaging functions on a synthetic 600 dpi A4 page (4960 × 7016 pixels) and giflib's
// LZW on the same 8-bit page. Prints one line per measurement; with "--write-page FILE" it writes
// the 24-bit page as PPM for the netpbm runs of the run script.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/lzw.h"
#include "imaging/result.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;

// A page: white paper, lines of "text" (dark runs), a grey gradient band and a colour photo area.
std::vector<unsigned char> makePage() {
    std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3, 255);
    for (int y = 0; y < kHeight; ++y) {
        unsigned char* row = &rgb[std::size_t(y) * kWidth * 3];
        if (y > 600 && y < 2600) {
            for (int x = 600; x < 4360; ++x) {
                // u and v stay between 0 and 1, and 128 ± 120 stays within 8 to 248, so the casts
                // to a byte never overflow.
                const double u = x / 4960.0, v = y / 7016.0;
                row[3 * x] = static_cast<unsigned char>(128 + 120 * std::sin(u * 17 + v * 5));
                row[3 * x + 1] = static_cast<unsigned char>(128 + 120 * std::sin(u * 7 - v * 11));
                row[3 * x + 2] = static_cast<unsigned char>(128 + 120 * std::cos(u * 3 + v * 23));
            }
        } else if (y >= 3000 && y < 6400 && (y / 60) % 2 == 0 && y % 60 > 12) {
            // Rows are inked only in every second strip of 60 and only past the strip's row 12, so
            // the first dark row is 3013: 3013 / 60 = 50 is even and 3013 % 60 = 13.
            for (int x = 600; x < 4360; ++x) {
                // Of the cells 37 pixels wide, one in five stays blank; the second test breaks the
                // rest into short runs. At x = 600, y = 3013 the cell is 16, (112 + 50) % 5 = 2
                // and (7800 + 3013) % 29 = 25, so the pixel is dark.
                if (((x / 37) * 7 + y / 60) % 5 != 0 && (x * 13 + y) % 29 > 9)
                    std::memset(row + 3 * x, 20, 3);
            }
        } else if (y >= 6500 && y < 6900) {
            for (int x = 0; x < kWidth; ++x) std::memset(row + 3 * x, x * 255 / kWidth, 3);
        }
    }
    return rgb;
}

// Keeps the fastest run, since other load on the machine can only add time. The work must be fit
// to repeat on the state it captures; later measurements read what its last run left.
double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Takes the place of a file for giflib: writeGif appends to `bytes`, readGif advances `read`, and
// both reach it through UserData.
struct Memory {
    std::vector<unsigned char> bytes;
    std::size_t read = 0;
};

int writeGif(GifFileType* gif, const GifByteType* data, int length) {
    auto* m = static_cast<Memory*>(gif->UserData);
    m->bytes.insert(m->bytes.end(), data, data + length);
    return length;
}

int readGif(GifFileType* gif, GifByteType* data, int length) {
    auto* m = static_cast<Memory*>(gif->UserData);
    // Near the end the count shrinks to what is left and then to 0, which giflib sees as a short
    // read.
    const int n = static_cast<int>(std::min<std::size_t>(length, m->bytes.size() - m->read));
    std::memcpy(data, m->bytes.data() + m->read, n);
    m->read += n;
    return n;
}

// The palette maps each index to the grey of the same value, so the page's bytes serve as indexes
// unchanged and both LZW coders get the same input.
Memory gifEncode(const std::vector<unsigned char>& grey) {
    Memory m;
    int error = 0;
    GifFileType* gif = EGifOpen(&m, writeGif, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    for (int y = 0; y < kHeight; ++y) {
        EGifPutLine(gif, const_cast<GifPixelType*>(&grey[std::size_t(y) * kWidth]), kWidth);
    }
    // Closing writes the GIF's trailer through writeGif, so it must come before the bytes are
    // handed out.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return m;
}

void gifDecode(Memory& m, std::vector<unsigned char>& out) {
    // Rewinds, because bestOf decodes the same bytes several times.
    m.read = 0;
    int error = 0;
    GifFileType* gif = DGifOpen(&m, readGif, &error);
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            DGifGetImageDesc(gif);
            for (int y = 0; y < kHeight; ++y)
                DGifGetLine(gif, &out[std::size_t(y) * kWidth], kWidth);
        } else if (type == EXTENSION_RECORD_TYPE) {
            // An extension's data blocks must be read to the end before the next record type can
            // be read; `ext` turns null after the last one.
            int code;
            GifByteType* ext;
            DGifGetExtension(gif, &code, &ext);
            while (ext) DGifGetExtensionNext(gif, &ext);
        }
    }
    DGifCloseFile(gif, &error);
}

// A `peer` of 0 means there is nothing to compare with. A ratio below 1 means drawkit was faster:
// 50 ms against 100 ms gives 0.50.
void line(const char* name, double ours, double peer, const char* peer_name) {
    if (peer > 0) {
        std::printf("%-22s drawkit %9.1f ms   %-8s %9.1f ms   ratio %.2f\n", name, ours, peer_name,
                    peer, ours / peer);
    } else {
        std::printf("%-22s drawkit %9.1f ms\n", name, ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<unsigned char> rgb = makePage();
    if (argc == 3 && std::strcmp(argv[1], "--write-page") == 0) {
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        // A single whitespace byte after 255 ends the PPM header; the raw samples must follow at
        // once.
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
        return 0;
    }
    const int runs = 3;
    std::vector<unsigned char> grey(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = rgb[3 * i + 1];
    using namespace drawkit::imaging;

    // LZW on the 8-bit page, against giflib's GIF coder of the same indexes.
    Block code;
    std::size_t code_size = 0;
    const double lzw_encode =
        bestOf(runs, [&] { (void)lzwCompressAlloc(grey, grey.size() / 2, 0, code, code_size); });
    Memory gif;
    const double gif_encode = bestOf(runs, [&] { gif = gifEncode(grey); });
    // Both decoders write here, one byte per pixel, and read what the last encoding run left in
    // `code` and `gif`, so the encoders must run first.
    std::vector<unsigned char> back(grey.size());
    std::size_t written = 0;
    const double lzw_decode = bestOf(runs, [&] {
        (void)lzwDecode({code.get(), code_size}, back, written);
    });
    const double gif_decode = bestOf(runs, [&] { gifDecode(gif, back); });
    line("lzw encode (8-bit)", lzw_encode, gif_encode, "giflib");
    line("lzw decode (8-bit)", lzw_decode, gif_decode, "giflib");
    // giflib's count also holds the GIF headers, the 768-byte palette and the block lengths.
    std::printf("%-22s drawkit %zu bytes   giflib %zu bytes\n", "lzw size", code_size,
                gif.bytes.size());

    // RLE (no outside coder speaks it).
    unsigned char* rle = nullptr;
    DKULONG rle_size = 0;
    const double rle_encode = bestOf(runs, [&] {
        // Frees the previous run's buffer, so only the last one lives on for the decoder.
        dkWinMemFree(rle);
        rle = nullptr;
        rle_size = 0;
        (void)dkBitmapCompressRLE1(kWidth, kHeight, DKBMF_RGB24,
                                   const_cast<unsigned char*>(rgb.data()), 0, &rle_size, &rle);
    });
    const double rle_decode = bestOf(runs, [&] {
        unsigned char* out = back.data();
        // A decoded 24-bit page needs three times the size of `back`. Allocating and zeroing it is
        // part of the time measured.
        std::vector<unsigned char> full(rgb.size());
        out = full.data();
        DKULONG size = rle_size;
        (void)dkBitmapDecompress(kWidth, kHeight, rle, DKBMF_RGB24, DKBMC_RLE1, &size, &out);
    });
    dkWinMemFree(rle);
    line("rle encode (24-bit)", rle_encode, 0, "");
    line("rle decode (24-bit)", rle_decode, 0, "");

    // 24-bit to 1-bit ordered dither, and resampling to 300 dpi.
    std::vector<unsigned char> bits(std::size_t((kWidth + 7) / 8) * kHeight);
    const double dither = bestOf(runs, [&] {
        unsigned char* out = bits.data();
        (void)dkBitmapDitherRgb8ToIndex1(kWidth, kHeight, kWidth * 3, rgb.data(), &out);
    });
    line("dither 24 to 1 bit", dither, 0, "");
    const double resample = bestOf(runs, [&] {
        unsigned char* out = nullptr;
        (void)dkBitmapResample(kWidth, kWidth * 3, kHeight, DKBMF_RGB24, nullptr, 0, rgb.data(),
                               kWidth / 2, kWidth / 2 * 3, kHeight / 2, DKBMF_RGB24, &out);
        dkWinMemFree(out);
    });
    line("resample to half size", resample, 0, "");
    return 0;
}
