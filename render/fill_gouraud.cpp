// fill_gouraud.cpp: the Gouraud fill, vertex intensities interpolated down the edges
// and across each span, then dithered into the polygon's colour band.
#include <algorithm>

#include "render/fill.h"
#include "render/shade.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

struct PlainSpans {
    const ShadeRamp *ramp;
    void span(uint8_t *first, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
        plainGouraudSpan(first, count, a, step, x, y, *ramp);
    }
};

struct Sse2Spans {
    const SpanColours *colours;
    void span(uint8_t *first, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
        gouraudSpanSse2(first, count, a, step, x, y, *colours);
    }
};

template <class Spans>
void walkWith(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity, Spans spans) {
    // The policy's own copy takes all kMaxCorners slots, so callers must set those past
    // corners.last too; both callers in this class's paint path pass a zeroed array.
    GouraudPolicy<Spans> fill{{}, spans};
    std::copy(intensity, intensity + kMaxCorners, fill.intensity);
    scanByRuns(corners, buf, fill);
}

}  // namespace

// The ramp's top index is bandLength - 1, and the band's base is cut to a byte because it is a
// palette index.
ShadeRamp rampOf(const PolygonRecord &polygon, const SmoothShading &shading) {
    return {shading.shades, shading.bandLength - 1,
            static_cast<uint8_t>(bandBase(polygon.colour, shading.bandFirst, shading.bandLength))};
}

// Without a band, or with the cue's two depths cancelling, there is no colour to give.
bool gouraudIntensities(const ScreenPolygon &polygon, const Corners &corners, const SmoothShading &shading,
                        int32_t intensity[kMaxCorners]) {
    // The sum wraps in 32 bits, so it can be 0 for large opposite depths and must be tested after
    // the addition.
    const int32_t cueSpan = add32(shading.cueDepth, shading.viewRight);
    if (shading.bandLength <= 0 || cueSpan == 0) return false;
    std::fill(intensity, intensity + kMaxCorners, 0);
    const bool reversed = polygon.record.reverseNormals == VOXIRA_TRUE;
    const VertexRecord &light = *shading.light;
    for (int k = 0; k <= corners.last; ++k) {
        // Slots count the gathered corners; corners.vertex turns a slot into the index of its
        // vertex in the view array.
        const VertexRecord &v = polygon.view[corners.vertex[k]];
        intensity[k] = vertexIntensity(v.nx, v.ny, v.nz, light.nx, light.ny, light.nz, reversed, shading.bandLength,
                                       shading.cueDepth, cueSpan, v.z);
    }
    return true;
}

namespace {

int32_t cueSpanOf(const SmoothShading &shading) { return add32(shading.cueDepth, shading.viewRight); }

}  // namespace

// The divisor is 1 when nothing is to be painted, so cueSpan_ is never built from 0. This relies
// on paints_ being declared before cueSpan_, since members are initialised in that order. With a
// bandLength of 32, k_ is 16 * 31 = 496; from 2049 on the product no longer fits 16 bits and
// wraps, 32768 becoming -32768.
GouraudFill::GouraudFill(const SmoothShading &shading, const PixelBuffer &buf)
    : shading_(shading), buf_(buf), isa_(spanIsa()), paints_(shading.bandLength > 0 && cueSpanOf(shading) != 0),
      cueSpan_(paints_ ? cueSpanOf(shading) : 1), k_(wrap16(mul32(shading.bandLength - 1, 1 << kDitherBits))) {}

void GouraudFill::paint(const ScreenPolygon &polygon) {
    if (!paints_) return;
    const Corners corners = gatherCorners(polygon.record, polygon.points);
    // Returning before the band is selected leaves the ramp and the waiting rows as they were.
    if (corners.last < 0) return;
    // vertexIntensity's rule, the division by the cue's span by its reciprocal.
    int32_t intensity[kMaxCorners] = {};
    const bool reversed = polygon.record.reverseNormals == VOXIRA_TRUE;
    const VertexRecord &light = *shading_.light;
    for (int k = 0; k <= corners.last; ++k) {
        const VertexRecord &v = polygon.view[corners.vertex[k]];
        int32_t d = add32(add32(mul32(v.nx, light.nx), mul32(v.ny, light.ny)), mul32(v.nz, light.nz));
        if (reversed) d = neg32(d);
        // The division must come before the depth factor, since its remainder is dropped. With d =
        // 1000, k_ = 496, a cue span of 3000 and a depth difference of 2000, 496000 / 3000 gives
        // 165 and the result is 330000; multiplying first would give 330666.
        intensity[k] = mul32(cueSpan_.divide(mul32(d, k_)), sub32(shading_.cueDepth, v.z));
    }
    // The callback runs while band_ still holds the old ramp, so waiting rows get the colours they
    // were queued for. It also means that a band using the plain loops starts with those rows
    // already painted.
    band_.select(polygon.record, shading_, isa_, [&] { finish(); });
    // A band too long for the byte ramp keeps the plain loops on every path.
    if (band_.colours().pieces == 0) walkWith(corners, buf_, intensity, PlainSpans{&band_.colours().ramp});
    else if (isa_ == SpanIsa::Avx512) {
        // A false result means the small walk did not take the polygon. The waiting rows belong to
        // earlier polygons, so they go into the buffer before this one is drawn directly;
        // otherwise they would cover it where the two overlap.
        if (!gouraudQueueSmallAvx512(corners, buf_, intensity, band_.colours(), rows_)) {
            finish();
            gouraudFillAvx512(corners, buf_, intensity, band_.colours());
        }
    }
    else if (isa_ == SpanIsa::Avx2) gouraudFillAvx2(corners, buf_, intensity, band_.colours());
    else walkWith(corners, buf_, intensity, Sse2Spans{&band_.colours()});
}

// The rows carry no ramp of their own here: they are painted with whatever band_ holds, so this
// must run before band_ changes.
void GouraudFill::finish() {
    if (rows_.used > 0) gouraudPaintQueuedAvx512(buf_, band_.colours(), rows_);
}

void fillGouraud(const ScreenPolygon &polygon, const SmoothShading &shading, const PixelBuffer &buf) {
    GouraudFill fill(shading, buf);
    fill.paint(polygon);
    // The queue is a member of `fill`, so rows still waiting would be lost when it goes out of
    // scope.
    fill.finish();
}

}  // namespace voxira

// `polygon` is dereferenced at once and must not be null. The intensity table is passed as null
// because this fill never reads it.
extern "C" VOXIRA_API void CPAINTPOLYGONGOURAUD(const PolygonRecord *polygon, const VertexRecord *view,
                                                const ScreenPoint *points, int16_t height,
                                                int16_t width, int32_t dibHeight, int32_t pitch,
                                                uint8_t *bits, int16_t bandLength, int16_t bandFirst,
                                                const VertexRecord *light, int16_t /*viewLeft*/,
                                                int16_t viewRight, const int16_t *shades,
                                                int32_t cueDepth) {
    voxira::fillGouraud({*polygon, view, points}, {bandLength, bandFirst, shades, light, viewRight, cueDepth, nullptr},
                        {height, width, dibHeight, pitch, bits});
}
