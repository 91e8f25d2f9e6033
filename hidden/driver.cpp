// driver.cpp: the hidden-surface pass over a depth-sorted list: pairwise tests,
// constraints into the order graph, and the sorted painting order written back.
#include <algorithm>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {

namespace {

enum class PlaneSide { Behind, InFront };

// Whether some vertex lies more than the tolerance behind (or in front of) the
// plane. A plane of no length (a degenerate polygon) has no side.
template <PlaneSide side>
bool someVertexBeyond(const PolygonRecord &polygon, const VertexRecord *view, const Plane &plane) {
    if (plane.length == 0) return false;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &v = view[polygon.vertex[k]];
        const int32_t s = scaledDistance(plane, v.x, v.y, v.z);
        if (side == PlaneSide::Behind ? s < -kTolerance : s > kTolerance) return true;
    }
    return false;
}

// The tests of a pair after its extents, and the constraint they may record.
// Pairs arrive with the earlier position ascending and, for each, the later one
// ascending. In the plain pass P's plane is worked out once per earlier position,
// when first needed, and Q's for every pair that needs it; the swept pass keeps
// every plane it works out for the rest of the pass.
template <PairSearch search>
class PairJudge {
public:
    PairJudge(const PolygonRecord *polygons, const VertexRecord *view, const int16_t *list, int16_t perspective,
              int16_t eyeX, int16_t eyeY, int16_t eyeZ, DepthSweep &sweep)
        : polygons_(polygons), view_(view), list_(list), perspective_(perspective), eyeX_(eyeX), eyeY_(eyeY),
          eyeZ_(eyeZ), sweep_(sweep) {}

    void beginEarlier(int32_t i) {
        i_ = i;
        pPlane_ = nullptr;
    }

    // Position j > i, whose extents overlap i's.
    void judgeLater(int32_t j) {
        const int16_t P = list_[i_], Q = list_[j];
        const PolygonRecord &p = polygons_[P];
        const PolygonRecord &q = polygons_[Q];
        if (!pPlane_) pPlane_ = &plane(i_, pPlaneHeld_);
        // Q wholly in front of P's plane, or P wholly behind Q's: the order is right.
        if (!someVertexBeyond<PlaneSide::Behind>(q, view_, *pPlane_)) return;
        const Plane &qPlane = plane(j, qPlaneHeld_);
        if (!someVertexBeyond<PlaneSide::InFront>(p, view_, qPlane)) return;

        int16_t qFirst = 0;
        CCOMPARESIDES(polygons_, view_, P, Q, &qFirst, p.maxX, p.minX, p.maxY, p.minY, q.maxX, q.minX, q.maxY,
                      q.minY, pPlane_->nx, pPlane_->ny, pPlane_->nz, qPlane.nx, qPlane.ny, qPlane.nz, perspective_,
                      eyeX_, eyeY_, eyeZ_);
        if (qFirst == -1) addEdge(j, i_, edges_);
    }

private:
    // The plane at a position: from the sweep's store, or worked out into `held`.
    const Plane &plane(int32_t position, Plane &held) {
        if constexpr (search == PairSearch::DepthSweep) {
            return sweep_.planeAt(position, view_);
        } else {
            held = polygonPlane(polygons_[list_[position]], view_);
            return held;
        }
    }

    const PolygonRecord *polygons_;
    const VertexRecord *view_;
    const int16_t *list_;
    int16_t perspective_, eyeX_, eyeY_, eyeZ_;
    DepthSweep &sweep_;
    int32_t i_ = 0;
    const Plane *pPlane_ = nullptr;
    Plane pPlaneHeld_{}, qPlaneHeld_{};
    int32_t edges_ = 0;  // edges added so far: the next edge's number
};

template <PairSearch search>
void allPairs(const PolygonRecord *polygons, const int16_t *list, int32_t last, PairJudge<search> &judge) {
    for (int32_t i = 0; i < last; ++i) {
        const PolygonRecord &p = polygons[list[i]];
        judge.beginEarlier(i);
        for (int32_t j = i + 1; j <= last; ++j)
            if (extentsOverlap(p, polygons[list[j]])) judge.judgeLater(j);
    }
}

void sweptPairs(DepthSweep &sweep, int32_t last, PairJudge<PairSearch::DepthSweep> &judge) {
    for (int32_t i = 0; i < last; ++i) {
        judge.beginEarlier(i);
        for (const int16_t j : sweep.laterOverlaps(i)) judge.judgeLater(j);
    }
}

}  // namespace

// P is always the earlier polygon of a pair, and only "Q before P" is recorded, so
// every constraint points from a later list position to an earlier one and the
// graph has no cycle. A list the graph cannot hold (its tables refused to grow)
// comes back in the order given; constraints past the last edge number are
// dropped. Either way the list comes back as a permutation of itself.
template <PairSearch search>
int16_t orderPass(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list, int16_t listLast,
                  int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ) {
    if (listLast < 0) return 0;
    const int16_t written = wrap16(int32_t{listLast} + 1);
    if (!reserveNodes(listLast)) return written;
    resetNodes(listLast);

    DepthSweep sweep;
    if (search == PairSearch::DepthSweep && sweep.start(polygons, list, listLast)) {
        PairJudge<PairSearch::DepthSweep> judge(polygons, view, list, perspective, eyeX, eyeY, eyeZ, sweep);
        sweptPairs(sweep, listLast, judge);
    } else {
        PairJudge<PairSearch::AllPairs> judge(polygons, view, list, perspective, eyeX, eyeY, eyeZ, sweep);
        allPairs(polygons, list, listLast, judge);
    }

    CSORTANDSAVE(list, listLast);
    const int16_t *sorted = graphTables().sortedList;
    std::copy(sorted, sorted + listLast + 1, list);
    return written;
}

template int16_t orderPass<PairSearch::AllPairs>(const PolygonRecord *, const VertexRecord *, int16_t *, int16_t,
                                                 int16_t, int16_t, int16_t, int16_t);
template int16_t orderPass<PairSearch::DepthSweep>(const PolygonRecord *, const VertexRecord *, int16_t *, int16_t,
                                                   int16_t, int16_t, int16_t, int16_t);

}  // namespace voxira::hidden

using namespace voxira;
using namespace voxira::hidden;

extern "C" {

int16_t CHIDDEN(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list,
                int16_t listLast, int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ) {
    return orderPass<PairSearch::DepthSweep>(polygons, view, list, listLast, perspective, eyeX, eyeY, eyeZ);
}

}  // extern "C"
