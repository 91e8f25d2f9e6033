// fill_gouraud.cpp: the Gouraud fill, vertex intensities interpolated down the edges
// and across each span, then dithered into the polygon's colour band.
#include <algorithm>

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
    void span(uint8_t *first, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
        gouraudSpan(isa, first, count, a, step, x, y, *colours);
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
    int32_t intensity[kMaxCorners] = {};
    const bool reversed = polygon->reverseNormals == VOXIRA_TRUE;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = view[corners.vertex[k]];
        intensity[k] = vertexIntensity(v.nx, v.ny, v.nz, light->nx, light->ny, light->nz, reversed, bandLength,
                                       cueDepth, cueSpan, v.z);
    }
    const SpanIsa isa = spanIsa();
    SpanColours colours;  // the byte ramp is set only as far as it is read
    prepareColours(colours,
                   {shades, bandLength - 1, static_cast<uint8_t>(bandBase(polygon->colour, bandFirst, bandLength))},
                   isa);
    const PixelBuffer buf{height, width, dibHeight, pitch, bits};
    if (takesAvx2(isa) && colours.pieces > 0) {
        gouraudFillAvx2(corners, buf, intensity, colours);
        return;
    }
    GouraudPolicy<ChosenSpans> fill{{}, {isa, &colours}};
    std::copy(intensity, intensity + kMaxCorners, fill.intensity);
    scanConvert(corners, buf, fill, isa == SpanIsa::Plain);
}
