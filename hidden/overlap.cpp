// overlap.cpp: where two projected edges cross, and which edge is deeper there.
#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {
namespace {

// Sums and differences of an edge's ends, in the units the depth step needs:
// true (un-projected) x and y under perspective, the projected ones otherwise.
template <class A>
struct EdgeSpan {
    typename A::Int sx, sy, sz;
    typename A::Int dx, dy, dz;
};

struct Eye {
    int32_t x, y, z;
};

// One projected coordinate moved back out to its true position, with 10 fraction
// bits. The product with the depth is formed and shifted before the division, as
// the un-projection always was. eye.z must not be 0.
template <class A>
typename A::Int unprojected(int32_t c, int32_t eyeC, int32_t z, int32_t eyeZ) {
    return A::add(A::shl(c, kFixedShift), A::div(A::shl(A::mul(A::sub(eyeC, c), z), kFixedShift), eyeZ));
}

template <class A, bool Perspective>
EdgeSpan<A> edgeSpan(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2, const Eye &eye) {
    EdgeSpan<A> s{};
    if constexpr (Perspective) {
        const auto X1 = unprojected<A>(x1, eye.x, z1, eye.z), X2 = unprojected<A>(x2, eye.x, z2, eye.z);
        const auto Y1 = unprojected<A>(y1, eye.y, z1, eye.z), Y2 = unprojected<A>(y2, eye.y, z2, eye.z);
        s.sx = A::add(X1, X2) >> kFixedShift;
        s.sy = A::add(Y1, Y2) >> kFixedShift;
        s.dx = A::sub(X2, X1) >> kFixedShift;
        s.dy = A::sub(Y2, Y1) >> kFixedShift;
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
template <class A, bool Perspective>
bool depthAtCrossing(const EdgeSpan<A> &s, int32_t cx, int32_t cy, const Eye &eye, typename A::Int &depth) {
    const int64_t runX = s.dx < 0 ? -int64_t{s.dx} : int64_t{s.dx};
    const int64_t runY = s.dy < 0 ? -int64_t{s.dy} : int64_t{s.dy};
    if (runX <= kTolerance && runY <= kTolerance) return false;
    const bool alongX = runX > runY;
    const auto run = alongX ? s.dx : s.dy;
    const auto sum = alongX ? s.sx : s.sy;
    const int32_t at = alongX ? cx : cy;
    const auto zl = A::add(s.sz, A::div(A::mul(s.dz, A::sub(A::shl(at, 1), sum)), run)) >> 1;
    if constexpr (!Perspective) {
        depth = zl;
    } else {
        const int32_t eyeAt = alongX ? eye.x : eye.y;
        const auto divisor = A::sub(eye.z, A::div(A::mul(s.dz, A::sub(eyeAt, at)), run));
        if (divisor == 0) return false;
        depth = A::div(A::mul(zl, eye.z), divisor);
    }
    return true;
}

struct EdgeEnds {
    int32_t x1, y1, z1, x2, y2, z2;
};

// Depths of P's and Q's edges at the crossing; false when either cannot be told.
template <class A, bool Perspective>
bool edgeDepths(const EdgeEnds &p, const EdgeEnds &q, int32_t cx, int32_t cy, const Eye &eye,
                typename A::Int &zP, typename A::Int &zQ) {
    const EdgeSpan<A> sp = edgeSpan<A, Perspective>(p.x1, p.y1, p.z1, p.x2, p.y2, p.z2, eye);
    if (!depthAtCrossing<A, Perspective>(sp, cx, cy, eye, zP)) return false;
    const EdgeSpan<A> sq = edgeSpan<A, Perspective>(q.x1, q.y1, q.z1, q.x2, q.y2, q.z2, eye);
    return depthAtCrossing<A, Perspective>(sq, cx, cy, eye, zQ);
}

int32_t slotDepth(const PolygonRecord &polygon, const VertexRecord *view, int16_t slot) {
    return view[polygon.vertex[slot]].z;
}

// The crossing of the lines through the edges' midpoints, with the x quotient held
// in single precision before it is truncated. Only the x ranges are tested: a
// vertical edge's range is one column, and any y passes it.
template <class A>
void overlapIn(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
               int16_t maxX1, int16_t minX1, int16_t maxX2, int16_t minX2, int16_t *crosses, int32_t *crossX,
               int32_t *crossY) {
    *crosses = 0;
    const int32_t dx1 = x2 - x1, dy1 = y2 - y1;
    const int32_t dx2 = x4 - x3, dy2 = y4 - y3;
    const auto d = A::sub(A::mul(dx1, dy2), A::mul(dy1, dx2));
    if (d == 0) return;  // parallel, or an edge of no length

    const int32_t mx1 = shr(x1 + x2, 1), my1 = shr(y1 + y2, 1);
    const int32_t mx2 = shr(x3 + x4, 1), my2 = shr(y3 + y4, 1);

    const auto t1 = A::add(A::mul(dx2, my1), A::mul(dy2, mx2));
    const auto t2 = A::add(A::mul(dx1, my2), A::mul(dy1, mx1));
    const int32_t cx = crossingCoordinate(dx1, t1, dx2, t2, d);
    *crossX = cx;
    if (cx < minX1 || cx > maxX1 || cx < minX2 || cx > maxX2) return;

    const auto t3 = A::add(A::mul(dy2, mx1), A::mul(dx2, my2));
    const auto t4 = A::add(A::mul(dy1, mx2), A::mul(dx1, my1));
    *crossY = crossingCoordinate(dy2, t4, dy1, t3, d);
    *crosses = VOXIRA_TRUE;
}

// Decides a crossing only when both edges are long enough to interpolate and their
// depths differ by more than the tolerance. An eye in the projection plane, or a
// perspective divisor of 0, has no depth to compare: the crossing is undecided.
template <class A>
void depthsIn(const PolygonRecord *polygons, const VertexRecord *view, int16_t perspective, int16_t eyeX,
              int16_t eyeY, int16_t eyeZ, int16_t P, int16_t Q, int16_t i, int16_t i1, int16_t j, int16_t j1,
              int16_t xP1, int16_t xP2, int16_t xQ1, int16_t xQ2, int16_t yP1, int16_t yP2, int16_t yQ1,
              int16_t yQ2, int32_t crossX, int32_t crossY, int16_t *qFirst, int16_t *undecided) {
    *undecided = 0;
    const PolygonRecord &p = polygons[P];
    const PolygonRecord &q = polygons[Q];
    const EdgeEnds pEdge{xP1, yP1, slotDepth(p, view, i), xP2, yP2, slotDepth(p, view, i1)};
    const EdgeEnds qEdge{xQ1, yQ1, slotDepth(q, view, j), xQ2, yQ2, slotDepth(q, view, j1)};
    const Eye eye{eyeX, eyeY, eyeZ};

    typename A::Int zP = 0, zQ = 0;
    bool told;
    if (perspective == VOXIRA_TRUE)
        told = eye.z != 0 && edgeDepths<A, true>(pEdge, qEdge, crossX, crossY, eye, zP, zQ);
    else
        told = edgeDepths<A, false>(pEdge, qEdge, crossX, crossY, eye, zP, zQ);

    const auto apart = A::sub(zQ, zP);
    const int64_t gap = apart < 0 ? -int64_t{apart} : int64_t{apart};
    if (!told || gap <= kTolerance) {
        *undecided = VOXIRA_TRUE;
        return;
    }
    if (A::add(zP, kTolerance) < zQ) *qFirst = VOXIRA_TRUE;
}

}  // namespace

void overlapOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
               int16_t maxX1, int16_t minX1, int16_t maxX2, int16_t minX2, int16_t *crosses, int32_t *crossX,
               int32_t *crossY, bool wide) {
    if (wide)
        overlapIn<Wide64>(x1, y1, x2, y2, x3, y3, x4, y4, maxX1, minX1, maxX2, minX2, crosses, crossX, crossY);
    else
        overlapIn<Literal32>(x1, y1, x2, y2, x3, y3, x4, y4, maxX1, minX1, maxX2, minX2, crosses, crossX, crossY);
}

void depthsAtCrossing(const PolygonRecord *polygons, const VertexRecord *view, int16_t perspective, int16_t eyeX,
                      int16_t eyeY, int16_t eyeZ, int16_t P, int16_t Q, int16_t i, int16_t i1, int16_t j,
                      int16_t j1, int16_t xP1, int16_t xP2, int16_t xQ1, int16_t xQ2, int16_t yP1, int16_t yP2,
                      int16_t yQ1, int16_t yQ2, int32_t crossX, int32_t crossY, int16_t *qFirst,
                      int16_t *undecided, bool wide) {
    if (wide)
        depthsIn<Wide64>(polygons, view, perspective, eyeX, eyeY, eyeZ, P, Q, i, i1, j, j1, xP1, xP2, xQ1, xQ2,
                         yP1, yP2, yQ1, yQ2, crossX, crossY, qFirst, undecided);
    else
        depthsIn<Literal32>(polygons, view, perspective, eyeX, eyeY, eyeZ, P, Q, i, i1, j, j1, xP1, xP2, xQ1,
                            xQ2, yP1, yP2, yQ1, yQ2, crossX, crossY, qFirst, undecided);
}

}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

void COVERLAP(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
              int16_t x4, int16_t y4, int16_t maxX1, int16_t minX1, int16_t maxX2,
              int16_t minX2, int16_t *crosses, int32_t *crossX, int32_t *crossY) {
    overlapOf(x1, y1, x2, y2, x3, y3, x4, y4, maxX1, minX1, maxX2, minX2, crosses, crossX, crossY,
              !literalOrderDeclared());
}

void CZINTER(const PolygonRecord *polygons, const VertexRecord *view, int16_t perspective,
             int16_t eyeX, int16_t eyeY, int16_t eyeZ, int16_t P, int16_t Q, int16_t i,
             int16_t i1, int16_t j, int16_t j1, int16_t xP1, int16_t xP2, int16_t xQ1,
             int16_t xQ2, int16_t yP1, int16_t yP2, int16_t yQ1, int16_t yQ2, int32_t crossX,
             int32_t crossY, int16_t *qFirst, int16_t *undecided) {
    depthsAtCrossing(polygons, view, perspective, eyeX, eyeY, eyeZ, P, Q, i, i1, j, j1, xP1, xP2, xQ1, xQ2, yP1,
                     yP2, yQ1, yQ2, crossX, crossY, qFirst, undecided, !literalOrderDeclared());
}

}  // extern "C"
