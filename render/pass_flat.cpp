// pass_flat.cpp: the flat passes: each polygon in its own colour, or in one Lambert
// shade of its colour band, dimmed with depth.
#include "render/fill.h"
#include "render/pass.h"
#include "render/shade.h"
#include "voxira/voxira1.h"

namespace voxira {

namespace {

// Fill policy that runPass calls once per listed polygon when filling is on. It has no prefetch
// member, so runPass asks memory ahead only for records, not corners.
struct OwnColour {
    const ScreenPoint *points;
    PixelBuffer buf;
    void operator()(const PolygonRecord &p) const {
        // Only the low eight bits of the colour reach the bitmap: 300 would paint as 44.
        fillFlat(p, points, static_cast<uint8_t>(p.colour), buf);
    }
};

// Holds one pass's constants, so each polygon costs one shade calculation, whatever its size.
struct LambertShade {
    const ScreenPoint *points;
    PixelBuffer buf;
    const VertexRecord *light;
    const int32_t *matrix;
    int32_t cueDepth;
    int16_t viewRight, ambient, bandLength, bandFirst;
    const int16_t *shades;

    void operator()(const PolygonRecord &p) const {
        // A band of no entries has no shade to show: the table holds nothing to read.
        if (bandLength <= 0) return;
        const int32_t d = lightTerm(faceNormalInView(p, matrix), *light);
        // The nearest depth dims the whole polygon: with viewRight 100 and cueDepth 300, minZ 100
        // gives 200 * 1024 / 400 = 512, half brightness.
        const int32_t f = depthCueFactor(cueDepth, viewRight, p.minZ);
        // With d 512, bandLength 32, ambient 4 and f 512, the level is (16 + 4) / 2 = 10.
        const int32_t s = lambertLevel(d, bandLength, ambient, f);
        const int16_t index = add16(bandBase(p.colour, bandFirst, bandLength), shades[s]);
        fillFlat(p, points, static_cast<uint8_t>(index), buf);
    }
};

}  // namespace

}  // namespace voxira

using namespace voxira;

extern "C" {

// listLast is an inclusive index, so -1 paints nothing, though the pen is still created and
// deleted. Returns the pen's deletion result, or 0 if the earlier pen was not restored.
VOXIRA_API int16_t CSHADEPOLYGONNONE(const PolygonRecord *polygons, const ScreenPoint *points,
                                     const int16_t *list, int16_t listLast, int16_t fill,
                                     int16_t outline, int16_t dc, int16_t height,
                                     int16_t width, int32_t dibHeight, int32_t pitch,
                                     uint8_t *bits) {
    const OwnColour paint{points, {height, width, dibHeight, pitch, bits}};
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

VOXIRA_API int16_t CSHADEPOLYGONLAMBERT(const PolygonRecord *polygons, const VertexRecord *,
                                        const ScreenPoint *points, const int16_t *list,
                                        int16_t listLast, int16_t fill, int16_t outline,
                                        int16_t dc, const VertexRecord *light,
                                        const int32_t *matrix, int16_t viewRight,
                                        int16_t, int16_t ambient,
                                        int16_t bandLength, int16_t bandFirst,
                                        int16_t height, int16_t width, int32_t dibHeight,
                                        int32_t pitch, uint8_t *bits,
                                        const int16_t *shades, int16_t depthCue) {
    // Initialised by position: ambient, bandLength and bandFirst share a type, so a swapped pair
    // would still compile.
    const LambertShade paint{points,    {height, width, dibHeight, pitch, bits},
                             light,     matrix,
                             cueDepthOf(viewRight, depthCue),
                             viewRight, ambient,
                             bandLength, bandFirst,
                             shades};
    // The policy only borrows the caller's arrays, which must stay valid until this returns.
    return runPass(polygons, points, list, listLast, fill, outline, dc, paint);
}

}  // extern "C"
