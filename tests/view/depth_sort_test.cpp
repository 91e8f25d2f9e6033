// depth_sort_test.cpp: the heap sort's order, its exact tie order and the 16-bit depth key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "support/guarded.h"
#include "view/view.h"
#include "voxira/voxira1.h"

using voxira::test::Guarded;

namespace {

using Sort = void (*)(const PolygonRecord *, int16_t *, int16_t);

// A polygon whose depth key is minZ + (maxZ >> 5); maxZ 0 makes the key minZ.
PolygonRecord depth(int16_t minZ, int16_t maxZ = 0) {
    PolygonRecord p{};
    p.minZ = minZ;
    p.maxZ = maxZ;
    return p;
}

std::vector<int16_t> sorted(Sort sort, const std::vector<PolygonRecord> &polygons,
                            std::vector<int16_t> list) {
    Guarded<int16_t> guarded(list.size());
    std::copy(list.begin(), list.end(), guarded.data());
    sort(polygons.data(), guarded.data(), static_cast<int16_t>(list.size() - 1));
    EXPECT_TRUE(guarded.intact());
    return {guarded.data(), guarded.data() + guarded.size()};
}

class DepthSort : public ::testing::TestWithParam<Sort> {};

TEST_P(DepthSort, PinnedOrders) {
    struct Case {
        const char *name;
        std::vector<PolygonRecord> polygons;
        std::vector<int16_t> list, expected;
    };
    const std::vector<Case> cases = {
        {"single entry stays", {depth(5)}, {0}, {0}},
        {"ascending keys come out reversed", {depth(1), depth(2), depth(3)}, {0, 1, 2}, {2, 1, 0}},
        // The heap's tie order: equal keys are not kept in list order.
        {"four equal keys", {depth(7), depth(7), depth(7), depth(7)}, {0, 1, 2, 3}, {1, 2, 3, 0}},
        {"repeated keys 3,1,3,2,3", {depth(3), depth(1), depth(3), depth(2), depth(3)},
         {0, 1, 2, 3, 4}, {4, 2, 0, 3, 1}},
        // Two children with equal keys: the left one moves up.
        {"tied siblings, left child first", {depth(1), depth(0), depth(0)}, {0, 1, 2}, {0, 2, 1}},
        // minZ 100 both; maxZ 160 gives 105, maxZ 130 gives 104.
        {"farthest point separates equal nearest", {depth(100, 130), depth(100, 160)}, {0, 1}, {1, 0}},
        // maxZ -1 adds -1 and -33 adds -2: the shift floors. Truncated, each pair
        // would tie, and a tied pair of two comes out swapped.
        {"maxZ -1 adds -1", {depth(9, 32), depth(10, -1)}, {0, 1}, {0, 1}},
        {"maxZ -33 adds -2", {depth(8, 32), depth(10, -33)}, {0, 1}, {0, 1}},
        {"a tied pair swaps", {depth(9, 32), depth(10, 0)}, {0, 1}, {1, 0}},
        // 32767 + (32 >> 5) wraps to -32768 in 16 bits: the nearest of all.
        {"key wraps in 16 bits", {depth(32767, 32), depth(0), depth(-5)}, {0, 1, 2}, {1, 2, 0}},
        // Polygon numbers in the list need not be in order or dense.
        {"list names any polygons", {depth(1), depth(50), depth(9), depth(20)}, {3, 0, 2}, {3, 2, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(GetParam(), c.polygons, c.list), c.expected);
    }
}

TEST_P(DepthSort, EmptyListIsUntouched) {
    const std::vector<PolygonRecord> polygons = {depth(1)};
    Guarded<int16_t> list(1, 42);
    GetParam()(polygons.data(), list.data(), -1);
    EXPECT_EQ(list[0], 42);
    EXPECT_TRUE(list.intact());
}

// Seeded sweep: any list comes out as a permutation of itself with keys descending.
// Few distinct keys, so ties are common. Rerun one seed with --gtest_filter.
TEST_P(DepthSort, SweepGivesDescendingPermutation) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        const int polygonCount = 1 + static_cast<int>(random() % 60);
        std::vector<PolygonRecord> polygons;
        for (int i = 0; i < polygonCount; ++i)
            polygons.push_back(depth(static_cast<int16_t>(random() % 9) - 4,
                                     static_cast<int16_t>(random() % 200) - 100));
        std::vector<int16_t> list(1 + random() % polygonCount);
        for (int16_t &entry : list) entry = static_cast<int16_t>(random() % polygonCount);
        const std::vector<int16_t> out = sorted(GetParam(), polygons, list);

        SCOPED_TRACE(seed);
        auto key = [&](int16_t p) { return polygons[p].minZ + (polygons[p].maxZ >> 5); };
        for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(key(out[i - 1]), key(out[i]));
        std::vector<int16_t> a = list, b = out;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b);
    }
}

INSTANTIATE_TEST_SUITE_P(BothNames, DepthSort,
                         ::testing::Values(&CVIEWPOLYZSORTHEAP, &CCVIEWPOLYZSORTHEAP),
                         [](const auto &row) {
                             return std::string(row.index == 0 ? "Heap" : "HeapC");
                         });

}  // namespace

// Each fast sort against the reference that reads every key from its record: the same
// heap steps must give the same list, ties and all, from tiny lists to the longest a
// 16-bit index names, with keys that wrap and polygons named twice. The export takes the
// packed words up to 8192 entries and the keys alone beyond; each is also run alone.
namespace {

void depthSortPackedOnly(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    ASSERT_TRUE(voxira::view::depthSortPacked(polygons, list, listLast));
}

struct FastSort {
    const char *name;
    Sort sort;
    int longest;
};
void PrintTo(const FastSort &s, std::ostream *os) { *os << s.name; }

class DepthSortFast : public ::testing::TestWithParam<FastSort> {};

TEST_P(DepthSortFast, SameListAsPlainSort) {
    // 15 and 16 are where a sift first takes three levels in one step; lengths either
    // side of a power of two change which level lacks children.
    const int lengths[] = {1, 2, 3, 7, 14, 15, 16, 17, 31, 64, 255, 256, 257, 1000, 4095, 4096, 4097, 8191, 8192,
                           8193, 9800, 29928, 32768};
    uint32_t seed = 0;
    for (int length : lengths) {
        if (length > GetParam().longest) continue;
        for (int spread : {3, 40, 65536}) {
            std::mt19937 random(++seed);
            std::vector<PolygonRecord> polygons(std::min(length, 32768));
            for (PolygonRecord &p : polygons) {
                p.minZ = static_cast<int16_t>(static_cast<int>(random() % static_cast<uint32_t>(spread)) - spread / 2);
                p.maxZ = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
            }
            std::vector<int16_t> list(static_cast<std::size_t>(length));
            for (int16_t &entry : list) entry = static_cast<int16_t>(random() % polygons.size());
            std::vector<int16_t> plain = list;
            voxira::view::depthSortPlain(polygons.data(), plain.data(), static_cast<int16_t>(length - 1));
            SCOPED_TRACE(testing::Message() << "length " << length << ", spread " << spread);
            EXPECT_EQ(sorted(GetParam().sort, polygons, list), plain);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, DepthSortFast,
                         ::testing::Values(FastSort{"Export", &CVIEWPOLYZSORTHEAP, 32768},
                                           FastSort{"Keyed", &voxira::view::depthSortKeyed, 32768},
                                           FastSort{"Packed", &depthSortPackedOnly, 8192}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(DepthSortPacked, DeclinesLongerLists) {
    std::vector<PolygonRecord> polygons(1);
    Guarded<int16_t> list(8193, 0);
    EXPECT_FALSE(voxira::view::depthSortPacked(polygons.data(), list.data(), 8192));
    EXPECT_TRUE(list.intact());
}

}  // namespace
