// driver.cpp: the hidden-surface pass over a depth-sorted list: pairwise tests,
// constraints into the order graph, and the sorted painting order written back.
#include <algorithm>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {

void newellNormal(const PolygonRecord &polygon, const VertexRecord *view, int32_t &nx,
                  int32_t &ny, int32_t &nz) {
    nx = ny = nz = 0;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &a = view[polygon.vertex[k]];
        const VertexRecord &b = view[polygon.vertex[k == polygon.last ? 0 : k + 1]];
        nx = add32(nx, mul32(a.y - b.y, a.z + b.z));
        ny = add32(ny, mul32(a.z - b.z, a.x + b.x));
        nz = add32(nz, mul32(a.x - b.x, a.y + b.y));
    }
}

int32_t planeLength(int32_t nx, int32_t ny, int32_t nz) {
    const Extended squares = Extended(nx) * nx + Extended(ny) * ny + Extended(nz) * nz;
    const float held = static_cast<float>(squares);
    return truncExtended(std::sqrt(Extended(held)));
}

Plane polygonPlane(const PolygonRecord &polygon, const VertexRecord *view) {
    Plane plane{};
    newellNormal(polygon, view, plane.nx, plane.ny, plane.nz);
    const VertexRecord &ref = view[polygon.vertex[0]];
    plane.x0 = ref.x;
    plane.y0 = ref.y;
    plane.z0 = ref.z;
    plane.length = planeLength(plane.nx, plane.ny, plane.nz);
    return plane;
}

int32_t scaledDistance(const Plane &plane, int32_t x, int32_t y, int32_t z) {
    const int32_t dot = add32(add32(mul32(plane.nx, sub32(x, plane.x0)), mul32(plane.ny, sub32(y, plane.y0))),
                              mul32(plane.nz, sub32(z, plane.z0)));
    return div32(dot, plane.length);
}

namespace {

// Both ranges reach more than the tolerance into each other.
bool rangesOverlap(int32_t pMin, int32_t pMax, int32_t qMin, int32_t qMax) {
    return qMax - kTolerance >= pMin && pMax - kTolerance >= qMin;
}

bool extentsOverlap(const PolygonRecord &p, const PolygonRecord &q) {
    return rangesOverlap(p.minZ, p.maxZ, q.minZ, q.maxZ) && rangesOverlap(p.minX, p.maxX, q.minX, q.maxX) &&
           rangesOverlap(p.minY, p.maxY, q.minY, q.maxY);
}

enum class Side { Behind, InFront };

// Whether some vertex lies more than the tolerance behind (or in front of) the
// plane. A plane of no length (a degenerate polygon) has no side.
template <Side side>
bool someVertexBeyond(const PolygonRecord &polygon, const VertexRecord *view, const Plane &plane) {
    if (plane.length == 0) return false;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &v = view[polygon.vertex[k]];
        const int32_t s = scaledDistance(plane, v.x, v.y, v.z);
        if (side == Side::Behind ? s < -kTolerance : s > kTolerance) return true;
    }
    return false;
}

}  // namespace
}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

// P is always the earlier polygon of a pair, and only "Q before P" is recorded, so
// every constraint points from a later list position to an earlier one and the
// graph has no cycle. A list the graph cannot hold (its tables refused to grow)
// comes back in the order given; constraints past the last edge number are
// dropped. Either way the list comes back as a permutation of itself.
int16_t CHIDDEN(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list,
                int16_t listLast, int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ) {
    if (listLast < 0) return 0;
    const int16_t written = wrap16(int32_t{listLast} + 1);
    if (!reserveNodes(listLast)) return written;
    resetNodes(listLast);

    int32_t edges = 0;
    for (int32_t i = 0; i < listLast; ++i) {
        const int16_t P = list[i];
        const PolygonRecord &p = polygons[P];
        Plane pPlane{};
        bool pPlaneKnown = false;
        for (int32_t j = i + 1; j <= listLast; ++j) {
            const int16_t Q = list[j];
            const PolygonRecord &q = polygons[Q];
            if (!extentsOverlap(p, q)) continue;
            if (!pPlaneKnown) {
                pPlane = polygonPlane(p, view);
                pPlaneKnown = true;
            }
            // Q wholly in front of P's plane, or P wholly behind Q's: the order is right.
            if (!someVertexBeyond<Side::Behind>(q, view, pPlane)) continue;
            const Plane qPlane = polygonPlane(q, view);
            if (!someVertexBeyond<Side::InFront>(p, view, qPlane)) continue;

            int16_t qFirst = 0;
            CCOMPARESIDES(polygons, view, P, Q, &qFirst, p.maxX, p.minX, p.maxY, p.minY, q.maxX,
                          q.minX, q.maxY, q.minY, pPlane.nx, pPlane.ny, pPlane.nz, qPlane.nx,
                          qPlane.ny, qPlane.nz, perspective, eyeX, eyeY, eyeZ);
            if (qFirst == -1) addEdge(j, i, edges);
        }
    }

    CSORTANDSAVE(list, listLast);
    const int16_t *sorted = graphTables().sortedList;
    std::copy(sorted, sorted + listLast + 1, list);
    return written;
}

}  // extern "C"
