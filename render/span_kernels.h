// span_kernels.h: the pixel loops of the fills, one clipped span at a time: a plain
// loop per fill, and vector twins (SSE2 always, AVX2 where the processor has it) that
// give the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/scan.h"
#include "render/shade.h"

namespace voxira {

// The ways a span can be painted, narrowest first. On the AVX-512 path (F and BW) the
// flat fill stores 64 bytes at a time; the shaded fills take their AVX2 loops there.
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

// --- one span by the chosen path ----------------------------------------------------

void flatSpanAvx512(uint8_t *out, int32_t count, uint8_t colour);

// Without AVX2 the library's memset writes a run of bytes faster than 16-byte stores.
inline void flatSpan(SpanIsa isa, uint8_t *out, int32_t count, uint8_t colour) {
    if (isa == SpanIsa::Avx512) flatSpanAvx512(out, count, colour);
    else if (isa == SpanIsa::Avx2) flatSpanAvx2(out, count, colour);
    else plainFlatSpan(out, count, colour);
}

inline void gouraudSpan(SpanIsa isa, uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x,
                        int32_t y, const SpanColours &colours) {
    if (colours.pieces == 0) plainGouraudSpan(out, count, a, step, x, y, colours.ramp);
    else if (takesAvx2(isa)) gouraudSpanAvx2(out, count, a, step, x, y, colours);
    else if (isa == SpanIsa::Sse2) gouraudSpanSse2(out, count, a, step, x, y, colours);
    else plainGouraudSpan(out, count, a, step, x, y, colours.ramp);
}

inline void phongSpan(SpanIsa isa, uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                      const SpanColours &colours) {
    if (colours.pieces == 0) plainPhongSpan(out, count, curve, x, y, colours.ramp);
    else if (takesAvx2(isa)) phongSpanAvx2(out, count, curve, x, y, colours);
    else if (isa == SpanIsa::Sse2) phongSpanSse2(out, count, curve, x, y, colours);
    else plainPhongSpan(out, count, curve, x, y, colours.ramp);
}

// The flat fill's policy for the walk: its edges carry nothing and a span is one run of
// bytes, written by Write::span(first, count, colour).
template <class Write>
struct FlatPolicy {
    struct Edge {};
    uint8_t colour;
    Write write;

    Edge firstEdge(const EdgeWalk &) const { return {}; }
    Edge nextEdge(const EdgeWalk &) const { return {}; }
    void stepEdge(Edge &) const {}
    static int32_t widening(const EdgeWalk &e) { return flatWidening(e); }
    void paintSpan(const SpanRun &run, int32_t, int32_t, int32_t, const Edge &, const Edge &) const {
        write.span(run.first, run.count, colour);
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
