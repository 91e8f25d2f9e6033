// scan.h: the scan conversion every polygon fill shares: corners, top corners and
// chains, the error-term edge walk, the row range, span clipping and row addressing.
// A fill adds only a policy: what an edge carries, how far a span widens, how a
// span is coloured.
#pragma once

#include <cstdint>
#include <type_traits>

#include "scene/pixel_buffer.h"
#include "scene/fixed.h"
#include "voxira/records.h"

namespace voxira {

inline constexpr int kMaxCorners = 7;

// The screen corners of one polygon, by vertex slot.
struct Corners {
    int last = -1;  // slot of the last corner; -1: nothing to fill
    int16_t vertex[kMaxCorners] = {};
    int32_t x[kMaxCorners] = {}, y[kMaxCorners] = {};
};

// Reads slots 0..last. A record claiming no corners or more than seven is refused
// (last = -1): the fills hold seven at most, and reading on would leave the record.
inline Corners gatherCorners(const PolygonRecord &polygon, const ScreenPoint *points) {
    Corners c;
    if (polygon.last < 0 || polygon.last >= kMaxCorners) return c;
    c.last = polygon.last;
    for (int k = 0; k <= c.last; ++k) {
        c.vertex[k] = polygon.vertex[k];
        c.x[k] = points[c.vertex[k]].x;
        c.y[k] = points[c.vertex[k]].y;
    }
    return c;
}

// The left chain runs through decreasing slots, the right through increasing ones,
// which is clockwise on screen for a front-facing polygon.
constexpr int leftAfter(int slot, int last) { return slot == 0 ? last : slot - 1; }
constexpr int rightAfter(int slot, int last) { return slot == last ? 0 : slot + 1; }

struct TopCorners {
    int left, right;         // the chains' start slots
    int32_t yTop, yBottom;   // first and last row
};

// The first slot on the top row starts both chains, unless a later slot shares the
// row: then the two top corners start one chain each, the smaller x on the left
// (the earlier slot on a tie).
inline TopCorners findTop(const Corners &c) {
    TopCorners t{0, 0, c.y[0], c.y[0]};
    for (int k = 1; k <= c.last; ++k) {
        if (c.y[k] < t.yTop) t.yTop = c.y[k];
        if (c.y[k] > t.yBottom) t.yBottom = c.y[k];
    }
    int first = 0;
    while (c.y[first] != t.yTop) ++first;
    int second = first;
    for (int k = first + 1; k <= c.last; ++k)
        if (c.y[k] == t.yTop) { second = k; break; }
    if (c.x[first] > c.x[second]) t = {second, first, t.yTop, t.yBottom};
    else t = {first, second, t.yTop, t.yBottom};
    return t;
}

// Signed division by a divisor fixed beforehand (a span's or an edge's length, the
// depth cue's span), truncating toward zero as div32 does, by a multiply. For |d| > 0
// with L = ceil(log2 |d|), s = 31 + L and the reciprocal m = ceil(2^s / |d|): m < 2^32,
// so |n| m (|n| <= 2^31) stays below 2^63; the excess e = m |d| - 2^s is below
// |d| <= 2^L, so |n| e < 2^s and the quotient's fraction never carries into its whole
// part: (|n| m) >> s = |n| div |d| for every 32-bit n. The sign is that of n times that
// of d, and the one quotient past the range, INT32_MIN / -1, wraps to INT32_MIN.
struct SpanReciprocal {
    uint32_t m, s;
};

constexpr SpanReciprocal reciprocalOf(uint32_t magnitude) {
    uint32_t ceilLog2 = 0;
    while ((uint64_t{1} << ceilLog2) < magnitude) ++ceilLog2;
    const uint32_t s = 31 + ceilLog2;
    return {static_cast<uint32_t>(((uint64_t{1} << s) + magnitude - 1) / magnitude), s};
}

// |n| div |d| with the sign given as all ones (negative) or zero.
constexpr int32_t divideByReciprocal(int32_t n, SpanReciprocal r, uint32_t divisorSign) {
    const uint32_t sign = static_cast<uint32_t>(shr(n, 31));  // all ones for a negative n
    const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
    const uint32_t q = static_cast<uint32_t>((uint64_t{magnitude} * r.m) >> r.s);
    const uint32_t quotientSign = sign ^ divisorSign;
    return static_cast<int32_t>((q ^ quotientSign) - quotientSign);
}

// A divisor other than 0, set up once for many divisions.
struct Divisor {
    SpanReciprocal r;
    uint32_t sign;  // all ones for a negative divisor

    constexpr explicit Divisor(int32_t d)
        : r(reciprocalOf(d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d))),
          sign(d < 0 ? ~0u : 0u) {}

    constexpr int32_t divide(int32_t n) const { return divideByReciprocal(n, r, sign); }
};

// Lengths up to kReciprocalSpans have their reciprocals in a table.
inline constexpr int32_t kReciprocalSpans = 1024;

struct SpanReciprocals {
    SpanReciprocal of[kReciprocalSpans + 1];  // by length; entry 0 is unused
};

constexpr SpanReciprocals makeSpanReciprocals() {
    SpanReciprocals t{};
    for (uint32_t len = 1; len <= kReciprocalSpans; ++len) t.of[len] = reciprocalOf(len);
    return t;
}

inline constexpr SpanReciprocals kSpanReciprocals = makeSpanReciprocals();

// n div len for a length of at least 1.
constexpr int32_t divideBySpan(int32_t n, int32_t len) {
    if (len > kReciprocalSpans) return div32(n, len);
    return divideByReciprocal(n, kSpanReciprocals.of[len], 0);
}

// One edge of a chain, walked a row at a time with an integer error term (no
// division per row). Terms are held in 32 bits: coordinates of the 16-bit screen
// never overflow them, so the walk is defined for any corners.
struct EdgeWalk {
    int u = 0, w = 0;     // start and end slots
    int32_t dy = 1;       // rows of the edge; a flat or rising edge counts one
    int32_t sx = 0;       // direction of x along the edge: -1, 0 or +1
    int32_t adx = 0;      // |x run|
    int32_t err = 0;
    int32_t x = 0;        // current column
    int32_t q = 0;        // whole columns per row, adx div dy
    int32_t rows = 0;     // rows walked since the edge began

    void start(const Corners &c, int from, int to) {
        u = from;
        w = to;
        dy = c.y[w] - c.y[u];
        if (dy <= 0) dy = 1;
        const int32_t run = c.x[w] - c.x[u];
        sx = (run > 0) - (run < 0);
        adx = run < 0 ? -run : run;
        err = 2 * adx - dy;
        x = c.x[u];
        q = divideBySpan(adx, dy);
        rows = 0;
    }

    // Bresenham step to the next row.
    void stepRow() {
        while (err >= 0) {
            x += sx;
            err -= 2 * dy;
        }
        err += 2 * adx;
    }

    // The same step without the loop. Between rows err stays in 2 adx - 2 dy ..
    // 2 adx - 1 (it starts at 2 adx - dy), so the loop above always runs q or q + 1
    // times: q steps at once, then one more if err is still not negative.
    // The last step is taken by a mask, not a branch: which rows take it follows the
    // slope, a pattern a branch predictor guesses badly.
    void stepRowAtOnce() {
        x += sx * q;
        err -= 2 * dy * q;
        stepRowSteep();
    }

    // The edge as it stands k rows after its start, without walking there, for an edge
    // of at most kReciprocalSpans / 2 rows. The walk has taken floor((2 adx k + dy) /
    // (2 dy)) steps by then (the least count that leaves the error negative on each
    // row), and the error is what those steps left of 2 adx (k + 1) - dy; every row's
    // answer stands on its own, so rows are worked out side by side. 2 adx (k + 1)
    // stays far inside 32 bits: |x run| <= 65535 and k < 2^14.
    EdgeWalk after(int32_t k) const {
        EdgeWalk e = *this;
        const SpanReciprocal r = kSpanReciprocals.of[2 * dy];
        const uint32_t steps = static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(2 * adx * k + dy)} * r.m) >> r.s);
        e.x = x + sx * static_cast<int32_t>(steps);
        e.err = 2 * adx * (k + 1) - dy - 2 * dy * static_cast<int32_t>(steps);
        return e;
    }

    // The step of a steep edge (q = 0): at most one column per row.
    void stepRowSteep() {
        const int32_t more = ~shr(err, 31);  // all ones when err >= 0
        x += sx & more;
        err -= (2 * dy) & more;
        err += 2 * adx;
    }
};

// How far an edge moving outward on an x-major slope widens its end of the span, on
// every row but the last: the flat fill by the whole run per row, the smooth fills by
// three quarters of it, the Phong fill only once the error passes a full run.
constexpr int32_t threeQuarters(int32_t q) { return shr(q, 1) + shr(q, 2); }
constexpr int32_t flatWidening(const EdgeWalk &e) { return e.err > 0 ? e.q : 0; }
constexpr int32_t gouraudWidening(const EdgeWalk &e) { return e.err > 0 ? threeQuarters(e.q) : 0; }
constexpr int32_t phongWidening(const EdgeWalk &e) { return e.err > e.adx ? threeQuarters(e.q) : 0; }

// The part of a span that lies inside the host's buffer.
struct SpanRun {
    uint8_t *first;  // byte of the first pixel written
    int32_t skip;    // pixels of the span before it, outside the buffer
    int32_t count;   // pixels written
};

// Clips columns xl..xr of the row at `rowOffset` to the host's bytes, once per span:
// this is what keeps every write inside the buffer (the rows below the last stored
// one, or column `width` on the last stored row when pitch equals width). False when
// nothing of the span is inside.
inline bool clipSpan(const PixelBuffer &buf, int64_t size, int32_t rowOffset, int32_t xl,
                     int32_t xr, SpanRun &run) {
    const int64_t lo = int64_t{rowOffset} + xl, hi = int64_t{rowOffset} + xr;
    const int64_t first = lo < 0 ? 0 : lo, last = hi >= size ? size - 1 : hi;
    if (first > last) return false;
    run = {buf.bits + first, static_cast<int32_t>(first - lo), static_cast<int32_t>(last - first + 1)};
    return true;
}

// One run of rows at or below row 0 on which neither edge ends, for a fill that paints
// a run itself.
struct RowRun {
    int32_t rows;       // rows in the run
    int32_t offset;     // byte offset of its first row
    bool inside;        // columns 0..width of every row lie in the host's buffer
    bool endsAtBottom;  // its last row is the polygon's bottom row
};

// A fill whose edges carry nothing may walk a run's rows itself, stepping both edges
// to the row after the run: paintRun(RowRun, left, right, buffer, size in bytes).
template <class Fill>
concept PaintsRuns = requires(Fill &fill, const RowRun &run, EdgeWalk &edge, const PixelBuffer &buf) {
    fill.paintRun(run, edge, edge, buf, int64_t{});
};

// The two chains start at the top corners, each towards its next corner, with the
// fill's values of a chain's first edge.
template <class Fill>
inline void startChains(const Corners &c, const TopCorners &top, Fill &fill, EdgeWalk &left,
                        typename Fill::Edge &leftValue, EdgeWalk &right, typename Fill::Edge &rightValue) {
    left.start(c, top.left, leftAfter(top.left, c.last));
    right.start(c, top.right, rightAfter(top.right, c.last));
    leftValue = fill.firstEdge(left);
    rightValue = fill.firstEdge(right);
}

// A chain whose edge has walked all its rows moves on to its next corner: the end
// corner starts the new edge, which takes the fill's values afresh. Left first.
template <class Fill>
inline void moveOnWhereEdgesEnd(const Corners &c, Fill &fill, EdgeWalk &left, typename Fill::Edge &leftValue,
                                EdgeWalk &right, typename Fill::Edge &rightValue) {
    if (left.rows == left.dy) {
        left.start(c, left.w, leftAfter(left.w, c.last));
        leftValue = fill.nextEdge(left);
    }
    if (right.rows == right.dy) {
        right.start(c, right.w, rightAfter(right.w, c.last));
        rightValue = fill.nextEdge(right);
    }
}

// --- small polygons --------------------------------------------------------------------
// Most polygons of a finely cut model are a few rows of a few pixels, and lie wholly
// inside the picture. Those are walked in two plain loops: each chain on its own writes
// its column and its fill's values for every row into a small table, then the rows are
// painted from the two tables. No span needs clipping: on every row but the last an
// edge widens its end by less than the columns it steps to the next row, so every end
// lies between the corners' least and greatest columns.
inline constexpr int32_t kSmallRows = 32;

// One chain's column and values on each of `rows` rows, from its top corner on. The
// end moves outward (Outward = -1 on the left, +1 on the right) by the fill's
// widening on every row but the last; an edge that has walked all its rows hands over
// to the next corner's, exactly as the walk by runs does.
template <int Outward, class Fill>
inline void walkChain(const Corners &c, int slot, Fill &fill, int32_t rows, int32_t *xs,
                      typename Fill::Edge *values) {
    auto next = [&c](int k) { return Outward < 0 ? leftAfter(k, c.last) : rightAfter(k, c.last); };
    EdgeWalk e;
    e.start(c, slot, next(slot));
    typename Fill::Edge v = fill.firstEdge(e);
    for (int32_t k = 0; k < rows - 1;) {
        int32_t n = e.dy - e.rows;
        if (rows - 1 - k < n) n = rows - 1 - k;
        const bool outward = e.sx == Outward;
        for (int32_t i = 0; i < n; ++i) {
            const EdgeWalk here = e.after(e.rows + i);
            xs[k + i] = outward ? here.x + Outward * Fill::widening(here) : here.x;
            values[k + i] = v;
            fill.stepEdge(v);
        }
        k += n;
        e.rows += n;
        if (e.rows == e.dy) {
            e.start(c, e.w, next(e.w));
            v = fill.nextEdge(e);
        }
    }
    xs[rows - 1] = e.after(e.rows).x;
    values[rows - 1] = v;
}

// Whether the polygon takes the small walk: at most kSmallRows rows, all of them
// painted, its columns within 0..width, and every byte of those rows and columns
// inside the host's buffer with 32-bit row offsets that do not wrap.
inline bool smallAndInside(const Corners &c, const TopCorners &top, const PixelBuffer &buf, int64_t size) {
    const int32_t rows = top.yBottom - top.yTop + 1;
    if (rows > kSmallRows || top.yTop < 0 || top.yBottom > int32_t{buf.height} - 4) return false;
    int32_t xMin = c.x[0], xMax = c.x[0];
    for (int k = 1; k <= c.last; ++k) {
        xMin = c.x[k] < xMin ? c.x[k] : xMin;
        xMax = c.x[k] > xMax ? c.x[k] : xMax;
    }
    const int64_t first = buf.rowOffset(top.yTop), last = first + int64_t{rows - 1} * buf.rowStep();
    const int64_t low = first < last ? first : last, high = first < last ? last : first;
    return xMin >= 0 && xMax <= buf.width && low >= 0 && high <= INT32_MAX && high + xMax < size;
}

// The small walk itself, for a polygon that smallAndInside accepts.
template <class Fill>
void scanSmall(const Corners &c, const TopCorners &top, const PixelBuffer &buf, Fill &fill) {
    const int32_t rows = top.yBottom - top.yTop + 1;
    int32_t xl[kSmallRows], xr[kSmallRows];
    typename Fill::Edge lv[kSmallRows], rv[kSmallRows];
    walkChain<-1>(c, top.left, fill, rows, xl, lv);
    walkChain<1>(c, top.right, fill, rows, xr, rv);
    uint8_t *const bits = buf.bits;
    const int32_t rowStep = buf.rowStep();
    int32_t offset = buf.rowOffset(top.yTop);
    for (int32_t k = 0; k < rows; ++k, offset = add32(offset, rowStep)) {
        if (xl[k] <= xr[k])
            fill.paintSpan(SpanRun{bits + offset + xl[k], 0, xr[k] - xl[k] + 1}, xl[k], xr[k], top.yTop + k, lv[k],
                           rv[k]);
    }
}

// A fill that has paintSmall(corners, top corners, buffer) is handed the polygons that
// smallAndInside accepts there, in place of the walk by runs: scanSmall serves most.
template <class Fill>
concept PaintsSmallPolygons = requires(Fill &fill, const Corners &c, const TopCorners &top, const PixelBuffer &buf) {
    fill.paintSmall(c, top, buf);
};

// Walks the polygon's two chains from the top row to the bottom row and hands each
// row's span, clipped to columns 0..width and to the buffer, to the fill. Rows above 0
// and below height - 4 are not painted, and the edges below them are unaffected. The
// walk goes by runs of rows on which neither edge ends: the tests for a new edge are
// made once per run, the rows above the picture are only stepped through, the walk
// stops after the last row that can be painted (nothing below it shows), and a run
// whose rows all lie inside the host's buffer skips the per-row clipping to it. The
// Fill policy provides:
//   Edge                         what an edge carries beside its walk
//   Edge firstEdge(EdgeWalk)     values of a chain's first edge
//   Edge nextEdge(EdgeWalk)      values of each later edge
//   void stepEdge(Edge&)         the values' step to the next row
//   static widening(EdgeWalk)    the widening rule
//   void paintSpan(SpanRun, xl, xr, y, left Edge, right Edge)
// or, in place of the row loop, paintRun (PaintsRuns above).
template <class Fill>
void scanByRuns(const Corners &c, const PixelBuffer &buf, Fill &fill) {
    if (c.last < 0) return;
    const TopCorners top = findTop(c);
    const int64_t size = buf.sizeBytes();
    if constexpr (PaintsSmallPolygons<Fill>)
        if (smallAndInside(c, top, buf, size)) return fill.paintSmall(c, top, buf);
    EdgeWalk left, right;
    typename Fill::Edge leftValue, rightValue;
    startChains(c, top, fill, left, leftValue, right, rightValue);

    const int32_t lastPainted = int32_t{buf.height} - 4;
    const int32_t lastRow = top.yBottom < lastPainted ? top.yBottom : lastPainted;
    const int32_t width = buf.width;
    const int32_t rowStep = buf.rowStep();
    int32_t rowOffset = buf.rowOffset(top.yTop);

    for (int32_t y = top.yTop; y <= lastRow;) {
        int32_t n = left.dy - left.rows;
        if (right.dy - right.rows < n) n = right.dy - right.rows;
        if (lastRow - y + 1 < n) n = lastRow - y + 1;
        if (y < 0 && -y < n) n = -y;

        if (y < 0) {
            for (int32_t k = 0; k < n; ++k) {
                left.stepRowAtOnce();
                right.stepRowAtOnce();
                fill.stepEdge(leftValue);
                fill.stepEdge(rightValue);
            }
        } else {
            // Rows whose columns 0..width all lie in the buffer need no clipping to it:
            // the offsets of the run's first and last rows bound the rest.
            const int64_t first = rowOffset, last = first + int64_t{n - 1} * rowStep;
            const int64_t low = first < last ? first : last, high = first < last ? last : first;
            const bool inside = low >= 0 && high <= INT32_MAX && high + (width > 0 ? width : 0) < size;
            // The run works on copies that live in registers: every byte stored could
            // otherwise alias the edges, and each row would reload them. Between two
            // steep edges (less than a column per row) nothing widens and each edge
            // steps by at most one column.
            auto paintRows = [&](auto unclipped, auto steep) {
                EdgeWalk l = left, r = right;
                typename Fill::Edge lv = leftValue, rv = rightValue;
                uint8_t *const bits = buf.bits;
                const int32_t yBottom = top.yBottom;
                int32_t offset = rowOffset;
                for (int32_t k = 0, row = y; k < n; ++k, ++row, offset = add32(offset, rowStep)) {
                    int32_t xl = l.x, xr = r.x;
                    if (!steep && row != yBottom) {
                        if (l.sx == -1) xl -= Fill::widening(l);
                        if (r.sx == 1) xr += Fill::widening(r);
                    }
                    if (xl < 0) xl = 0;
                    if (xr > width) xr = width;
                    if (xl <= xr) {
                        SpanRun run{bits + offset + xl, 0, xr - xl + 1};
                        if (unclipped || clipSpan(buf, size, offset, xl, xr, run))
                            fill.paintSpan(run, xl, xr, row, lv, rv);
                    }
                    if (steep) {
                        l.stepRowSteep();
                        r.stepRowSteep();
                    } else {
                        l.stepRowAtOnce();
                        r.stepRowAtOnce();
                    }
                    fill.stepEdge(lv);
                    fill.stepEdge(rv);
                }
                left = l;
                right = r;
                leftValue = lv;
                rightValue = rv;
            };
            const bool steep = left.q == 0 && right.q == 0;
            if constexpr (PaintsRuns<Fill>)
                fill.paintRun(RowRun{n, rowOffset, inside, y + n - 1 == top.yBottom}, left, right, buf, size);
            else if (inside && steep) paintRows(std::true_type{}, std::true_type{});
            else if (inside) paintRows(std::true_type{}, std::false_type{});
            else paintRows(std::false_type{}, std::false_type{});
        }
        y += n;
        rowOffset = add32(rowOffset, mul32(n, rowStep));
        left.rows += n;
        right.rows += n;
        moveOnWhereEdgesEnd(c, fill, left, leftValue, right, rightValue);
    }
}

}  // namespace voxira
