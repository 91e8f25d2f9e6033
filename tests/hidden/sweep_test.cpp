// sweep_test.cpp: the pass that finds its pairs through the depth extents against
// the plain pass that tries every pair, byte for byte over seeded random scenes;
// and a pass over a list within the fixed tables allocates nothing.
//
// A failing case names itself; rerun it alone with
//   VOXIRA_SWEEP_CASE=<kind>/<seed> test_hidden --gtest_filter='SweptPass.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "scene.h"
#include "voxira/voxira2.h"

// Every allocation of this program is counted while `countingAllocations` is set.
// The whole family of plain forms is replaced, so that each pairs with its own
// release (the aligned forms stay the library's own).
namespace {
bool countingAllocations = false;
long allocationsCounted = 0;

void *counted(std::size_t size) noexcept {
    if (countingAllocations) ++allocationsCounted;
    return std::malloc(size ? size : 1);
}

void *countedOrThrow(std::size_t size) {
    if (void *p = counted(size)) return p;
    throw std::bad_alloc();
}
}  // namespace

void *operator new(std::size_t size) { return countedOrThrow(size); }
void *operator new[](std::size_t size) { return countedOrThrow(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return counted(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return counted(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace voxira::test {
namespace {

using hidden::GraphTables;
using hidden::PairSearch;

// A host's call: the scene, the list and the projection, and whether the graph
// may grow.
struct Call {
    Scene scene;
    std::vector<int16_t> list;
    int16_t perspective = 0, eyeX = 0, eyeY = 0, eyeZ = -1000;
    bool refuseGrowth = false;
};

// What a pass leaves: its result, the list, and the graph's tables over the
// list's nodes and the edges the pass added.
struct Outcome {
    int16_t result = 0;
    std::vector<int16_t> list, firstEdge, waitCount, sortedList, edgeTarget, edgeNext;
    long allocations = 0;  // made by the pass
};

// Stale entries of the tables must not hide an entry a pass failed to write.
void poisonTables() {
    const GraphTables g = hidden::graphTables();
    for (int16_t *t : {g.firstEdge, g.waitCount, g.sortedList, g.readyStack}) std::fill_n(t, g.nodeCapacity, 0x5A5A);
    for (int16_t *t : {g.edgeTarget, g.edgeNext}) std::fill_n(t, g.edgeCapacity, 0x5A5A);
}

// One pass over the call, on the tables (and working room) as earlier passes left
// them unless `fresh`, when they are first given back to their fixed size.
template <PairSearch search>
Outcome runPass(const Call &call, bool fresh = true) {
    if (fresh) hidden::releaseGrownTablesForTesting();
    hidden::refuseGrowthForTesting(call.refuseGrowth);
    poisonTables();
    HostPass host(call.scene, call.list);

    const int16_t last = static_cast<int16_t>(call.list.size() - 1);
    Outcome out;
    allocationsCounted = 0;
    countingAllocations = true;
    out.result = hidden::orderPass<search>(host.polygons.data(), host.view.data(), host.list.data(), last,
                                           call.perspective, call.eyeX, call.eyeY, call.eyeZ);
    countingAllocations = false;
    out.allocations = allocationsCounted;
    hidden::refuseGrowthForTesting(false);
    EXPECT_TRUE(host.intact());
    out.list.assign(host.list.data(), host.list.data() + host.list.size());

    const GraphTables g = hidden::graphTables();
    const int32_t nodes = std::min<int32_t>(last + 1, g.nodeCapacity);
    out.firstEdge.assign(g.firstEdge, g.firstEdge + nodes);
    out.waitCount.assign(g.waitCount, g.waitCount + nodes);
    out.sortedList.assign(g.sortedList, g.sortedList + nodes);
    // Every added edge lies in its owner's chain: their count is the next edge number.
    int32_t edges = 0;
    for (int32_t k = 0; k < nodes; ++k)
        for (int32_t e = g.firstEdge[k], steps = 0; e >= 0 && e < g.edgeCapacity && steps < g.edgeCapacity;
             e = g.edgeNext[e], ++steps)
            ++edges;
    edges = std::min(edges, g.edgeCapacity);
    out.edgeTarget.assign(g.edgeTarget, g.edgeTarget + edges);
    out.edgeNext.assign(g.edgeNext, g.edgeNext + edges);
    return out;
}

// Names the first table in which the two passes differ, and where.
std::string difference(const Outcome &swept, const Outcome &plain) {
    if (swept.result != plain.result)
        return "result " + std::to_string(swept.result) + " against " + std::to_string(plain.result);
    const struct {
        const char *name;
        const std::vector<int16_t> Outcome::*table;
    } tables[] = {{"list", &Outcome::list},           {"firstEdge", &Outcome::firstEdge},
                  {"waitCount", &Outcome::waitCount}, {"sortedList", &Outcome::sortedList},
                  {"edgeTarget", &Outcome::edgeTarget}, {"edgeNext", &Outcome::edgeNext}};
    for (const auto &t : tables) {
        const std::vector<int16_t> &a = swept.*t.table, &b = plain.*t.table;
        if (a == b) continue;
        if (a.size() != b.size())
            return std::string(t.name) + ": " + std::to_string(a.size()) + " entries against " +
                   std::to_string(b.size());
        const size_t k = size_t(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
        return std::string(t.name) + "[" + std::to_string(k) + "]: " + std::to_string(a[k]) + " against " +
               std::to_string(b[k]);
    }
    return {};
}

// ---- Scenes ----------------------------------------------------------------

int16_t clamp16(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

// Where random polygons lie: centred in a window of half size `halfSize`, at depths
// within `depthSpread` of `depth`, tilted by up to `maxTilt` units of depth per unit.
struct Layout {
    double halfSize, depth, depthSpread, maxTilt;
};

constexpr Layout kCrowd{150, 600, 300, 1.5};    // a small window over a shallow depth band
constexpr Layout kStack{30, 800, 40, 4.0};      // steep polygons on one spot
constexpr Layout kCopies{100, 500, 150, 1.5};   // a few, to be copied
constexpr Layout kFrame{320, 1200, 1000, 1.5};  // a whole frame

// Convex polygons of 3 to 7 corners, tilted, facing the viewer.
void addPolygons(Scene &scene, std::mt19937 &rng, int count, const Layout &layout) {
    std::uniform_real_distribution<double> centre(-layout.halfSize, layout.halfSize),
        z(layout.depth - layout.depthSpread, layout.depth + layout.depthSpread), radius(10, 90),
        tilt(-layout.maxTilt, layout.maxTilt), phase(0, 6.283185307179586);
    std::uniform_int_distribution<int> corners(3, 7);
    for (int n = 0; n < count; ++n) {
        const double cx = centre(rng), cy = centre(rng), cz = z(rng), r = radius(rng), ax = tilt(rng), ay = tilt(rng),
                     a0 = phase(rng);
        const int k = corners(rng);
        std::vector<Corner> outline;
        for (int c = 0; c < k; ++c) {
            const double a = a0 - 6.283185307179586 * c / k, x = cx + r * std::cos(a), y = cy + r * std::sin(a);
            outline.push_back({clamp16(x), clamp16(y), clamp16(cz + ax * (x - cx) + ay * (y - cy))});
        }
        scene.add(outline);
    }
}

// Deepest first by the depth sort's key, as a host hands lists over; or shuffled.
std::vector<int16_t> hostList(const Scene &scene, std::mt19937 &rng, bool shuffled) {
    if (!shuffled) return depthSorted(scene);
    std::vector<int16_t> list = identityList(static_cast<int>(scene.polygons.size()));
    std::shuffle(list.begin(), list.end(), rng);
    return list;
}

void randomProjection(Call &call, std::mt19937 &rng) {
    std::uniform_int_distribution<int> coin(0, 1), eye(-200, 200), eyeDepth(-3000, -400);
    call.perspective = coin(rng) ? -1 : 0;
    call.eyeX = static_cast<int16_t>(eye(rng)), call.eyeY = static_cast<int16_t>(eye(rng));
    call.eyeZ = static_cast<int16_t>(eyeDepth(rng));
}

// A call over `fewest` to `most` polygons laid out so, their extents then disturbed
// when asked, listed as the host lists them or, one time in `shuffleOneIn` (never
// for 0), shuffled; under a random projection.
Call randomCall(std::mt19937 &rng, int fewest, int most, const Layout &layout, unsigned shuffleOneIn,
                void (*disturb)(Scene &, std::mt19937 &) = nullptr) {
    Call call;
    addPolygons(call.scene, rng, std::uniform_int_distribution<int>(fewest, most)(rng), layout);
    if (disturb) disturb(call.scene, rng);
    call.list = hostList(call.scene, rng, shuffleOneIn != 0 && rng() % shuffleOneIn == 0);
    randomProjection(call, rng);
    return call;
}

// Many polygons in a small window over a shallow depth band: most pairs overlap.
Call crowded(std::mt19937 &rng) { return randomCall(rng, 2, 220, kCrowd, 4); }

// Steep polygons stacked on one spot: every depth range meets every other.
Call stacked(std::mt19937 &rng) { return randomCall(rng, 2, 120, kStack, 2); }

// Copies of a few polygons (equal extents), and polygons listed more than once.
Call duplicates(std::mt19937 &rng) {
    Call call;
    addPolygons(call.scene, rng, std::uniform_int_distribution<int>(1, 12)(rng), kCopies);
    const int originals = static_cast<int>(call.scene.polygons.size());
    std::uniform_int_distribution<int> pick(0, originals - 1);
    for (int copies = std::uniform_int_distribution<int>(0, 30)(rng); copies > 0; --copies) {
        const PolygonRecord &p = call.scene.polygons[pick(rng)];
        std::vector<Corner> outline;
        for (int k = 0; k <= p.last; ++k) {
            const VertexRecord &v = call.scene.view[p.vertex[k]];
            outline.push_back({v.x, v.y, v.z});
        }
        call.scene.add(outline);
    }
    std::uniform_int_distribution<int> any(0, static_cast<int>(call.scene.polygons.size()) - 1);
    const int length = std::uniform_int_distribution<int>(2, 80)(rng);
    for (int k = 0; k < length; ++k) call.list.push_back(static_cast<int16_t>(any(rng)));
    randomProjection(call, rng);
    return call;
}

// Extents that do not describe the vertices: stale, wrapped (near end past the
// far end), negative, anywhere in the 16-bit range.
void scrambleExtents(Scene &scene, std::mt19937 &rng) {
    std::uniform_int_distribution<int> any(-32768, 32767), nearby(-400, 400), coin(0, 2);
    for (PolygonRecord &p : scene.polygons) {
        if (coin(rng) != 0) continue;
        int16_t *ends[] = {&p.minZ, &p.maxZ, &p.minX, &p.maxX, &p.minY, &p.maxY};
        for (int16_t *e : ends)
            if (coin(rng) == 0) *e = static_cast<int16_t>(coin(rng) == 0 ? any(rng) : *e + nearby(rng));
    }
}

Call staleExtents(std::mt19937 &rng) { return randomCall(rng, 2, 150, kCrowd, 2, scrambleExtents); }

// Extents at the ends of the 16-bit range and at the tolerance's edges, where a
// reach taken in 16 bits would wrap or a tolerance test be off by one.
void extentsAtTheLimits(Scene &scene, std::mt19937 &rng) {
    static const int16_t ends[] = {-32768, -32767, -32759, -32758, -32757, -32748, -11, -10, -1, 0,
                                   1,      9,      10,     11,     20,     32747,  32757, 32758, 32767};
    std::uniform_int_distribution<int> pick(0, int(std::size(ends)) - 1), coin(0, 1);
    for (PolygonRecord &p : scene.polygons) {
        int16_t *axes[][2] = {{&p.minZ, &p.maxZ}, {&p.minX, &p.maxX}, {&p.minY, &p.maxY}};
        for (auto &axis : axes) {
            if (coin(rng)) continue;
            *axis[0] = ends[pick(rng)];
            *axis[1] = ends[pick(rng)];
        }
    }
}

Call extentLimits(std::mt19937 &rng) { return randomCall(rng, 2, 150, kCrowd, 2, extentsAtTheLimits); }

// A crowded frame of more polygons than the fixed node tables hold.
Call pastTheNodeTables(std::mt19937 &rng) { return randomCall(rng, 2257, 2600, kFrame, 0); }

// Nested clusters whose constraints outnumber the fixed edge tables, list jumbled.
Call pastTheEdgeTables(std::mt19937 &rng) {
    Call call;
    call.scene = nestedClusters(std::uniform_int_distribution<int>(500, 700)(rng), 30);
    call.list = hostList(call.scene, rng, rng() % 2 == 0);
    return call;
}

// More constraints than 16-bit edge numbers can name: those past are dropped.
Call pastTheLastEdgeNumber(std::mt19937 &rng) {
    Call call;
    call.scene = nestedClusters(2400, 30);
    call.list = hostList(call.scene, rng, false);
    return call;
}

// The same two, with the tables held at their fixed size.
Call refusedNodes(std::mt19937 &rng) {
    Call call = pastTheNodeTables(rng);
    call.refuseGrowth = true;
    return call;
}

Call refusedEdges(std::mt19937 &rng) {
    Call call = pastTheEdgeTables(rng);
    call.refuseGrowth = true;
    return call;
}

struct Kind {
    const char *name;
    Call (*make)(std::mt19937 &);
    unsigned seeds;
};

const Kind kKinds[] = {
    {"crowded", crowded, 60},
    {"stacked", stacked, 60},
    {"duplicates", duplicates, 60},
    {"stale", staleExtents, 60},
    {"limits", extentLimits, 60},
    {"nodes-grown", pastTheNodeTables, 3},
    {"edges-grown", pastTheEdgeTables, 4},
    {"edges-dropped", pastTheLastEdgeNumber, 1},
    {"nodes-refused", refusedNodes, 1},
    {"edges-refused", refusedEdges, 2},
};

class SweptPass : public ::testing::Test {
protected:
    void TearDown() override {
        hidden::refuseGrowthForTesting(false);
        hidden::releaseGrownTablesForTesting();
    }
};

TEST_F(SweptPass, LeavesWhatThePlainPassLeaves) {
    const char *only = std::getenv("VOXIRA_SWEEP_CASE");
    int compared = 0;
    long constraints = 0;
    for (const Kind &kind : kKinds) {
        for (unsigned seed = 1; seed <= kind.seeds; ++seed) {
            const std::string name = std::string(kind.name) + "/" + std::to_string(seed);
            if (only && name != only) continue;
            std::mt19937 rng(seed);
            const Call call = kind.make(rng);
            const Outcome swept = runPass<PairSearch::DepthSweep>(call);
            const Outcome plain = runPass<PairSearch::AllPairs>(call);
            ++compared;
            constraints += long(plain.edgeTarget.size());
            const std::string differs = difference(swept, plain);
            ASSERT_TRUE(differs.empty()) << name << ": " << differs << "\n  rerun alone with VOXIRA_SWEEP_CASE="
                                         << name << " --gtest_filter='SweptPass.*'";
        }
    }
    ASSERT_GT(compared, 0) << "no case is named " << only;
    if (!only) {
        EXPECT_GT(constraints, 0) << "the scenes should reach the comparison";
    }
}

// Grown tables, and the working room grown with them, serve the passes after; a
// longer list grows both again. A second list of the same size allocates nothing.
TEST_F(SweptPass, AGrownRoomServesLaterPassesAndGrowsAgainWithTheTables) {
    std::mt19937 rng(5);
    std::vector<Call> calls(4);
    for (Call &call : calls) {
        const int polygons = &call == &calls[2] ? 4600 : &call == &calls[3] ? 300 : 2300;
        addPolygons(call.scene, rng, polygons, kFrame);
        call.list = hostList(call.scene, rng, false);
    }
    hidden::releaseGrownTablesForTesting();
    std::vector<Outcome> plain;
    for (const Call &call : calls) plain.push_back(runPass<PairSearch::AllPairs>(call, false));
    hidden::releaseGrownTablesForTesting();
    for (size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "pass " << k << ", " << calls[k].list.size() << " polygons");
        const Outcome swept = runPass<PairSearch::DepthSweep>(calls[k], false);
        EXPECT_EQ(difference(swept, plain[k]), "");
        EXPECT_EQ(swept.allocations > 0, k == 0 || k == 2) << swept.allocations << " allocations";
    }
}

// The pass's working room for lists the fixed tables hold is fixed as well; only
// a list past them makes the tables, and the room, grow.
TEST_F(SweptPass, AllocatesNothingForListsWithinTheFixedTables) {
    struct Case {
        const char *name;
        Scene scene;
        bool grows;
    } cases[] = {
        {"2256 polygons, crowded", {}, false},
        {"2256 polygons in clusters: 5640 constraints", nestedClusters(2256, 6), false},
        {"2257 polygons", nestedClusters(2257, 4), true},
    };
    std::mt19937 rng(11);
    addPolygons(cases[0].scene, rng, 2256, kFrame);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Call call;
        call.scene = c.scene;
        call.list = hostList(c.scene, rng, false);
        const Outcome swept = runPass<PairSearch::DepthSweep>(call);
        EXPECT_EQ(swept.allocations > 0, c.grows) << swept.allocations << " allocations";
    }
}

}  // namespace
}  // namespace voxira::test
