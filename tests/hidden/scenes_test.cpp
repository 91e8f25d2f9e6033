// scenes_test.cpp: whole passes over generated scenes: the order is always a
// permutation that honours every recorded constraint, at and past the graph's
// fixed tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "scene.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

using hidden::GraphTables;

class Scenes : public ::testing::Test {
protected:
    void TearDown() override {
        CHIDDENLITERAL(0);
        hidden::refuseGrowthForTesting(false);
        hidden::releaseGrownTablesForTesting();
        hidden::releaseMendedRoomForTesting();
    }
};

bool isPermutationOf(std::vector<int16_t> a, std::vector<int16_t> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// What a pass over nestedClusters() gives when the graph can take `budget` edges:
// every cluster whose constraints all fit comes back reversed, those after the one
// cut short come back as given, and the one cut short as some order of itself.
void expectClusters(const std::vector<int16_t> &got, int polygons, int perCluster, long budget) {
    long before = 0;
    for (int start = 0; start < polygons; start += perCluster) {
        const int size = std::min(perCluster, polygons - start);
        const long pairs = long{size} * (size - 1) / 2;
        std::vector<int16_t> given(size), block(got.begin() + start, got.begin() + start + size);
        for (int k = 0; k < size; ++k) given[k] = static_cast<int16_t>(start + k);
        if (before + pairs <= budget) {
            std::reverse(given.begin(), given.end());
            ASSERT_EQ(block, given) << "cluster from " << start;
        } else if (before >= budget) {
            ASSERT_EQ(block, given) << "cluster from " << start;
        } else {
            ASSERT_TRUE(isPermutationOf(block, given)) << "cluster from " << start;
        }
        before += pairs;
    }
}

// The order graph's limits hold for the literal order, which sorts through it.
TEST_F(Scenes, ListsAtAndPastTheFixedTables) {
    CHIDDENLITERAL(-1);
    struct Case {
        const char *name;
        int polygons, perCluster;
        bool refuseGrowth;
        long budget;  // constraints the graph can hold
    } cases[] = {
        {"last index 2255 in the fixed tables", 2256, 4, true, hidden::kEdgeCapacity},
        {"last index 2256 grows the node tables", 2257, 4, false, hidden::kMaxEdges},
        {"last index 2256 refused: the order given", 2257, 4, true, 0},
        {"last index 5000", 5001, 4, false, hidden::kMaxEdges},
        {"8700 constraints grow the edge tables", 600, 30, false, hidden::kMaxEdges},
        {"8700 constraints refused: the first 6768 kept", 600, 30, true, hidden::kEdgeCapacity},
        {"34800 constraints: those past 32768 dropped", 2400, 30, false, hidden::kMaxEdges},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hidden::releaseGrownTablesForTesting();
        hidden::refuseGrowthForTesting(c.refuseGrowth);
        const Scene scene = nestedClusters(c.polygons, c.perCluster);
        HostPass pass(scene, identityList(c.polygons));
        const std::vector<int16_t> got = pass.run(static_cast<int16_t>(c.polygons - 1));
        EXPECT_EQ(pass.result, c.polygons);
        expectClusters(got, c.polygons, c.perCluster, c.budget);
    }
}

TEST_F(Scenes, GeneratedScenesComeBackAsPermutationsHonouringTheirConstraints) {
    CHIDDENLITERAL(-1);
    int constraints = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const Scene scene = randomScene(rng, 90);
        const std::vector<int16_t> given = depthSorted(scene);
        HostPass pass(scene, given);
        const int16_t perspective = seed % 2 ? -1 : 0;
        const std::vector<int16_t> got = pass.run(static_cast<int16_t>(given.size() - 1), perspective, 0, 0, -800);

        ASSERT_TRUE(isPermutationOf(got, given));
        EXPECT_TRUE(std::equal(scene.polygons.begin(), scene.polygons.end(), pass.polygons.data(),
                               [](const PolygonRecord &a, const PolygonRecord &b) {
                                   return std::memcmp(&a, &b, sizeof a) == 0;
                               }));
        // The pass's edges are still in the graph: owner j goes before target i.
        std::vector<int> position(scene.polygons.size());
        for (size_t k = 0; k < got.size(); ++k) position[got[k]] = static_cast<int>(k);
        const GraphTables g = hidden::graphTables();
        for (size_t j = 0; j < given.size(); ++j) {
            EXPECT_EQ(g.waitCount[j], -2);
            for (int e = g.firstEdge[j]; e != -1; e = g.edgeNext[e], ++constraints)
                ASSERT_LT(position[given[j]], position[given[g.edgeTarget[e]]]);
        }
    }
    EXPECT_GT(constraints, 0) << "the scenes should exercise the comparison";
}

// Coordinates over the whole 16-bit range, extents that need not match them, any
// vertex count and any eye: the 32-bit arithmetic wraps as it should, no division
// traps, and the list still comes back as a permutation of itself.
TEST_F(Scenes, WildInputNeverFaults) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-3, 3), last(-1, 6), pick(0, 3);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        Scene scene;
        for (int n = 0; n < 40; ++n) {
            std::vector<Corner> corners;
            const int count = std::max(1, last(rng) + 1);
            const bool extreme = pick(rng) == 0;
            for (int k = 0; k < count; ++k) {
                auto coordinate = [&] { return static_cast<int16_t>(extreme ? any(rng) : any(rng) / 64); };
                corners.push_back({coordinate(), coordinate(), coordinate()});
            }
            scene.add(corners);
            PolygonRecord &p = scene.polygons.back();
            if (pick(rng) == 0) {  // extents left stale
                p.minX = static_cast<int16_t>(any(rng)), p.maxX = static_cast<int16_t>(any(rng));
                p.minZ = static_cast<int16_t>(any(rng)), p.maxY = static_cast<int16_t>(any(rng));
            }
        }
        const std::vector<int16_t> given = identityList(40);
        HostPass pass(scene, given);
        const int16_t perspective = pick(rng) == 0 ? 0 : -1;
        const int16_t eyeZ = static_cast<int16_t>(pick(rng) == 0 ? small(rng) : any(rng));
        const std::vector<int16_t> got = pass.run(39, perspective, static_cast<int16_t>(any(rng)),
                                                  static_cast<int16_t>(any(rng)), eyeZ);
        ASSERT_TRUE(isPermutationOf(got, given));
    }
}

}  // namespace
}  // namespace voxira::test
