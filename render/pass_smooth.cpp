// pass_smooth.cpp: the Gouraud and Phong passes, which hand each polygon with the
// light, band and depth-cue values to their interpolating fills.
#include "render/fill.h"
#include "render/pass.h"
#include "voxira/voxira1.h"

namespace voxira {
namespace {

// The Gouraud fill of a whole pass, its set-up made once and the rows of its small
// polygons queued across polygons; when outlines are drawn, each polygon's rows are
// painted before its outline.
struct GouraudPass {
    const VertexRecord *view;
    const ScreenPoint *points;
    GouraudFill fill;
    bool outlines;

    void operator()(const PolygonRecord &p) {
        fill.paint({p, view, points});
        if (outlines) fill.finish();
    }
    void prefetch(const PolygonRecord &p) const { prefetchCorners(p, points, view); }
};

// The Phong fill of a whole pass, its set-up made once and its spans queued across
// polygons; when outlines are drawn, each polygon's spans are painted before its outline.
struct PhongPass {
    const VertexRecord *view;
    const ScreenPoint *points;
    PhongFill fill;
    bool outlines;

    void operator()(const PolygonRecord &p) {
        fill.paint({p, view, points});
        if (outlines) fill.finish();
    }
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
                                  {height, width, dibHeight, pitch, bits}),
                      passMode(fill, outline) == PassMode::FillAndOutline};
    const int16_t result = runPass(polygons, points, list, listLast, fill, outline, dc, paint);
    paint.fill.finish();
    return result;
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
    PhongPass paint{view, points,
                    PhongFill({bandLength, bandFirst, shades, light, viewRight, cueDepthOf(viewRight, depthCue),
                               intensityTable},
                              {height, width, dibHeight, pitch, bits}),
                    passMode(fill, outline) == PassMode::FillAndOutline};
    const int16_t result = runPass(polygons, points, list, listLast, fill, outline, dc, paint);
    paint.fill.finish();
    return result;
}

}  // extern "C"
