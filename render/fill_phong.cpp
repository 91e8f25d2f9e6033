// fill_phong.cpp: the Phong fill, vertex normals interpolated down the edges, the
// light looked up at both span ends and the middle, and a quadratic across the span.
#include "render/fill.h"
#include "render/shade.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

struct PlainSpans {
    const ShadeRamp *ramp;
    void span(uint8_t *first, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        plainPhongSpan(first, count, curve, x, y, *ramp);
    }
};

struct Sse2Spans {
    const SpanColours *colours;
    void span(uint8_t *first, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        phongSpanSse2(first, count, curve, x, y, *colours);
    }
};

template <class Light, class Spans>
void walkWith(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading, Spans spans) {
    PhongPolicy<Spans, Light> fill{&shading, spans};
    scanByRuns(corners, buf, fill);
    fill.finish();
}

}  // namespace

// Normals set for slots 0..last, the only ones the walk reads.
PhongShading phongShadingOf(const ScreenPolygon &polygon, const Corners &corners, const SmoothShading &shading) {
    PhongShading s;
    const bool reversed = polygon.record.reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = polygon.view[corners.vertex[k]];
        const int16_t n[3] = {v.nx, v.ny, v.nz};
        for (int i = 0; i < 3; ++i) {
            const int32_t wide = shl32(n[i], kFixedShift);
            s.normal[k][i] = reversed ? neg32(wide) : wide;
        }
    }
    const int16_t l[3] = {shading.light->nx, shading.light->ny, shading.light->nz};
    for (int i = 0; i < 3; ++i) {
        s.light[i] = Extended(l[i]);
        s.lightWhole[i] = l[i];
    }
    s.table = shading.intensityTable;
    return s;
}

// Without a band there is no colour to give: nothing is painted. The plain path takes
// the table index by the rule as written, span by span; the vector paths by the
// quicker road, for a queue of spans at a time.
void fillPhong(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf) {
    if (shading.bandLength <= 0) return;
    const Corners corners = gatherCorners(polygon.record, polygon.points);
    const PhongShading light = phongShadingOf(polygon, corners, shading);
    const SpanIsa isa = spanIsa();
    SpanColours colours;  // the byte ramp is set only as far as it is read
    prepareColours(colours, rampOf(polygon.record, shading), isa);
    if (isa == SpanIsa::Plain) walkWith<ExactLight>(corners, buf, light, PlainSpans{&colours.ramp});
    else if (colours.pieces == 0) walkWith<QuickLightLanes>(corners, buf, light, PlainSpans{&colours.ramp});
    else if (isa == SpanIsa::Avx512) phongFillAvx512(corners, buf, light, colours);
    else if (isa == SpanIsa::Avx2) phongFillAvx2(corners, buf, light, colours);
    else walkWith<QuickLightLanes>(corners, buf, light, Sse2Spans{&colours});
}

}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGONPHONG(const PolygonRecord *polygon, const VertexRecord *view,
                                              const ScreenPoint *points, int16_t height, int16_t width,
                                              int32_t dibHeight, int32_t pitch, uint8_t *bits,
                                              int16_t bandLength, int16_t bandFirst, int16_t /*ambient*/,
                                              const VertexRecord *light, int16_t /*viewLeft*/,
                                              int16_t viewRight, const int16_t *shades,
                                              const int32_t *intensityTable, int32_t cueDepth) {
    voxira::fillPhong({*polygon, view, points},
                      {bandLength, bandFirst, shades, light, viewRight, cueDepth, intensityTable},
                      {height, width, dibHeight, pitch, bits});
}
