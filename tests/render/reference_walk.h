// reference_walk.h: the fills as written, for the tests to hold the library to: the walk
// one row at a time with every test on every row, the span loops one pixel at a time,
// and one span on any path by name.
#pragma once

#include <cstdint>

#include "render/fill.h"
#include "render/scan.h"
#include "render/shade.h"
#include "render/span_kernels.h"

namespace voxira::test {

// One span on the named path, the way the fills took them before each chose its path
// once: a band too long for the byte ramp keeps the plain loop on every path.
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


// Walks the polygon's two chains from the top row to the bottom row and hands each
// row's span, clipped to columns 0..width and to the buffer, to the fill: one row at a
// time, every test on every row, the rules as written. Rows above 0 and below
// height - 4 are walked without painting, so the edges below are unaffected. The Fill
// policy provides:
//   Edge                         what an edge carries beside its walk
//   Edge firstEdge(EdgeWalk)     values of a chain's first edge
//   Edge nextEdge(EdgeWalk)      values of each later edge
//   void stepEdge(Edge&)         the values' step to the next row
//   static widening(EdgeWalk)    the widening rule
//   void paintSpan(SpanRun, xl, xr, y, left Edge, right Edge)
template <class Fill>
void scanByRows(const Corners &c, const PixelBuffer &buf, Fill &fill) {
    if (c.last < 0) return;
    const TopCorners top = findTop(c);
    EdgeWalk left, right;
    typename Fill::Edge leftValue, rightValue;
    startChains(c, top, fill, left, leftValue, right, rightValue);

    const int32_t lastPainted = int32_t{buf.height} - 4;
    const int64_t size = buf.sizeBytes();
    const int32_t rowStep = buf.rowStep();
    int32_t rowOffset = buf.rowOffset(top.yTop);

    for (int32_t y = top.yTop; y <= top.yBottom; ++y, rowOffset = add32(rowOffset, rowStep)) {
        ++left.rows;
        ++right.rows;
        if (y >= 0 && y <= lastPainted) {
            int32_t xl = left.x, xr = right.x;
            if (y != top.yBottom) {
                if (left.sx == -1) xl -= Fill::widening(left);
                if (right.sx == 1) xr += Fill::widening(right);
            }
            if (xl < 0) xl = 0;
            if (xr > buf.width) xr = buf.width;
            SpanRun run;
            if (xl <= xr && clipSpan(buf, size, rowOffset, xl, xr, run))
                fill.paintSpan(run, xl, xr, y, leftValue, rightValue);
        }
        left.stepRow();
        right.stepRow();
        fill.stepEdge(leftValue);
        fill.stepEdge(rightValue);
        moveOnWhereEdgesEnd(c, fill, left, leftValue, right, rightValue);
    }
}



// The three fills walked by rows with the plain span loops and the table index by the
// rule as written: what every path of the library's fills must paint.
struct PlainFlatSpans {
    uint8_t colour;
    explicit PlainFlatSpans(uint8_t c) : colour(c) {}
    void span(uint8_t *first, int32_t count) const { plainFlatSpan(first, count, colour); }
};
struct PlainGouraudSpans {
    const ShadeRamp *ramp;
    void span(uint8_t *first, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
        plainGouraudSpan(first, count, a, step, x, y, *ramp);
    }
};
struct PlainPhongSpans {
    const ShadeRamp *ramp;
    void span(uint8_t *first, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        plainPhongSpan(first, count, curve, x, y, *ramp);
    }
};

inline void referenceFlat(const PolygonRecord &polygon, const ScreenPoint *points, uint8_t colour,
                          const PixelBuffer &buf) {
    FlatPolicy<PlainFlatSpans> fill{colour};
    scanByRows(gatherCorners(polygon, points), buf, fill);
}

inline void referenceGouraud(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf) {
    const Corners corners = gatherCorners(polygon.record, polygon.points);
    GouraudPolicy<PlainGouraudSpans> fill{{}, {}};
    if (!gouraudIntensities(polygon, corners, shading, fill.intensity)) return;
    const ShadeRamp ramp = rampOf(polygon.record, shading);
    fill.write.ramp = &ramp;
    scanByRows(corners, buf, fill);
}

inline void referencePhong(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf) {
    if (shading.bandLength <= 0) return;
    const Corners corners = gatherCorners(polygon.record, polygon.points);
    const PhongShading light = phongShadingOf(polygon, corners, shading);
    const ShadeRamp ramp = rampOf(polygon.record, shading);
    PhongPolicy<PlainPhongSpans, ExactLight> fill{&light, {&ramp}};
    scanByRows(corners, buf, fill);
}

}  // namespace voxira::test
