// pass_smooth.cpp: the Gouraud and Phong passes, which hand each polygon with the
// light, band and depth-cue values to their interpolating fills.
#include "render/pass.h"
#include "voxira/voxira1.h"

namespace voxira {

namespace {

struct GouraudFill {
    const VertexRecord *view;
    const ScreenPoint *points;
    PixelBuffer buf;
    int16_t bandLength, bandFirst;
    const VertexRecord *light;
    int16_t viewLeft, viewRight;
    const int16_t *shades;
    int32_t cueDepth;

    void operator()(const PolygonRecord &p) const {
        CPAINTPOLYGONGOURAUD(&p, view, points, buf.height, buf.width, buf.dibHeight, buf.pitch, buf.bits,
                             bandLength, bandFirst, light, viewLeft, viewRight, shades, cueDepth);
    }
};

struct PhongFill {
    const VertexRecord *view;
    const ScreenPoint *points;
    PixelBuffer buf;
    int16_t bandLength, bandFirst, ambient;
    const VertexRecord *light;
    int16_t viewLeft, viewRight;
    const int16_t *shades;
    const int32_t *intensityTable;
    int32_t cueDepth;

    void operator()(const PolygonRecord &p) const {
        CPAINTPOLYGONPHONG(&p, view, points, buf.height, buf.width, buf.dibHeight, buf.pitch, buf.bits,
                           bandLength, bandFirst, ambient, light, viewLeft, viewRight, shades,
                           intensityTable, cueDepth);
    }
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
                                        int16_t viewRight, int16_t viewLeft,
                                        int16_t bandLength, int16_t bandFirst,
                                        int16_t height, int16_t width, int32_t dibHeight,
                                        int32_t pitch, uint8_t *bits,
                                        const int16_t *shades, const int32_t *,
                                        int16_t depthCue) {
    const GouraudFill paint{view,       points,    {height, width, dibHeight, pitch, bits},
                            bandLength, bandFirst, light,
                            viewLeft,   viewRight, shades,
                            cueDepthOf(viewRight, depthCue)};
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

VOXIRA_API int16_t CSHADEPOLYGONPHONG(const PolygonRecord *polygons, const VertexRecord *view,
                                      const ScreenPoint *points, const int16_t *list,
                                      int16_t listLast, int16_t fill, int16_t outline,
                                      int16_t dc, const VertexRecord *light,
                                      int16_t viewRight, int16_t viewLeft, int16_t ambient,
                                      int16_t bandLength, int16_t bandFirst,
                                      int16_t height, int16_t width, int32_t dibHeight,
                                      int32_t pitch, uint8_t *bits,
                                      const int16_t *shades, const int32_t *intensityTable,
                                      const int32_t *, int16_t depthCue) {
    const PhongFill paint{view,      points,     {height, width, dibHeight, pitch, bits},
                          bandLength, bandFirst, ambient,
                          light,     viewLeft,   viewRight,
                          shades,    intensityTable,
                          cueDepthOf(viewRight, depthCue)};
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

}  // extern "C"
