// fill_sweep.cpp: seeded random polygons, each fill against a plain per-pixel
// reference written straight from the rules. Rerun one case alone with
// VOXIRA_FILL_CASE=<n>.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fill_frame.h"

namespace voxira::test {
namespace {

// Reducing through unsigned types keeps just the low 32 bits, so an overflowing sum wraps instead
// of being undefined: 2^31 comes out as -2^31. Callers must do the arithmetic in 64 bits before
// passing it in.
int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int16_t wrapShort(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
// Truncates toward zero; b must not be zero. The 64-bit quotient lets INT32_MIN / -1 wrap back to
// INT32_MIN rather than overflow.
int32_t divide(int32_t a, int32_t b) { return wrap(int64_t{a} / b); }

// --- the reference: the rules as written, one pixel at a time ---------------------

const int kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Built as an aggregate, so the order sc, kind, bytes matters to the caller. It holds references
// to the call and the output, which must outlive it. run() fills the per-slot arrays first, and
// setup, span and colour then read them.
struct Reference {
    const FillCall &sc;
    FillKind kind;
    std::vector<uint8_t> &bytes;

    int n = 0;
    int X[7] = {}, Y[7] = {};
    int32_t I[7] = {};
    int32_t N[7][3] = {};
    int base = 0;

    // State of one side of the outline while it walks from slot a to slot b. The error term
    // decides when x moves by s; acc and nrm are the light and normal on the current row, and
    // count reaching dy ends the edge.
    struct Edge {
        int a, b, dy, s, dx, err, step, x, count;
        int32_t acc, accStep;
        int32_t nrm[3], nrmStep[3];
    };

    // With dx 7 and dy 3, err starts at 11 and step is 2; the row advance in run() then moves x by
    // 2, 3 and 2, which lands exactly on the far corner.
    void setup(Edge &e, int a, int b, bool first) {
        e.a = a;
        e.b = b;
        e.dy = Y[b] - Y[a];
        // A level or rising edge counts as one row tall. That keeps the divisions below valid and
        // makes run() replace the edge after a single row.
        if (e.dy <= 0) e.dy = 1;
        e.s = X[b] > X[a] ? 1 : (X[b] < X[a] ? -1 : 0);
        e.dx = std::abs(X[b] - X[a]);
        e.err = 2 * e.dx - e.dy;
        e.step = e.dx / e.dy;
        e.x = X[a];
        e.count = 0;
        e.accStep = divide(wrap(int64_t{I[b]} - I[a]), e.dy);
        e.acc = I[a];
        // A one-row edge at the top has no later row to show its far end, so it starts from the
        // mean of both ends. The sum wraps before the shift, and the shift rounds down: -3 becomes
        // -2.
        if (first && e.dy == 1) e.acc = wrap(int64_t{I[a]} + I[b]) >> 1;
        for (int i = 0; i < 3; ++i) {
            e.nrmStep[i] = divide(wrap(int64_t{N[b][i]} - N[a][i]), e.dy);
            e.nrm[i] = N[a][i];
            if (first && e.dy == 1) {
                e.nrm[i] = wrap(int64_t{N[a][i]} + N[b][i]) >> 1;
                e.nrmStep[i] = 0;
            }
        }
    }

    void put(int x, int y, uint8_t value) {
        // A positive dibHeight stores rows bottom-up: with 3 rows and pitch 8, y = 0 starts at
        // offset 16. Otherwise row 0 comes first. Offsets outside the buffer are dropped by the
        // test below.
        const int32_t offset = sc.dibHeight > 0 ? wrap(int64_t{sc.dibHeight - 1 - y} * sc.pitch + x)
                                                : wrap(int64_t{y} * sc.pitch + x);
        if (offset >= 0 && offset < sc.sizeBytes()) bytes[offset] = value;
    }

    // The shade step sits in bits 24 and up, and the four bits below it are a fraction in
    // sixteenths. The step drops by one where the dither threshold exceeds the fraction: 8 << 24
    // has fraction 0, so it stays 8 only where the threshold is 0 and shows 7 elsewhere. The clamp
    // to 0 must follow the dither, which can turn step 0 into -1.
    uint8_t colour(int32_t a, int x, int y) {
        const int32_t v = a >> 20;
        int32_t s = v >> 4;
        if (kDither[4 * (x & 3) + (y & 3)] > (v & 15)) s = s - 1;
        if (s < 0) s = 0;
        // Past the table's end the fills show its top step. Within the host's limits
        // this happens too: in a band longer than 64 the difference of two vertices'
        // intensities wraps in 32 bits, and the interpolation with it.
        if (s > sc.bandLength - 1) s = sc.bandLength - 1;
        // Only low bytes are added and the sum wraps at 256: shade -1 on base 40 gives 255 + 40 =
        // 295, stored as 39.
        return static_cast<uint8_t>((sc.shades[s] & 255) + (base & 255));
    }

    // Divides the dot product by the normal's length, so the normal may have any length except
    // zero, which would make the quotient 0/0.
    int32_t lookUp(const int32_t nrm[3]) {
        const long double dot = static_cast<long double>(nrm[0]) * sc.light.nx +
                                static_cast<long double>(nrm[1]) * sc.light.ny +
                                static_cast<long double>(nrm[2]) * sc.light.nz;
        const long double sq = static_cast<long double>(nrm[0]) * nrm[0] +
                               static_cast<long double>(nrm[1]) * nrm[1] +
                               static_cast<long double>(nrm[2]) * nrm[2];
        const int32_t r = static_cast<int32_t>(std::trunc(dot / std::sqrt(static_cast<double>(sq))));
        // Maps a cosine of -1024..1024 to entry 0..1024. The shift rounds down, so opposite odd
        // cosines are not mirror images: 723 gives 873 and -723 gives 150.
        const int i = wrapShort(wrapShort(r) + 1024) >> 1;
        return sc.table[std::clamp(i, 0, 1024)];
    }

    void span(int l, int r, int y, const Edge &left, const Edge &right) {
        if (kind == FillKind::Flat) {
            for (int x = l; x <= r; ++x) put(x, y, static_cast<uint8_t>(sc.paletteIndex));
            return;
        }
        // The divisor is the number of steps between pixels, not the number of pixels, so the last
        // pixel reaches the right-hand value. A single pixel uses 1 to avoid dividing by zero.
        const int len = l == r ? 1 : r - l;
        if (kind == FillKind::Gouraud) {
            const int32_t step = divide(wrap(int64_t{right.acc} - left.acc), len);
            // The left edge's light belongs to the first pixel drawn, even when l was widened or
            // clipped to column 0; no part of the ramp is skipped.
            int32_t a = left.acc;
            for (int x = l; x <= r; ++x) {
                put(x, y, colour(a, x, y));
                a = wrap(int64_t{a} + step);
            }
            return;
        }
        int32_t mid[3];
        // The sum is not halved, because lookUp ignores length.
        for (int i = 0; i < 3; ++i) mid[i] = wrap(int64_t{left.nrm[i]} + right.nrm[i]);
        const int32_t TL = lookUp(left.nrm), TR = lookUp(right.nrm), TM = lookUp(mid);
        // Fits a parabola through TL, TM and TR at the start, middle and end of the span, then
        // steps it by differences. In shade steps, 0, 8, 0 over len 4 gives a3 = 2, B = 8, A = -2,
        // D1 = 6 and D2 = -4, hence 0, 6, 8, 6, 0. Each division truncates separately, so merging
        // them algebraically would change low bits: three values of 1001 over len 3 must run 1001,
        // 1000, 999, 998.
        const int32_t a1 = divide(wrap(int64_t{TL} + TR), len), a2 = divide(TL, len), a3 = divide(TM, len);
        const int32_t B = wrap(4 * int64_t{a3} - a1 - 2 * int64_t{a2});
        const int32_t A = divide(wrap(2 * (int64_t{a1} - 2 * int64_t{a3})), len);
        int32_t D1 = wrap(int64_t{A} + B);
        const int32_t D2 = wrap(2 * int64_t{A});
        int32_t p = TL;
        for (int x = l; x <= r; ++x) {
            put(x, y, colour(p, x, y));
            p = wrap(int64_t{p} + D1);
            D1 = wrap(int64_t{D1} + D2);
        }
    }

    void run() {
        const PolygonRecord &poly = sc.polygon;
        n = poly.last;
        // Finds the first palette index of the band that holds the colour: with bandFirst 10,
        // bandLength 16 and colour 45, 35 / 16 = 2 and base is 42.
        base = wrapShort(sc.bandFirst +
                         sc.bandLength * wrapShort(wrapShort(poly.colour - sc.bandFirst) / sc.bandLength));
        // Only -1 reverses the normals; 1 leaves them alone.
        const bool reversed = poly.reverseNormals == -1;
        for (int k = 0; k <= n; ++k) {
            const ScreenPoint &p = sc.points[poly.vertex[k]];
            const VertexRecord &v = sc.view[poly.vertex[k]];
            X[k] = p.x;
            Y[k] = p.y;
            int32_t d = wrap(int64_t{v.nx} * sc.light.nx + int64_t{v.ny} * sc.light.ny + int64_t{v.nz} * sc.light.nz);
            if (reversed) d = wrap(-int64_t{d});
            const int16_t kk = wrapShort((sc.bandLength - 1) * 16);
            // A head-on d of 2^20 times 16 is one shade step in colour()'s format, so kk scales
            // full light to the top step. The depth factor falls from 1 at z = -viewRight to 0 at
            // z = cueDepth. Dividing before multiplying magnifies the truncation, so the order is
            // part of the result.
            if (kind == FillKind::Gouraud)
                I[k] = wrap(int64_t{divide(wrap(int64_t{d} * kk), wrap(int64_t{sc.cueDepth} + sc.viewRight))} *
                            (int64_t{sc.cueDepth} - v.z));
            else
                I[k] = 0;
            const int32_t raw[3] = {v.nx * 1024, v.ny * 1024, v.nz * 1024};
            for (int i = 0; i < 3; ++i) N[k][i] = reversed ? -raw[i] : raw[i];
        }
        int ymin = Y[0], ymax = Y[0];
        for (int k = 1; k <= n; ++k) {
            ymin = std::min(ymin, Y[k]);
            ymax = std::max(ymax, Y[k]);
        }
        // t1 is the first slot on the top row and t2 the next one there, or t1 again for a single
        // apex. After the swap t1 is the left one.
        int t1 = 0;
        while (Y[t1] != ymin) ++t1;
        int t2 = t1;
        if (t1 != n)
            for (int k = t1 + 1; k <= n; ++k)
                if (Y[k] == ymin) {
                    t2 = k;
                    break;
                }
        if (X[t1] > X[t2]) std::swap(t1, t2);
        // The left side walks down through the slots and the right side up, which suits corners
        // listed clockwise on screen. Both wrap round, and with a single corner both return slot
        // 0.
        auto leftNext = [&](int k) { return k == 0 ? n : k - 1; };
        auto rightNext = [&](int k) { return k == n ? 0 : k + 1; };
        Edge left, right;
        setup(left, t1, leftNext(t1), true);
        setup(right, t2, rightNext(t2), true);
        for (int y = ymin; y <= ymax; ++y) {
            left.count++;
            right.count++;
            // Rows outside the picture are not painted, but the edges still advance through them;
            // otherwise a polygon starting above row 0 would enter with the wrong x and light.
            if (y >= 0 && y <= sc.height - 4) {
                int l = left.x, r = right.x;
                // Shallow edges cover several pixels per row, so a side moving outward is widened
                // by part of its run: a step of 4 widens by 4 in the flat fill and by 2 + 1 = 3 in
                // the others. Only l and r change; the edge's own x does not.
                const int widenLeft = kind == FillKind::Flat ? left.step : (left.step >> 1) + (left.step >> 2);
                const int widenRight = kind == FillKind::Flat ? right.step : (right.step >> 1) + (right.step >> 2);
                // Phong widens only when the error exceeds dx, the other fills as soon as it is
                // positive.
                const int leftLimit = kind == FillKind::Phong ? left.dx : 0;
                const int rightLimit = kind == FillKind::Phong ? right.dx : 0;
                if (left.err > leftLimit && left.s == -1 && y != ymax) l = left.x - widenLeft;
                if (right.err > rightLimit && right.s == 1 && y != ymax) r = right.x + widenRight;
                if (l < 0) l = 0;
                // Column width itself is allowed. When pitch equals width, that pixel falls on the
                // first byte of the next stored row, and put drops it if it lies past the buffer.
                if (r > sc.width) r = sc.width;
                // Where the sides have crossed, as they can in a concave or twisted polygon, the
                // row stays empty.
                if (l <= r) span(l, r, y, left, right);
            }
            for (Edge *e : {&left, &right}) {
                while (e->err >= 0) {
                    e->x += e->s;
                    e->err -= 2 * e->dy;
                }
                e->err += 2 * e->dx;
                e->acc = wrap(int64_t{e->acc} + e->accStep);
                for (int i = 0; i < 3; ++i) e->nrm[i] = wrap(int64_t{e->nrm[i]} + e->nrmStep[i]);
            }
            // The next edge starts afresh from its corner's own values, which discards the
            // truncation gathered in acc and nrm. This has to follow the advance above, or the new
            // edge would lose its first row.
            if (left.count == left.dy) setup(left, left.b, leftNext(left.b), false);
            if (right.count == right.dy) setup(right, right.b, rightNext(right.b), false);
        }
    }
};

// --- random calls within the host's limits ------------------------------------------

struct Random {
    std::mt19937 rng;
    explicit Random(uint32_t seed) : rng(seed) {}
    // The standard does not fix how this distribution uses the generator, so a case number
    // rebuilds the same polygon only with the same standard library. Adding or moving a draw
    // changes everything drawn after it.
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

// A direction of length at most 1024; facing the viewer (nz > 0) when asked, so that
// sums of such normals never vanish.
VertexRecord direction(Random &r, bool facing) {
    for (;;) {
        const int x = r.in(-1024, 1024), y = r.in(-1024, 1024), z = facing ? r.in(100, 1024) : r.in(-1024, 1024);
        const double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
        // Rejects the zero vector and very short ones, whose direction would be coarse after
        // truncation.
        if (len < 50) continue;
        // Scales down only, and the casts truncate toward zero, so the length never passes 1024:
        // (1024, 1024, 1024) becomes (591, 591, 591).
        const double scale = len > 1024 ? 1024 / len : 1.0;
        const int16_t nz = static_cast<int16_t>(z * scale);
        if (facing && nz <= 0) continue;
        return {0, 0, 0, static_cast<int16_t>(x * scale), static_cast<int16_t>(y * scale), nz};
    }
}

FillCall randomCall(FillKind kind, uint32_t seed) {
    Random r(seed);
    FillCall sc;
    sc.height = static_cast<int16_t>(r.in(4, 28));
    sc.width = static_cast<int16_t>(r.in(1, 28));
    const int pitches[3] = {sc.width, sc.width + 1, sc.width + 3};
    sc.pitch = pitches[r.in(0, 2)];
    const int rows = sc.height - 3;
    // Covers both row orders, with exactly the painted rows, two spare ones, or possibly fewer
    // than are painted; in that last case offsets run negative and must be skipped.
    const int32_t dibHeights[6] = {0, -rows, rows, -(rows + 2), rows + 2, r.in(1, std::max(1, rows))};
    sc.dibHeight = dibHeights[r.in(0, 5)];

    const int corners = r.in(1, 7);
    sc.polygon.last = static_cast<int16_t>(corners - 1);
    const bool convex = r.in(0, 2) != 0;
    const int cx = r.in(0, sc.width), cy = r.in(0, sc.height), radius = r.in(1, 24);
    std::vector<double> angles;
    for (int k = 0; k < corners; ++k) angles.push_back(r.in(0, 359) * M_PI / 180);
    if (convex) std::sort(angles.begin(), angles.end());  // clockwise on screen (y down)
    // Vertex numbers in a scrambled order, so slots and vertex numbers differ.
    std::vector<int16_t> numbers(corners);
    for (int k = 0; k < corners; ++k) numbers[k] = static_cast<int16_t>(k);
    std::shuffle(numbers.begin(), numbers.end(), r.rng);
    sc.points.resize(corners);
    sc.view.resize(corners);
    sc.viewRight = static_cast<int16_t>(r.in(1, 500));
    // Both terms are positive, so the divisor cueDepth + viewRight in the intensity rule cannot be
    // zero.
    sc.cueDepth = sc.viewRight * r.in(1, 4);
    for (int k = 0; k < corners; ++k) {
        const int16_t v = numbers[k];
        sc.polygon.vertex[k] = v;
        if (convex) {
            sc.points[v] = {static_cast<int16_t>(cx + radius * std::cos(angles[k])),
                            static_cast<int16_t>(cy + radius * std::sin(angles[k]))};
        } else {
            sc.points[v] = {static_cast<int16_t>(r.in(-6, sc.width + 6)), static_cast<int16_t>(r.in(-6, sc.height + 4))};
        }
        VertexRecord n = direction(r, kind == FillKind::Phong);
        // This range keeps cueDepth - z between 0 and the divisor, so depth only ever dims the
        // light.
        n.z = static_cast<int16_t>(r.in(-sc.viewRight, sc.cueDepth));
        sc.view[v] = n;
    }
    sc.light = direction(r, false);
    const int16_t reverse[3] = {0, -1, 1};
    sc.polygon.reverseNormals = reverse[r.in(0, 2)];

    sc.paletteIndex = static_cast<int16_t>(r.in(-400, 400));
    sc.bandLength = static_cast<int16_t>(r.in(1, 128));
    sc.bandFirst = static_cast<int16_t>(r.in(0, 60));
    // Starting at bandFirst keeps the band number from going negative.
    sc.polygon.colour = static_cast<int16_t>(r.in(sc.bandFirst, 255));
    for (int i = 0; i < sc.bandLength; ++i) sc.shades.push_back(static_cast<int16_t>(r.in(-300, 300)));
    // The span's curve overshoots its three values by at most an eighth: keep the table
    // low enough that the top step is never passed.
    const int64_t top = std::min<int64_t>(int64_t{sc.bandLength} * (1 << 24) * 8 / 10, 1 << 29);
    // Index 1024 is reachable, hence 1025 entries. Negative ones exercise the clamp to step 0, and
    // the cap of 1 << 29 keeps TL + TR within 32 bits.
    for (int i = 0; i <= 1024; ++i)
        sc.table.push_back(static_cast<int32_t>(std::uniform_int_distribution<int64_t>(-(2 << 24), top)(r.rng)));
    return sc;
}

class Sweep : public ::testing::TestWithParam<FillKind> {};

TEST_P(Sweep, MatchesThePlainReference) {
    const FillKind kind = GetParam();
    constexpr int kCases = 3000;
    int first = 0, last = kCases - 1;
    if (const char *one = std::getenv("VOXIRA_FILL_CASE")) first = last = std::atoi(one);
    for (int c = first; c <= last; ++c) {
        // The seed depends on the case number alone, so a case rerun by itself gets the same
        // polygon as in the full sweep.
        const FillCall sc = randomCall(kind, 0x5eed0000u + static_cast<uint32_t>(c));
        const std::size_t size = static_cast<std::size_t>(sc.sizeBytes());
        Guarded<uint8_t> bits(size, 0x3c);
        paintFill(kind, sc, bits.data());
        // Both buffers start from the same filler, so a pixel painted by only one side shows up as
        // a difference, unless its colour happens to be the filler.
        std::vector<uint8_t> expected(size, 0x3c);
        Reference ref{sc, kind, expected};
        ref.run();
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(bits[i], expected[i]) << "byte " << i << "; rerun alone with VOXIRA_FILL_CASE=" << c;
        ASSERT_TRUE(bits.intact()) << "case " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, Sweep, ::testing::Values(FillKind::Flat, FillKind::Gouraud, FillKind::Phong),
                         [](const auto &row) { return std::string(fillName(row.param)); });

}  // namespace
}  // namespace voxira::test
