// blit.cpp: the clear of a rectangle to black or white and the copy of a rectangle
// from one device context to another.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/tables.h"

namespace voxira::platform {

namespace {

// A rectangle in 32 bits, so that clipping 16-bit coordinates never wraps.
struct Box {
    int32_t x, y, w, h;
    bool empty() const { return w <= 0 || h <= 0; }
};

// Cuts a box to the picture of a surface.
Box clipToPicture(Box b, const Surface &s) {
    const int32_t x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
    const int32_t x1 = std::min(b.x + b.w, int32_t{s.width}), y1 = std::min(b.y + b.h, int32_t{s.height});
    return {x0, y0, x1 - x0, y1 - y0};
}

// The part [lo, hi) of a run of n bytes from `off` that lies inside a surface's buffer.
struct Span {
    int64_t lo, hi;
};
Span insideBuffer(const Surface &s, int64_t off, int64_t n) {
    return {std::max<int64_t>(0, -off), std::min<int64_t>(n, s.sizeBytes() - off)};
}

// Writes `n` bytes of a run starting at `off` (a row, or rows end to end); a run that
// reaches outside the host's buffer (a picture taller than its stored rows, or a pitch
// below its width) is written only where it lies inside, found once rather than byte by byte, so a
// picture far larger than its buffer costs no more than the buffer.
void fillRun(Surface &s, int64_t off, int64_t n, uint8_t value) {
    const Span in = insideBuffer(s, off, n);
    if (in.lo < in.hi) std::memset(s.bits + off + in.lo, value, static_cast<size_t>(in.hi - in.lo));
}

int16_t patBlt(int16_t dc, Box b, int32_t rop) {
    Surface *s = findSurface(dc);
    if (s == nullptr) return 0;
    b = clipToPicture(b, *s);
    if (b.empty()) return 1;
    const uint8_t value = s->nearest(rop == VOXIRA_BLACKNESS ? VOXIRA_RGB(0, 0, 0) : VOXIRA_RGB(255, 255, 255));
    // Rows as wide as the pitch lie end to end, top-down or bottom-up alike: one run
    // covers the same bytes as a run a row (the frame's clear of the whole picture).
    if (b.w == s->pitch) {
        const int64_t first = s->offset(b.x, b.y), last = s->offset(b.x, b.y + b.h - 1);
        fillRun(*s, std::min(first, last), static_cast<int64_t>(b.h) * b.w, value);
        return 1;
    }
    for (int32_t y = b.y; y < b.y + b.h; ++y) fillRun(*s, s->offset(b.x, y), b.w, value);
    return 1;
}

void copyRun(Surface &dst, int64_t to, const Surface &src, int64_t from, int32_t n) {
    const Span a = insideBuffer(dst, to, n), b = insideBuffer(src, from, n);
    const int64_t lo = std::max(a.lo, b.lo), hi = std::min(a.hi, b.hi);
    if (lo < hi) std::memmove(dst.bits + to + lo, src.bits + from + lo, static_cast<size_t>(hi - lo));
}

int16_t bitBlt(int16_t dstDc, Box d, int16_t srcDc, int32_t sx, int32_t sy) {
    Surface *dst = findSurface(dstDc);
    const Surface *src = findSurface(srcDc);
    if (dst == nullptr || src == nullptr) return 0;
    // Clip against the source, carrying each cut over to the destination, then the
    // other way round.
    const Box fromSource = clipToPicture({sx, sy, d.w, d.h}, *src);
    d = {d.x + fromSource.x - sx, d.y + fromSource.y - sy, fromSource.w, fromSource.h};
    sx = fromSource.x;
    sy = fromSource.y;
    const Box inDestination = clipToPicture(d, *dst);
    sx += inDestination.x - d.x;
    sy += inDestination.y - d.y;
    d = inDestination;
    if (d.empty()) {
        dst->lastCopy = {0, 0, 0, 0};
        return 1;
    }
    // Within one surface, rows moving down are copied from the bottom up so that
    // none is overwritten before it is read.
    const bool upward = dst == src && d.y > sy;
    for (int32_t i = 0; i < d.h; ++i) {
        const int32_t r = upward ? d.h - 1 - i : i;
        copyRun(*dst, dst->offset(d.x, d.y + r), *src, src->offset(sx, sy + r), d.w);
    }
    dst->lastCopy = {static_cast<int16_t>(d.x), static_cast<int16_t>(d.y), static_cast<int16_t>(d.w),
                     static_cast<int16_t>(d.h)};
    return 1;
}

}  // namespace

}  // namespace voxira::platform

using namespace voxira::platform;

extern "C" {

VOXIRA_PLATFORM_API int16_t voxira_pat_blt(int16_t dc, int16_t x, int16_t y, int16_t w,
                                           int16_t h, int32_t rop) {
    const int16_t done = patBlt(dc, {x, y, w, h}, rop);
    VoxiraCall c{};
    c.kind = VOXIRA_CALL_PAT_BLT;
    const int16_t args[] = {dc, x, y, w, h};
    std::copy(std::begin(args), std::end(args), c.args);
    c.value = static_cast<uint32_t>(rop);
    c.result = done;
    record(c);
    return done;
}

VOXIRA_PLATFORM_API int16_t voxira_bit_blt(int16_t dst, int16_t dx, int16_t dy, int16_t w,
                                           int16_t h, int16_t src, int16_t sx, int16_t sy) {
    const int16_t done = bitBlt(dst, {dx, dy, w, h}, src, sx, sy);
    VoxiraCall c{};
    c.kind = VOXIRA_CALL_BIT_BLT;
    const int16_t args[] = {dst, dx, dy, w, h, src, sx, sy};
    std::copy(std::begin(args), std::end(args), c.args);
    c.result = done;
    record(c);
    return done;
}

}  // extern "C"
