// compare.cpp: whether the later of two overlapping polygons must be painted first,
// by the depths where their outlines cross or, failing that, by containment.
#include <algorithm>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {
namespace {

struct Point {
    int32_t x, y;
};

struct Box {
    int32_t minX, maxX, minY, maxY;
};

struct Normal {
    int64_t x, y, z;
};

Point slotPoint(const PolygonRecord &polygon, const VertexRecord *view, int32_t slot) {
    const VertexRecord &v = view[polygon.vertex[slot]];
    return {v.x, v.y};
}

int32_t nextSlot(const PolygonRecord &polygon, int32_t slot) { return slot == polygon.last ? 0 : slot + 1; }

Box edgeBox(Point a, Point b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// Boxes that only touch along a side or at a corner do not count.
bool overlapStrictly(const Box &a, const Box &b) {
    return a.maxX > b.minX && b.maxX > a.minX && a.maxY > b.minY && b.maxY > a.minY;
}

bool within(const Box &inner, const Box &outer) {
    return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY &&
           inner.maxY <= outer.maxY;
}

// Walks P's edges, and within each Q's edges, in slot order; the first crossing
// whose depths tell settles the pair. True when one did.
bool decidedByCrossing(const PolygonRecord *polygons, const VertexRecord *view, int16_t P,
                       int16_t Q, int16_t *qFirst, int16_t perspective, int16_t eyeX,
                       int16_t eyeY, int16_t eyeZ, bool wide) {
    const PolygonRecord &p = polygons[P];
    const PolygonRecord &q = polygons[Q];
    for (int32_t i = 0; i <= p.last; ++i) {
        const int32_t i1 = nextSlot(p, i);
        const Point a = slotPoint(p, view, i), b = slotPoint(p, view, i1);
        const Box pEdge = edgeBox(a, b);
        for (int32_t j = 0; j <= q.last; ++j) {
            const int32_t j1 = nextSlot(q, j);
            const Point c = slotPoint(q, view, j), d = slotPoint(q, view, j1);
            const Box qEdge = edgeBox(c, d);
            if (!overlapStrictly(pEdge, qEdge)) continue;

            int16_t crosses = 0;
            int32_t crossX = 0, crossY = 0;
            overlapOf(wrap16(a.x), wrap16(a.y), wrap16(b.x), wrap16(b.y), wrap16(c.x), wrap16(c.y),
                      wrap16(d.x), wrap16(d.y), wrap16(pEdge.maxX), wrap16(pEdge.minX),
                      wrap16(qEdge.maxX), wrap16(qEdge.minX), &crosses, &crossX, &crossY, wide);
            if (crosses != VOXIRA_TRUE) continue;

            int16_t undecided = 0;
            depthsAtCrossing(polygons, view, perspective, eyeX, eyeY, eyeZ, P, Q, wrap16(i), wrap16(i1),
                             wrap16(j), wrap16(j1), wrap16(a.x), wrap16(b.x), wrap16(c.x), wrap16(d.x),
                             wrap16(a.y), wrap16(b.y), wrap16(c.y), wrap16(d.y), crossX, crossY, qFirst,
                             &undecided, wide);
            if (undecided == 0) return true;
        }
    }
    return false;
}

// Mean of the vertices, with 10 fraction bits through the division so that the
// quotient floors once, at the end. The polygon must have a vertex.
Point centroid(const PolygonRecord &polygon, const VertexRecord *view) {
    int32_t sumX = 0, sumY = 0;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const Point v = slotPoint(polygon, view, k);
        sumX = add32(sumX, shl32(v.x, kFixedShift));
        sumY = add32(sumY, shl32(v.y, kFixedShift));
    }
    const int32_t count = polygon.last + 1;
    return {shr(div32(sumX, count), kFixedShift), shr(div32(sumY, count), kFixedShift)};
}

// Which side of the directed line a→b a point lies on. A point on the line counts
// as -1, so a point on a fan diagonal of a polygon facing the viewer (whose inside
// is +1) belongs to neither triangle.
template <class A>
int lineSide(Point p, Point a, Point b) {
    const auto cross = A::sub(A::mul(sub32(b.y, a.y), sub32(p.x, a.x)), A::mul(sub32(b.x, a.x), sub32(p.y, a.y)));
    return cross > 0 ? 1 : -1;
}

// The fan of triangles around the last vertex; it covers the polygon when convex.
template <class A>
bool fanContains(const PolygonRecord &polygon, const VertexRecord *view, Point c) {
    const Point apex = slotPoint(polygon, view, polygon.last);
    for (int32_t k = 1; k <= polygon.last - 1; ++k) {
        const Point a = slotPoint(polygon, view, k - 1), b = slotPoint(polygon, view, k);
        if (lineSide<A>(c, a, b) != lineSide<A>(apex, a, b)) continue;
        if (lineSide<A>(c, b, apex) != lineSide<A>(a, b, apex)) continue;
        if (lineSide<A>(c, apex, a) != lineSide<A>(b, apex, a)) continue;
        return true;
    }
    return false;
}

// Depth of the polygon's plane at c: the mean of the plane depth as seen from each
// vertex, summed in single precision, which spreads the rounding of the steps. A
// plane seen edge-on has no depth at a point; its vertices' mean depth stands in.
int32_t planeDepthAt(const PolygonRecord &polygon, const VertexRecord *view, const Normal &n, Point c) {
    const int32_t count = polygon.last + 1;
    if (n.z == 0) {
        int32_t sum = 0;
        for (int32_t k = 0; k <= polygon.last; ++k) sum = add32(sum, view[polygon.vertex[k]].z);
        return div32(sum, count);
    }
    float sum = 0;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &v = view[polygon.vertex[k]];
        sum = withPlaneDepthTerm(sum, n.x, n.y, n.z, c.x, c.y, v.x, v.y, v.z);
    }
    return div32(truncToInt32(sum), count);
}

}  // namespace

void compareSides(const PolygonRecord *polygons, const VertexRecord *view, int16_t P, int16_t Q, int16_t *qFirst,
                  const PairFacts &f, int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ, bool wide) {
    *qFirst = 0;
    if (decidedByCrossing(polygons, view, P, Q, qFirst, perspective, eyeX, eyeY, eyeZ, wide)) return;

    // No crossing told: one outline may lie inside the other. With equal boxes the
    // later polygon is taken as the inner one, and the other way is not tried.
    const PolygonRecord &p = polygons[P];
    const PolygonRecord &q = polygons[Q];
    const Box pBox{f.pMinX, f.pMaxX, f.pMinY, f.pMaxY};
    const Box qBox{f.qMinX, f.qMaxX, f.qMinY, f.qMaxY};
    const PolygonRecord *inner, *outer;
    if (within(qBox, pBox)) {
        inner = &q;
        outer = &p;
    } else if (within(pBox, qBox)) {
        inner = &p;
        outer = &q;
    } else {
        return;
    }
    if (inner->last < 0) return;  // no vertex, no centroid to place

    const Point c = centroid(*inner, view);
    if (!(wide ? fanContains<Wide64>(*outer, view, c) : fanContains<Literal32>(*outer, view, c))) return;

    const int32_t zP = planeDepthAt(p, view, Normal{f.pNx, f.pNy, f.pNz}, c);
    const int32_t zQ = planeDepthAt(q, view, Normal{f.qNx, f.qNy, f.qNz}, c);
    if (zQ > zP) *qFirst = VOXIRA_TRUE;
}

}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

void CCOMPARESIDES(const PolygonRecord *polygons, const VertexRecord *view, int16_t P,
                   int16_t Q, int16_t *qFirst, int16_t pMaxX, int16_t pMinX, int16_t pMaxY,
                   int16_t pMinY, int16_t qMaxX, int16_t qMinX, int16_t qMaxY, int16_t qMinY,
                   int32_t pNx, int32_t pNy, int32_t pNz, int32_t qNx, int32_t qNy,
                   int32_t qNz, int16_t perspective, int16_t eyeX, int16_t eyeY,
                   int16_t eyeZ) {
    const PairFacts facts{pMaxX, pMinX, pMaxY, pMinY, qMaxX, qMinX, qMaxY, qMinY, pNx, pNy, pNz, qNx, qNy, qNz};
    compareSides(polygons, view, P, Q, qFirst, facts, perspective, eyeX, eyeY, eyeZ, !literalOrderDeclared());
}

}  // extern "C"
