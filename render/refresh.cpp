// refresh.cpp: one frame: clear the off-screen bitmap, run the chosen shading pass,
// overlay the grid and copy the rectangle that changed since the last frame.
#include "voxira/platform.h"
#include "scene/fixed.h"
#include "voxira/voxira1.h"

namespace voxira {

namespace {

// A box in view units, edges as the host's four variables hold them.
struct ViewBox {
    int16_t right, left, top, bottom;
};

// The box around view records 0..count-1, grown by one unit on every side and held
// inside the view window. Record 0 is read even when count is 0 or 1.
ViewBox frameBox(const VertexRecord *view, int16_t count, int16_t viewRight, int16_t viewLeft,
                 int16_t viewTop, int16_t viewBottom) {
    ViewBox b{view[0].x, view[0].x, view[0].y, view[0].y};
    for (int32_t i = 1; i < count; ++i) {
        if (view[i].x > b.right) b.right = view[i].x;
        if (view[i].x < b.left) b.left = view[i].x;
        if (view[i].y > b.top) b.top = view[i].y;
        if (view[i].y < b.bottom) b.bottom = view[i].y;
    }
    b.right = add16(b.right, 1);
    b.left = sub16(b.left, 1);
    b.top = add16(b.top, 1);
    b.bottom = sub16(b.bottom, 1);
    if (b.right > viewRight) b.right = viewRight;
    if (b.left < viewLeft) b.left = viewLeft;
    if (b.top > viewTop) b.top = viewTop;
    if (b.bottom < viewBottom) b.bottom = viewBottom;
    return b;
}

ViewBox unionOf(const ViewBox &a, const ViewBox &b) {
    return {a.right > b.right ? a.right : b.right, a.left < b.left ? a.left : b.left,
            a.top > b.top ? a.top : b.top, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// A 16-bit view difference in pixels plus a constant, truncated toward zero; the
// product is formed in double precision, exact for a float scale.
int16_t toPixels(int16_t difference, float scale, double constant) {
    return truncToInt16(difference * static_cast<double>(scale) + constant);
}

struct CopyRect {
    int16_t destX, destY, width, height, sourceX, sourceY;
};

// Where the union box lands in the window and where it comes from in the bitmap.
// A copy that would run past the window's limits is shortened to end on them; the
// sums compared with the limits are 16-bit.
CopyRect copyRectOf(const ViewBox &u, int16_t viewLeft, int16_t viewTop, int16_t offsetX, int16_t offsetY,
                    float scaleX, float scaleY, int16_t width, int16_t height) {
    CopyRect c;
    c.destX = toPixels(sub16(sub16(u.left, viewLeft), offsetX), scaleX, 0.5);
    c.destY = toPixels(sub16(add16(viewTop, offsetY), u.top), scaleY, 0.5);
    c.width = toPixels(sub16(u.right, u.left), scaleX, 4.5);
    c.height = toPixels(sub16(u.top, u.bottom), scaleY, 3.5);
    const int16_t widthLimit = truncToInt16(width - offsetX * static_cast<double>(scaleX));
    if (add16(c.destX, c.width) > widthLimit) c.width = sub16(widthLimit, c.destX);
    const int16_t heightLimit = truncToInt16(height + offsetY * static_cast<double>(scaleY) + 0.5);
    if (add16(c.destY, c.height) > heightLimit) c.height = sub16(heightLimit, c.destY);
    c.sourceX = toPixels(sub16(u.left, viewLeft), scaleX, 0.5);
    c.sourceY = toPixels(sub16(viewTop, u.top), scaleY, 0.5);
    return c;
}

}  // namespace

}  // namespace voxira

using namespace voxira;

extern "C" VOXIRA_API void CVIEWREFRESHC(
    const PolygonRecord *polygons, const VertexRecord *view, const ScreenPoint *points,
    const int16_t *list, int16_t listLast, int16_t fill, int16_t outline, int16_t dc,
    const VertexRecord *light, int16_t viewRight, int16_t viewLeft, int16_t ambient,
    int16_t bandLength, int16_t bandFirst, int16_t height, int16_t width, int32_t dibHeight,
    int32_t pitch, uint8_t *bits, const int16_t *shades, int16_t shading, const int32_t *matrix,
    int16_t background, int16_t count, int16_t viewTop, int16_t viewBottom, int16_t offsetX,
    int16_t offsetY, float scaleX, float scaleY, int16_t windowDc, int16_t *lastRight,
    int16_t *lastLeft, int16_t *lastTop, int16_t *lastBottom, int16_t gridStepX, int16_t gridStepY,
    int16_t grid, int16_t depthCue, const int32_t *intensityTable) {
    voxira_pat_blt(dc, 0, 0, width, height, background == VOXIRA_TRUE ? VOXIRA_BLACKNESS : VOXIRA_WHITENESS);

    // Any other mode paints no polygons; the frame still shows the background.
    switch (shading) {
    case VOXIRA_SHADING_NONE:
        CSHADEPOLYGONNONE(polygons, points, list, listLast, fill, outline, dc, height, width, dibHeight,
                          pitch, bits);
        break;
    case VOXIRA_SHADING_LAMBERT:
        CSHADEPOLYGONLAMBERT(polygons, view, points, list, listLast, fill, outline, dc, light, matrix,
                             viewRight, viewLeft, ambient, bandLength, bandFirst, height, width,
                             dibHeight, pitch, bits, shades, depthCue);
        break;
    case VOXIRA_SHADING_GOURAUD:
        CSHADEPOLYGONGOURAUD(polygons, view, points, list, listLast, fill, outline, dc, light, viewRight,
                             viewLeft, bandLength, bandFirst, height, width, dibHeight, pitch, bits,
                             shades, matrix, depthCue);
        break;
    case VOXIRA_SHADING_PHONG:
        CSHADEPOLYGONPHONG(polygons, view, points, list, listLast, fill, outline, dc, light, viewRight,
                           viewLeft, ambient, bandLength, bandFirst, height, width, dibHeight, pitch,
                           bits, shades, intensityTable, matrix, depthCue);
        break;
    default:
        break;
    }

    // The box comes from every vertex, painted or not, so that the area a moving
    // model leaves is repainted in the same copy that shows it anew.
    const ViewBox box = frameBox(view, count, viewRight, viewLeft, viewTop, viewBottom);
    const ViewBox both = unionOf(box, {*lastRight, *lastLeft, *lastTop, *lastBottom});
    const CopyRect c = copyRectOf(both, viewLeft, viewTop, offsetX, offsetY, scaleX, scaleY, width, height);

    if (grid != 0)
        CDRAWGRID(dc, height, width, dibHeight, pitch, bits, viewLeft, viewRight, viewBottom, viewTop,
                  gridStepX, gridStepY, scaleX, scaleY);

    // One pixel more on each side of the box's rectangle.
    voxira_bit_blt(windowDc, sub16(c.destX, 1), sub16(c.destY, 1), add16(c.width, 1), add16(c.height, 1), dc,
                   sub16(c.sourceX, 1), sub16(c.sourceY, 1));

    *lastRight = box.right;
    *lastLeft = box.left;
    *lastTop = box.top;
    *lastBottom = box.bottom;
}
