// screen.cpp: view to picture: the zoom of view x and y, and their pixel positions.
#include "view/view.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::view;

extern "C" VOXIRA_API void CVIEWSCALE(VertexRecord *view, int16_t count, int32_t scale) {
    zoomRecords(view, count, scale);
}

namespace voxira::view {

void zoomRecordsPlain(VertexRecord *view, int count, int32_t scale) {
    VertexRecord *v = view;
    for (int n = count; n > 0; --n, ++v) {
        v->x = wrap16(fixedRescale(mul32(v->x, scale)));
        v->y = wrap16(fixedRescale(mul32(v->y, scale)));
    }
}

void zoomRecords(VertexRecord *view, int count, int32_t scale) {
    if (!zoomRecordsAvx2(view, count, scale)) zoomRecordsPlain(view, count, scale);
}

// Not rounded: a column of 12.9 is 12, and -0.7 is 0. Rows count downward from
// viewTop, so a larger view y lands on a smaller row.
void convertPointsPlain(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s) {
    const VertexRecord *v = view;
    ScreenPoint *p = points;
    for (int n = count; n > 0; --n, ++v, ++p) {
        const int16_t column = toPixel(s.left, v->x, s.x);
        const int16_t row = toPixel(v->y, s.top, s.y);
        p->x = column;
        p->y = row;
    }
}

void convertPoints(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s) {
    if (!convertPointsAvx2(view, points, count, s)) convertPointsPlain(view, points, count, s);
}

}  // namespace voxira::view

extern "C" VOXIRA_API void CCONVERTSCREEN(const VertexRecord *view, ScreenPoint *points,
                                          int16_t count, float scaleX, float scaleY,
                                          int16_t viewLeft, int16_t viewTop) {
    convertPoints(view, points, count, PixelScale{scaleX, scaleY, viewLeft, viewTop});
}
