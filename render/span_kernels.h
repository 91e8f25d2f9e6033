// span_kernels.h: the pixel loops of the fills, one clipped span at a time: a plain
// loop per fill, and vector twins (SSE2 always, AVX2 where the processor has it) that
// give the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/flat_run.h"
#include "render/scan.h"
#include "render/shade.h"

namespace voxira {

// The ways a span can be painted, narrowest first. On the AVX-512 path (F, BW and VL)
// the flat fill stores 64 bytes at a time and the shaded fills run their AVX2 kernels
// with masked stores; single shaded spans take the AVX2 loops.
enum class SpanIsa : int32_t { Plain, Sse2, Avx2, Avx512 };

// Whether the path runs the AVX2 loops of the shaded fills.
constexpr bool takesAvx2(SpanIsa isa) { return isa >= SpanIsa::Avx2; }

// The widest path this processor runs. The processor is asked on the first fill, not
// when the library is loaded, and the answer is kept.
SpanIsa spanIsa();

// Whether this processor can run the path.
bool spanIsaRuns(SpanIsa isa);

// Makes the fills that follow take this path, so that the plain twins and the narrower
// vector path stay reachable on any processor. A path the processor cannot run is
// refused (false) and nothing changes.
bool useSpanIsa(SpanIsa isa);

// The palette byte of every shade step of a band, in 16-step pieces for the vector
// table look-ups. Bands longer than kByteRampSteps keep the plain loops.
inline constexpr int32_t kByteRampSteps = 256;
inline constexpr int32_t kRampPiece = 16;

struct SpanColours {
    ShadeRamp ramp;
    int32_t pieces = 0;  // 16-step pieces of `bytes` in use; 0 when the band is too long
    alignas(32) uint8_t bytes[kByteRampSteps];
};

// Prepares the byte ramp once per polygon; only the host's bandLength entries are read.
inline void prepareColours(SpanColours &c, const ShadeRamp &ramp, SpanIsa isa) {
    c.ramp = ramp;
    c.pieces = 0;
    const int32_t steps = ramp.top + 1;
    if (isa == SpanIsa::Plain || steps > kByteRampSteps) return;
    c.pieces = (steps + kRampPiece - 1) / kRampPiece;
    for (int32_t s = 0; s < steps; ++s)
        c.bytes[s] = static_cast<uint8_t>(static_cast<uint8_t>(ramp.shades[s]) + ramp.base);
    // Steps past the top are never looked up (the step is held to the top first); the
    // rest of the last piece is filled only so that it is never read undefined.
    std::memset(c.bytes + steps, c.bytes[steps - 1], static_cast<size_t>(c.pieces * kRampPiece - steps));
}

// --- the plain loops: one pixel at a time, the rules as written --------------------

inline void plainFlatSpan(uint8_t *out, int32_t count, uint8_t colour) {
    std::memset(out, colour, static_cast<size_t>(count));
}

// Intensity a at the first pixel (column x of row y), stepping by `step`, wrapping.
inline void plainGouraudSpan(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                             const ShadeRamp &ramp) {
    const ShadeRamp r = ramp;
    for (; count > 0; --count) {
        *out++ = pixelColour(a, x++, y, r);
        a = add32(a, step);
    }
}

// The curve as it stands at the first pixel, stepped by forward differences.
inline void plainPhongSpan(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                           const ShadeRamp &ramp) {
    const ShadeRamp r = ramp;
    int32_t p = curve.p, d1 = curve.d1;
    const int32_t d2 = curve.d2;
    for (; count > 0; --count) {
        *out++ = pixelColour(p, x++, y, r);
        p = add32(p, d1);
        d1 = add32(d1, d2);
    }
}

// --- the vector twins (span_sse2.cpp, span_avx2.cpp); the shaded ones need a byte ramp

void gouraudSpanSse2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours);
void phongSpanSse2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours);

void flatSpanAvx2(uint8_t *out, int32_t count, uint8_t colour);
void gouraudSpanAvx2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours);
void phongSpanAvx2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours);

void flatSpanAvx512(uint8_t *out, int32_t count, uint8_t colour);

// The flat fill's policy for the walk: its edges carry nothing and a span is one run of
// bytes, written by Spans(colour).span(first, count): a Spans holds the colour as its
// stores want it, made once per run of rows. Polygons of a few rows inside the picture
// take the small walk; the others are painted run by run by paintFlatRun, through the
// Spans' own run(...) where a vector path has one. paintSpan serves walks one row at a
// time.
template <class Spans>
struct FlatPolicy {
    struct Edge {};
    uint8_t colour;
    void paintSmall(const Corners &c, const TopCorners &top, const PixelBuffer &buf) { scanSmall(c, top, buf, *this); }

    Edge firstEdge(const EdgeWalk &) const { return {}; }
    Edge nextEdge(const EdgeWalk &) const { return {}; }
    void stepEdge(Edge &) const {}
    static int32_t widening(const EdgeWalk &e) { return flatWidening(e); }
    void paintSpan(const SpanRun &run, int32_t, int32_t, int32_t, const Edge &, const Edge &) const {
        Spans(colour).span(run.first, run.count);
    }
    void paintRun(const RowRun &run, EdgeWalk &left, EdgeWalk &right, const PixelBuffer &buf, int64_t size) const {
        const Spans spans(colour);
        if constexpr (requires { spans.run(run, left, right, buf, size); }) spans.run(run, left, right, buf, size);
        else paintFlatRun(run, left, right, buf, size, spans);
    }
};

// The whole flat fill on the AVX2 and on the AVX-512 path, walk and stores compiled together.
void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour);
void flatFillAvx512(const Corners &corners, const PixelBuffer &buf, uint8_t colour);

// The Gouraud fill's policy: an edge carries its intensity and the intensity's step per
// row; a span is coloured by Write::span(first, count, a, step, x, y), a the intensity
// of the first pixel written (column x of row y).
template <class Write>
struct GouraudPolicy {
    struct Edge {
        int32_t acc, step;
    };
    int32_t intensity[kMaxCorners];
    Write write;
    void paintSmall(const Corners &c, const TopCorners &top, const PixelBuffer &buf) { scanSmall(c, top, buf, *this); }

    Edge edgeFrom(const EdgeWalk &e) const {
        return {intensity[e.u], divideBySpan(sub32(intensity[e.w], intensity[e.u]), e.dy)};
    }
    // A chain's first edge one row high starts from the mean of its two ends, so a
    // one-row polygon shows both ends' light.
    Edge firstEdge(const EdgeWalk &e) const {
        Edge v = edgeFrom(e);
        if (e.dy == 1) v.acc = shr(add32(intensity[e.u], intensity[e.w]), 1);
        return v;
    }
    Edge nextEdge(const EdgeWalk &e) const { return edgeFrom(e); }
    void stepEdge(Edge &v) const { v.acc = add32(v.acc, v.step); }
    static int32_t widening(const EdgeWalk &e) { return gouraudWidening(e); }

    // The ends keep the unclipped edges' intensities, spread over the clipped span.
    void paintSpan(const SpanRun &run, int32_t xl, int32_t xr, int32_t y, const Edge &left,
                   const Edge &right) const {
        const int32_t len = xl == xr ? 1 : xr - xl;
        const int32_t step = divideBySpan(sub32(right.acc, left.acc), len);
        const int32_t a = add32(left.acc, mul32(run.skip, step));
        write.span(run.first, run.count, a, step, xl + run.skip, y);
    }
};

// The whole Gouraud fill on the AVX2 path, for a band of at most kByteRampSteps steps:
// `intensity` by corner slot, `colours` prepared for the AVX2 path.
void gouraudFillAvx2(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                     const SpanColours &colours);
// The same on the AVX-512 path (the same bytes, the last partial block of a span
// stored through a mask, a small polygon's rows worked out sixteen to a vector).
void gouraudFillAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                       const SpanColours &colours);

// The rows of small polygons waiting to be painted on the AVX-512 path, in the order
// they came, each by its first pixel's byte offset, pixel count and store mask, dither
// phase (4 (y & 3) + (x & 3)), intensity and step. Painting them all in one loop, after
// each polygon's rows have been worked out, lets the work of the next polygon start
// without waiting for the last row of the one before.
struct GouraudRowQueue {
    static constexpr int32_t kRows = 256;
    static constexpr int32_t kRoom = kRows + 32;  // a polygon's vectors may reach past its rows
    int32_t used = 0;
    alignas(64) int32_t at[kRoom], count[kRoom], mask[kRoom], phase[kRoom], a[kRoom], step[kRoom];
};

// Queues the rows of a polygon that the small walk takes (scan.h's smallAndInside),
// first painting what is queued when the rows would not fit; false, with nothing
// queued, for any other polygon. The queue is painted with `colours`: the owner paints
// it before the colours change and before anything else paints into the buffer.
bool gouraudQueueSmallAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                             const SpanColours &colours, GouraudRowQueue &queue);
void gouraudPaintQueuedAvx512(const PixelBuffer &buf, const SpanColours &colours, GouraudRowQueue &queue);

// What the Phong fill lights a polygon by: its corners' normals (2^20 for unit length,
// by corner slot), the light in whole and in extended precision, and the host's table.
struct PhongShading {
    int32_t normal[kMaxCorners][3];
    Extended light[3];
    int32_t lightWhole[3];
    const int32_t *table;
};

// A normal as an edge carries it down the rows, and its step per row.
struct SteppedNormal {
    int32_t n[3], dn[3];
};

// --- the light of queued spans, looked up together ---------------------------------

// The fast paths queue spans with the normals their light is wanted for, look the
// whole queue's light up together, then paint the spans in the order they came. One
// span's three look-ups wait on a square root and a division each, and the span on
// them; a queue's are independent work that overlaps, or runs in vector lanes. A pass
// keeps one queue over its polygons, so that the lanes stay full however few rows a
// polygon has. Painting later changes no byte as long as the spans are painted in the
// order they came and nothing else writes to the buffer in between: the queue is
// emptied before anything else paints (an outline, a span of another band's colours)
// and at the end of the pass.
inline constexpr int32_t kQueuedSpans = 32;
inline constexpr int32_t kLaneBlock = 8;                         // spans the vector paths take together
inline constexpr int32_t kQueueRoom = kQueuedSpans + kLaneBlock;  // a block past the last span

// The queue's light: for queued span k, lane k of each of two groups (its left and its
// right end) holds a normal, x, y and z apart for vector loads (the middle's normal is
// their sum, formed where it is looked up); the span's length and the pixels clipped
// off its left; and from all these its curve as it stands at the first pixel written.
struct QueuedLight {
    int32_t count = 0;
    alignas(32) int32_t x[2][kQueueRoom], y[2][kQueueRoom], z[2][kQueueRoom];
    alignas(32) int32_t len[kQueueRoom], skip[kQueueRoom];
    alignas(32) int32_t p[kQueueRoom], d1[kQueueRoom], d2[kQueueRoom];

    void put(int32_t group, int32_t k, const int32_t n[3]) {
        x[group][k] = n[0];
        y[group][k] = n[1];
        z[group][k] = n[2];
    }
};

// Where a queued span goes.
struct QueuedSpan {
    uint8_t *first;
    int32_t count, x, y;
};

// The spans waiting for their light, and where each goes.
struct PhongQueue {
    QueuedLight light;
    QueuedSpan spans[kQueuedSpans];  // left as they are until a span is queued
};

// Looks the queue's light up by the double-precision road one look-up at a time, and
// takes each span's curve, for the paths without wide vectors (and the web build's).
struct QuickLightLanes {
    static void curves(const PhongShading &s, QueuedLight &q) {
        for (int32_t k = 0; k < q.count; ++k) {
            const Normal left = {q.x[0][k], q.y[0][k], q.z[0][k]}, right = {q.x[1][k], q.y[1][k], q.z[1][k]};
            const Normal middle = {add32(left[0], right[0]), add32(left[1], right[1]), add32(left[2], right[2])};
            auto value = [&s](const Normal n) { return s.table[phongTableIndexQuick(n, s.lightWhole, s.light)]; };
            SpanCurve curve(value(left), value(middle), value(right), q.len[k]);
            curve.advance(q.skip[k]);
            q.p[k] = curve.p;
            q.d1[k] = curve.d1;
            q.d2[k] = curve.d2;
        }
    }
};

// Looks the queue's light up by Light and paints its spans by Write, in the order they
// came, and empties it.
template <class Light, class Write>
void paintQueued(const PhongShading &shading, const Write &write, PhongQueue &queue) {
    QueuedLight &light = queue.light;
    if (light.count == 0) return;
    Light::curves(shading, light);
    for (int32_t k = 0; k < light.count; ++k) {
        const QueuedSpan &q = queue.spans[k];
        write.span(q.first, q.count, SpanCurve(light.p[k], light.d1[k], light.d2[k]), q.x, q.y);
    }
    light.count = 0;
}

// The plain path's light: each span's three values by the rule as written, the span
// painted at once.
struct ExactLight {
    static int32_t index(const PhongShading &s, const Normal n) { return phongTableIndex(n, s.light); }
};

// A small polygon's columns, walked by scan.h's walkChain: the Phong fill's widening,
// and no values beside.
struct PhongColumns {
    struct Edge {};
    Edge firstEdge(const EdgeWalk &) const { return {}; }
    Edge nextEdge(const EdgeWalk &) const { return {}; }
    void stepEdge(Edge &) const {}
    static int32_t widening(const EdgeWalk &e) { return phongWidening(e); }
};

// One chain's normal on each of `rows` rows from its top corner, as the walk steps it,
// into lanes first..first + rows - 1 of the queue's group `group`: each edge's normal
// from its start corner on, the step and the normal kept in registers.
template <int Outward, class Fill>
void walkChainNormals(const Corners &c, int slot, const Fill &fill, int32_t rows, QueuedLight &light, int group,
                      int32_t first) {
    auto next = [&c](int k) { return Outward < 0 ? leftAfter(k, c.last) : rightAfter(k, c.last); };
    int32_t *const nx = light.x[group] + first, *const ny = light.y[group] + first, *const nz = light.z[group] + first;
    EdgeWalk e;
    e.start(c, slot, next(slot));
    const SteppedNormal v = fill.firstEdge(e);
    int32_t n0 = v.n[0], n1 = v.n[1], n2 = v.n[2], d0 = v.dn[0], d1 = v.dn[1], d2 = v.dn[2];
    for (int32_t k = 0, walked = 0;; ++k) {
        nx[k] = n0;
        ny[k] = n1;
        nz[k] = n2;
        if (k == rows - 1) return;
        n0 = add32(n0, d0);
        n1 = add32(n1, d1);
        n2 = add32(n2, d2);
        if (++walked == e.dy) {  // the edge has walked all its rows: the next corner's takes over
            e.start(c, e.w, next(e.w));
            const SteppedNormal w = fill.nextEdge(e);
            n0 = w.n[0], n1 = w.n[1], n2 = w.n[2], d0 = w.dn[0], d1 = w.dn[1], d2 = w.dn[2];
            walked = 0;
        }
    }
}

// The Phong fill's policy: an edge carries its normal and the normal's step per row; a
// span's light is looked up at both ends and in the middle, and coloured along the
// curve through them by Write::span(first, count, curve, x, y), the curve as it stands
// at the first pixel written (column x of row y). Light is ExactLight (span by span)
// or a look-up of queued spans' lanes (QuickLightLanes or a vector twin), whose queue
// the policy is given; whoever owns the queue paints what is left in it
// (paintQueued) once the walk is over, or before anything else paints.
template <class Write, class Light>
struct PhongPolicy {
    using Edge = SteppedNormal;
    const PhongShading *shading;
    Write write;
    PhongQueue *queue;

    // Whether Light looks each span's values up on its own.
    static constexpr bool kSpanBySpan = requires(const PhongShading &s, const Normal n) { Light::index(s, n); };

    PhongPolicy(const PhongShading *s, Write w, PhongQueue *q = nullptr) : shading(s), write(w), queue(q) {}

    Edge edgeFrom(const EdgeWalk &e) const {
        Edge v;
        const int32_t *from = shading->normal[e.u], *to = shading->normal[e.w];
        for (int i = 0; i < 3; ++i) {
            v.n[i] = from[i];
            v.dn[i] = divideBySpan(sub32(to[i], from[i]), e.dy);
        }
        return v;
    }
    // A chain's first edge one row high holds the mean of its two ends' normals.
    Edge firstEdge(const EdgeWalk &e) const {
        Edge v = edgeFrom(e);
        if (e.dy == 1)
            for (int i = 0; i < 3; ++i) {
                v.n[i] = shr(add32(shading->normal[e.u][i], shading->normal[e.w][i]), 1);
                v.dn[i] = 0;
            }
        return v;
    }
    Edge nextEdge(const EdgeWalk &e) const { return edgeFrom(e); }
    void stepEdge(Edge &v) const {
        for (int i = 0; i < 3; ++i) v.n[i] = add32(v.n[i], v.dn[i]);
    }
    static int32_t widening(const EdgeWalk &e) { return phongWidening(e); }

    // The three light values belong to the unclipped span ends; the curve through
    // them is laid over the clipped span.
    void paintSpan(const SpanRun &run, int32_t xl, int32_t xr, int32_t y, const Edge &left, const Edge &right) {
        const int32_t len = xl == xr ? 1 : xr - xl;
        if constexpr (kSpanBySpan) {
            // The middle normal is the ends' sum, not halved: only its direction counts.
            const Normal middle = {add32(left.n[0], right.n[0]), add32(left.n[1], right.n[1]),
                                   add32(left.n[2], right.n[2])};
            const PhongShading &s = *shading;
            SpanCurve curve(s.table[Light::index(s, left.n)], s.table[Light::index(s, middle)],
                            s.table[Light::index(s, right.n)], len);
            curve.advance(run.skip);
            write.span(run.first, run.count, curve, xl + run.skip, y);
        } else {
            QueuedLight &light = queue->light;
            if (light.count == kQueuedSpans) paintQueued<Light>(*shading, write, *queue);
            const int32_t k = light.count++;
            light.put(0, k, left.n);
            light.put(1, k, right.n);
            light.len[k] = len;
            light.skip[k] = run.skip;
            queue->spans[k] = {run.first, run.count, xl + run.skip, y};
        }
    }

    // A small polygon wholly inside the picture and the buffer (scan.h's smallAndInside)
    // joins the queue all at once: its chains' columns are walked into a table and their
    // normals straight into their lanes, then each row with something to paint is
    // queued, those after an empty row moved up over it.
    void paintSmall(const Corners &c, const TopCorners &top, const PixelBuffer &buf)
        requires(!kSpanBySpan)
    {
        static_assert(kSmallRows <= kQueuedSpans);
        const int32_t rows = top.yBottom - top.yTop + 1;
        QueuedLight &light = queue->light;
        if (light.count + rows > kQueuedSpans) paintQueued<Light>(*shading, write, *queue);
        const int32_t first = light.count;
        int32_t xl[kSmallRows], xr[kSmallRows];
        PhongColumns columns;
        PhongColumns::Edge none[kSmallRows];
        walkChain<-1>(c, top.left, columns, rows, xl, none);
        walkChain<1>(c, top.right, columns, rows, xr, none);
        walkChainNormals<-1>(c, top.left, *this, rows, light, 0, first);
        walkChainNormals<1>(c, top.right, *this, rows, light, 1, first);
        uint8_t *const bits = buf.bits;
        const int32_t rowStep = buf.rowStep();
        int32_t offset = buf.rowOffset(top.yTop);
        int32_t to = first;
        for (int32_t k = 0; k < rows; ++k, offset = add32(offset, rowStep)) {
            if (xl[k] > xr[k]) continue;
            if (const int32_t from = first + k; to != from)
                for (int g = 0; g < 2; ++g) {
                    light.x[g][to] = light.x[g][from];
                    light.y[g][to] = light.y[g][from];
                    light.z[g][to] = light.z[g][from];
                }
            light.len[to] = xl[k] == xr[k] ? 1 : xr[k] - xl[k];
            light.skip[to] = 0;
            queue->spans[to] = {bits + offset + xl[k], xr[k] - xl[k] + 1, xl[k], top.yTop + k};
            ++to;
        }
        light.count = to;
    }
};

// The whole Phong fill on the AVX2 and on the AVX-512 path, for a band of at most
// kByteRampSteps steps, `colours` prepared for the path: the polygon's spans join
// `queue`, which phongPaintQueuedAvx2/Avx512 paints (with the same colours and buffer).
void phongFillAvx2(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                   const SpanColours &colours, PhongQueue &queue);
void phongFillAvx512(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                     const SpanColours &colours, PhongQueue &queue);
void phongPaintQueuedAvx2(const PixelBuffer &buf, const PhongShading &shading, const SpanColours &colours,
                          PhongQueue &queue);
void phongPaintQueuedAvx512(const PixelBuffer &buf, const PhongShading &shading, const SpanColours &colours,
                            PhongQueue &queue);

// --- what the vector twins share ------------------------------------------------------

// The dither thresholds of eight pixels in a row, for each row phase (y & 3) and each
// phase of the first pixel (x & 3): the row's four thresholds repeating in x.
struct ThresholdRuns {
    int32_t run[4][4][8];
};

constexpr ThresholdRuns makeThresholdRuns() {
    ThresholdRuns t{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 8; ++k) t.run[y][x][k] = ditherThreshold(x + k, y);
    return t;
}

inline constexpr ThresholdRuns kThresholdRuns = makeThresholdRuns();

}  // namespace voxira
