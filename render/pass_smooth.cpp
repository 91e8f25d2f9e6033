// pass_smooth.cpp: the Gouraud and Phong passes, which hand each polygon with the
// light, band and depth-cue values to their interpolating fills.
#include "render/fill.h"
#include "render/pass.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// One smooth fill over the pass's view, points, shading and buffer.
template <void (*Fill)(const ScreenPolygon &, const SmoothShading &, const PixelBuffer &)>
struct SmoothFill {
    const VertexRecord *view;
    const ScreenPoint *points;
    SmoothShading shading;
    PixelBuffer buf;

    void operator()(const PolygonRecord &p) const { Fill({p, view, points}, shading, buf); }
    void prefetch(const PolygonRecord &p) const { prefetchCorners(p, points, view); }
};

// The Gouraud fill of a whole pass, its set-up made once.
struct GouraudPass {
    const VertexRecord *view;
    const ScreenPoint *points;
    GouraudFill fill;

    void operator()(const PolygonRecord &p) { fill.paint({p, view, points}); }
    void prefetch(const PolygonRecord &p) const { prefetchCorners(p, points, view); }
};

}  // namespace
}  // namespace voxira

using namespace voxira;

extern "C" {

// The rotation matrix is received and not read: the fills light the view array's
// vertex normals, already turned.
VOXIRA_API int16_t CSHADEPOLYGONGOURAUD(const PolygonRecord *polygons, const VertexRecord *view,
                                        const ScreenPoint *points, const int16_t *list,
                                        int16_t listLast, int16_t fill, int16_t outline,
                                        int16_t dc, const VertexRecord *light,
                                        int16_t viewRight, int16_t /*viewLeft*/,
                                        int16_t bandLength, int16_t bandFirst,
                                        int16_t height, int16_t width, int32_t dibHeight,
                                        int32_t pitch, uint8_t *bits,
                                        const int16_t *shades, const int32_t *,
                                        int16_t depthCue) {
    GouraudPass paint{view, points,
                      GouraudFill({bandLength, bandFirst, shades, light, viewRight, cueDepthOf(viewRight, depthCue),
                                   nullptr},
                                  {height, width, dibHeight, pitch, bits})};
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

VOXIRA_API int16_t CSHADEPOLYGONPHONG(const PolygonRecord *polygons, const VertexRecord *view,
                                      const ScreenPoint *points, const int16_t *list,
                                      int16_t listLast, int16_t fill, int16_t outline,
                                      int16_t dc, const VertexRecord *light,
                                      int16_t viewRight, int16_t /*viewLeft*/, int16_t /*ambient*/,
                                      int16_t bandLength, int16_t bandFirst,
                                      int16_t height, int16_t width, int32_t dibHeight,
                                      int32_t pitch, uint8_t *bits,
                                      const int16_t *shades, const int32_t *intensityTable,
                                      const int32_t *, int16_t depthCue) {
    const SmoothFill<fillPhong> paint{
        view, points, {bandLength, bandFirst, shades, light, viewRight, cueDepthOf(viewRight, depthCue), intensityTable},
        {height, width, dibHeight, pitch, bits}};
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

}  // extern "C"
