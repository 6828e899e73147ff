#include "raster/scan_convert.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/result.h"

namespace drawkit {

namespace {

constexpr std::uint64_t kMaxPoints = 0x1FFFFFF7;
// Above this many pixels per row a shallow edge finds its row ends by division instead of walking.
constexpr std::int64_t kWalkLimit = 64;

std::int32_t clampCoordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

struct Edge {
    std::int32_t top_x;
    std::int32_t top_y;
    std::int32_t bottom_x;
    std::int32_t bottom_y;
    std::uint32_t polygon;
    bool upward;
    bool drop_bottom;
};

// Integer widths of the stepping. Figures whose coordinates all lie within +-2^26 step in 32 bits
// (every error term stays below 2^31) and their records are half the size; others step in 64 bits
// so that edges spanning the whole 32-bit range step without overflow.
struct Narrow {
    using Int = std::int32_t;
    using Wide = std::int64_t;
};
struct Full {
    using Int = std::int64_t;
    using Wide = __int128;
};
constexpr std::int64_t kNarrowLimit = std::int64_t{1} << 26;

// One edge crossing the rows being converted. The fields a row reads come first. A narrow record
// fills one cache line: the row pass finds it by a shift of its index and reads one line.
template <class Width>
struct alignas(64) ActiveEdge {
    using Int = typename Width::Int;
    Int x;
    Int entry_x;
    Int error;
    Int bottom_row;
    // One row of an edge in the fast form: when (error ^ flip) + bias >= 0, x moves by x_more and
    // error by add_more, else by x_more - step and add_more + add_less. Steep edges: flip 0,
    // bias 0, x by step or 0, error by 2a - 2dy or 2a. Shallow edges (a = q dy + r/2): flip -1,
    // bias r, x by step (q + 1) or step q, error by 2dy - r or -r; this is the pixel walk's result
    // whenever the error lies in [0, 2dy) and the row does not run past the bottom x.
    Int flip;
    Int bias;
    Int x_more;
    Int add_more;
    Int add_less;
    // The columns between the top and bottom x: low x, and a + 1 while the fast form holds for
    // the next row (0 otherwise, which no step passes).
    Int low_x;
    Int fast_width;
    Int top_row;
    Int a;   // |bottom x - top x|
    Int dy;  // bottom y - top y, before any dropped row
    std::int8_t step;
    bool steep;
    bool upward;
    bool by_division;  // shallow edges with long runs find their row ends by division
    bool left_entry;   // a shallow edge going right starts its row's pixels at entry_x
    bool right_entry;  // a shallow edge going left ends its row's pixels at entry_x
};

static_assert(sizeof(ActiveEdge<Narrow>) == 64);

// The top and bottom x of an edge, at either end of its columns.
template <class Width>
typename Width::Int topX(const ActiveEdge<Width>& e) {
    return static_cast<typename Width::Int>(e.step > 0 ? e.low_x : e.low_x + e.a);
}
template <class Width>
typename Width::Int bottomX(const ActiveEdge<Width>& e) {
    return static_cast<typename Width::Int>(e.step > 0 ? e.low_x + e.a : e.low_x);
}

// An active edge's place in the row order: its x on the current row and its record.
template <class Width>
struct Slot {
    typename Width::Int x;
    std::uint32_t index;
};

template <class Wide>
std::int64_t floorDiv(Wide n, Wide d) {
    Wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) {
        --q;
    }
    return static_cast<std::int64_t>(q);
}

template <class Wide>
std::int64_t ceilDiv(Wide n, Wide d) {
    return -floorDiv<Wide>(-n, d);
}

// Last column index (0 at the top x) that a shallow edge covers in row k after its top row.
template <class Width>
std::int64_t shallowLast(const ActiveEdge<Width>& e, std::int64_t k) {
    using Wide = typename Width::Wide;
    const std::int64_t j = ceilDiv<Wide>(Wide{e.a} * (2 * Wide{k} + 1), 2 * Wide{e.dy}) - 1;
    return std::min<std::int64_t>(std::max<std::int64_t>(j, 0), e.a);
}

// Puts the edge in the state it has after stepping from its top row down to `row`.
template <class Width>
void placeAt(ActiveEdge<Width>& e, std::int64_t row) {
    using Int = typename Width::Int;
    using Wide = typename Width::Wide;
    const std::int64_t k = row - e.top_row;
    if (e.steep) {
        const std::int64_t n = floorDiv<Wide>(2 * Wide{e.a} * k + e.dy, 2 * Wide{e.dy});
        e.x = static_cast<Int>(topX(e) + e.step * n);
        e.error = static_cast<Int>(2 * Wide{e.a} * (k + 1) - e.dy - 2 * Wide{e.dy} * n);
        e.entry_x = topX(e);
        return;
    }
    const std::int64_t last = shallowLast(e, k);
    const std::int64_t top_x = topX(e);
    e.x = static_cast<Int>(top_x + e.step * last);
    e.entry_x = static_cast<Int>(k == 0 ? top_x : top_x + e.step * (shallowLast(e, k - 1) + 1));
    e.error = static_cast<Int>(2 * Wide{e.dy} * (last + 1) - e.a - 2 * Wide{e.a} * k);
}

// Notes whether the next row can take the fast form (see ActiveEdge).
template <class Width>
void checkFastForm(ActiveEdge<Width>& e) {
    const bool holds = e.steep || (!e.by_division && e.error >= 0 && e.error < 2 * e.dy);
    e.fast_width = holds ? static_cast<typename Width::Int>(e.a + 1) : 0;
}

template <class Width>
void prepareFastForm(ActiveEdge<Width>& e) {
    using Int = typename Width::Int;
    if (e.steep) {
        e.flip = 0;
        e.bias = 0;
        e.x_more = e.step;
        e.add_more = static_cast<Int>(2 * e.a - 2 * e.dy);
        e.add_less = static_cast<Int>(2 * e.dy);
    } else {
        const Int q = static_cast<Int>(e.a / e.dy);
        const Int r = static_cast<Int>(2 * (e.a % e.dy));
        e.flip = -1;
        e.bias = r;
        e.x_more = static_cast<Int>(e.step * (q + 1));
        e.add_more = static_cast<Int>(2 * e.dy - r);
        e.add_less = static_cast<Int>(-2 * e.dy);
    }
    checkFastForm(e);
}

// Sets up the record of an edge at its top row.
template <class Width>
void activate(const Edge& edge, ActiveEdge<Width>& e) {
    using Int = typename Width::Int;
    // Every field is set below: the record is not cleared first.
    e.top_row = edge.top_y;
    e.bottom_row = static_cast<Int>(Int{edge.bottom_y} - (edge.drop_bottom ? 1 : 0));
    e.low_x = std::min(edge.top_x, edge.bottom_x);
    e.x = edge.top_x;
    e.entry_x = edge.top_x;
    const Int dx = static_cast<Int>(Int{edge.bottom_x} - edge.top_x);
    e.a = dx < 0 ? static_cast<Int>(-dx) : dx;
    e.dy = static_cast<Int>(Int{edge.bottom_y} - edge.top_y);
    e.step = dx < 0 ? -1 : 1;
    e.upward = edge.upward;
    e.steep = e.a < e.dy;
    e.left_entry = !e.steep && e.step > 0;
    e.right_entry = !e.steep && e.step < 0;
    e.by_division = false;
    if (e.steep) {
        e.error = static_cast<Int>(2 * e.a - e.dy);
    } else {
        e.error = static_cast<Int>(2 * e.dy - e.a);
        e.by_division = e.a >= kWalkLimit * e.dy;
        if (e.by_division) {
            placeAt(e, e.top_row);
        } else {
            while (e.error < 0) {
                e.error += 2 * e.dy;
                e.x += e.step;
            }
        }
    }
    prepareFastForm(e);
}

template <class Width>
bool shortOfBottom(const ActiveEdge<Width>& e) {
    return e.step > 0 ? e.x < bottomX(e) : e.x > bottomX(e);
}

// The pixel walk from row y to the next, for the rows the fast form does not cover.
template <class Width>
[[gnu::noinline]] void walkRow(ActiveEdge<Width>& e, std::int64_t y) {
    if (e.steep) {
        if (e.error >= 0) {
            e.x += e.step;
            e.error += 2 * e.a - 2 * e.dy;
        } else {
            e.error += 2 * e.a;
        }
        return;
    }
    if (e.by_division) {
        placeAt(e, y + 1);
        return;
    }
    while (e.error < 0) {
        e.error += 2 * e.dy;
        e.x += e.step;
    }
    e.x += e.step;
    e.entry_x = e.x;
    while (e.error + 2 * e.dy - 2 * e.a < 0 && shortOfBottom(e)) {
        e.error += 2 * e.dy;
        e.x += e.step;
    }
    e.error += 2 * e.dy - 2 * e.a;
}

// Steps the edge from row y to the next.
template <class Width>
[[gnu::always_inline]] inline void stepRow(ActiveEdge<Width>& e, std::int64_t y) {
    using Int = typename Width::Int;
    using Unsigned = std::make_unsigned_t<Int>;
    // Branch-free: which way a row's error goes is as good as random from edge to edge. less is
    // all ones when the condition fails, else zero.
    const Int less = static_cast<Int>(((e.error ^ e.flip) + e.bias) >> (8 * sizeof(Int) - 1));
    const Int x = static_cast<Int>(e.x + e.x_more - (less & Int{e.step}));
    // x only moves from the top x towards the bottom x: it has not run past the bottom x while it
    // lies between the two.
    if (static_cast<Unsigned>(x - e.low_x) < static_cast<Unsigned>(e.fast_width)) {
        e.entry_x = static_cast<Int>(e.x + e.step);
        e.x = x;
        e.error = static_cast<Int>(e.error + e.add_more + (less & e.add_less));
        return;
    }
    walkRow(e, y);
    checkFastForm(e);
}

template <class Width>
std::int32_t leftPixel(const ActiveEdge<Width>& e) {
    return clampCoordinate(e.left_entry ? e.entry_x : e.x);
}
template <class Width>
std::int32_t rightPixel(const ActiveEdge<Width>& e) {
    return clampCoordinate(e.right_entry ? e.entry_x : e.x);
}

// What the edge list holds, found while it is built.
struct EdgeSpread {
    bool narrow;  // every edge fits the narrow width
    // The first and last top row of an edge (meaningless without edges).
    std::int32_t first_top;
    std::int32_t last_top;
};

// Builds the edge list, marking the edges that give up their bottom row so that a vertex between
// two edges going the same way is counted once.
EdgeSpread buildEdges(const PolygonSet& polygons, std::vector<Edge>& edges) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    std::int32_t first_top = std::numeric_limits<std::int32_t>::max();
    std::int32_t last_top = std::numeric_limits<std::int32_t>::min();
    for (std::uint32_t p = 0; p < polygons.polygon_count; ++p) {
        const RasterPoint* pts = polygons.points + polygons.starts[p];
        const std::uint32_t n = polygons.counts[p];
        const std::size_t first = edges.size();
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const RasterPoint& a = pts[i];
            const RasterPoint& b = pts[i + 1];
            if (a.y == b.y) {
                continue;
            }
            const bool upward = b.y < a.y;
            const RasterPoint& top = upward ? b : a;
            const RasterPoint& bottom = upward ? a : b;
            low = std::min({low, a.x, a.y, b.x, b.y});
            high = std::max({high, a.x, a.y, b.x, b.y});
            first_top = std::min(first_top, top.y);
            last_top = std::max(last_top, top.y);
            edges.push_back(Edge{top.x, top.y, bottom.x, bottom.y, p, upward, false});
        }
        const std::size_t count = edges.size() - first;
        if (count < 2) {
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            Edge& earlier = edges[first + i];
            Edge& later = edges[first + (i + 1 == count ? 0 : i + 1)];
            if (earlier.upward != later.upward) {
                continue;
            }
            if (earlier.upward) {
                later.drop_bottom = true;
            } else {
                earlier.drop_bottom = true;
            }
        }
    }
    return EdgeSpread{low >= -kNarrowLimit && high <= kNarrowLimit, first_top, last_top};
}

// The winding state of each polygon under FillRule::EachPolygon: a polygon whose row is not the
// current one has not been crossed yet on it.
struct PolygonWinding {
    std::int64_t row;
    std::int32_t from;
    int winding;
};

// Under FillRule::EachPolygon, the polygon of each pool record and the state of each polygon.
struct PolygonWindings {
    const std::uint32_t* of_record;
    PolygonWinding* polygons;
};

// One pass over the active edges in row order: reads each edge's pixels on row y into out (spans
// as the fill rule makes them), then steps the edge down or drops it when it ends on this row.
// Returns the end of the values written; count becomes the number of edges kept.
template <FillRule Rule, class Width>
std::int32_t* passRow(ActiveEdge<Width>* pool, Slot<Width>* order, std::size_t& count,
                      std::int64_t y, std::int32_t* out, const PolygonWindings& each) {
    std::size_t kept = 0;
    // Steps the edge down, unless it ends on this row, and inserts it into the kept slots, which
    // are in x order already: the same order as a stable sort of the row would give.
    const auto keep = [&](ActiveEdge<Width>& e, std::uint32_t index) {
        if (e.bottom_row <= y) {
            return;
        }
        stepRow(e, y);
        const Slot<Width> moving{e.x, index};
        std::size_t j = kept++;
        while (j > 0 && order[j - 1].x > moving.x) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = moving;
    };
    if constexpr (Rule == FillRule::EvenOdd) {
        // Edges pair up into spans; a last edge without a partner closes nothing.
        std::size_t i = 0;
        for (; i + 1 < count; i += 2) {
            const std::uint32_t left = order[i].index;
            const std::uint32_t right = order[i + 1].index;
            out[0] = leftPixel(pool[left]);
            out[1] = rightPixel(pool[right]);
            out += 2;
            keep(pool[left], left);
            keep(pool[right], right);
        }
        if (i < count) {
            keep(pool[order[i].index], order[i].index);
        }
        count = kept;
        return out;
    }
    int winding = 0;
    std::int32_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = order[i].index;
        ActiveEdge<Width>& e = pool[index];
        if constexpr (Rule == FillRule::EachPolygon) {
            PolygonWinding& p = each.polygons[each.of_record[index]];
            if (p.row != y) {
                p.row = y;
                p.winding = 0;
            }
            if (p.winding == 0) {
                p.from = leftPixel(e);
            }
            p.winding += e.upward ? 1 : -1;
            if (p.winding == 0) {
                *out++ = p.from;
                *out++ = rightPixel(e);
            }
        } else {
            // Branch-free: the values are always written and kept only where a span closes (the
            // buffer has room for two values past the last kept).
            const int before = winding;
            winding += e.upward ? 1 : -1;
            from = before == 0 ? leftPixel(e) : from;
            out[0] = from;
            out[1] = rightPixel(e);
            out += winding == 0 ? 2 : 0;
        }
        keep(e, index);
    }
    count = kept;
    return out;
}

// Stable insertion sort by current x of the slots from `sorted` on into the sorted ones before.
template <class Width>
void sortByX(Slot<Width>* slots, std::size_t count, std::size_t sorted) {
    for (std::size_t i = std::max<std::size_t>(sorted, 1); i < count; ++i) {
        if (slots[i - 1].x <= slots[i].x) {
            continue;
        }
        const Slot<Width> moving = slots[i];
        std::size_t j = i;
        while (j > 0 && slots[j - 1].x > moving.x) {
            slots[j] = slots[j - 1];
            --j;
        }
        slots[j] = moving;
    }
}

// Gathers rows of equal spans into bands. Rows are written into two buffers in turn: the row that
// opens a band keeps its buffer and the rows after it go to the other, so no row is ever copied.
class RowMerger {
public:
    RowMerger(BandSink& sink, std::vector<std::int32_t>& first, std::vector<std::int32_t>& second)
        : m_sink(sink), m_buffers{&first, &second}, m_apart(sink.takesRows()) {}

    // Where the next row's values are to be written.
    std::int32_t* buffer() { return m_buffers[m_next]->data(); }

    // Takes the row just written into buffer().
    int row(std::int64_t y, std::size_t count) {
        if (count == 0) {
            return flush();
        }
        const std::int32_t* values = buffer();
        if (m_apart) {
            const auto row = static_cast<std::int32_t>(y);
            return m_sink.band(row, row, values, static_cast<std::uint32_t>(count));
        }
        if (m_open && y == m_bottom + 1 && sameSpans(values, count)) {
            m_bottom = y;
            return 0;
        }
        const int result = flush();
        m_held = values;
        m_count = count;
        m_next ^= 1;
        m_top = y;
        m_bottom = y;
        m_open = true;
        return result;
    }

    int flush() {
        if (!m_open) {
            return 0;
        }
        m_open = false;
        return m_sink.band(static_cast<std::int32_t>(m_top), static_cast<std::int32_t>(m_bottom),
                           m_held, static_cast<std::uint32_t>(m_count));
    }

private:
    // Rows hold a handful of values: a plain loop beats a library call per row.
    bool sameSpans(const std::int32_t* values, std::size_t count) const {
        if (count != m_count) {
            return false;
        }
        // Without an early exit: where two rows first differ is as good as random. Rows hold
        // (from, to) pairs, read value by value: the row was just written that way.
        std::int32_t differ = 0;
        for (std::size_t i = 0; i < count; i += 2) {
            differ |= (values[i] ^ m_held[i]) | (values[i + 1] ^ m_held[i + 1]);
        }
        return differ == 0;
    }

    BandSink& m_sink;
    std::vector<std::int32_t>* m_buffers[2];
    const std::int32_t* m_held = nullptr;
    std::size_t m_count = 0;
    unsigned m_next = 0;
    // Rows go to the sink one by one (see BandSink::takesRows).
    bool m_apart;
    std::int64_t m_top = 0;
    std::int64_t m_bottom = 0;
    bool m_open = false;
};

constexpr std::uint32_t kSignBit = 0x80000000u;

// The top row held in an edge's sort key (see convert).
std::int32_t topOf(std::uint64_t key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ kSignBit);
}

// Working storage of one conversion. Each thread keeps one set between calls, so that the figures
// of a drawing reuse its buffers instead of allocating their own; a conversion started from inside
// a sink (nothing does so today) takes a fresh set.
struct Scratch {
    std::vector<Edge> edges;
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> row_starts;
    std::vector<std::uint32_t> order;
    std::vector<ActiveEdge<Narrow>> narrow_pool;
    std::vector<Slot<Narrow>> narrow_slots;
    std::vector<ActiveEdge<Full>> full_pool;
    std::vector<Slot<Full>> full_slots;
    std::vector<std::int32_t> rows[2];
    std::vector<std::uint32_t> record_polygons;
    std::vector<PolygonWinding> polygons;
    bool busy = false;

    auto& pool(Narrow) { return narrow_pool; }
    auto& pool(Full) { return full_pool; }
    auto& slots(Narrow) { return narrow_slots; }
    auto& slots(Full) { return full_slots; }
};

// From this many edges on, a count per row may order them faster than a sort.
constexpr std::size_t kCountedEdges = 32;

// Orders the edges by top row; edges of one top row keep their polygon order, as an insertion sort
// would leave them. Each key is the top row (its sign bit flipped, so that unsigned order is signed
// order) over the edge's index. Where many edges start on no more rows than there are edges, a
// count per row puts every key in its place at once; elsewhere the keys, plain integers, are
// sorted.
void orderByTop(Scratch& scratch, const EdgeSpread& spread) {
    const std::vector<Edge>& edges = scratch.edges;
    std::vector<std::uint64_t>& keys = scratch.keys;
    keys.resize(edges.size());
    const auto key = [&](std::uint32_t i) {
        return std::uint64_t{static_cast<std::uint32_t>(edges[i].top_y) ^ kSignBit} << 32 | i;
    };
    const std::int32_t low = spread.first_top;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::int64_t{spread.last_top} - low) + 1;
    if (edges.size() < kCountedEdges || rows > edges.size()) {
        for (std::uint32_t i = 0; i < keys.size(); ++i) {
            keys[i] = key(i);
        }
        std::sort(keys.begin(), keys.end());
        return;
    }
    // next[r]: where the next key of top row low + r goes.
    std::vector<std::uint32_t>& next = scratch.row_starts;
    next.assign(rows + 1, 0);
    for (const Edge& e : edges) {
        ++next[static_cast<std::size_t>(std::int64_t{e.top_y} - low) + 1];
    }
    for (std::size_t r = 1; r < rows; ++r) {
        next[r] += next[r - 1];
    }
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        keys[next[static_cast<std::size_t>(std::int64_t{edges[i].top_y} - low)]++] = key(i);
    }
}

// Above this many edges the buffers are given back after the conversion rather than kept.
constexpr std::size_t kKeptEdges = 1 << 14;

template <FillRule Rule, class Width>
int convertRows(std::int64_t first_row, std::int64_t last_row, RowMerger& merger,
                Scratch& scratch) {
    const std::vector<Edge>& edges = scratch.edges;
    const std::vector<std::uint64_t>& keys = scratch.keys;
    const std::vector<std::uint32_t>& order = scratch.order;
    // Records of the activated edges, in the order they became active; the slots keep the active
    // ones in the order of their x on the current row.
    std::vector<ActiveEdge<Width>>& pool = scratch.pool(Width{});
    std::vector<Slot<Width>>& slots = scratch.slots(Width{});
    if (pool.size() < edges.size()) {
        pool.resize(edges.size());
        slots.resize(edges.size());
    }
    std::vector<std::uint32_t>& record_polygons = scratch.record_polygons;
    if (Rule == FillRule::EachPolygon && record_polygons.size() < edges.size()) {
        record_polygons.resize(edges.size());
    }
    const PolygonWindings each{record_polygons.data(), scratch.polygons.data()};
    std::uint32_t used = 0;
    std::size_t active = 0;
    int result = 0;
    std::size_t next = 0;
    for (std::int64_t y = first_row; y <= last_row; ++y) {
        if (active == 0) {
            // Nothing crosses this row: jump to the next edge's top.
            while (next < order.size() && edges[order[next]].top_y < y &&
                   std::int64_t{edges[order[next]].bottom_y} -
                           (edges[order[next]].drop_bottom ? 1 : 0) <
                       y) {
                ++next;
            }
            if (next == order.size()) {
                break;
            }
            if (edges[order[next]].top_y > y) {
                result = combineResults(result, merger.flush());
                if (stopsOperation(result)) return result;
                y = edges[order[next]].top_y;
                if (y > last_row) {
                    break;
                }
            }
        }
        // keys[next] holds the top row of edges[order[next]]: one read a row finds no new edge.
        const std::size_t sorted = active;
        while (next < order.size() && topOf(keys[next]) <= y) {
            ActiveEdge<Width>& e = pool[used];
            activate(edges[order[next]], e);
            if constexpr (Rule == FillRule::EachPolygon) {
                record_polygons[used] = edges[order[next]].polygon;
            }
            ++next;
            if (e.bottom_row < y) {
                continue;
            }
            if (e.top_row < y) {
                placeAt(e, y);
                checkFastForm(e);
            }
            slots[active++] = Slot<Width>{e.x, used++};
        }
        // The slots kept from the last row are in order; the new ones go into place.
        sortByX(slots.data(), active, sorted);
        std::int32_t* const values = merger.buffer();
        std::int32_t* const out = passRow<Rule>(pool.data(), slots.data(), active, y, values, each);
        result = combineResults(result, merger.row(y, static_cast<std::size_t>(out - values)));
        if (stopsOperation(result)) return result;
    }
    return combineResults(result, merger.flush());
}

// Out of line: inside scanConvert, with its exception handling, the row loops inlined here are
// laid out worse.
[[gnu::noinline]] int convert(const PolygonSet& polygons, const RasterRect& bounds, FillRule rule,
                              BandSink& sink, const RasterRect* rows, Scratch& scratch) {
    std::int64_t first_row = bounds.top;
    std::int64_t last_row = bounds.bottom;
    if (rows != nullptr) {
        first_row = std::max<std::int64_t>(first_row, rows->top);
        last_row = std::min<std::int64_t>(last_row, rows->bottom);
    }
    std::vector<Edge>& edges = scratch.edges;
    edges.clear();
    const EdgeSpread spread = buildEdges(polygons, edges);
    const bool narrow = spread.narrow;
    if (edges.empty()) {
        if (rule == FillRule::EachPolygon || bounds.bottom < first_row ||
            bounds.bottom > last_row) {
            return 0;
        }
        const std::int32_t span[2] = {bounds.left, bounds.right};
        return sink.band(bounds.bottom, bounds.bottom, span, 2);
    }
    orderByTop(scratch, spread);
    const std::vector<std::uint64_t>& keys = scratch.keys;
    std::vector<std::uint32_t>& order = scratch.order;
    order.resize(edges.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(keys[i]);
    }
    // A row has at most one value per active edge; the winding pass writes two values past the
    // last one it keeps.
    for (std::vector<std::int32_t>& buffer : scratch.rows) {
        if (buffer.size() < edges.size() + 2) {
            buffer.resize(edges.size() + 2);
        }
    }
    RowMerger merger(sink, scratch.rows[0], scratch.rows[1]);
    if (rule == FillRule::EvenOdd) {
        return narrow ? convertRows<FillRule::EvenOdd, Narrow>(first_row, last_row, merger, scratch)
                      : convertRows<FillRule::EvenOdd, Full>(first_row, last_row, merger, scratch);
    }
    if (rule == FillRule::EachPolygon) {
        scratch.polygons.assign(polygons.polygon_count,
                                PolygonWinding{std::numeric_limits<std::int64_t>::min(), 0, 0});
        return narrow
                   ? convertRows<FillRule::EachPolygon, Narrow>(first_row, last_row, merger,
                                                                scratch)
                   : convertRows<FillRule::EachPolygon, Full>(first_row, last_row, merger, scratch);
    }
    return narrow ? convertRows<FillRule::Winding, Narrow>(first_row, last_row, merger, scratch)
                  : convertRows<FillRule::Winding, Full>(first_row, last_row, merger, scratch);
}

}  // namespace

bool pointsBounds(const RasterPoint* points, std::uint64_t count, RasterRect& out) {
    if (count == 0) {
        return false;
    }
    out = RasterRect{points[0].x, points[0].y, points[0].x, points[0].y};
    for (std::uint64_t i = 1; i < count; ++i) {
        out.left = std::min(out.left, points[i].x);
        out.right = std::max(out.right, points[i].x);
        out.top = std::min(out.top, points[i].y);
        out.bottom = std::max(out.bottom, points[i].y);
    }
    return true;
}

int scanConvert(const PolygonSet& polygons, const RasterRect& bounds, FillRule rule, BandSink& sink,
                const RasterRect* rows) {
    if (polygons.polygon_count == 0) {
        return 0;
    }
    const std::uint64_t total = std::uint64_t{polygons.starts[polygons.polygon_count - 1]} +
                                polygons.counts[polygons.polygon_count - 1];
    if (total < 2) {
        return 0;
    }
    if (total > kMaxPoints) {
        return DKERR_TOOLARGE;
    }
    thread_local Scratch kept;
    std::optional<Scratch> fresh;
    Scratch& scratch = kept.busy ? fresh.emplace() : kept;
    scratch.busy = true;
    int result = 0;
    try {
        result = convert(polygons, bounds, rule, sink, rows, scratch);
    } catch (const std::bad_alloc&) {
        result = DKERR_NOMEMORY;
    }
    scratch.busy = false;
    if (scratch.edges.capacity() > kKeptEdges) {
        scratch = Scratch{};
    }
    return result;
}

}  // namespace drawkit
