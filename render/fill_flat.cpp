// fill_flat.cpp: the flat fill, one convex polygon in a single palette index.
#include <cstring>

#include "render/scan.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// A flat span carries nothing along its edges and is one run of bytes.
struct FlatFill {
    struct Edge {};
    uint8_t colour;

    Edge firstEdge(const EdgeWalk &) const { return {}; }
    Edge nextEdge(const EdgeWalk &) const { return {}; }
    void stepEdge(Edge &) const {}
    static int32_t widening(const EdgeWalk &e) { return flatWidening(e); }
    void paintSpan(const SpanRun &run, int32_t, int32_t, int32_t, const Edge &, const Edge &) const {
        std::memset(run.first, colour, static_cast<size_t>(run.count));
    }
};

}  // namespace
}  // namespace voxira

extern "C" VOXIRA_API void CPAINTPOLYGON(const PolygonRecord *polygon, const ScreenPoint *points,
                                         int16_t paletteIndex, int16_t height, int16_t width,
                                         int32_t dibHeight, int32_t pitch, uint8_t *bits) {
    using namespace voxira;
    const PixelBuffer buf{height, width, dibHeight, pitch, bits};
    FlatFill fill{static_cast<uint8_t>(paletteIndex)};
    scanConvert(gatherCorners(*polygon, points), buf, fill);
}
