// hidden_fuzz.cpp: every export of the ordering library, over host arrays of exactly
// the size handed over, with the painting order checked after every pass.
//
// Kept inside the host's contract, since a read outside it proves nothing:
//  - every listed polygon, and every polygon handed to a direct call, names a record
//    of the polygon array with `last` 0..6, and all seven vertex slots of every
//    record name vertices of the view array;
//  - the slots handed to CZINTER lie in 0..6;
//  - a list handed to CSORTANDSAVE or CSORTEDENTRY directly covers every node of the
//    graph's tables as they stand (the drain may release any node a stale chain
//    names), and CHIDDEN's list holds its last index + 1 entries.
// Deliberately outside it, where the library promises to stay inside its tables:
//  - lists past the graph's fixed tables (last index 2256 and up, now and then to
//    the most a 16-bit last index names), and passes with more constraints than
//    the fixed edge table holds, and than any 16-bit edge number names;
//  - the tables' growth refused, as if memory ran out;
//  - extents that are not the polygons' (stale, or with minimum above maximum);
//  - repeated polygons in a list, polygons of one or two vertices, vertices on a line;
//  - every argument of the direct calls that is a plain value: any stack top, any
//    emitted index, any last index, any edge ends, ranges, crossings, normals, eye
//    point and projection flag;
//  - direct calls between passes that leave the tables in any state they can reach.
//
// A finding is a sanitizer report, or one of these broken: a pass that writes the
// polygon or view array, returns other than listLast + 1, or hands back a list that
// is not a permutation of itself; a list the tables cannot hold that does not come
// back as given; a literal pass whose order differs from the plain all-pairs search,
// or any pass whose order differs from the same pass run before direct calls stirred
// the tables; a flag outside 0 / -1;
// an undecided crossing that still gives a verdict; a crossing reported outside
// the x ranges.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fuzz/support/harness.h"
#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace {

using voxira::fuzz::clamp16;
using voxira::fuzz::Exact;
using voxira::fuzz::Input;
using voxira::fuzz::Snapshot;
namespace hidden = voxira::hidden;

constexpr int32_t kFixedNodes = hidden::kNodeCapacity;
constexpr int32_t kMostNodes = hidden::kMaxNodes;

struct Scene {
    std::vector<PolygonRecord> polygons;
    std::vector<VertexRecord> view;
    std::vector<int16_t> list;
};

// The six extents of a polygon, as the extents pass writes them.
void measureExtents(PolygonRecord &p, const std::vector<VertexRecord> &view) {
    p.minX = p.minY = p.minZ = 32767;
    p.maxX = p.maxY = p.maxZ = -32768;
    for (int k = 0; k <= p.last; ++k) {
        const VertexRecord &v = view[static_cast<std::size_t>(p.vertex[k])];
        p.minX = std::min(p.minX, v.x), p.maxX = std::max(p.maxX, v.x);
        p.minY = std::min(p.minY, v.y), p.maxY = std::max(p.maxY, v.y);
        p.minZ = std::min(p.minZ, v.z), p.maxZ = std::max(p.maxZ, v.z);
    }
}

// A polygon of `corners` new vertices; slots past the last repeat the corners.
int16_t addPolygon(Scene &s, const std::vector<VertexRecord> &corners) {
    PolygonRecord p{};
    p.last = static_cast<int16_t>(corners.size() - 1);
    const auto first = static_cast<int16_t>(s.view.size());
    for (int k = 0; k < 7; ++k) p.vertex[k] = static_cast<int16_t>(first + k % static_cast<int>(corners.size()));
    s.view.insert(s.view.end(), corners.begin(), corners.end());
    s.polygons.push_back(p);
    return static_cast<int16_t>(s.polygons.size() - 1);
}

// A few polygons anywhere: convex ones on an ellipse, or ones that pick vertices
// of the others (not planar, repeated corners, points on a line).
void mixedPolygons(Input &in, Scene &s) {
    const int count = in.in<int>(1, 24);
    for (int i = 0; i < count; ++i) {
        const int corners = in.rarely(8) ? in.in<int>(1, 2) : in.in<int>(3, 7);
        if (i > 0 && in.rarely(6)) {
            PolygonRecord p{};
            p.last = static_cast<int16_t>(corners - 1);
            for (int16_t &v : p.vertex) v = in.in<int16_t>(0, static_cast<int16_t>(s.view.size() - 1));
            s.polygons.push_back(p);
            continue;
        }
        const int32_t cx = in.near(300), cy = in.near(300), cz = in.near(300);
        const int32_t rx = in.in<int>(0, 400), ry = in.in<int>(0, 400);
        const int32_t sx = in.in<int>(-3, 3), sy = in.in<int>(-3, 3);  // depth slope across x, y
        const bool clockwise = in.flag();
        std::vector<VertexRecord> c;
        for (int k = 0; k < corners; ++k) {
            const double a = (clockwise ? -2 : 2) * std::numbers::pi * k / corners;
            VertexRecord v{};
            v.x = clamp16(cx + std::lround(std::cos(a) * rx));
            v.y = clamp16(cy + std::lround(std::sin(a) * ry));
            v.z = clamp16(cz + sx * (v.x - cx) + sy * (v.y - cy));
            if (in.rarely(16)) v.z = in.any<int16_t>();
            c.push_back(v);
        }
        addPolygon(s, c);
    }
}

// Triangles over one footprint whose planes all cross near its centroid, listed
// so that nearly every later one is deeper there: about one constraint per pair,
// enough to fill the fixed edge table and, with a few hundred, every edge number.
void crossingStack(Input &in, Scene &s) {
    const int count = in.in<int>(2, 300);
    const int32_t slope = in.in<int>(1, 4), step = in.in<int>(1, 6);
    const bool clockwise = in.flag();
    const int32_t xs[3] = {0, clockwise ? 1000 : 500, clockwise ? 500 : 1000};
    const int32_t ys[3] = {0, clockwise ? 1000 : 0, clockwise ? 0 : 1000};
    for (int k = 0; k < count; ++k) {
        const int32_t sign = (k & 1) ? 1 : -1;
        std::vector<VertexRecord> c;
        for (int i = 0; i < 3; ++i) {
            VertexRecord v{};
            v.x = static_cast<int16_t>(xs[i]);
            v.y = static_cast<int16_t>(ys[i]);
            v.z = clamp16(4000 + step * k + sign * slope * (xs[i] - 500));
            c.push_back(v);
        }
        addPolygon(s, c);
    }
}

// A strip of triangles, each over the next three of a run of vertices scattered
// over the view, their depths climbing along the run with some jitter: long lists
// whose pairs the depth extents mostly reject, more of them kept as the jitter grows.
void triangleStrip(Input &in, Scene &s, int32_t count, int32_t jitterMost) {
    const int32_t spread = in.in<int>(50, 32000);
    const int32_t quarterSteps = in.in<int>(1, 4);
    const int32_t jitter = in.in<int32_t>(0, jitterMost);
    // Thousands of vertices from a generator the input seeds, not from its bytes.
    std::minstd_rand scatter(in.any<uint32_t>());
    std::uniform_int_distribution<int32_t> across(-spread, spread), deeper(0, jitter);
    const auto first = static_cast<int32_t>(s.view.size());
    for (int32_t i = 0; i < count + 2; ++i) {
        VertexRecord v{};
        v.x = clamp16(across(scatter));
        v.y = clamp16(across(scatter));
        v.z = clamp16(-32000 + i * quarterSteps / 4 + deeper(scatter));
        s.view.push_back(v);
    }
    for (int32_t k = 0; k < count; ++k) {
        PolygonRecord p{};
        p.last = 2;
        for (int i = 0; i < 7; ++i) p.vertex[i] = static_cast<int16_t>(first + k + i % 3);
        s.polygons.push_back(p);
    }
}

// The list a host would hand over: depth-sorted (deepest first), shuffled, in the
// order the polygons were made, or picks with repeats.
void chooseList(Input &in, Scene &s, int32_t entries) {
    const auto n = static_cast<int32_t>(s.polygons.size());
    std::minstd_rand order(in.any<uint32_t>());
    s.list.clear();
    switch (in.in<int>(0, 3)) {
    case 3: {
        std::uniform_int_distribution<int32_t> pick(0, n - 1);
        for (int32_t i = 0; i < entries; ++i) s.list.push_back(static_cast<int16_t>(pick(order)));
        break;
    }
    default:
        for (int32_t i = 0; i < entries; ++i) s.list.push_back(static_cast<int16_t>(i % n));
        break;
    }
    switch (in.in<int>(0, 2)) {
    case 0:
        std::stable_sort(s.list.begin(), s.list.end(), [&](int16_t a, int16_t b) {
            return s.polygons[a].maxZ > s.polygons[b].maxZ;
        });
        break;
    case 1:
        std::shuffle(s.list.begin(), s.list.end(), order);
        break;
    default: break;
    }
}

// The scene by the input's leading byte, so a seed can name it: 0-1 a crossing
// stack, 2 a strip just past the fixed tables, 3 alone the longest list there is
// (slow, so kept to one byte value in 256), anything else a few polygons.
void buildScene(Input &in, Scene &s, int shape) {
    int32_t entries = 0;
    switch (shape == 3 ? 3 : shape % 16 == 3 ? 4 : shape % 16) {
    case 0:
    case 1:
        crossingStack(in, s);
        entries = static_cast<int32_t>(s.polygons.size());
        break;
    case 2:  // just past the fixed tables, or well past them
        triangleStrip(in, s, in.in<int>(64, 3000), 20);
        entries = in.in<int32_t>(kFixedNodes - 8, kFixedNodes + 700);
        break;
    case 3:  // up to the most a 16-bit last index names
        entries = in.in<int32_t>(kMostNodes - 600, kMostNodes);
        triangleStrip(in, s, std::min(entries, 32000), 4);
        break;
    default:
        mixedPolygons(in, s);
        entries = in.rarely(4) ? in.in<int>(1, 80) : static_cast<int32_t>(s.polygons.size());
        break;
    }
    for (PolygonRecord &p : s.polygons) measureExtents(p, s.view);
    // Extents the host forgot to bring up to date.
    if (in.rarely(8)) {
        const int stale = in.in<int>(1, 8);
        for (int i = 0; i < stale; ++i) {
            PolygonRecord &p = s.polygons[in.in<std::size_t>(0, s.polygons.size() - 1)];
            int16_t *e[6] = {&p.minZ, &p.maxZ, &p.minX, &p.maxX, &p.minY, &p.maxY};
            *e[in.in<int>(0, 5)] = in.any<int16_t>();
        }
    }
    chooseList(in, s, entries);
}

// ---- The pass -----------------------------------------------------------------

// Host copies of the scene's arrays, exactly sized, that a pass must leave as they are.
struct HostArrays {
    Exact<PolygonRecord> polygons;
    Exact<VertexRecord> view;
    explicit HostArrays(const Scene &s) : polygons(s.polygons.size()), view(s.view.size()) {
        std::copy(s.polygons.begin(), s.polygons.end(), polygons.data());
        std::copy(s.view.begin(), s.view.end(), view.data());
    }
};

struct Projection {
    int16_t perspective, eyeX, eyeY, eyeZ;
};

Projection projectionFrom(Input &in) {
    Projection p{};
    p.perspective = in.hostFlag();
    p.eyeX = in.near(400);
    p.eyeY = in.near(400);
    p.eyeZ = in.rarely(8) ? in.any<int16_t>() : in.in<int16_t>(-2000, -1);
    if (in.rarely(16)) p.eyeZ = 0;
    return p;
}

bool samePolygons(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    std::vector<int16_t> x = a, y = b;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// One CHIDDEN over an exact copy of the list; the order it came back in.
std::vector<int16_t> runPass(HostArrays &host, const std::vector<int16_t> &given, int16_t listLast,
                             const Projection &pr, bool refused) {
    Exact<int16_t> list(given.size());
    std::copy(given.begin(), given.end(), list.data());
    const Snapshot polygons(host.polygons), view(host.view);
    const int32_t capacityBefore = hidden::graphTables().nodeCapacity;
    const int16_t written = CHIDDEN(host.polygons.data(), host.view.data(), list.data(), listLast, pr.perspective,
                                    pr.eyeX, pr.eyeY, pr.eyeZ);
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_UNTOUCHED(view, "the view array");
    FUZZ_CHECK(written == (listLast < 0 ? 0 : static_cast<int16_t>(listLast + 1)), "the pass's count");
    std::vector<int16_t> out(list.data(), list.data() + list.size());
    FUZZ_CHECK(samePolygons(out, given), "the list did not come back as a permutation of itself");
    if (refused && listLast >= capacityBefore) FUZZ_CHECK(out == given, "a list the tables cannot hold was reordered");
    return out;
}

// The same pass with the plain all-pairs search, which the swept one must match.
std::vector<int16_t> referencePass(HostArrays &host, const std::vector<int16_t> &given, int16_t listLast,
                                   const Projection &pr) {
    std::vector<int16_t> list = given;
    hidden::orderPass<hidden::PairSearch::AllPairs>(host.polygons.data(), host.view.data(), list.data(), listLast,
                                                    pr.perspective, pr.eyeX, pr.eyeY, pr.eyeZ);
    return list;
}

// ---- Direct calls ---------------------------------------------------------------

void directOverlap(Input &in) {
    int16_t a[12];
    for (int16_t &v : a) v = in.near(200);
    Exact<int16_t> crosses(1);
    Exact<int32_t> crossX(1), crossY(1);
    crosses[0] = 7;
    COVERLAP(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], crosses.data(), crossX.data(),
             crossY.data());
    FUZZ_CHECK(crosses[0] == 0 || crosses[0] == -1, "COVERLAP's flag is neither 0 nor -1");
    if (crosses[0] == -1)
        FUZZ_CHECK(crossX[0] >= a[9] && crossX[0] <= a[8] && crossX[0] >= a[11] && crossX[0] <= a[10],
                   "a crossing reported outside the x ranges");
}

int16_t pickPolygon(Input &in, const HostArrays &host) {
    return in.in<int16_t>(0, static_cast<int16_t>(host.polygons.size() - 1));
}

void directDepths(Input &in, HostArrays &host) {
    const Projection pr = projectionFrom(in);
    const int16_t P = pickPolygon(in, host), Q = pickPolygon(in, host);
    int16_t slots[4];
    for (int16_t &k : slots) k = in.in<int16_t>(0, 6);
    int16_t ends[8];
    for (int16_t &v : ends) v = in.near(300);
    const int32_t cx = in.rarely(2) ? in.any<int32_t>() : in.near(300);
    const int32_t cy = in.rarely(2) ? in.any<int32_t>() : in.near(300);
    Exact<int16_t> qFirst(1), undecided(1);
    const int16_t qBefore = in.hostFlag();
    qFirst[0] = qBefore;
    undecided[0] = 5;
    CZINTER(host.polygons.data(), host.view.data(), pr.perspective, pr.eyeX, pr.eyeY, pr.eyeZ, P, Q, slots[0],
            slots[1], slots[2], slots[3], ends[0], ends[1], ends[2], ends[3], ends[4], ends[5], ends[6], ends[7], cx, cy,
            qFirst.data(), undecided.data());
    FUZZ_CHECK(undecided[0] == 0 || undecided[0] == -1, "CZINTER's undecided flag is neither 0 nor -1");
    FUZZ_CHECK(qFirst[0] == qBefore || qFirst[0] == -1, "CZINTER wrote a verdict other than -1");
    if (undecided[0] == -1) FUZZ_CHECK(qFirst[0] == qBefore, "an undecided crossing gave a verdict");
}

void directCompare(Input &in, HostArrays &host) {
    const Projection pr = projectionFrom(in);
    const int16_t P = pickPolygon(in, host), Q = pickPolygon(in, host);
    const PolygonRecord &p = host.polygons[static_cast<std::size_t>(P)];
    const PolygonRecord &q = host.polygons[static_cast<std::size_t>(Q)];
    int16_t box[8] = {p.maxX, p.minX, p.maxY, p.minY, q.maxX, q.minX, q.maxY, q.minY};
    if (in.rarely(4))
        for (int16_t &b : box) b = in.any<int16_t>();
    int32_t normals[6];
    hidden::newellNormal<hidden::Literal32>(p, host.view.data(), normals[0], normals[1], normals[2]);
    hidden::newellNormal<hidden::Literal32>(q, host.view.data(), normals[3], normals[4], normals[5]);
    if (in.rarely(4))
        for (int32_t &n : normals) n = in.flag() ? in.any<int32_t>() : in.in<int32_t>(-3, 3);
    Exact<int16_t> qFirst(1);
    qFirst[0] = 9;
    const Snapshot polygons(host.polygons), view(host.view);
    CCOMPARESIDES(host.polygons.data(), host.view.data(), P, Q, qFirst.data(), box[0], box[1], box[2], box[3], box[4],
                  box[5], box[6], box[7], normals[0], normals[1], normals[2], normals[3], normals[4], normals[5],
                  pr.perspective, pr.eyeX, pr.eyeY, pr.eyeZ);
    FUZZ_CHECK(qFirst[0] == 0 || qFirst[0] == -1, "CCOMPARESIDES's verdict is neither 0 nor -1");
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_UNTOUCHED(view, "the view array");
}

// A list covering every node the tables hold, of polygon numbers the input picks.
void tableWideList(Input &in, Exact<int16_t> &list) {
    list.resize(static_cast<std::size_t>(hidden::graphTables().nodeCapacity));
    const int16_t fill = in.any<int16_t>();
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int16_t>(fill + i);
}

void directSort(Input &in) {
    Exact<int16_t> list;
    tableWideList(in, list);
    const int16_t last = in.flag() ? in.any<int16_t>() : in.in<int16_t>(-2, 40);
    CSORTANDSAVE(list.data(), last);
}

void directDrain(Input &in) {
    Exact<int16_t> list;
    tableWideList(in, list);
    Exact<int16_t> top(1), emitted(1);
    top[0] = in.flag() ? in.any<int16_t>() : in.in<int16_t>(-1, 40);
    emitted[0] = in.flag() ? in.any<int16_t>() : in.in<int16_t>(-1, 40);
    CSORTEDENTRY(list.data(), top.data(), emitted.data());
    FUZZ_CHECK(top[0] == -1, "the drain left the stack's top index other than -1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Input in(data, size);
    const std::vector<uint8_t> lead = in.raw().ConsumeBytes<uint8_t>(1);
    const int shape = lead.empty() ? 4 : lead[0];
    // Every input starts from the fixed tables, so it replays alike whatever ran before.
    hidden::releaseGrownTablesForTesting();
    hidden::releaseMendedRoomForTesting();
    const bool refused = in.rarely(4);
    hidden::refuseGrowthForTesting(refused);
    // The literal order (32-bit products, the order graph) or the mended one.
    const bool literal = in.flag();
    CHIDDENLITERAL(literal ? -1 : 0);

    Scene s;
    buildScene(in, s, shape);
    HostArrays host(s);
    const Projection pr = projectionFrom(in);
    int16_t listLast = static_cast<int16_t>(s.list.size() - 1);
    if (in.rarely(32)) listLast = in.in<int16_t>(-32768, -1);  // an empty list, however written

    const std::vector<int16_t> first = runPass(host, s.list, listLast, pr, refused);
    if (literal && s.list.size() <= 1500)
        FUZZ_CHECK(first == referencePass(host, s.list, listLast, pr), "the swept pass and the all-pairs pass disagree");

    // Direct calls in any order, then the pass again: nothing they leave may show.
    const int calls = in.in<int>(0, 8);
    for (int c = 0; c < calls; ++c) {
        switch (in.in<int>(0, 4)) {
        case 0: directOverlap(in); break;
        case 1: directDepths(in, host); break;
        case 2: directCompare(in, host); break;
        case 3: directSort(in); break;
        default: directDrain(in); break;
        }
    }
    if (calls > 0) FUZZ_CHECK(runPass(host, s.list, listLast, pr, refused) == first, "a pass depends on what ran before it");

    hidden::refuseGrowthForTesting(false);
    CHIDDENLITERAL(0);
    return 0;
}
