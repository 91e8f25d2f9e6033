// fill_flat.cpp: the flat fill, one convex polygon in a single palette index.
#include "render/scan.h"
#include "render/span_kernels.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// Spans by the plain path, or by the SSE2 path (which writes them the same way).
struct ChosenSpans {
    SpanIsa isa;
    void span(uint8_t *first, int32_t count, uint8_t colour) const { flatSpan(isa, first, count, colour); }
};

}  // namespace
}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGON(const PolygonRecord *polygon, const ScreenPoint *points,
                                         int16_t paletteIndex, int16_t height, int16_t width,
                                         int32_t dibHeight, int32_t pitch, uint8_t *bits) {
    using namespace voxira;
    const PixelBuffer buf{height, width, dibHeight, pitch, bits};
    const Corners corners = gatherCorners(*polygon, points);
    const uint8_t colour = static_cast<uint8_t>(paletteIndex);
    const SpanIsa isa = spanIsa();
    if (isa == SpanIsa::Avx512) {
        flatFillAvx512(corners, buf, colour);
        return;
    }
    if (isa == SpanIsa::Avx2) {
        flatFillAvx2(corners, buf, colour);
        return;
    }
    FlatPolicy<ChosenSpans> fill{colour, {isa}};
    scanConvert(corners, buf, fill, isa == SpanIsa::Plain);
}
