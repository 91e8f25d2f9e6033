// fill_phong.cpp: the Phong fill, vertex normals interpolated down the edges, the
// light looked up at both span ends and the middle, and a quadratic across the span.
#include "render/scan.h"
#include "render/shade.h"
#include "render/span_kernels.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// Spans by the chosen path; the walk is this file's.
struct ChosenSpans {
    SpanIsa isa;
    const SpanColours *colours;
    void span(uint8_t *first, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        phongSpan(isa, first, count, curve, x, y, *colours);
    }
};

}  // namespace
}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGONPHONG(const PolygonRecord *polygon, const VertexRecord *view,
                                              const ScreenPoint *points, int16_t height, int16_t width,
                                              int32_t dibHeight, int32_t pitch, uint8_t *bits,
                                              int16_t bandLength, int16_t bandFirst, int16_t /*ambient*/,
                                              const VertexRecord *light, int16_t /*viewLeft*/,
                                              int16_t /*viewRight*/, const int16_t *shades,
                                              const int32_t *intensityTable, int32_t /*cueDepth*/) {
    using namespace voxira;
    // Without a band there is no colour to give: nothing is painted.
    if (bandLength <= 0) return;

    const Corners corners = gatherCorners(*polygon, points);
    PhongShading shading;  // normals set for slots 0..last, the only ones the walk reads
    const bool reversed = polygon->reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = view[corners.vertex[k]];
        const int16_t n[3] = {v.nx, v.ny, v.nz};
        for (int i = 0; i < 3; ++i) {
            const int32_t wide = shl32(n[i], kFixedShift);
            shading.normal[k][i] = reversed ? neg32(wide) : wide;
        }
    }
    const int16_t l[3] = {light->nx, light->ny, light->nz};
    for (int i = 0; i < 3; ++i) {
        shading.light[i] = l[i];
        shading.lightWhole[i] = l[i];
    }
    shading.table = intensityTable;
    const SpanIsa isa = spanIsa();
    SpanColours colours;  // the byte ramp is set only as far as it is read
    prepareColours(colours,
                   {shades, bandLength - 1, static_cast<uint8_t>(bandBase(polygon->colour, bandFirst, bandLength))},
                   isa);
    const PixelBuffer buf{height, width, dibHeight, pitch, bits};
    if (takesAvx2(isa) && colours.pieces > 0) {
        phongFillAvx2(corners, buf, shading, colours);
        return;
    }
    PhongPolicy<ChosenSpans> fill{&shading, isa != SpanIsa::Plain, {isa, &colours}};
    scanConvert(corners, buf, fill, isa == SpanIsa::Plain);
}
