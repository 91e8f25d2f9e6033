// fill_phong.cpp: the Phong fill, vertex normals interpolated down the edges, the
// light looked up at both span ends and the middle, and a quadratic across the span.
#include "render/scan.h"
#include "render/shade.h"
#include "render/span_kernels.h"
#include "voxira/voxira1.h"

namespace voxira {

namespace {

// An edge carries its normal and the normal's step per row.
struct PhongFill {
    struct Edge {
        int32_t n[3], dn[3];
    };
    int32_t normal[kMaxCorners][3];
    Extended light[3];
    int32_t lightWhole[3];
    const int32_t *table;
    SpanIsa isa;
    SpanColours colours;

    Edge edgeFrom(const EdgeWalk &e) const {
        Edge v;
        for (int i = 0; i < 3; ++i) {
            v.n[i] = normal[e.u][i];
            v.dn[i] = div32(sub32(normal[e.w][i], normal[e.u][i]), e.dy);
        }
        return v;
    }
    // A chain's first edge one row high holds the mean of its two ends' normals.
    Edge firstEdge(const EdgeWalk &e) const {
        Edge v = edgeFrom(e);
        if (e.dy == 1)
            for (int i = 0; i < 3; ++i) {
                v.n[i] = shr(add32(normal[e.u][i], normal[e.w][i]), 1);
                v.dn[i] = 0;
            }
        return v;
    }
    Edge nextEdge(const EdgeWalk &e) const { return edgeFrom(e); }
    void stepEdge(Edge &v) const {
        for (int i = 0; i < 3; ++i) v.n[i] = add32(v.n[i], v.dn[i]);
    }
    static int32_t widening(const EdgeWalk &e) { return phongWidening(e); }

    int32_t lookUp(const Normal n) const {
        return table[isa == SpanIsa::Plain ? phongTableIndex(n, light) : phongTableIndexQuick(n, lightWhole, light)];
    }

    // The three light values belong to the unclipped span ends; the curve through
    // them is laid over the clipped span.
    void paintSpan(const SpanRun &run, int32_t xl, int32_t xr, int32_t y, const Edge &left,
                   const Edge &right) const {
        const int32_t len = xl == xr ? 1 : xr - xl;
        // The middle normal is the ends' sum, not halved: only its direction counts.
        const Normal middle = {add32(left.n[0], right.n[0]), add32(left.n[1], right.n[1]),
                               add32(left.n[2], right.n[2])};
        SpanCurve curve(lookUp(left.n), lookUp(middle), lookUp(right.n), len);
        curve.advance(run.skip);
        phongSpan(isa, run.first, run.count, curve, xl + run.skip, y, colours);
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
    PhongFill fill;  // every member is set below; the byte ramp only as far as it is read
    const bool reversed = polygon->reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = view[corners.vertex[k]];
        const int16_t n[3] = {v.nx, v.ny, v.nz};
        for (int i = 0; i < 3; ++i) {
            const int32_t wide = shl32(n[i], kFixedShift);
            fill.normal[k][i] = reversed ? neg32(wide) : wide;
        }
    }
    const int16_t l[3] = {light->nx, light->ny, light->nz};
    for (int i = 0; i < 3; ++i) {
        fill.light[i] = Extended(l[i]);
        fill.lightWhole[i] = l[i];
    }
    fill.table = intensityTable;
    fill.isa = spanIsa();
    prepareColours(fill.colours,
                   {shades, bandLength - 1, static_cast<uint8_t>(bandBase(polygon->colour, bandFirst, bandLength))},
                   fill.isa);
    scanConvert(corners, PixelBuffer{height, width, dibHeight, pitch, bits}, fill, fill.isa == SpanIsa::Plain);
}
