// driver.cpp: the hidden-surface pass over a depth-sorted list: pairwise tests,
// constraints into the order graph, and the sorted painting order written back.
#include <algorithm>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {

namespace {
// Lives from load to unload; the mended order until the host declares otherwise.
constinit bool literalOrder = false;
}  // namespace

bool literalOrderDeclared() { return literalOrder; }

namespace {

enum class PlaneSide { Behind, InFront };

// Whether some vertex lies more than the tolerance behind (or in front of) the
// plane. A plane of no length (a degenerate polygon) has no side.
template <class A, PlaneSide side>
bool someVertexBeyond(const PolygonRecord &polygon, const VertexRecord *view, const Plane &plane) {
    if (plane.length == 0) return false;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &v = view[polygon.vertex[k]];
        const auto s = scaledDistance<A>(plane, v.x, v.y, v.z);
        if (side == PlaneSide::Behind ? s < -kTolerance : s > kTolerance) return true;
    }
    return false;
}

PairFacts pairFacts(const PolygonRecord &p, const PolygonRecord &q, const Plane &pPlane, const Plane &qPlane) {
    return {p.maxX,   p.minX,   p.maxY,   p.minY,   q.maxX,   q.minX,   q.maxY,
            q.minY,   pPlane.nx, pPlane.ny, pPlane.nz, qPlane.nx, qPlane.ny, qPlane.nz};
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
        if (!someVertexBeyond<Literal32, PlaneSide::Behind>(q, view_, *pPlane_)) return;
        const Plane &qPlane = plane(j, qPlaneHeld_);
        if (!someVertexBeyond<Literal32, PlaneSide::InFront>(p, view_, qPlane)) return;

        int16_t qFirst = 0;
        compareSides(polygons_, view_, P, Q, &qFirst, pairFacts(p, q, *pPlane_, qPlane), perspective_, eyeX_, eyeY_,
                     eyeZ_, false);
        if (qFirst == -1) addEdge(j, i_, edges_);
    }

private:
    // The plane at a position: from the sweep's store, or worked out into `held`.
    const Plane &plane(int32_t position, Plane &held) {
        if constexpr (search == PairSearch::DepthSweep) {
            return sweep_.planeAt(position, view_);
        } else {
            held = polygonPlane<Literal32>(polygons_[list_[position]], view_);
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

namespace {

constinit GrowingTable<PositionPair, 8 * kNodeCapacity> overlapping;
constinit GrowingTable<Verdict, 8 * kNodeCapacity> verdicts;
constinit GrowingTable<Plane, kNodeCapacity> planes;
constinit GrowingTable<uint8_t, kNodeCapacity> planeKnown;

// The pass's tests on one pair, in their order, with every product wide. True when
// the later polygon must be painted first.
struct MendedJudge {
    const PolygonRecord *polygons;
    const VertexRecord *view;
    const int16_t *list;
    int16_t perspective, eyeX, eyeY, eyeZ;

    const Plane &planeAt(int32_t position) const {
        if (!planeKnown[std::size_t(position)]) {
            planes[std::size_t(position)] = polygonPlane<Wide64>(polygons[list[position]], view);
            planeKnown[std::size_t(position)] = 1;
        }
        return planes[std::size_t(position)];
    }

    bool laterFirst(int32_t i, int32_t j) const {
        const PolygonRecord &p = polygons[list[i]];
        const PolygonRecord &q = polygons[list[j]];
        if (!rangesOverlap(p.minZ, p.maxZ, q.minZ, q.maxZ)) return false;
        const Plane &pPlane = planeAt(i);
        if (!someVertexBeyond<Wide64, PlaneSide::Behind>(q, view, pPlane)) return false;
        const Plane &qPlane = planeAt(j);
        if (!someVertexBeyond<Wide64, PlaneSide::InFront>(p, view, qPlane)) return false;
        int16_t qFirst = 0;
        compareSides(polygons, view, list[i], list[j], &qFirst, pairFacts(p, q, pPlane, qPlane), perspective, eyeX,
                     eyeY, eyeZ, true);
        return qFirst == -1;
    }
};

}  // namespace

// Every pair whose outlines may overlap gets a verdict: the later polygon first
// where the tests say so, else the list's order wherever the outlines do overlap.
// The sort keeps them all (a cycle broken at its earliest position), so no
// polygon is carried past another that it was found to be in order with.
int16_t mendedPass(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list, int16_t listLast,
                   int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ) {
    if (listLast < 0) return 0;
    const int16_t written = wrap16(int32_t{listLast} + 1);
    const std::size_t count = std::size_t(listLast) + 1;
    if (count < 2 || !screenOverlaps(polygons, list, listLast, overlapping)) return written;
    if (!planes.resize(count) || !planeKnown.resize(count)) return written;
    std::fill(planeKnown.data(), planeKnown.data() + count, uint8_t{0});

    const MendedJudge judge{polygons, view, list, perspective, eyeX, eyeY, eyeZ};
    verdicts.clear();
    for (std::size_t k = 0; k < overlapping.size(); ++k) {
        const auto [i, j] = overlapping[k];
        if (judge.laterFirst(i, j)) {
            if (!verdicts.push({j, i})) return written;
        } else if (projectionsOverlap(polygons[list[i]], polygons[list[j]], view)) {
            if (!verdicts.push({i, j})) return written;
        }
    }
    sortByVerdicts(list, listLast, verdicts.data(), verdicts.size());
    return written;
}

void releaseMendedRoomForTesting() {
    overlapping.release();
    verdicts.release();
    planes.release();
    planeKnown.release();
    releaseVerdictRoomForTesting();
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
    if (literalOrder)
        return orderPass<PairSearch::DepthSweep>(polygons, view, list, listLast, perspective, eyeX, eyeY, eyeZ);
    return mendedPass(polygons, view, list, listLast, perspective, eyeX, eyeY, eyeZ);
}

void CHIDDENLITERAL(int16_t literal) { literalOrder = literal != 0; }

}  // extern "C"
