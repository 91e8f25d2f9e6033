// screen_pairs.cpp: what the mended pass needs beyond the pairwise tests: the pairs
// whose outlines may overlap in the view plane, whether they do, and the painting
// order that keeps every verdict on them.
#include <cmath>
#include <functional>

#include "hidden/hidden.h"

namespace voxira::hidden {
namespace {

struct Extent {
    int32_t minX, maxX, minY, maxY;
};

Extent extentOf(const PolygonRecord &p) { return {p.minX, p.maxX, p.minY, p.maxY}; }

// The grid over the boxes of the listed polygons. A cell is about twice the mean
// box in each direction, so that a cell holds a few polygons where they crowd and
// a polygon meets a few cells; there are at most four cells per polygon.
struct Grid {
    int32_t x0 = 0, y0 = 0;
    int32_t cellW = 1, cellH = 1;
    int32_t cols = 1, rows = 1;

    int32_t col(int32_t x) const { return (x - x0) / cellW; }
    int32_t row(int32_t y) const { return (y - y0) / cellH; }
    int32_t cells() const { return cols * rows; }
};

Grid gridOver(const PolygonRecord *polygons, const int16_t *list, int32_t count) {
    Extent all = extentOf(polygons[list[0]]);
    double sumW = 0, sumH = 0;
    for (int32_t k = 0; k < count; ++k) {
        const Extent e = extentOf(polygons[list[k]]);
        all = {std::min(all.minX, e.minX), std::max(all.maxX, e.maxX), std::min(all.minY, e.minY),
               std::max(all.maxY, e.maxY)};
        sumW += std::max(0, e.maxX - e.minX) + 1;
        sumH += std::max(0, e.maxY - e.minY) + 1;
    }
    // Extents a caller left inverted (min above max) still file in one cell.
    const double spanX = std::max(1, all.maxX - all.minX + 1), spanY = std::max(1, all.maxY - all.minY + 1);
    double w = std::min(spanX, 2 * sumW / count), h = std::min(spanY, 2 * sumH / count);
    const double cells = std::ceil(spanX / w) * std::ceil(spanY / h), most = 4.0 * count;
    if (cells > most) {
        const double grow = std::sqrt(cells / most);
        w = std::min(spanX, w * grow);
        h = std::min(spanY, h * grow);
    }
    Grid g;
    g.x0 = all.minX;
    g.y0 = all.minY;
    g.cellW = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(w)));
    g.cellH = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(h)));
    g.cols = static_cast<int32_t>((static_cast<int32_t>(spanX) + g.cellW - 1) / g.cellW);
    g.rows = static_cast<int32_t>((static_cast<int32_t>(spanY) + g.cellH - 1) / g.cellH);
    return g;
}

// A box's cells, clamped to the grid (an inverted box files in its min corner's cell).
struct CellRange {
    int32_t c0, c1, r0, r1;
};

CellRange cellsOf(const Grid &g, const Extent &e) {
    const int32_t c0 = std::clamp(g.col(e.minX), 0, g.cols - 1), r0 = std::clamp(g.row(e.minY), 0, g.rows - 1);
    return {c0, std::clamp(g.col(e.maxX), c0, g.cols - 1), r0, std::clamp(g.row(e.maxY), r0, g.rows - 1)};
}

constinit GrowingTable<int32_t, 4 * kNodeCapacity> cellStart;
constinit GrowingTable<int32_t, 4 * kNodeCapacity> cellFill;
constinit GrowingTable<int32_t, 16 * kNodeCapacity> filed;
constinit GrowingTable<Extent, kNodeCapacity> boxes;  // by position

// The sort's working room.
constinit GrowingTable<int32_t, kNodeCapacity> waiting;
constinit GrowingTable<int32_t, kNodeCapacity + 1> chainStart;
constinit GrowingTable<int32_t, kNodeCapacity + 1> chainFill;
constinit GrowingTable<int32_t, 8 * kNodeCapacity> chained;
constinit GrowingTable<int32_t, 2 * kNodeCapacity> ready;
constinit GrowingTable<uint8_t, kNodeCapacity> painted;
constinit GrowingTable<int16_t, kNodeCapacity> sorted;

// One axis of the separating-axis test: the span of an outline along it.
struct Span {
    int64_t low, high;
};

Span spanAlong(const PolygonRecord &p, const VertexRecord *view, int64_t ax, int64_t ay) {
    Span s{INT64_MAX, INT64_MIN};
    for (int32_t k = 0; k <= p.last; ++k) {
        const VertexRecord &v = view[p.vertex[k]];
        const int64_t d = ax * v.x + ay * v.y;
        s.low = std::min(s.low, d);
        s.high = std::max(s.high, d);
    }
    return s;
}

// Whether some edge of `a` separates the two outlines (or only lets them touch).
bool edgeOfSeparates(const PolygonRecord &a, const PolygonRecord &b, const VertexRecord *view, bool &anyAxis) {
    for (int32_t k = 0; k <= a.last; ++k) {
        const VertexRecord &u = view[a.vertex[k]];
        const VertexRecord &w = view[a.vertex[k == a.last ? 0 : k + 1]];
        const int64_t ax = -(int64_t{w.y} - u.y), ay = int64_t{w.x} - u.x;
        if (ax == 0 && ay == 0) continue;
        anyAxis = true;
        const Span sa = spanAlong(a, view, ax, ay), sb = spanAlong(b, view, ax, ay);
        if (std::min(sa.high, sb.high) <= std::max(sa.low, sb.low)) return true;
    }
    return false;
}

}  // namespace

bool screenOverlaps(const PolygonRecord *polygons, const int16_t *list, int32_t last,
                    GrowingTable<PositionPair, 8 * kNodeCapacity> &pairs) {
    pairs.clear();
    const int32_t count = last + 1;
    if (count < 2) return true;
    const Grid g = gridOver(polygons, list, count);
    if (!boxes.resize(std::size_t(count))) return false;
    for (int32_t k = 0; k < count; ++k) boxes[std::size_t(k)] = extentOf(polygons[list[k]]);

    // File every position in the cells its box meets, cell by cell in position order.
    if (!cellStart.resize(std::size_t(g.cells()) + 1)) return false;
    std::fill(cellStart.data(), cellStart.data() + g.cells() + 1, 0);
    std::size_t total = 0;
    for (int32_t k = 0; k < count; ++k) {
        const CellRange r = cellsOf(g, boxes[std::size_t(k)]);
        for (int32_t row = r.r0; row <= r.r1; ++row)
            for (int32_t c = r.c0; c <= r.c1; ++c) ++cellStart[std::size_t(row * g.cols + c) + 1];
        total += std::size_t(r.c1 - r.c0 + 1) * std::size_t(r.r1 - r.r0 + 1);
    }
    for (int32_t c = 0; c < g.cells(); ++c) cellStart[std::size_t(c) + 1] += cellStart[std::size_t(c)];
    if (!filed.resize(total) || !cellFill.resize(std::size_t(g.cells()))) return false;
    std::copy(cellStart.data(), cellStart.data() + g.cells(), cellFill.data());
    for (int32_t k = 0; k < count; ++k) {
        const CellRange r = cellsOf(g, boxes[std::size_t(k)]);
        for (int32_t row = r.r0; row <= r.r1; ++row)
            for (int32_t c = r.c0; c <= r.c1; ++c) filed[std::size_t(cellFill[std::size_t(row * g.cols + c)]++)] = k;
    }

    // A pair shares every cell of its common box; it is taken in the cell of that
    // box's near corner only.
    for (int32_t cell = 0; cell < g.cells(); ++cell) {
        const int32_t begin = cellStart[std::size_t(cell)], end = cellStart[std::size_t(cell) + 1];
        for (int32_t a = begin; a < end; ++a) {
            const int32_t i = filed[std::size_t(a)];
            const Extent p = boxes[std::size_t(i)];
            for (int32_t b = a + 1; b < end; ++b) {
                const int32_t j = filed[std::size_t(b)];
                const Extent &q = boxes[std::size_t(j)];
                if (!rangesOverlap(p.minX, p.maxX, q.minX, q.maxX) || !rangesOverlap(p.minY, p.maxY, q.minY, q.maxY))
                    continue;
                const int32_t c = std::clamp(g.col(std::max(p.minX, q.minX)), 0, g.cols - 1);
                const int32_t r = std::clamp(g.row(std::max(p.minY, q.minY)), 0, g.rows - 1);
                if (r * g.cols + c != cell) continue;
                if (pairs.size() >= std::size_t{VOXIRA_ORDER_MAX_PAIRS} || !pairs.push({i, j})) return false;
            }
        }
    }
    return true;
}

bool projectionsOverlap(const PolygonRecord &p, const PolygonRecord &q, const VertexRecord *view) {
    bool anyAxis = false;
    if (edgeOfSeparates(p, q, view, anyAxis) || edgeOfSeparates(q, p, view, anyAxis)) return false;
    return anyAxis;
}

bool sortByVerdicts(int16_t *list, int32_t last, const Verdict *verdicts, std::size_t count) {
    const std::size_t n = std::size_t(last) + 1;
    if (!waiting.resize(n) || !chainStart.resize(n + 1) || !chainFill.resize(n) || !chained.resize(count) ||
        !ready.reserve(2 * n) || !painted.resize(n) || !sorted.resize(n))
        return false;
    std::fill(waiting.data(), waiting.data() + n, 0);
    std::fill(chainStart.data(), chainStart.data() + n + 1, 0);
    std::fill(painted.data(), painted.data() + n, uint8_t{0});
    for (std::size_t e = 0; e < count; ++e) {
        ++chainStart[std::size_t(verdicts[e].first) + 1];
        ++waiting[std::size_t(verdicts[e].then)];
    }
    for (std::size_t k = 0; k < n; ++k) chainStart[k + 1] += chainStart[k];
    std::copy(chainStart.data(), chainStart.data() + n, chainFill.data());
    for (std::size_t e = 0; e < count; ++e)
        chained[std::size_t(chainFill[std::size_t(verdicts[e].first)]++)] = verdicts[e].then;

    // A min-heap of positions: the earliest ready position is painted next.
    ready.clear();
    const auto later = std::greater<int32_t>();
    auto makeReady = [&](int32_t k) {
        ready.push(k);
        std::push_heap(ready.data(), ready.data() + ready.size(), later);
    };
    for (std::size_t k = 0; k < n; ++k)
        if (waiting[k] == 0) makeReady(int32_t(k));

    std::size_t out = 0, earliestLeft = 0;
    while (out < n) {
        if (ready.size() == 0) {
            // Every position left waits on another: a cycle. The earliest goes first.
            while (painted[earliestLeft]) ++earliestLeft;
            makeReady(int32_t(earliestLeft));
        }
        std::pop_heap(ready.data(), ready.data() + ready.size(), later);
        const int32_t k = ready[ready.size() - 1];
        ready.resize(ready.size() - 1);
        if (painted[std::size_t(k)]) continue;
        painted[std::size_t(k)] = 1;
        sorted[out++] = list[k];
        for (int32_t e = chainStart[std::size_t(k)]; e < chainStart[std::size_t(k) + 1]; ++e) {
            const int32_t t = chained[std::size_t(e)];
            if (--waiting[std::size_t(t)] == 0 && !painted[std::size_t(t)]) makeReady(t);
        }
    }
    std::copy(sorted.data(), sorted.data() + n, list);
    return true;
}

void releaseVerdictRoomForTesting() {
    cellStart.release();
    cellFill.release();
    filed.release();
    boxes.release();
    waiting.release();
    chainStart.release();
    chainFill.release();
    chained.release();
    ready.release();
    painted.release();
    sorted.release();
}

}  // namespace voxira::hidden
