/*
 * Turns an 8-bit RGB colour into a palette index for one pixel by comparing it with the threshold
 * that the pixel's position picks from a repeating 8 by 8 matrix. The three functions serve
 * two-colour, 16-colour and 256-colour devices and keep no state, so colour and position alone
 * decide the result.
 */
#include "raster/dither_matrices.h"

#include <algorithm>

namespace drawkit {

// Holds each value from 0 to 63 once, so a test t < n is met in exactly n of the 64 cells.
const std::uint8_t kDitherMatrix64[8][8] = {
    {3, 35, 11, 43, 0, 32, 8, 40},  {63, 31, 55, 23, 60, 28, 52, 20},
    {15, 47, 7, 39, 12, 44, 4, 36}, {51, 19, 59, 27, 48, 16, 56, 24},
    {1, 33, 9, 41, 2, 34, 10, 42},  {61, 29, 53, 21, 62, 30, 54, 22},
    {13, 45, 5, 37, 14, 46, 6, 38}, {49, 17, 57, 25, 50, 18, 58, 26},
};

const std::uint8_t kDitherMatrix128[8][8] = {
    {6, 70, 22, 86, 0, 64, 16, 80},   {126, 62, 110, 46, 120, 56, 104, 40},
    {30, 94, 14, 78, 24, 88, 8, 72},  {102, 38, 118, 54, 96, 32, 112, 48},
    {2, 66, 18, 82, 4, 68, 20, 84},   {122, 58, 106, 42, 124, 60, 108, 44},
    {26, 90, 10, 74, 28, 92, 12, 76}, {98, 34, 114, 50, 100, 36, 116, 52},
};

const std::uint8_t kDitherMatrixGray[8][8] = {
    {10, 138, 42, 170, 0, 126, 30, 158},  {250, 122, 218, 90, 238, 110, 206, 78},
    {58, 186, 26, 154, 46, 174, 14, 142}, {202, 74, 234, 106, 190, 62, 222, 94},
    {2, 130, 34, 162, 6, 134, 38, 166},   {242, 118, 210, 82, 246, 118, 214, 86},
    {50, 178, 18, 146, 54, 182, 22, 150}, {194, 66, 226, 98, 198, 70, 230, 102},
};

const std::uint8_t kGrayIndex16[16] = {15,  10,  10,  11,  71,  12,  13,  14,
                                       128, 241, 242, 243, 184, 244, 245, 240};

std::uint8_t ditherIndexMono(int r, int g, int b, int row, int column) {
    return kDitherMatrixGray[row & 7][column & 7] < lumaOf(r, g, b) ? 1 : 0;
}

namespace {
// Bits 1, 2 and 4 stand for red, green and blue; all three together give index 8 instead of 7.
int darkRule(int t, int r, int g, int b) {
    const int index = (t < r ? 1 : 0) + (t < g ? 2 : 0) + (t < b ? 4 : 0);
    return index == 7 ? 8 : index;
}
}  // namespace

std::uint8_t ditherIndex16(int r, int g, int b, int row, int column) {
    const int t = kDitherMatrix128[row & 7][column & 7];
    const int m = std::max({r, g, b});
    if (m <= 128) {
        return static_cast<std::uint8_t>(darkRule(t, r, g, b));
    }
    // Bright colours: split each channel into a share of the bright primary and a dark remainder.
    const int d = m - 128;
    // Pure red 255 gives d = 127, h = 0 and a red excess of 127, so all cells get index 9.
    const int h = 127 - d;
    const int cap = d <= 125 ? 125 : d;
    int channel[3] = {r, g, b};
    int excess[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        int e = channel[i] - h;
        if (e > 0) {
            e >>= 1;
            channel[i] = (e & 1) != 0 ? cap : 127;
        }
        excess[i] = e;
    }
    if (t < d) {
        return static_cast<std::uint8_t>(8 + (t < excess[0] ? 1 : 0) + (t < excess[1] ? 2 : 0) +
                                         (t < excess[2] ? 4 : 0));
    }
    return static_cast<std::uint8_t>(darkRule(t, channel[0], channel[1], channel[2]));
}

std::uint8_t ditherIndex256(int r, int g, int b, int row, int column) {
    const int t = kDitherMatrix64[row & 7][column & 7];
    if (r == g && g == b) {
        int k = r >> 4;
        // Steps 0 and 14 span 32 levels, the others 16, so f is halved there: grey 24 has k = 0
        // and f = 48, giving index 10 in 48 cells and 15 in 16.
        if (k == 1) {
            k = 0;
        } else if (k == 15) {
            k = 14;
        }
        int f = 4 * (r - 16 * k);
        if (k == 0 || k == 14) {
            f /= 2;
        }
        return kGrayIndex16[t < f ? k + 1 : k];
    }
    // 256 leaves no remainder, so a full channel lands on its top step in every cell.
    const int rr = r == 255 ? 256 : r;
    const int gg = g == 255 ? 256 : g;
    const int bb = b == 255 ? 256 : b;
    int index = 15 + 45 * (rr >> 6) + 5 * (gg >> 5) + (bb >> 6);
    if (t < rr % 64) {
        index += 45;
    }
    if (t < 2 * (gg % 32)) {
        index += 5;
    }
    if (t < bb % 64) {
        index += 1;
    }
    // The colour cube leaves out index 127, so its last entry becomes 240.
    if (index >= 127) {
        index += 1;
    }
    return static_cast<std::uint8_t>(index);
}

}  // namespace drawkit
