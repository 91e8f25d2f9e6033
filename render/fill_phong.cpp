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
void walkWith(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading, Spans spans,
              PhongQueue *queue) {
    PhongPolicy<Spans, Light> fill{&shading, spans, queue};
    scanByRuns(corners, buf, fill);
}

// The corners' normals for slots 0..last, the only ones the walk reads.
void setCornerNormals(PhongShading &s, const ScreenPolygon &polygon, const Corners &corners) {
    const bool reversed = polygon.record.reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = polygon.view[corners.vertex[k]];
        const int16_t n[3] = {v.nx, v.ny, v.nz};
        for (int i = 0; i < 3; ++i) {
            const int32_t wide = shl32(n[i], kFixedShift);
            s.normal[k][i] = reversed ? neg32(wide) : wide;
        }
    }
}

void setLight(PhongShading &s, const SmoothShading &shading) {
    const int16_t l[3] = {shading.light->nx, shading.light->ny, shading.light->nz};
    for (int i = 0; i < 3; ++i) {
        s.light[i] = Extended(l[i]);
        s.lightWhole[i] = l[i];
    }
    s.table = shading.intensityTable;
}

}  // namespace

PhongShading phongShadingOf(const ScreenPolygon &polygon, const Corners &corners, const SmoothShading &shading) {
    PhongShading s;
    setCornerNormals(s, polygon, corners);
    setLight(s, shading);
    return s;
}

PhongFill::PhongFill(const SmoothShading &shading, const PixelBuffer &buf)
    : shading_(shading), buf_(buf), isa_(spanIsa()) {
    if (shading_.bandLength > 0) setLight(light_, shading_);
}

// Without a band there is no colour to give: nothing is painted. The plain path takes
// the table index by the rule as written, span by span; the others queue the spans and
// take it by the quicker road.
void PhongFill::paint(const ScreenPolygon &polygon) {
    if (shading_.bandLength <= 0) return;
    const Corners corners = gatherCorners(polygon.record, polygon.points);
    if (corners.last < 0) return;
    setCornerNormals(light_, polygon, corners);
    band_.select(polygon.record, shading_, isa_, [&] { finish(); });  // the queued spans keep their colours
    const SpanColours &colours = band_.colours();
    if (isa_ == SpanIsa::Plain) walkWith<ExactLight>(corners, buf_, light_, PlainSpans{&colours.ramp}, nullptr);
    else if (colours.pieces == 0) walkWith<QuickLightLanes>(corners, buf_, light_, PlainSpans{&colours.ramp}, &queue_);
    else if (isa_ == SpanIsa::Avx512) phongFillAvx512(corners, buf_, light_, colours, queue_);
    else if (isa_ == SpanIsa::Avx2) phongFillAvx2(corners, buf_, light_, colours, queue_);
    else walkWith<QuickLightLanes>(corners, buf_, light_, Sse2Spans{&colours}, &queue_);
}

// The queue is painted by the path that filled it: the colours have not changed since.
void PhongFill::finish() {
    if (queue_.light.count == 0) return;
    if (band_.colours().pieces == 0) paintQueued<QuickLightLanes>(light_, PlainSpans{&band_.colours().ramp}, queue_);
    else if (isa_ == SpanIsa::Avx512) phongPaintQueuedAvx512(buf_, light_, band_.colours(), queue_);
    else if (isa_ == SpanIsa::Avx2) phongPaintQueuedAvx2(buf_, light_, band_.colours(), queue_);
    else paintQueued<QuickLightLanes>(light_, Sse2Spans{&band_.colours()}, queue_);
}

void fillPhong(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf) {
    PhongFill fill(shading, buf);
    fill.paint(polygon);
    fill.finish();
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
