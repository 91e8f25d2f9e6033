// polyline.cpp: solid one-pixel lines through a list of points, in the pen's colour.
#include <cstdlib>

#include "platform/tables.h"

namespace voxira::platform {

namespace {

// Bresenham's rule from (x0, y0) to (x1, y1), both end points drawn: the error term
// decides at each step whether x, y or both move, so the line is 8-connected and
// the same end points always give the same pixels. Points beyond the picture are
// walked, and their pixels skipped by put().
void drawSegment(Surface &s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int32_t dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        s.put(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int16_t polyline(int16_t dc, const VoxiraPoint *points, int16_t count) {
    Surface *s = findSurface(dc);
    if (s == nullptr || points == nullptr || count < 2) return 0;
    const Pen *pen = findPen(s->pen);
    const uint8_t colour = s->nearest(pen != nullptr ? pen->rgb : 0);
    for (int i = 1; i < count; ++i)
        drawSegment(*s, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour);
    return 1;
}

}  // namespace

}  // namespace voxira::platform

using namespace voxira::platform;

extern "C" VOXIRA_PLATFORM_API int16_t voxira_polyline(int16_t dc, const VoxiraPoint *points,
                                                       int16_t count) {
    const int16_t done = polyline(dc, points, count);
    VoxiraCall c{};
    c.kind = VOXIRA_CALL_POLYLINE;
    c.args[0] = dc;
    c.args[1] = count;
    c.result = done;
    c.pointCount = count;
    for (int i = 0; points != nullptr && i < count && i < 8; ++i) c.points[i] = points[i];
    record(c);
    return done;
}
