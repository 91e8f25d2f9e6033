// fill_gouraud.cpp: the Gouraud fill, vertex intensities interpolated down the edges
// and across each span, then dithered into the polygon's colour band.
#include "render/scan.h"
#include "render/shade.h"
#include "render/span_kernels.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// An edge carries its intensity and the intensity's step per row.
struct GouraudFill {
    struct Edge {
        int32_t acc, step;
    };
    int32_t intensity[kMaxCorners];
    SpanIsa isa;
    SpanColours colours;

    Edge edgeFrom(const EdgeWalk &e) const {
        return {intensity[e.u], div32(sub32(intensity[e.w], intensity[e.u]), e.dy)};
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
        const int32_t step = div32(sub32(right.acc, left.acc), len);
        const int32_t a = add32(left.acc, mul32(run.skip, step));
        gouraudSpan(isa, run.first, run.count, a, step, xl + run.skip, y, colours);
    }
};

}  // namespace
}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGONGOURAUD(const PolygonRecord *polygon, const VertexRecord *view,
                                                const ScreenPoint *points, int16_t height,
                                                int16_t width, int32_t dibHeight, int32_t pitch,
                                                uint8_t *bits, int16_t bandLength, int16_t bandFirst,
                                                const VertexRecord *light, int16_t /*viewLeft*/,
                                                int16_t viewRight, const int16_t *shades,
                                                int32_t cueDepth) {
    using namespace voxira;
    // Without a band, or with the cue's two depths cancelling, there is no colour to
    // give: nothing is painted.
    const int32_t cueSpan = add32(cueDepth, viewRight);
    if (bandLength <= 0 || cueSpan == 0) return;

    const Corners corners = gatherCorners(*polygon, points);
    GouraudFill fill;  // every member is set below; the byte ramp only as far as it is read
    const bool reversed = polygon->reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = view[corners.vertex[k]];
        fill.intensity[k] = vertexIntensity(v.nx, v.ny, v.nz, light->nx, light->ny, light->nz, reversed,
                                            bandLength, cueDepth, cueSpan, v.z);
    }
    fill.isa = spanIsa();
    prepareColours(fill.colours,
                   {shades, bandLength - 1, static_cast<uint8_t>(bandBase(polygon->colour, bandFirst, bandLength))},
                   fill.isa);
    scanConvert(corners, PixelBuffer{height, width, dibHeight, pitch, bits}, fill, fill.isa == SpanIsa::Plain);
}
