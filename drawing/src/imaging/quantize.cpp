/*
 * Reduces a 24-bit image to at most 256 palette entries and maps its pixels to them. A Quantizer
 * first samples the image into a histogram of colour cells and a list of exact colours, then takes
 * the exact colours as the palette if they fit, or splits the occupied cells into boxes and
 * averages each. A caller's palette skips both steps. Mapping clears the same histogram and reuses
 * it as a cache from colour cell to palette index, so sampling and choosing must be finished
 * before it starts. The dk functions at the end check arguments and hand finished blocks to the
 * caller.
 */
#include "imaging/quantize.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "drawkit/bitmap.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

// A cell keeps the top 5 bits of red, 6 of green and 5 of blue, 65536 cells in all.
constexpr int kCellsR = 32;
constexpr int kCellsG = 64;
constexpr int kCellsB = 32;
constexpr std::size_t kCells = std::size_t{kCellsR} * kCellsG * kCellsB;
// Used only while mapping: with this bit set, the rest of the cell value is a position in
// m_shared; without it, the value is a palette index plus one.
constexpr std::uint16_t kSharedCell = 0x8000;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Red varies slowest and blue fastest: cell (1, 2, 3) is (1 * 64 + 2) * 32 + 3 = 2115.
std::size_t cellOf(int ri, int gi, int bi) {
    return (static_cast<std::size_t>(ri) * kCellsG + static_cast<std::size_t>(gi)) * kCellsB +
           static_cast<std::size_t>(bi);
}
std::size_t cellOf(Rgb c) { return cellOf(c.r >> 3, c.g >> 2, c.b >> 3); }

// A range of histogram cells with inclusive bounds. volume is the squared, weighted diagonal and
// is 0 for a single cell; population counts occupied cells, not pixels.
struct Box {
    int lo[3];
    int hi[3];
    std::int64_t volume = 0;
    std::int64_t population = 0;
};

// Damps the error that dithering passes on: up to 15 goes through whole, 16 to 47 counts half
// above 16, and 48 or more gives 32. So 40 becomes 16 + 12 = 28, and -100 becomes -32.
int limitError(int e) {
    e = std::clamp(e, -255, 255);
    const int a = e < 0 ? -e : e;
    const int m = a < 16 ? a : (a < 48 ? 16 + (a - 16) / 2 : 32);
    return e < 0 ? -m : m;
}

// Keeps references to the image and options, which must outlive it. Call scan() and choose(), or
// useGiven() alone, before map().
class Quantizer {
public:
    Quantizer(const QuantizeImage& image, const QuantizeOptions& options)
        : m_image(image), m_options(options), m_histogram(kCells) {
        // A stride shorter than a row, 0 included, means tightly packed rows.
        m_stride = std::max<std::size_t>(image.stride, std::size_t{3} * image.width);
        m_first = options.first_index;
        // A count of 0 asks for every index from the first one up. Both entry functions reject
        // counts above 256 beforehand, so the subtraction below cannot wrap.
        m_wanted = options.count == 0 ? 256 - m_first : options.count;
        // A range that would pass index 255 is moved down, not shortened: first 200 with count 100
        // becomes first 156.
        if (m_first + m_wanted > 256) m_first = 256 - m_wanted;
        if (options.transparent) {
            const std::uint8_t* t = options.transparent;
            // The transparent colour arrives in the byte order of the pixels, so it is converted
            // the same way and can be compared with pixel().
            m_transparent = image.bgr_input ? Rgb{t[2], t[1], t[0]} : Rgb{t[0], t[1], t[2]};
        }
    }

    // The last row needs only its pixels, not the full stride: 100 x 2 pixels at stride 304 need
    // 304 + 300 = 604 bytes.
    bool coversImage() const {
        if (m_image.height == 0) return true;
        return m_stride * (m_image.height - 1) + std::size_t{3} * m_image.width <=
               m_image.bits.size();
    }
    unsigned wanted() const { return m_wanted; }

    Rgb pixel(std::size_t x, std::size_t y) const {
        const std::uint8_t* p = m_image.bits.data() + y * m_stride + 3 * x;
        return m_image.bgr_input ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
    }
    bool isTransparent(Rgb c) const { return m_transparent && *m_transparent == c; }

    // Packs in palette byte order, first byte lowest. This value orders both m_exact and the lists
    // in m_shared, so the third palette byte weighs most; unpack() reverses it under the same
    // option.
    std::uint32_t pack(Rgb c) const {
        return m_options.bgr_palette ? (c.b | c.g << 8 | std::uint32_t{c.r} << 16)
                                     : (c.r | c.g << 8 | std::uint32_t{c.b} << 16);
    }
    Rgb unpack(std::uint32_t v) const {
        const auto a = static_cast<std::uint8_t>(v), b = static_cast<std::uint8_t>(v >> 8),
                   c = static_cast<std::uint8_t>(v >> 16);
        return m_options.bgr_palette ? Rgb{c, b, a} : Rgb{a, b, c};
    }

    void scan() {
        const std::size_t total = std::size_t{m_image.width} * m_image.height;
        // Rounds up so that at most 16384 pixels are sampled: 640 x 480 gives step 19. A colour
        // between the samples can be missing from the palette and is then mapped to another entry.
        const std::size_t step = total < 16384 ? 1 : (total + 16383) >> 14;
        bool collecting = true;
        for (std::size_t i = 0; i < total; i += step) {
            const Rgb c = pixel(i % m_image.width, i / m_image.width);
            // Transparent pixels stay out of the histogram and the exact list, so they cannot pull
            // the averages or use up an opaque entry.
            if (isTransparent(c)) {
                m_transparent_met = true;
                continue;
            }
            std::uint16_t& cell = m_histogram[cellOf(c)];
            if (cell < 0xFFFF) ++cell;
            if (!collecting) continue;
            const std::uint32_t v = pack(c);
            const auto at = std::lower_bound(m_exact.begin(), m_exact.end(), v);
            if (at != m_exact.end() && *at == v) continue;
            // One distinct colour more than wanted ends the exact list, but the histogram goes on
            // filling because medianCut() needs all the samples.
            if (m_exact.size() == m_wanted) {
                m_overflow = true;
                collecting = false;
                continue;
            }
            m_exact.insert(at, v);
        }
    }

    // Chooses the palette into `out`; remembers what the mapping needs.
    int choose(QuantizePalette& out) {
        // Room for 256 entries of four bytes, whatever the count, since usePalette() reads the
        // full table.
        Block entries = allocateBlock(1024);
        if (!entries) return DKERR_NOMEMORY;
        unsigned first = m_first;
        unsigned n = m_wanted;
        int trans_at = -1;
        bool trans_after = false;
        const unsigned trans_index = m_options.trans_index;
        // An index at either end of the range gives up one opaque slot for the transparent colour.
        // Any other index reserves nothing, and the colours may later overwrite it. When the range
        // is a single index, the first branch wins and n becomes 0.
        if (m_transparent && m_transparent_met) {
            if (trans_index == first + n - 1) {
                --n;
                trans_after = true;
            } else if (trans_index == first) {
                ++first;
                --n;
                trans_at = static_cast<int>(trans_index);
            } else {
                trans_at = static_cast<int>(trans_index);
            }
        }
        std::vector<Rgb> colours;
        // n may already be one lower than m_wanted: with 16 wanted, 16 exact colours and a
        // transparent slot, only 15 fit and the palette is reduced.
        m_exact_palette = !m_overflow && m_exact.size() <= n;
        out.reduced = !m_exact_palette;
        if (m_exact_palette) {
            // Here n can be 0, and medianCut() would still return one colour.
            for (std::uint32_t v : m_exact) colours.push_back(unpack(v));
        } else if (n > 0) {
            colours = medianCut(n);
        }
        // Moves the transparent entry up against the last colour: with first 0 and 10 colours it
        // goes to index 10, even if 255 was asked for.
        if (trans_after) trans_at = static_cast<int>(first + colours.size());
        if (trans_at >= 0)
            writeEntry(entries.get(), static_cast<unsigned>(trans_at), *m_transparent, 0xFF);
        // Written after the transparent entry, so an opaque colour wins where both want the same
        // index.
        for (std::size_t i = 0; i < colours.size(); ++i) {
            writeEntry(entries.get(), static_cast<unsigned>(first + i), colours[i], 0);
        }
        // Sorts only the opaque run, so a transparent entry outside it keeps its index. This must
        // happen before usePalette() copies the table, or the mapping would use the old order.
        if (m_options.sort && colours.size() > 1) {
            std::uint8_t* from = entries.get() + 4 * first;
            std::vector<std::uint8_t> copy(from, from + 4 * colours.size());
            if (const int r = dkBitmapPaletteSort(m_options.bgr_palette,
                                                  static_cast<unsigned short>(colours.size()),
                                                  copy.data(), from);
                r != kOk) {
                return r;
            }
        }
        // With first 0 and transparent index 5, 16 colours cover the entry and transparency is
        // dropped, while 4 colours leave it in place.
        const bool overwritten = trans_at >= static_cast<int>(first) &&
                                 trans_at < static_cast<int>(first + colours.size());
        m_trans_entry = trans_at >= 0 && !overwritten ? trans_at : -1;
        out.count = static_cast<std::uint16_t>(colours.size() + (m_trans_entry >= 0 ? 1 : 0));
        // Needs m_trans_entry to be final, because that index is left out of the matching colours.
        usePalette(entries.get(), first, static_cast<unsigned>(colours.size()));
        out.entries = std::move(entries);
        return kOk;
    }

    // Takes a caller's palette: `count` colours from first_index; the transparent colour counts
    // only when the entry at trans_index holds it.
    void useGiven(const std::uint8_t* palette, unsigned count) {
        m_exact_palette = false;
        if (m_transparent) {
            const std::uint8_t* e = palette + 4 * m_options.trans_index;
            const Rgb entry = m_options.bgr_palette ? Rgb{e[2], e[1], e[0]} : Rgb{e[0], e[1], e[2]};
            m_trans_entry = entry == *m_transparent ? m_options.trans_index : -1;
        }
        // The count is cut so that the range ends at index 255 at the latest.
        usePalette(palette, m_first, std::min(count, 256u - m_first));
    }

    // Writes one palette index per pixel. Without dithering each pixel is looked up alone; with
    // it, rows run in alternating directions and each pixel passes its error on to its neighbours.
    int map(bool dither, bool keep_transparent, std::int32_t out_stride,
            std::span<std::uint8_t> out) {
        // Without an entry to point at, transparent pixels are matched like ordinary colours.
        if (!m_transparent || m_trans_entry < 0) m_transparent.reset();
        // From here on 0 means that the cell has no palette index yet. Counts left over from
        // scan() would be read as indexes.
        std::fill(m_histogram.begin(), m_histogram.end(), std::uint16_t{0});
        if (m_colours.empty()) return DKERR_BADARG;
        // An exact palette leaves no error worth spreading, and a single colour leaves no choice.
        dither = dither && !m_exact_palette && m_wanted > 1;
        // Dithering skips the claims, so its cells are all filled by distance from the cell
        // centre.
        if (!dither) claimCells();
        const std::size_t magnitude =
            static_cast<std::size_t>(out_stride < 0 ? -std::int64_t{out_stride} : out_stride);
        const std::size_t w = m_image.width;
        // The height is not 0 here, since quantizeMap() returns early for empty images.
        if (magnitude < w || magnitude * (m_image.height - 1) + w > out.size()) return DKERR_BADARG;
        auto outRow = [&](std::size_t y) {
            // A negative stride stores the rows bottom up: at stride -8 and height 4, image row 0
            // starts at byte 24.
            const std::size_t row = out_stride < 0 ? m_image.height - 1 - y : y;
            return out.data() + row * magnitude;
        };
        // An entry of -1 becomes 255 here, but m_transparent is then empty and no pixel takes the
        // value.
        const auto trans = static_cast<std::uint8_t>(m_trans_entry);
        if (!dither) {
            for (std::size_t y = 0; y < m_image.height; ++y) {
                std::uint8_t* o = outRow(y);
                for (std::size_t x = 0; x < w; ++x) {
                    const Rgb c = pixel(x, y);
                    if (isTransparent(c)) {
                        // When transparent pixels are kept, the output byte stays as it was, so
                        // the image can be laid over existing indexes.
                        if (!keep_transparent) o[x] = trans;
                        continue;
                    }
                    o[x] = lookup(c);
                }
            }
            return kOk;
        }
        // Errors in sixteenths, three channels per pixel, with one spare pixel at each end so that
        // the neighbours of the first and last pixel need no test.
        std::vector<std::int32_t> current((w + 2) * 3), next((w + 2) * 3);
        for (std::size_t y = 0; y < m_image.height; ++y) {
            // What the previous row collected in next becomes the input of this row; the older
            // buffer is cleared for the row below.
            std::swap(current, next);
            std::fill(next.begin(), next.end(), 0);
            std::uint8_t* o = outRow(y);
            const int dir = y % 2 == 0 ? 1 : -1;
            std::int32_t carry[3] = {0, 0, 0};
            for (std::size_t k = 0; k < w; ++k) {
                const std::size_t x = dir > 0 ? k : w - 1 - k;
                const Rgb c = pixel(x, y);
                if (isTransparent(c)) {
                    if (!keep_transparent) o[x] = trans;
                    // Error does not cross a transparent pixel, and what the row above left for it
                    // is dropped.
                    carry[0] = carry[1] = carry[2] = 0;
                    continue;
                }
                const int in[3] = {c.r, c.g, c.b};
                int value[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const std::int32_t sum = carry[ch] + current[(x + 1) * 3 + ch];
                    // Adding 8 rounds the sixteenths: a sum of 40 gives 48 / 16 = 3. The clamp
                    // keeps the corrected value within a byte.
                    value[ch] = std::clamp(in[ch] + limitError((sum + 8) / 16), 0, 255);
                }
                const Rgb v{static_cast<std::uint8_t>(value[0]),
                            static_cast<std::uint8_t>(value[1]),
                            static_cast<std::uint8_t>(value[2])};
                const std::uint8_t index = lookup(v);
                o[x] = index;
                const Rgb p = m_palette[index];
                const int got[3] = {p.r, p.g, p.b};
                // Both include the spare pixel's offset of one. At x = 4 going right, behind is 4
                // and ahead is 6, the slots of pixels 3 and 5; going left they change places.
                const std::size_t behind = x + 1 - dir, ahead = x + 1 + dir;
                for (int ch = 0; ch < 3; ++ch) {
                    // Measured from the damped and clamped value, so error cut off there is not
                    // passed on.
                    const int e = value[ch] - got[ch];
                    // Floyd-Steinberg weights 7, 3, 5 and 1 add up to 16: an error of 10 spreads
                    // as 70, 30, 50 and 10 sixteenths, with nothing lost.
                    carry[ch] = 7 * e;
                    next[behind * 3 + ch] += 3 * e;
                    next[(x + 1) * 3 + ch] += 5 * e;
                    next[ahead * 3 + ch] += e;
                }
            }
        }
        return kOk;
    }

private:
    void writeEntry(std::uint8_t* palette, unsigned index, Rgb c, std::uint8_t flag) const {
        std::uint8_t* e = palette + 4 * index;
        e[0] = m_options.bgr_palette ? c.b : c.r;
        e[1] = c.g;
        e[2] = m_options.bgr_palette ? c.r : c.b;
        e[3] = flag;
    }

    // Starts with one box around all occupied cells and splits until there are n boxes or only
    // single cells remain. It cuts at the middle of the range, not at a median. Even n = 0 gives
    // one colour.
    std::vector<Rgb> medianCut(unsigned n) {
        std::vector<Box> boxes;
        Box all{{0, 0, 0}, {kCellsR - 1, kCellsG - 1, kCellsB - 1}};
        shrink(all);
        boxes.push_back(all);
        while (boxes.size() < n) {
            // The first splits go to the box with the most occupied cells, the later ones to the
            // box with the longest diagonal. For n = 16 the change comes once there are more than
            // 8 boxes.
            const bool by_population = 2 * boxes.size() <= n;
            int best = -1;
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                // A box of one cell cannot be split. A positive volume means that the longest axis
                // spans at least two cells.
                if (b.volume <= 0) continue;
                if (best < 0 || (by_population ? b.population > boxes[best].population
                                               : b.volume > boxes[best].volume)) {
                    best = static_cast<int>(i);
                }
            }
            if (best < 0) break;
            Box& b = boxes[best];
            // Weights per cell that match weighted(): a red cell is 8 levels at 2 each, a green
            // one 4 levels at 3, a blue one 8 levels at 1. Spans of 4 red and 6 green cells give
            // 64 against 72, so green is cut.
            const int dr = 16 * (b.hi[0] - b.lo[0]), dg = 12 * (b.hi[1] - b.lo[1]),
                      db = 8 * (b.hi[2] - b.lo[2]);
            // Green wins a tie with red; blue must be strictly longer than both.
            int axis = dg >= dr ? 1 : 0;
            if (db > std::max(dr, dg)) axis = 2;
            Box other = b;
            // Cells 3 to 8 split into 3 to 5 and 6 to 8. The bounds are tight, so each half holds
            // an occupied cell.
            const int mid = (b.lo[axis] + b.hi[axis]) / 2;
            b.hi[axis] = mid;
            other.lo[axis] = mid + 1;
            shrink(b);
            shrink(other);
            // Comes last because b refers into boxes, and growing the vector may move its
            // elements.
            boxes.push_back(other);
        }
        std::vector<Rgb> colours;
        for (const Box& b : boxes) colours.push_back(boxColour(b));
        return colours;
    }

    // Pulls the bounds in to the occupied cells and recomputes population and volume. medianCut()
    // relies on this after every cut.
    void shrink(Box& box) const {
        int lo[3] = {kCellsR, kCellsG, kCellsB}, hi[3] = {-1, -1, -1};
        std::int64_t population = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    if (m_histogram[cellOf(r, g, b)] == 0) continue;
                    ++population;
                    lo[0] = std::min(lo[0], r), hi[0] = std::max(hi[0], r);
                    lo[1] = std::min(lo[1], g), hi[1] = std::max(hi[1], g);
                    lo[2] = std::min(lo[2], b), hi[2] = std::max(hi[2], b);
                }
        box.population = population;
        // An empty box keeps its bounds; volume 0 stops it from being split, and boxColour() makes
        // it black.
        if (population == 0) {
            box.volume = 0;
            return;
        }
        std::copy(lo, lo + 3, box.lo);
        std::copy(hi, hi + 3, box.hi);
        const std::int64_t dr = 16 * (hi[0] - lo[0]), dg = 12 * (hi[1] - lo[1]),
                           db = 8 * (hi[2] - lo[2]);
        box.volume = dr * dr + dg * dg + db * db;
    }

    // Averages the cell centres of the box, weighted by the sampled pixel counts.
    Rgb boxColour(const Box& box) const {
        std::int64_t total = 0, sr = 0, sg = 0, sb = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const std::int64_t count = m_histogram[cellOf(r, g, b)];
                    total += count;
                    sr += count * (8 * r + 4);
                    sg += count * (4 * g + 2);
                    sb += count * (8 * b + 4);
                }
        // Happens when no opaque pixel was sampled.
        if (total == 0) return Rgb{0, 0, 0};
        auto mean = [total](std::int64_t s) { return static_cast<int>((s + total / 2) / total); };
        // Cell centres reach only from 4 to 252 (2 to 254 for green), so the lowest mean becomes 0
        // and a mean with all the masked bits set gets its low bits filled: 252 becomes 255, and
        // likewise 28 becomes 31.
        auto fix = [](int v, int low, int bits, int fill) {
            if (v == low) return 0;
            if ((v & bits) == bits) v |= fill;
            return v;
        };
        return Rgb{static_cast<std::uint8_t>(fix(mean(sr), 4, 0x1C, 0x07)),
                   static_cast<std::uint8_t>(fix(mean(sg), 2, 0x0E, 0x03)),
                   static_cast<std::uint8_t>(fix(mean(sb), 4, 0x1C, 0x07))};
    }

    // Reads all 256 entries whatever the count, so the palette must hold 1024 bytes. Only the
    // opaque indexes of the range enter m_colours, so lookup() cannot return the transparent
    // entry.
    void usePalette(const std::uint8_t* palette, unsigned first, unsigned count) {
        for (unsigned i = 0; i < 256; ++i) {
            const std::uint8_t* e = palette + 4 * i;
            m_palette[i] = m_options.bgr_palette ? Rgb{e[2], e[1], e[0]} : Rgb{e[0], e[1], e[2]};
        }
        m_colours.clear();
        for (unsigned i = first; i < first + count; ++i) {
            if (static_cast<int>(i) != m_trans_entry)
                m_colours.push_back(static_cast<std::uint8_t>(i));
        }
    }

    // Gives each palette colour its own cell before any pixel is mapped. Otherwise a pixel equal
    // to a palette colour could go to another entry that lies nearer to the cell centre.
    void claimCells() {
        for (std::uint8_t index : m_colours) {
            const Rgb c = m_palette[index];
            std::uint16_t& cell = m_histogram[cellOf(c)];
            if (cell == 0) {
                // Stored plus one, since 0 means free; index 255 gives 256, well below the shared
                // bit.
                cell = static_cast<std::uint16_t>(index + 1);
                continue;
            }
            // The second colour in a cell turns it into a list, which starts with the earlier
            // owner.
            if (!(cell & kSharedCell)) {
                const std::uint8_t owner = static_cast<std::uint8_t>(cell - 1);
                m_shared.push_back({{pack(m_palette[owner]), owner}});
                cell = static_cast<std::uint16_t>(kSharedCell + m_shared.size() - 1);
            }
            auto& list = m_shared[cell - kSharedCell];
            const std::pair<std::uint32_t, std::uint8_t> entry{pack(c), index};
            list.insert(
                std::upper_bound(list.begin(), list.end(), entry,
                                 [](const auto& a, const auto& b) { return a.first < b.first; }),
                entry);
        }
    }

    std::uint8_t lookup(Rgb c) {
        const std::size_t cell = cellOf(c);
        // Cells are filled on demand, a whole block at a time, so regions of colour that the image
        // does not use cost nothing.
        if (m_histogram[cell] == 0) fillBlock(c);
        const std::uint16_t v = m_histogram[cell];
        if (!(v & kSharedCell)) return static_cast<std::uint8_t>(v - 1);
        // Several palette colours share the cell: the exact one, else the one just below.
        const auto& list = m_shared[v - kSharedCell];
        const std::uint32_t packed = pack(c);
        // The first entry also serves colours below the whole list: with packed values 10 and 20,
        // both 5 and 15 choose the entry of 10.
        std::uint8_t chosen = list.front().second;
        for (const auto& [value, index] : list) {
            if (value > packed) break;
            chosen = index;
        }
        return chosen;
    }

    // Squared distance with red doubled and green tripled: a difference of 10 costs 400 in red,
    // 900 in green and 100 in blue.
    static std::int64_t weighted(int dr, int dg, int db) {
        return std::int64_t{2 * dr} * (2 * dr) + std::int64_t{3 * dg} * (3 * dg) +
               std::int64_t{db} * db;
    }

    // Finds the nearest palette colour for the free cells in the block of 32 levels per channel
    // around c, 4 x 8 x 4 cells. It first drops the colours that cannot be nearest anywhere in the
    // block.
    void fillBlock(Rgb c) {
        const int r0 = (c.r >> 5) * 4, g0 = (c.g >> 5) * 8, b0 = (c.b >> 5) * 4;
        const int lo[3] = {r0 * 8, g0 * 4, b0 * 8};
        const int hi[3] = {(r0 + 4) * 8 - 1, (g0 + 8) * 4 - 1, (b0 + 4) * 8 - 1};
        // Distance along one axis to the farther face, or to the block itself. For levels 96 to
        // 127, a value of 90 gives 37 and 6, while 100 gives 27 and 0.
        auto axis = [&](int v, int a, bool far) {
            if (far) return std::max(std::abs(v - lo[a]), std::abs(v - hi[a]));
            return v < lo[a] ? lo[a] - v : (v > hi[a] ? v - hi[a] : 0);
        };
        std::int64_t least_max = INT64_MAX;
        std::vector<std::int64_t> min_distance(m_colours.size());
        for (std::size_t i = 0; i < m_colours.size(); ++i) {
            const Rgb p = m_palette[m_colours[i]];
            min_distance[i] =
                weighted(axis(p.r, 0, false), axis(p.g, 1, false), axis(p.b, 2, false));
            least_max = std::min(
                least_max, weighted(axis(p.r, 0, true), axis(p.g, 1, true), axis(p.b, 2, true)));
        }
        std::vector<std::uint8_t> candidates;
        for (std::size_t i = 0; i < m_colours.size(); ++i) {
            // A colour whose closest point is farther than another colour's farthest point can
            // never win. The colour that set least_max passes this test, so the list is not empty.
            if (min_distance[i] <= least_max) candidates.push_back(m_colours[i]);
        }
        for (int r = r0; r < r0 + 4; ++r)
            for (int g = g0; g < g0 + 8; ++g)
                for (int b = b0; b < b0 + 4; ++b) {
                    std::uint16_t& cell = m_histogram[cellOf(r, g, b)];
                    // Keeps the claims of claimCells() and cells resolved earlier.
                    if (cell != 0) continue;
                    std::int64_t best = INT64_MAX;
                    std::uint8_t chosen = candidates.front();
                    for (std::uint8_t index : candidates) {
                        const Rgb p = m_palette[index];
                        const std::int64_t d =
                            weighted(p.r - (8 * r + 4), p.g - (4 * g + 2), p.b - (8 * b + 4));
                        // Strictly less, so the lowest index wins a tie.
                        if (d < best) {
                            best = d;
                            chosen = index;
                        }
                    }
                    cell = static_cast<std::uint16_t>(chosen + 1);
                }
    }

    const QuantizeImage& m_image;
    const QuantizeOptions& m_options;
    std::size_t m_stride = 0;
    unsigned m_first = 0;
    unsigned m_wanted = 0;
    // In red, green, blue order; map() empties it when the palette has no entry for it.
    std::optional<Rgb> m_transparent;
    bool m_transparent_met = false;
    // Sample counts up to choose(), palette references during map().
    std::vector<std::uint16_t> m_histogram;
    // Distinct sampled colours as pack() values, sorted, at most m_wanted of them.
    std::vector<std::uint32_t> m_exact;
    bool m_overflow = false;
    bool m_exact_palette = false;
    // Index of the transparent entry, or -1 when the palette has none.
    int m_trans_entry = -1;
    std::array<Rgb, 256> m_palette{};
    std::vector<std::uint8_t> m_colours;
    // One list for each cell that several palette colours share, as pairs of packed colour and
    // index in ascending colour order.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint8_t>>> m_shared;
};

}  // namespace

// An image without pixels is an error here, while quantizeMap() accepts it as nothing to do.
int quantizeCreatePalette(const QuantizeImage& image, const QuantizeOptions& options,
                          QuantizePalette& palette) {
    if (image.width == 0 || image.height == 0) return DKERR_BADARG;
    if (options.count > 256) return DKERR_BADARG;
    try {
        Quantizer q(image, options);
        if (!q.coversImage() || q.wanted() < 1) return DKERR_BADARG;
        q.scan();
        return q.choose(palette);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
}

int quantizeMap(const QuantizeImage& image, const QuantizeOptions& options, bool dither,
                bool keep_transparent, const std::uint8_t* given, QuantizePalette& chosen,
                std::int32_t out_stride, std::span<std::uint8_t> out) {
    if (image.width == 0 || image.height == 0) return kOk;
    if (options.count > 256) return DKERR_BADARG;
    try {
        Quantizer q(image, options);
        if (!q.coversImage() || q.wanted() < 1) return DKERR_BADARG;
        // A given palette leaves `chosen` untouched.
        if (given) {
            q.useGiven(given, q.wanted());
        } else {
            q.scan();
            if (const int r = q.choose(chosen); r != kOk) return r;
        }
        return q.map(dither, keep_transparent, out_stride, out);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
}

}  // namespace drawkit::imaging

namespace {

using namespace drawkit::imaging;

// Describes the caller's memory as a span, computed in 64 bits so that large sizes do not wrap
// before they are capped.
QuantizeImage callerImage(DKULONG width, DKULONG height, DKULONG stride, const unsigned char* bits,
                          int inputOrder) {
    // The caller's rows are trusted to span what the sizes say.
    const std::uint64_t s = std::max<std::uint64_t>(stride, std::uint64_t{3} * width);
    const std::uint64_t bytes = height == 0 ? 0 : s * (height - 1) + std::uint64_t{3} * width;
    return QuantizeImage{
        width,
        height,
        static_cast<std::uint32_t>(std::min<std::uint64_t>(s, 0xFFFFFFFFu)),
        {bits, static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu))},
        inputOrder != 0};
}

}  // namespace

// `count` works both ways: it brings the number of colours wanted, 0 for as many as fit, and
// returns the number chosen. On success the caller owns the palette block; when the quantizer
// fails, the palette is null and the count unchanged.
int dkBitmapQuantizeCreatePalette(DKULONG width, DKULONG height, DKULONG stride,
                                  unsigned char* bits, unsigned char* transparent,
                                  unsigned char transIndex, unsigned char firstIndex, int sort,
                                  int paletteOrder, int inputOrder, unsigned char** palette,
                                  unsigned short* count, int* reduced) {
    if (!bits || !palette || !count) return DKERR_BADARG;
    *palette = nullptr;
    QuantizeOptions options;
    options.transparent = transparent;
    options.trans_index = transIndex;
    options.first_index = firstIndex;
    options.count = *count;
    options.sort = sort != 0;
    options.bgr_palette = paletteOrder != 0;
    QuantizePalette chosen;
    const int result = quantizeCreatePalette(callerImage(width, height, stride, bits, inputOrder),
                                             options, chosen);
    if (result != kOk) return result;
    *palette = chosen.entries.release();
    *count = chosen.count;
    if (reduced) *reduced = chosen.reduced ? 1 : 0;
    return kOk;
}

// A null *out or *palette asks for a new block, which the caller then owns; otherwise the caller's
// own memory is used. *count is read in both cases but written only when a palette was chosen
// here.
int dkBitmapQuantize(int dither, int keepTransparent, DKULONG width, DKULONG height, DKULONG stride,
                     unsigned char* bits, unsigned char* transparent, unsigned char transIndex,
                     unsigned char firstIndex, int sort, int paletteOrder, int inputOrder,
                     DKLONG outStride, unsigned char** out, unsigned char** palette,
                     unsigned short* count) {
    if (width == 0 || height == 0) return kOk;
    if (!bits || !out || !palette || !count) return DKERR_BADARG;
    // A stride below the width is widened and keeps its sign: width 5 with stride -2 becomes -5. A
    // buffer from the caller must hold this many bytes for each row.
    const std::uint64_t magnitude =
        std::max<std::uint64_t>(outStride < 0 ? -std::int64_t{outStride} : outStride, width);
    const std::uint64_t out_bytes = magnitude * height;
    if (magnitude > 0x7FFFFFFF || out_bytes > 0xFFFFFFFFu) return DKERR_BADARG;
    const auto stride32 =
        static_cast<std::int32_t>(outStride < 0 ? -static_cast<std::int64_t>(magnitude)
                                                : static_cast<std::int64_t>(magnitude));
    Block owned;
    if (!*out) {
        owned = allocateBlock(static_cast<std::size_t>(out_bytes));
        if (!owned) return DKERR_NOMEMORY;
    }
    std::uint8_t* target = owned ? owned.get() : *out;
    QuantizeOptions options;
    options.transparent = transparent;
    options.trans_index = transIndex;
    options.first_index = firstIndex;
    options.count = *count;
    options.sort = sort != 0;
    options.bgr_palette = paletteOrder != 0;
    QuantizePalette chosen;
    const int result = quantizeMap(callerImage(width, height, stride, bits, inputOrder), options,
                                   dither != 0, keepTransparent != 0, *palette, chosen, stride32,
                                   {target, static_cast<std::size_t>(out_bytes)});
    if (result != kOk) return result;
    // Handed over only after success, so the caller's pointer stays null if the mapping fails.
    if (owned) *out = owned.release();
    if (!*palette) {
        *palette = chosen.entries.release();
        *count = chosen.count;
    }
    return kOk;
}
