// mended_test.cpp: the mended order (every pair verdict kept, products formed wide)
// against the literal one the host may declare.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "scene.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

class Mended : public ::testing::Test {
protected:
    void TearDown() override {
        CHIDDENLITERAL(0);
        hidden::refuseGrowthForTesting(false);
        hidden::releaseMendedRoomForTesting();
        hidden::releaseGrownTablesForTesting();
    }
};

// Three polygons that do not all touch, parallel view: C slopes from depth 100 to
// 300, A (depth 250) lies over C's deep end, B (depth 200) over A's right half and
// clear of C. The depth sort gives A, B, C. The literal pass records only "C before
// A" and holds A back past B, painting A over the nearer B; keeping "A before B"
// too gives C, A, B.
Scene threePolygons() {
    Scene scene;
    scene.add({{0, 0, 100}, {0, 100, 100}, {100, 100, 300}, {100, 0, 300}});    // 0: C
    scene.add({{90, 40, 250}, {90, 60, 250}, {130, 60, 250}, {130, 40, 250}});  // 1: A
    scene.add({{110, 45, 200}, {110, 55, 200}, {150, 55, 200}, {150, 45, 200}});  // 2: B
    return scene;
}

TEST_F(Mended, APolygonIsNotCarriedPastOneItWasFoundInOrderWith) {
    const Scene scene = threePolygons();
    EXPECT_EQ(ordered(scene, {1, 2, 0}), (std::vector<int16_t>{0, 1, 2}));
    CHIDDENLITERAL(-1);
    EXPECT_EQ(ordered(scene, {1, 2, 0}), (std::vector<int16_t>{2, 0, 1}));
}

TEST_F(Mended, NestedClustersComeBackReversedAtAnySize) {
    struct Case {
        const char *name;
        int polygons, perCluster;
    } cases[] = {
        {"within the fixed room", 600, 4},
        {"past the fixed room", 5001, 4},
        {"34800 verdicts, past the old edge table", 2400, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Scene scene = nestedClusters(c.polygons, c.perCluster);
        const std::vector<int16_t> got = ordered(scene, identityList(c.polygons));
        for (int start = 0; start < c.polygons; start += c.perCluster) {
            const int size = std::min(c.perCluster, c.polygons - start);
            for (int k = 0; k < size; ++k) ASSERT_EQ(got[start + k], start + size - 1 - k) << "cluster " << start;
        }
    }
}

TEST_F(Mended, RefusedMemoryGivesTheListBackAsGiven) {
    hidden::releaseMendedRoomForTesting();
    hidden::refuseGrowthForTesting(true);
    const Scene scene = nestedClusters(5001, 4);
    EXPECT_EQ(ordered(scene, identityList(5001)), identityList(5001));
}

// The three polygons above beside a stack of 6000 squares that all overlap one
// another: 18 million overlapping pairs, past the most a pass judges. The pass gives
// the whole list back as given, the three as the depth sort left them, instead of
// asking for gigabytes of working room.
TEST_F(Mended, MoreOverlappingPairsThanItJudgesGiveTheListBackAsGiven) {
    constexpr int kSquares = 6000;
    static_assert(std::int64_t{kSquares} * (kSquares - 1) / 2 > VOXIRA_ORDER_MAX_PAIRS);
    Scene scene = threePolygons();
    std::vector<int16_t> list{1, 2, 0};
    for (int n = 0; n < kSquares; ++n) {
        const auto z = static_cast<int16_t>(8000 - n);
        list.push_back(scene.add({{1000, 0, z}, {1000, 100, z}, {1100, 100, z}, {1100, 0, z}}));
    }
    EXPECT_EQ(ordered(scene, list), list);
}

// Permutations, the same for the same input, and the list as given wherever the
// literal pass (the same tests) found no pair out of order.
TEST_F(Mended, GeneratedScenesArePermutationsAndDeterministic) {
    int reordered = 0, untouched = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const Scene scene = randomScene(rng, 90, seed % 3 ? 150 : 1500);
        std::vector<int16_t> given(scene.polygons.size());
        for (size_t k = 0; k < given.size(); ++k) given[k] = static_cast<int16_t>(k);
        std::stable_sort(given.begin(), given.end(), [&](int16_t a, int16_t b) {
            return scene.polygons[a].maxZ > scene.polygons[b].maxZ;
        });
        const int16_t perspective = seed % 2 ? -1 : 0;
        const std::vector<int16_t> got = ordered(scene, given, perspective, -800);
        EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), given.begin()));
        EXPECT_EQ(ordered(scene, given, perspective, -800), got);
        CHIDDENLITERAL(-1);
        const std::vector<int16_t> literal = ordered(scene, given, perspective, -800);
        CHIDDENLITERAL(0);
        if (literal == given) {
            EXPECT_EQ(got, given);
            ++untouched;
        } else {
            ++reordered;
        }
    }
    EXPECT_GT(reordered, 0);
    EXPECT_GT(untouched, 0);
}

// The verdict sort: the earliest ready position goes next; a cycle is broken at
// its earliest position.
TEST_F(Mended, TheSortKeepsEveryVerdictAndBreaksCyclesAtTheEarliest) {
    using V = hidden::Verdict;
    struct Case {
        const char *name;
        std::vector<V> verdicts;
        std::vector<int16_t> want;  // positions 0..3 hold polygons 10..13
    } cases[] = {
        {"no verdicts", {}, {10, 11, 12, 13}},
        {"one later first", {{2, 0}}, {11, 12, 10, 13}},
        {"later first, then in order", {{2, 0}, {0, 1}}, {12, 10, 11, 13}},
        {"a chain", {{3, 2}, {2, 1}, {1, 0}}, {13, 12, 11, 10}},
        {"a cycle of three", {{0, 1}, {1, 2}, {2, 0}}, {13, 10, 11, 12}},
        {"a cycle behind a verdict", {{3, 1}, {1, 2}, {2, 1}}, {10, 13, 11, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> list{10, 11, 12, 13};
        ASSERT_TRUE(hidden::sortByVerdicts(list.data(), 3, c.verdicts.data(), c.verdicts.size()));
        EXPECT_EQ(list, c.want);
    }
}

// Where no 32-bit product wraps, the wide products give the literal results; where
// one does, the wide one still finds the crossing.
TEST_F(Mended, WideProductsAreTheLiteralOnesWhereThoseDoNotWrap) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> c(-3000, 3000);
    auto coord = [&] { return static_cast<int16_t>(c(rng)); };
    for (int round = 0; round < 4000; ++round) {
        const int16_t e[8] = {coord(), coord(), coord(), coord(), coord(), coord(), coord(), coord()};
        int16_t crosses[2];
        int32_t x[2] = {1, 1}, y[2] = {2, 2};
        for (int wide = 0; wide < 2; ++wide)
            hidden::overlapOf(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], std::max(e[0], e[2]),
                              std::min(e[0], e[2]), std::max(e[4], e[6]), std::min(e[4], e[6]), &crosses[wide],
                              &x[wide], &y[wide], wide == 1);
        ASSERT_EQ(crosses[0], crosses[1]);
        ASSERT_EQ(x[0], x[1]);
        ASSERT_EQ(y[0], y[1]);
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 r(seed);
        const Scene scene = randomScene(r, 60, 150);
        for (size_t p = 0; p < scene.polygons.size(); ++p) {
            const hidden::Plane a = hidden::polygonPlane<hidden::Literal32>(scene.polygons[p], scene.view.data());
            const hidden::Plane b = hidden::polygonPlane<hidden::Wide64>(scene.polygons[p], scene.view.data());
            ASSERT_EQ(a.nx, b.nx);
            ASSERT_EQ(a.ny, b.ny);
            ASSERT_EQ(a.nz, b.nz);
            ASSERT_EQ(a.length, b.length);
            for (size_t q = p + 1; q < scene.polygons.size(); ++q) {
                const PolygonRecord &pp = scene.polygons[p], &qq = scene.polygons[q];
                const hidden::PairFacts f{pp.maxX, pp.minX, pp.maxY, pp.minY, qq.maxX, qq.minX, qq.maxY, qq.minY,
                                          a.nx,    a.ny,    a.nz,    0,       0,       -1,      };
                for (int16_t perspective : {int16_t{0}, int16_t{-1}}) {
                    int16_t narrow = 5, wide = 5;
                    hidden::compareSides(scene.polygons.data(), scene.view.data(), int16_t(p), int16_t(q), &narrow,
                                         f, perspective, 0, 0, -800, false);
                    hidden::compareSides(scene.polygons.data(), scene.view.data(), int16_t(p), int16_t(q), &wide, f,
                                         perspective, 0, 0, -800, true);
                    ASSERT_EQ(narrow, wide) << p << " " << q;
                }
            }
        }
    }

    // Two diagonals across the whole range: dx1 * dy2 alone is 3.6e9.
    {
        int16_t crosses = 0;
        int32_t x = 7, y = 7;
        hidden::overlapOf(-30000, -30000, 30000, 30000, -30000, 30000, 30000, -30000, 30000, -30000, 30000, -30000,
                          &crosses, &x, &y, true);
        EXPECT_EQ(crosses, -1);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
}

}  // namespace
}  // namespace voxira::test
