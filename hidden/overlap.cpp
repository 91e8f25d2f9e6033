// overlap.cpp: where two projected edges cross, and which edge is deeper there.
#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {
namespace {

// Sums and differences of an edge's ends, in the units the depth step needs:
// true (un-projected) x and y under perspective, the projected ones otherwise.
struct EdgeSpan {
    int32_t sx, sy, sz;
    int32_t dx, dy, dz;
};

struct Eye {
    int32_t x, y, z;
};

// One projected coordinate moved back out to its true position, with 10 fraction
// bits. The product with the depth is formed in 32 bits and shifted before the
// division, as the un-projection always was. eye.z must not be 0.
int32_t unprojected(int32_t c, int32_t eyeC, int32_t z, int32_t eyeZ) {
    return add32(shl32(c, kFixedShift), div32(shl32(mul32(sub32(eyeC, c), z), kFixedShift), eyeZ));
}

template <bool Perspective>
EdgeSpan edgeSpan(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                  const Eye &eye) {
    EdgeSpan s{};
    if constexpr (Perspective) {
        const int32_t X1 = unprojected(x1, eye.x, z1, eye.z), X2 = unprojected(x2, eye.x, z2, eye.z);
        const int32_t Y1 = unprojected(y1, eye.y, z1, eye.z), Y2 = unprojected(y2, eye.y, z2, eye.z);
        s.sx = shr(add32(X1, X2), kFixedShift);
        s.sy = shr(add32(Y1, Y2), kFixedShift);
        s.dx = shr(sub32(X2, X1), kFixedShift);
        s.dy = shr(sub32(Y2, Y1), kFixedShift);
    } else {
        s.sx = x1 + x2;
        s.sy = y1 + y2;
        s.dx = x2 - x1;
        s.dy = y2 - y1;
    }
    s.sz = z1 + z2;
    s.dz = z2 - z1;
    return s;
}

// Depth of the edge at the crossing, interpolated along the axis on which the edge
// is longer (so the divisor is at least 11 in size). False when the edge is too
// short to tell, or when the perspective divisor is 0 and the depth is undefined.
template <bool Perspective>
bool depthAtCrossing(const EdgeSpan &s, int32_t cx, int32_t cy, const Eye &eye, int32_t &depth) {
    if (magnitude(s.dx) <= kTolerance && magnitude(s.dy) <= kTolerance) return false;
    const bool alongX = magnitude(s.dx) > magnitude(s.dy);
    const int32_t run = alongX ? s.dx : s.dy;
    const int32_t sum = alongX ? s.sx : s.sy;
    const int32_t at = alongX ? cx : cy;
    const int32_t zl = shr(add32(s.sz, div32(mul32(s.dz, sub32(shl32(at, 1), sum)), run)), 1);
    if constexpr (!Perspective) {
        depth = zl;
    } else {
        const int32_t eyeAt = alongX ? eye.x : eye.y;
        const int32_t divisor = sub32(eye.z, div32(mul32(s.dz, sub32(eyeAt, at)), run));
        if (divisor == 0) return false;
        depth = div32(mul32(zl, eye.z), divisor);
    }
    return true;
}

struct EdgeEnds {
    int32_t x1, y1, z1, x2, y2, z2;
};

// Depths of P's and Q's edges at the crossing; false when either cannot be told.
template <bool Perspective>
bool edgeDepths(const EdgeEnds &p, const EdgeEnds &q, int32_t cx, int32_t cy, const Eye &eye,
                int32_t &zP, int32_t &zQ) {
    const EdgeSpan sp = edgeSpan<Perspective>(p.x1, p.y1, p.z1, p.x2, p.y2, p.z2, eye);
    if (!depthAtCrossing<Perspective>(sp, cx, cy, eye, zP)) return false;
    const EdgeSpan sq = edgeSpan<Perspective>(q.x1, q.y1, q.z1, q.x2, q.y2, q.z2, eye);
    return depthAtCrossing<Perspective>(sq, cx, cy, eye, zQ);
}

int32_t slotDepth(const PolygonRecord &polygon, const VertexRecord *view, int16_t slot) {
    return view[polygon.vertex[slot]].z;
}

}  // namespace
}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

// The crossing of the lines through the edges' midpoints, with the x quotient held
// in single precision before it is truncated. Only the x ranges are tested: a
// vertical edge's range is one column, and any y passes it.
void COVERLAP(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
              int16_t x4, int16_t y4, int16_t maxX1, int16_t minX1, int16_t maxX2,
              int16_t minX2, int16_t *crosses, int32_t *crossX, int32_t *crossY) {
    *crosses = 0;
    const int32_t dx1 = x2 - x1, dy1 = y2 - y1;
    const int32_t dx2 = x4 - x3, dy2 = y4 - y3;
    const int32_t d = sub32(mul32(dx1, dy2), mul32(dy1, dx2));
    if (d == 0) return;  // parallel, or an edge of no length

    const int32_t mx1 = shr(x1 + x2, 1), my1 = shr(y1 + y2, 1);
    const int32_t mx2 = shr(x3 + x4, 1), my2 = shr(y3 + y4, 1);

    const int32_t t1 = add32(mul32(dx2, my1), mul32(dy2, mx2));
    const int32_t t2 = add32(mul32(dx1, my2), mul32(dy1, mx1));
    const int32_t cx = crossingCoordinate(dx1, t1, dx2, t2, d);
    *crossX = cx;
    if (cx < minX1 || cx > maxX1 || cx < minX2 || cx > maxX2) return;

    const int32_t t3 = add32(mul32(dy2, mx1), mul32(dx2, my2));
    const int32_t t4 = add32(mul32(dy1, mx2), mul32(dx1, my1));
    *crossY = crossingCoordinate(dy2, t4, dy1, t3, d);
    *crosses = VOXIRA_TRUE;
}

// Decides a crossing only when both edges are long enough to interpolate and their
// depths differ by more than the tolerance. An eye in the projection plane, or a
// perspective divisor of 0, has no depth to compare: the crossing is undecided.
void CZINTER(const PolygonRecord *polygons, const VertexRecord *view, int16_t perspective,
             int16_t eyeX, int16_t eyeY, int16_t eyeZ, int16_t P, int16_t Q, int16_t i,
             int16_t i1, int16_t j, int16_t j1, int16_t xP1, int16_t xP2, int16_t xQ1,
             int16_t xQ2, int16_t yP1, int16_t yP2, int16_t yQ1, int16_t yQ2, int32_t crossX,
             int32_t crossY, int16_t *qFirst, int16_t *undecided) {
    *undecided = 0;
    const PolygonRecord &p = polygons[P];
    const PolygonRecord &q = polygons[Q];
    const EdgeEnds pEdge{xP1, yP1, slotDepth(p, view, i), xP2, yP2, slotDepth(p, view, i1)};
    const EdgeEnds qEdge{xQ1, yQ1, slotDepth(q, view, j), xQ2, yQ2, slotDepth(q, view, j1)};
    const Eye eye{eyeX, eyeY, eyeZ};

    int32_t zP = 0, zQ = 0;
    bool told;
    if (perspective == VOXIRA_TRUE)
        told = eye.z != 0 && edgeDepths<true>(pEdge, qEdge, crossX, crossY, eye, zP, zQ);
    else
        told = edgeDepths<false>(pEdge, qEdge, crossX, crossY, eye, zP, zQ);

    if (!told || magnitude(sub32(zQ, zP)) <= kTolerance) {
        *undecided = VOXIRA_TRUE;
        return;
    }
    if (add32(zP, kTolerance) < zQ) *qFirst = VOXIRA_TRUE;
}

}  // extern "C"
