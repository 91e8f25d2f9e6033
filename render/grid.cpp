// grid.cpp: the reference grid drawn over the shaded polygons: a frame around the
// view window, a cross through its centre and dots at a fixed spacing outward.
#include <algorithm>

#include "scene/pixel_buffer.h"
#include "scene/fixed.h"
#include "voxira/voxira1.h"

namespace voxira {

namespace {

inline constexpr uint8_t kGridColour = VOXIRA_GRID_COLOUR;
inline constexpr int64_t kVisitsPerPixel = 16;

constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); }  // b > 0
constexpr int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }                // b > 0

// The host's bitmap as the grid writes it. The grid is not clipped to the picture:
// a column past `width` lands in the bytes after the row, as the host laid them
// out. Only bytes inside the host's buffer are written; offsets are formed in 64
// bits, which agrees with the 32-bit rule wherever that rule stays in the buffer.
struct GridTarget {
    PixelBuffer buf;
    int64_t size;

    int64_t offset(int64_t x, int64_t y) const {
        return (buf.dibHeight > 0 ? int64_t{buf.dibHeight} - 1 - y : y) * buf.pitch + x;
    }
    int64_t rowStride() const { return buf.dibHeight > 0 ? -int64_t{buf.pitch} : int64_t{buf.pitch}; }

    // n pixels from byte `first`, `stride` bytes apart: the part inside the buffer is
    // found once, so a line of any length costs no more than the buffer's bytes.
    void run(int64_t first, int64_t stride, int64_t n) const {
        int64_t lo = 0, hi = n - 1;
        if (stride > 0) {
            lo = std::max(lo, ceilDiv(-first, stride));
            hi = std::min(hi, floorDiv(size - 1 - first, stride));
        } else {
            lo = std::max(lo, ceilDiv(first - (size - 1), -stride));
            hi = std::min(hi, floorDiv(first, -stride));
        }
        if (lo > hi) return;
        uint8_t *p = buf.bits + (first + lo * stride);
        for (int64_t k = lo; k <= hi; ++k, p += stride) *p = kGridColour;
    }

    void row(int32_t y, int32_t x0, int32_t x1) const { run(offset(x0, y), 1, int64_t{x1} - x0 + 1); }
    void column(int32_t x, int32_t y0, int32_t y1) const { run(offset(x, y0), rowStride(), int64_t{y1} - y0 + 1); }

    void dot(int32_t x, int32_t y) const {
        const int64_t off = offset(x, y);
        if (off >= 0 && off < size) buf.bits[off] = kGridColour;
    }
};

// The frame in pixels and its centre, held in single precision.
struct GridFrame {
    int32_t xl, xr, yt, yb;
    float cx, cy;
};

GridFrame frameOf(int16_t viewLeft, int16_t viewRight, int16_t viewBottom, int16_t viewTop, float scaleX,
                  float scaleY) {
    GridFrame f;
    f.xl = 1;
    f.xr = truncToInt32((static_cast<double>(viewRight) - viewLeft) * scaleX + 1);
    f.yt = 0;
    f.yb = truncToInt32((static_cast<double>(viewTop) - viewBottom) * scaleY + 1);
    f.cx = toSingle((static_cast<double>(f.xr) - f.xl) / 2 + f.xl);
    f.cy = toSingle((static_cast<double>(f.yb) - f.yt) / 2 + f.yt);
    return f;
}

// One direction of a dot loop: a single-precision accumulator from `from`, stepped
// by `step` while it stays strictly on the near side of `limit`. It also stops
// once the step no longer moves it (a step below the accumulator's precision
// would otherwise never end) or after `budget` steps.
struct DotAxis {
    float from, step;
    int32_t limit;
    bool increasing;
    bool within(float v) const { return increasing ? static_cast<double>(v) < limit : static_cast<double>(v) > limit; }
};

// One quadrant: every (X, Y) visited sets pixel (trunc X, trunc Y); the inner loop
// restarts for every X. A visit that truncates to the pixel just set is skipped,
// which leaves the same picture. The quadrant makes at most `budget` visits.
void dotQuadrant(const GridTarget &t, const DotAxis &ax, const DotAxis &ay, int64_t budget) {
    int32_t lastX = INT32_MIN;
    for (float X = ax.from; ax.within(X) && budget > 0; --budget) {
        const int32_t x = truncToInt32(X);
        if (x != lastX) {
            lastX = x;
            int32_t lastY = INT32_MIN;
            for (float Y = ay.from; ay.within(Y) && budget > 0; --budget) {
                const int32_t y = truncToInt32(Y);
                if (y != lastY) t.dot(x, y);
                lastY = y;
                const float next = ay.increasing ? Y + ay.step : Y - ay.step;
                if (next == Y) break;
                Y = next;
            }
        }
        const float next = ax.increasing ? X + ax.step : X - ax.step;
        if (next == X) break;
        X = next;
    }
}

void drawDots(const GridTarget &t, const GridFrame &f, float gx, float gy) {
    // A step of zero or less (or not a number) has no dots to space.
    if (!(gx > 0) || !(gy > 0)) return;
    // A quadrant holds a quarter of the frame's pixels, so dots an eighth of a pixel
    // or more apart visit at most 16 times the frame's pixels (or the buffer's bytes,
    // if fewer) and are drawn in full; only a grid finer than that is cut short.
    const int64_t pixels = (int64_t{f.xr} - f.xl + 1) * (int64_t{f.yb} - f.yt + 1);
    const int64_t budget = kVisitsPerPixel * std::min(pixels, t.size);
    const DotAxis right{f.cx + gx, gx, f.xr, true}, left{f.cx - gx, gx, f.xl, false};
    const DotAxis up{f.cy - gy, gy, f.yt, false}, down{f.cy + gy, gy, f.yb, true};
    dotQuadrant(t, right, up, budget);
    dotQuadrant(t, left, up, budget);
    dotQuadrant(t, right, down, budget);
    dotQuadrant(t, left, down, budget);
}

}  // namespace

}  // namespace voxira

using namespace voxira;

extern "C" VOXIRA_API void CDRAWGRID(int16_t, int16_t height, int16_t width, int32_t dibHeight,
                                     int32_t pitch, uint8_t *bits, int16_t viewLeft,
                                     int16_t viewRight, int16_t viewBottom, int16_t viewTop,
                                     int16_t gridStepX, int16_t gridStepY, float scaleX,
                                     float scaleY) {
    const PixelBuffer buf{height, width, dibHeight, pitch, bits};
    const GridTarget t{buf, buf.sizeBytes()};
    if (t.size == 0) return;
    const GridFrame f = frameOf(viewLeft, viewRight, viewBottom, viewTop, scaleX, scaleY);
    const int32_t midRow = truncToInt32(f.cy), midColumn = truncToInt32(f.cx);
    t.row(f.yb, f.xl, f.xr);
    t.row(f.yt, f.xl, f.xr);
    t.row(midRow, f.xl, f.xr);
    t.column(f.xl, f.yt, f.yb);
    t.column(f.xr, f.yt, f.yb);
    t.column(midColumn, f.yt, f.yb);
    drawDots(t, f, static_cast<float>(gridStepX) * scaleX, static_cast<float>(gridStepY) * scaleY);
}
