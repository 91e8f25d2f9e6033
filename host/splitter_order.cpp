// splitter_order.cpp: candidate orders for a BSP build's list, each measured by a trial
// build, and the one that cuts least.
#include "host/splitter_order.h"

#include "voxira/voxira1.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

namespace voxira::host {

namespace {

// The builds' on-plane tolerance: twenty units for a normal of 1024.
constexpr double kOnPlane = 20.0 * 1024.0;
// Polygons each candidate splitter is tested against when counting what it spans.
constexpr int kSpanSample = 4096;

// Points p with n·p = d. The normal keeps the record's own length, so n·p - d is a distance
// multiplied by that length, the scale kOnPlane is in.
struct Plane {
    double nx, ny, nz, d;
};

// The plane goes through the polygon's first corner. The products are taken in double, so large
// coordinates cannot overflow an integer.
Plane planeOf(const PolygonRecord &r, const std::vector<VertexRecord> &v) {
    const VertexRecord &a = v[static_cast<std::size_t>(r.vertex[0])];
    return {double(r.nx), double(r.ny), double(r.nz), double(r.nx) * a.x + double(r.ny) * a.y + double(r.nz) * a.z};
}

// Newell's sum over the edges, whose length is twice the area, so it needs neither the stored
// normal nor a convex outline. `last` is the index of the final corner, and the edge from it wraps
// to corner 0. A 10 by 10 square in the xy plane sums to z = 200, giving 100.
double areaOf(const PolygonRecord &r, const std::vector<VertexRecord> &v) {
    double x = 0, y = 0, z = 0;
    for (int k = 0; k <= r.last; ++k) {
        const VertexRecord &a = v[static_cast<std::size_t>(r.vertex[k])];
        const VertexRecord &b = v[static_cast<std::size_t>(r.vertex[k == r.last ? 0 : k + 1])];
        x += double(a.y - b.y) * (a.z + b.z);
        y += double(a.z - b.z) * (a.x + b.x);
        z += double(a.x - b.x) * (a.y + b.y);
    }
    return std::sqrt(x * x + y * y + z * z) / 2;
}

// Corners within the tolerance count for neither side, so a polygon that only touches the plane is
// not spanned. With normal (0, 0, 1024) and d = 0, a corner at z = 20 gives 20480, still on the
// plane; one at z = 21 is in front.
bool spans(const Plane &pl, const PolygonRecord &r, const std::vector<VertexRecord> &v) {
    bool front = false, back = false;
    for (int k = 0; k <= r.last; ++k) {
        const VertexRecord &a = v[static_cast<std::size_t>(r.vertex[k])];
        const double w = pl.nx * a.x + pl.ny * a.y + pl.nz * a.z - pl.d;
        front |= w > kOnPlane;
        back |= w < -kOnPlane;
    }
    return front && back;
}

// Indices are 16-bit, as the builds take them, so `count` must stay within that range.
std::vector<std::int16_t> identity(int count) {
    std::vector<std::int16_t> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), std::int16_t{0});
    return order;
}

// Polygons whose planes cut through few others go first: they split little. Each plane
// is tried against an evenly spaced sample of the polygons.
std::vector<std::int16_t> fewSpannedFirst(const std::vector<PolygonRecord> &polygons, int count,
                                          const std::vector<VertexRecord> &vertices) {
    // Below 8192 polygons the step is 1 and all are tested; 10000 give a step of 2 and 5000 tests
    // per plane.
    const int step = std::max(1, count / kSpanSample);
    std::vector<int> spanned(static_cast<std::size_t>(count), 0);
    for (int p = 0; p < count; ++p) {
        const Plane pl = planeOf(polygons[static_cast<std::size_t>(p)], vertices);
        // Starting at p % step spreads the samples over different polygons, and keeps their sizes
        // within one of each other so the counts compare fairly. It also puts p itself in its own
        // sample, hence the check.
        for (int q = p % step; q < count; q += step)
            if (q != p) spanned[static_cast<std::size_t>(p)] += spans(pl, polygons[static_cast<std::size_t>(q)], vertices);
    }
    std::vector<std::int16_t> order = identity(count);
    // Stable, so equal counts stay in file order and the result is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::int16_t a, std::int16_t b) {
        return spanned[static_cast<std::size_t>(a)] < spanned[static_cast<std::size_t>(b)];
    });
    return order;
}

std::vector<std::int16_t> largestFirst(const std::vector<double> &area, int count) {
    std::vector<std::int16_t> order = identity(count);
    std::stable_sort(order.begin(), order.end(), [&](std::int16_t a, std::int16_t b) {
        return area[static_cast<std::size_t>(a)] > area[static_cast<std::size_t>(b)];
    });
    return order;
}

// Polygons of one plane (the same normal, the plane constant within the tolerance) go
// together, the groups of most area first: a splitter's coplanar fellows never get cut.
std::vector<std::int16_t> largestPlanesFirst(const std::vector<PolygonRecord> &polygons, int count,
                                             const std::vector<VertexRecord> &vertices, const std::vector<double> &area) {
    std::map<std::tuple<int, int, int, long long>, double> planeArea;
    std::vector<std::tuple<int, int, int, long long>> planeOfPolygon(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) {
        const PolygonRecord &r = polygons[static_cast<std::size_t>(p)];
        const Plane pl = planeOf(r, vertices);
        // The normal must match exactly, so faces turned opposite ways are separate groups. The
        // constant is rounded to whole tolerances: with a normal of 1024 along z, heights 0 and 9
        // both give 0, while 11 gives 1.
        const auto key = std::make_tuple(int(r.nx), int(r.ny), int(r.nz), std::llround(pl.d / kOnPlane));
        planeOfPolygon[static_cast<std::size_t>(p)] = key;
        planeArea[key] += area[static_cast<std::size_t>(p)];
    }
    std::vector<std::int16_t> order = identity(count);
    std::stable_sort(order.begin(), order.end(), [&](std::int16_t a, std::int16_t b) {
        const auto &ka = planeOfPolygon[static_cast<std::size_t>(a)], &kb = planeOfPolygon[static_cast<std::size_t>(b)];
        const double wa = planeArea[ka], wb = planeArea[kb];
        if (wa != wb) return wa > wb;
        // Two planes may have equal total area; ordering by key then keeps each group in one
        // stretch instead of mixing their polygons.
        if (ka != kb) return ka < kb;
        return area[static_cast<std::size_t>(a)] > area[static_cast<std::size_t>(b)];
    });
    return order;
}

// Builds the tree over copies of the arrays; the polygons it cut, or -1 when it stopped.
int cutsOf(const std::vector<std::int16_t> &order, const std::vector<PolygonRecord> &polygons, int count,
           const std::vector<VertexRecord> &vertices, int vertexCount, bool recursive) {
    // The build cuts polygons in place and appends to these arrays, so each trial needs fresh
    // copies to start from the same input.
    std::vector<PolygonRecord> p = polygons;
    std::vector<VertexRecord> v = vertices;
    std::vector<BspNodeRecord> nodes(VOXIRA_MAX_NODE_TABLE, BspNodeRecord{NoNode, NoNode, NoNode});
    // The copy below is unchecked: `order` must not be longer than this list.
    std::vector<std::int16_t> list(VOXIRA_MAX_NODE_TABLE + 1, NoNode);
    std::copy(order.begin(), order.end(), list.begin());
    // The polygon counter holds the last index in use, but the vertex counter starts at the number
    // of vertices.
    auto last = static_cast<std::int16_t>(count - 1), polygonCounter = static_cast<std::int16_t>(count - 1);
    auto vertexCounter = static_cast<std::int16_t>(vertexCount);
    std::int16_t current = NoNode, status = 0;
    if (recursive)
        CMAKEBSPTREE(nodes.data(), p.data(), v.data(), list.data(), last, &current, &polygonCounter, &vertexCounter,
                     &status);
    else
        CNMAKEBSPTREE(nodes.data(), p.data(), v.data(), list.data(), &last, &current, &polygonCounter,
                      &vertexCounter, &status);
    if (status == VOXIRA_TRUE) return -1;
    // Each cut adds two polygons to the array: from 100 polygons, a counter ending at 105 means 6
    // added, so 3 cuts.
    return (polygonCounter + 1 - count) / 2;
}

}  // namespace

SplitterChoice chooseSplitterOrder(const std::vector<PolygonRecord> &polygons, int count,
                                   const std::vector<VertexRecord> &vertices, int vertexCount, bool recursive) {
    SplitterChoice choice;
    if (count <= 0) return choice;
    std::vector<double> area(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) area[static_cast<std::size_t>(p)] = areaOf(polygons[static_cast<std::size_t>(p)], vertices);
    // The room is the full size of the arrays, spare entries included, and the trial copies have
    // that same size. It has to be declared before the first trial builds.
    CBSPROOM(static_cast<std::int32_t>(polygons.size()), static_cast<std::int32_t>(vertices.size()));
    CBSPNODEROOM(VOXIRA_MAX_NODE_TABLE);

    struct Candidate {
        const char *name;
        std::vector<std::int16_t> order;
    };
    // All four orders are made before any clock starts, so a trial's seconds cover only copying
    // the arrays and building.
    Candidate candidates[] = {{"fewest spanned first", fewSpannedFirst(polygons, count, vertices)},
                              {"largest planes first", largestPlanesFirst(polygons, count, vertices, area)},
                              {"largest first", largestFirst(area, count)},
                              {"file order", identity(count)}};
    int best = -1;
    for (std::size_t c = 0; c < std::size(candidates); ++c) {
        const auto start = std::chrono::steady_clock::now();
        SplitterTrial trial{candidates[c].name, cutsOf(candidates[c].order, polygons, count, vertices, vertexCount,
                                                       recursive), 0};
        trial.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        choice.trials.push_back(trial);
        // Trials of -1 are passed over. Cuts of -1, 12, 9, 9 keep the third. The seconds play no
        // part, so timing cannot change the choice.
        if (trial.cuts >= 0 && (best < 0 || trial.cuts < best)) {
            best = trial.cuts;
            choice.chosen = c;
        }
    }
    // When no trial fitted, `chosen` is still 0: the first order is returned, and its trial's -1
    // tells the caller.
    choice.list = std::move(candidates[choice.chosen].order);
    return choice;
}

}  // namespace voxira::host
