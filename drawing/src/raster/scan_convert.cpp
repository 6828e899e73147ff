#include "raster/scan_convert.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "core/result.h"

namespace drawkit {

namespace {

constexpr std::uint64_t kMaxPoints = 0x1FFFFFF7;
// Above this many pixels per row a shallow edge finds its row ends by division instead of walking.
constexpr std::int64_t kWalkLimit = 64;

struct EdgeKey {
    std::int32_t top;
    std::uint32_t index;
};

struct Edge {
    std::int32_t top_x;
    std::int32_t top_y;
    std::int32_t bottom_x;
    std::int32_t bottom_y;
    std::uint32_t polygon;
    bool upward;
    bool drop_bottom;
};

// One edge crossing the rows being converted. Coordinates are 64-bit so that edges spanning the
// whole 32-bit range step without overflow.
struct ActiveEdge {
    std::int64_t top_row;
    std::int64_t bottom_row;
    std::int64_t entry_x;
    std::int64_t x;
    std::int64_t top_x;
    std::int64_t bottom_x;
    std::int64_t error;
    std::int64_t a;   // |bottom x - top x|
    std::int64_t dy;  // bottom y - top y, before any dropped row
    // One row of an edge in the fast form: the condition c = ((error ^ flip) + bias >= 0), then
    // x moves by x_whole + step * c and error by add + c * carry. Steep edges: flip 0, bias 0,
    // x_whole 0, add 2a, carry -2dy. Shallow edges (a = q dy + r/2): flip -1, bias r, x_whole
    // step * q, add -r, carry 2dy; this is the pixel walk's result whenever the error lies in
    // [0, 2dy) and the row does not run past the bottom x.
    std::int64_t flip;
    std::int64_t bias;
    std::int64_t x_whole;
    std::int64_t add;
    std::int64_t carry;
    std::uint32_t polygon;
    bool fast;  // the fast form holds for the next row
    std::int8_t step;
    bool steep;
    bool upward;
    bool by_division;  // shallow edges with long runs find their row ends by division
    bool left_entry;   // a shallow edge going right starts its row's pixels at entry_x
    bool right_entry;  // a shallow edge going left ends its row's pixels at entry_x
};

using Wide = __int128;

std::int64_t floorDiv(Wide n, Wide d) {
    Wide q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) {
        --q;
    }
    return static_cast<std::int64_t>(q);
}

std::int64_t ceilDiv(Wide n, Wide d) { return -floorDiv(-n, d); }

// Last column index (0 at the top x) that a shallow edge covers in row k after its top row.
std::int64_t shallowLast(const ActiveEdge& e, std::int64_t k) {
    const std::int64_t j = ceilDiv(Wide{e.a} * (2 * Wide{k} + 1), 2 * Wide{e.dy}) - 1;
    return std::min(std::max<std::int64_t>(j, 0), e.a);
}

// Puts the edge in the state it has after stepping from its top row down to `row`.
void placeAt(ActiveEdge& e, std::int64_t row) {
    const std::int64_t k = row - e.top_row;
    if (e.steep) {
        const std::int64_t n = floorDiv(2 * Wide{e.a} * k + e.dy, 2 * Wide{e.dy});
        e.x = e.top_x + e.step * n;
        e.error = static_cast<std::int64_t>(2 * Wide{e.a} * (k + 1) - e.dy - 2 * Wide{e.dy} * n);
        e.entry_x = e.top_x;
        return;
    }
    const std::int64_t last = shallowLast(e, k);
    e.x = e.top_x + e.step * last;
    e.entry_x = k == 0 ? e.top_x : e.top_x + e.step * (shallowLast(e, k - 1) + 1);
    e.error = static_cast<std::int64_t>(2 * Wide{e.dy} * (last + 1) - e.a - 2 * Wide{e.a} * k);
}

// Whether the next row can take the fast form (see ActiveEdge).
bool fastFormHolds(const ActiveEdge& e) {
    return e.steep || (!e.by_division && e.error >= 0 && e.error < 2 * e.dy);
}

void prepareFastForm(ActiveEdge& e) {
    if (e.steep) {
        e.flip = 0;
        e.bias = 0;
        e.x_whole = 0;
        e.add = 2 * e.a;
        e.carry = -2 * e.dy;
    } else {
        const std::int64_t q = e.a / e.dy;
        const std::int64_t r = 2 * (e.a % e.dy);
        e.flip = -1;
        e.bias = r;
        e.x_whole = e.step * q;
        e.add = -r;
        e.carry = 2 * e.dy;
    }
    e.fast = fastFormHolds(e);
}

ActiveEdge activate(const Edge& edge) {
    ActiveEdge e{};
    e.top_row = edge.top_y;
    e.bottom_row = std::int64_t{edge.bottom_y} - (edge.drop_bottom ? 1 : 0);
    e.top_x = edge.top_x;
    e.bottom_x = edge.bottom_x;
    e.x = edge.top_x;
    e.entry_x = edge.top_x;
    const std::int64_t dx = std::int64_t{edge.bottom_x} - edge.top_x;
    e.a = dx < 0 ? -dx : dx;
    e.dy = std::int64_t{edge.bottom_y} - edge.top_y;
    e.step = dx < 0 ? -1 : 1;
    e.upward = edge.upward;
    e.polygon = edge.polygon;
    e.steep = e.a < e.dy;
    e.left_entry = !e.steep && e.step > 0;
    e.right_entry = !e.steep && e.step < 0;
    if (e.steep) {
        e.error = 2 * e.a - e.dy;
    } else {
        e.error = 2 * e.dy - e.a;
        e.by_division = e.a / e.dy >= kWalkLimit;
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
    return e;
}

bool shortOfBottom(const ActiveEdge& e) { return e.step > 0 ? e.x < e.bottom_x : e.x > e.bottom_x; }

// The pixel walk from row y to the next, for the rows the fast form does not cover.
void walkRow(ActiveEdge& e, std::int64_t y) {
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
[[gnu::always_inline]] inline void stepRow(ActiveEdge& e, std::int64_t y) {
    if (e.fast) {
        // Branch-free: which way a row's error goes is as good as random from edge to edge.
        const std::int64_t c = ((e.error ^ e.flip) + e.bias) >= 0 ? 1 : 0;
        const std::int64_t x = e.x + e.x_whole + e.step * c;
        if ((x - e.bottom_x) * e.step <= 0) {
            e.entry_x = e.x + e.step;
            e.x = x;
            e.error += e.add + e.carry * c;
            return;
        }
    }
    walkRow(e, y);
    e.fast = fastFormHolds(e);
}

std::int64_t leftPixel(const ActiveEdge& e) { return e.left_entry ? e.entry_x : e.x; }
std::int64_t rightPixel(const ActiveEdge& e) { return e.right_entry ? e.entry_x : e.x; }

std::int32_t clampCoordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Builds the edge list, marking the edges that give up their bottom row so that a vertex between
// two edges going the same way is counted once.
void buildEdges(const PolygonSet& polygons, std::vector<Edge>& edges) {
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
            edges.push_back(Edge{top.x, top.y, bottom.x, bottom.y, p, upward, false});
        }
        const std::size_t count = edges.size() - first;
        if (count < 2) {
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) {
            Edge& earlier = edges[first + i];
            Edge& later = edges[first + (i + 1) % count];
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
}

// The winding state of each polygon under FillRule::EachPolygon: a polygon whose row is not the
// current one has not been crossed yet on it.
struct PolygonWinding {
    std::int64_t row;
    std::int64_t from;
    int winding;
};

// One pass over the sorted edges: reads each edge's pixels on row y into out (spans as the fill
// rule makes them), then steps the edge down or drops it when it ends on this row. Returns the end
// of the values written.

template <FillRule Rule>
std::int32_t* passRow(std::vector<ActiveEdge>& active, std::int64_t y, std::int32_t* out,
                      PolygonWinding* polygons) {
    ActiveEdge* const edges = active.data();
    const std::size_t count = active.size();
    std::size_t kept = 0;
    int winding = 0;
    std::int64_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ActiveEdge& e = edges[i];
        if constexpr (Rule == FillRule::EvenOdd) {
            if ((i & 1) == 0) {
                from = leftPixel(e);
            } else {
                *out++ = clampCoordinate(from);
                *out++ = clampCoordinate(rightPixel(e));
            }
        } else if constexpr (Rule == FillRule::EachPolygon) {
            PolygonWinding& p = polygons[e.polygon];
            if (p.row != y) {
                p.row = y;
                p.winding = 0;
            }
            if (p.winding == 0) {
                p.from = leftPixel(e);
            }
            p.winding += e.upward ? 1 : -1;
            if (p.winding == 0) {
                *out++ = clampCoordinate(p.from);
                *out++ = clampCoordinate(rightPixel(e));
            }
        } else {
            // Branch-free: the values are always written and kept only where a span closes (the
            // buffer has room for two values past the last kept).
            const int before = winding;
            winding += e.upward ? 1 : -1;
            from = before == 0 ? leftPixel(e) : from;
            out[0] = clampCoordinate(from);
            out[1] = clampCoordinate(rightPixel(e));
            out += winding == 0 ? 2 : 0;
        }
        if (e.bottom_row <= y) {
            continue;
        }
        stepRow(e, y);
        if (kept != i) {
            edges[kept] = e;
        }
        ++kept;
    }
    active.resize(kept);
    return out;
}

// Stable insertion sort by current x: the list is nearly sorted from the previous row, so records
// move only where edges cross.
void sortByX(ActiveEdge* edges, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        if (edges[i - 1].x <= edges[i].x) {
            continue;
        }
        const ActiveEdge moving = edges[i];
        std::size_t j = i;
        while (j > 0 && edges[j - 1].x > moving.x) {
            edges[j] = edges[j - 1];
            --j;
        }
        edges[j] = moving;
    }
}

// Gathers rows of equal spans into bands. Rows are written into two buffers in turn: the row that
// opens a band keeps its buffer and the rows after it go to the other, so no row is ever copied.
class RowMerger {
public:
    RowMerger(BandSink& sink, std::vector<std::int32_t>& first, std::vector<std::int32_t>& second)
        : m_sink(sink), m_buffers{&first, &second} {}

    // Where the next row's values are to be written.
    std::int32_t* buffer() { return m_buffers[m_next]->data(); }

    // Takes the row just written into buffer().
    int row(std::int64_t y, std::size_t count) {
        if (count == 0) {
            return flush();
        }
        const std::int32_t* values = buffer();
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
        for (std::size_t i = 0; i < count; ++i) {
            if (values[i] != m_held[i]) {
                return false;
            }
        }
        return true;
    }

    BandSink& m_sink;
    std::vector<std::int32_t>* m_buffers[2];
    const std::int32_t* m_held = nullptr;
    std::size_t m_count = 0;
    unsigned m_next = 0;
    std::int64_t m_top = 0;
    std::int64_t m_bottom = 0;
    bool m_open = false;
};

// Working storage of one conversion. Each thread keeps one set between calls, so that the figures
// of a drawing reuse its buffers instead of allocating their own; a conversion started from inside
// a sink (nothing does so today) takes a fresh set.
struct Scratch {
    std::vector<Edge> edges;
    std::vector<EdgeKey> keys;
    std::vector<std::uint32_t> order;
    std::vector<ActiveEdge> active;
    std::vector<std::int32_t> rows[2];
    std::vector<PolygonWinding> polygons;
    bool busy = false;
};

// Above this many edges the buffers are given back after the conversion rather than kept.
constexpr std::size_t kKeptEdges = 1 << 14;

int convert(const PolygonSet& polygons, const RasterRect& bounds, FillRule rule, BandSink& sink,
            const RasterRect* rows, Scratch& scratch) {
    std::int64_t first_row = bounds.top;
    std::int64_t last_row = bounds.bottom;
    if (rows != nullptr) {
        first_row = std::max<std::int64_t>(first_row, rows->top);
        last_row = std::min<std::int64_t>(last_row, rows->bottom);
    }
    std::vector<Edge>& edges = scratch.edges;
    edges.clear();
    buildEdges(polygons, edges);
    if (edges.empty()) {
        if (rule == FillRule::EachPolygon || bounds.bottom < first_row ||
            bounds.bottom > last_row) {
            return 0;
        }
        const std::int32_t span[2] = {bounds.left, bounds.right};
        return sink.band(bounds.bottom, bounds.bottom, span, 2);
    }
    // Ordered by top row; edges of one top row keep their polygon order, as an insertion sort
    // would leave them.
    std::vector<EdgeKey>& keys = scratch.keys;
    keys.resize(edges.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        keys[i] = EdgeKey{edges[i].top_y, i};
    }
    std::sort(keys.begin(), keys.end(), [](const EdgeKey& l, const EdgeKey& r) {
        return l.top != r.top ? l.top < r.top : l.index < r.index;
    });
    std::vector<std::uint32_t>& order = scratch.order;
    order.resize(edges.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        order[i] = keys[i].index;
    }

    // Active edges, kept in the order of their x on the current row.
    std::vector<ActiveEdge>& active = scratch.active;
    active.clear();
    active.reserve(edges.size());
    // A row has at most one value per active edge; the winding pass writes two values past the
    // last one it keeps.
    for (std::vector<std::int32_t>& buffer : scratch.rows) {
        if (buffer.size() < edges.size() + 2) {
            buffer.resize(edges.size() + 2);
        }
    }
    if (rule == FillRule::EachPolygon) {
        scratch.polygons.assign(polygons.polygon_count,
                                PolygonWinding{std::numeric_limits<std::int64_t>::min(), 0, 0});
    }
    RowMerger merger(sink, scratch.rows[0], scratch.rows[1]);
    int result = 0;
    std::size_t next = 0;
    for (std::int64_t y = first_row; y <= last_row; ++y) {
        if (active.empty()) {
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
        // keys[next].top is the top row of edges[order[next]]: one read a row finds no new edge.
        while (next < order.size() && keys[next].top <= y) {
            ActiveEdge e = activate(edges[order[next]]);
            ++next;
            if (e.bottom_row < y) {
                continue;
            }
            if (e.top_row < y) {
                placeAt(e, y);
                e.fast = fastFormHolds(e);
            }
            active.push_back(e);
        }
        sortByX(active.data(), active.size());
        std::int32_t* const values = merger.buffer();
        std::int32_t* out = nullptr;
        if (rule == FillRule::EvenOdd) {
            out = passRow<FillRule::EvenOdd>(active, y, values, nullptr);
        } else if (rule == FillRule::Winding) {
            out = passRow<FillRule::Winding>(active, y, values, nullptr);
        } else {
            out = passRow<FillRule::EachPolygon>(active, y, values, scratch.polygons.data());
        }
        result = combineResults(result, merger.row(y, static_cast<std::size_t>(out - values)));
        if (stopsOperation(result)) return result;
    }
    result = combineResults(result, merger.flush());
    return result;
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
    Scratch fresh;
    Scratch& scratch = kept.busy ? fresh : kept;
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
