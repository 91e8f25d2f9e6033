// fill_flat.cpp: the flat fill, one convex polygon in a single palette index.
#include "render/fill.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

struct PlainSpans {
    uint8_t colour;
    explicit PlainSpans(uint8_t c) : colour(c) {}
    void span(uint8_t *first, int32_t count) const { plainFlatSpan(first, count, colour); }
};

}  // namespace

// Without AVX2 the library's memset writes a run of bytes faster than 16-byte stores,
// so the SSE2 path writes them as the plain one does.
void fillFlat(const PolygonRecord &polygon, const ScreenPoint *points, uint8_t colour, const PixelBuffer &buf) {
    const Corners corners = gatherCorners(polygon, points);
    switch (spanIsa()) {
    case SpanIsa::Avx512: flatFillAvx512(corners, buf, colour); return;
    case SpanIsa::Avx2: flatFillAvx2(corners, buf, colour); return;
    case SpanIsa::Sse2:
    case SpanIsa::Plain: break;
    }
    FlatPolicy<PlainSpans> fill{colour};
    scanByRuns(corners, buf, fill);
}

}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGON(const PolygonRecord *polygon, const ScreenPoint *points,
                                         int16_t paletteIndex, int16_t height, int16_t width,
                                         int32_t dibHeight, int32_t pitch, uint8_t *bits) {
    voxira::fillFlat(*polygon, points, static_cast<uint8_t>(paletteIndex), {height, width, dibHeight, pitch, bits});
}
