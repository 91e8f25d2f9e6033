// extents_test.cpp: per-polygon extents, storing them for a list, and window clipping.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

#include "support/guarded.h"
#include "voxira/voxira1.h"

using voxira::test::Guarded;

namespace {

// Vertex 0 lies far outside everything: slots after `last` name it, so a walk that
// reads a stale slot shows at once.
constexpr int16_t kStale = 0;

// Every slot is filled with the stale vertex before the used ones are overwritten, so slots past
// `last` never hold a harmless number. The list needs at least one vertex and no more than the
// record has slots; nothing here checks that.
PolygonRecord polygon(std::initializer_list<int16_t> vertices) {
    PolygonRecord p{};
    p.last = static_cast<int16_t>(vertices.size() - 1);
    for (int16_t &slot : p.vertex) slot = kStale;
    int k = 0;
    for (int16_t v : vertices) p.vertex[k++] = v;
    return p;
}

// Vertices 1 to 3 span x -3..9, y -40..20 and z -7..100, the figures the tests below expect.
// Reading vertex 0 as well would turn min x and min z into -30000 and max y into 30000.
std::vector<VertexRecord> triangleView() {
    return {
        {-30000, 30000, -30000, 0, 0, 0},  // stale
        {5, 20, -7, 0, 0, 0},
        {-3, -40, 100, 0, 0, 0},
        {9, 0, 3, 0, 0, 0},
    };
}

using Extent = int16_t (*)(const PolygonRecord *, const VertexRecord *);

TEST(Extents, EachCoordinateOverTheUsedSlotsOnly) {
    const std::vector<VertexRecord> view = triangleView();
    const PolygonRecord triangle = polygon({1, 2, 3});
    struct Case {
        const char *name;
        Extent extent;
        int expected;
    };
    const Case cases[] = {
        {"min x", CVIEWPOLYFINDMINX, -3}, {"max x", CVIEWPOLYFINDMAXX, 9},
        {"min y", CVIEWPOLYFINDMINY, -40}, {"max y", CVIEWPOLYFINDMAXY, 20},
        {"min z", CVIEWPOLYFINDMINZ, -7}, {"max z", CVIEWPOLYFINDMAXZ, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.extent(&triangle, view.data()), c.expected);
    }
}

TEST(Extents, SeventhSlotCounts) {
    // A heptagon whose extremes all sit in its last slot.
    std::vector<VertexRecord> view(8, VertexRecord{0, 0, 0, 0, 0, 0});
    // Each value here beats the zeros of the other vertices in one direction only: -500 lowers min
    // x but cannot raise max x, which therefore stays 0.
    view[7] = VertexRecord{-500, 600, -700, 0, 0, 0};
    const PolygonRecord p = polygon({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(CVIEWPOLYFINDMINX(&p, view.data()), -500);
    EXPECT_EQ(CVIEWPOLYFINDMAXY(&p, view.data()), 600);
    EXPECT_EQ(CVIEWPOLYFINDMINZ(&p, view.data()), -700);
    EXPECT_EQ(CVIEWPOLYFINDMAXX(&p, view.data()), 0);
}

TEST(PolyMaxMin, StoresSixExtentsIntoListedRecordsOnly) {
    std::vector<VertexRecord> view = triangleView();
    Guarded<PolygonRecord> polygons(3);
    for (int i = 0; i < 3; ++i) {
        polygons[i] = polygon({1, 2, 3});
        // 111 equals none of the triangle's six extents, so a field that still holds it was not
        // written.
        polygons[i].minZ = polygons[i].maxZ = polygons[i].minX = 111;
        polygons[i].maxX = polygons[i].minY = polygons[i].maxY = 111;
    }
    // Polygon 1 is left out and the others are listed out of order, so records must be reached
    // through the list and not by counting up. The call takes the last index, 1, for these two
    // entries.
    const int16_t list[] = {2, 0};
    CPOLYMAXMIN(polygons.data(), view.data(), list, 1);
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(polygons[i].minZ, -7);
        EXPECT_EQ(polygons[i].maxZ, 100);
        EXPECT_EQ(polygons[i].minX, -3);
        EXPECT_EQ(polygons[i].maxX, 9);
        EXPECT_EQ(polygons[i].minY, -40);
        EXPECT_EQ(polygons[i].maxY, 20);
    }
    EXPECT_EQ(polygons[1].minZ, 111);
    EXPECT_EQ(polygons[1].maxY, 111);

    // An empty list writes nothing.
    polygons[0].minZ = 111;
    // Last index -1 means no entries. The marker had to be put back first, because the earlier
    // call left -7 in this field.
    CPOLYMAXMIN(polygons.data(), view.data(), list, -1);
    EXPECT_EQ(polygons[0].minZ, 111);
    EXPECT_TRUE(polygons.intact());
}

// One polygon per case: a triangle spanning a box, against the window -160..160
// by -100..100. Its stored extents claim it sits mid-window, which must not count.
struct Box {
    int16_t minX, maxX, minY, maxY;
};

// Three corners are enough to reach all four sides of the box: vertex 0 gives both minimums,
// vertex 1 the maximum x and vertex 2 the maximum y. The list holds one entry, so its last index
// stays 0 when the polygon is kept and becomes -1 when it is dropped.
bool keptByWindow(Box b) {
    const VertexRecord view[] = {{b.minX, b.minY, 0, 0, 0, 0},
                                 {b.maxX, b.minY, 0, 0, 0, 0},
                                 {b.minX, b.maxY, 0, 0, 0, 0}};
    PolygonRecord p = polygon({2, 0, 1});
    // Zeros lie inside the window, so a clip that trusted the stored extents would keep every box
    // and fail the cases that expect a drop.
    p.minX = p.maxX = p.minY = p.maxY = 0;
    Guarded<int16_t> list(1, 0);
    int16_t last = 0;
    const int16_t result = CCLIPPING(&p, view, list.data(), &last, -160, 160, -100, 100);
    EXPECT_EQ(result, last);
    EXPECT_TRUE(list.intact());
    return last == 0;
}

TEST(Clipping, StrictOnEveryEdge) {
    struct Case {
        const char *name;
        Box box;
        bool kept;
    };
    // A box is kept when maxX > left, minX < right, maxY > bottom and minY < top, all strict.
    // Minimum x 160 fails 160 < 160 and is dropped, while maximum x -159 passes -159 > -160. The
    // box covering the window has no corner inside it, yet its extents overlap, so it is kept.
    const Case cases[] = {
        {"crosses the right edge", {150, 170, 0, 10}, true},
        {"touches the right edge", {160, 170, 0, 10}, false},
        {"touches the left edge", {-170, -160, 0, 10}, false},
        {"just inside the left edge", {-170, -159, 0, 10}, true},
        {"touches the top edge", {0, 10, 100, 120}, false},
        {"touches the bottom edge", {0, 10, -120, -100}, false},
        {"just inside the bottom edge", {0, 10, -120, -99}, true},
        {"covers the whole window", {-200, 200, -300, 300}, true},
        {"left of the window", {-400, -300, 0, 10}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keptByWindow(c.box), c.kept);
    }
}

TEST(Clipping, CompactsInPlaceKeepingOrder) {
    // Polygons 2, 4, 7 over a small view; only 7 lies outside (far right).
    const VertexRecord view[] = {{0, 0, 0, 0, 0, 0},   {10, 0, 0, 0, 0, 0},   {0, 10, 0, 0, 0, 0},
                                 {500, 0, 0, 0, 0, 0}, {510, 0, 0, 0, 0, 0}, {500, 10, 0, 0, 0, 0}};
    std::vector<PolygonRecord> polygons(8, polygon({0, 1, 2}));
    polygons[7] = polygon({3, 4, 5});
    Guarded<int16_t> list(3);
    list[0] = 4;
    list[1] = 7;
    list[2] = 2;
    int16_t last = 2;
    // Polygon 7 starts at x 500, beyond 160, and is dropped. Polygon 2 then moves from slot 2 to
    // slot 1, behind polygon 4, and the new last index is both returned and stored.
    EXPECT_EQ(CCLIPPING(polygons.data(), view, list.data(), &last, -160, 160, -100, 100), 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(list[0], 4);
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], 2);  // beyond the new last index: left as it was

    // Nothing inside: the last index becomes -1.
    list[0] = 7;
    last = 0;
    EXPECT_EQ(CCLIPPING(polygons.data(), view, list.data(), &last, -160, 160, -100, 100), -1);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(list[0], 7);

    // An empty list stays empty.
    last = -1;
    EXPECT_EQ(CCLIPPING(polygons.data(), view, list.data(), &last, -160, 160, -100, 100), -1);
    EXPECT_EQ(last, -1);
    EXPECT_TRUE(list.intact());
}

}  // namespace

namespace {

// The extents of a list, all six measured together, against each measured alone, and
// the window test against the same extents: values over the whole 16-bit range, every
// corner count, the view array's last record among the corners.
TEST(PolyMaxMin, AllSixTogetherMatchEachAlone) {
    std::mt19937 random(0x6e7e);
    // The remainder is made signed before 32768 is taken off, which gives exactly -32768..32767;
    // unsigned arithmetic would wrap below zero.
    auto any16 = [&] { return static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768); };
    for (int round = 0; round < 200; ++round) {
        Guarded<VertexRecord> view(64);
        for (std::size_t v = 0; v < view.size(); ++v) view[v] = {any16(), any16(), any16(), any16(), any16(), any16()};
        std::vector<PolygonRecord> polygons(50);
        std::vector<int16_t> list;
        for (PolygonRecord &p : polygons) {
            // `last` runs from 0 to 6, one to seven corners. The slots beyond it still get valid
            // vertex numbers, so reading too far stays inside the view and shows up as a wrong
            // extent.
            p.last = static_cast<int16_t>(random() % 7);
            for (int16_t &slot : p.vertex) slot = static_cast<int16_t>(random() % view.size());
            // The size before each push is the polygon's own number, so the list is 0 to 49 in
            // order. `expectedKept`, built by walking the records, therefore has the order
            // clipping must keep.
            list.push_back(static_cast<int16_t>(list.size()));
        }
        CPOLYMAXMIN(polygons.data(), view.data(), list.data(), static_cast<int16_t>(list.size() - 1));
        // The edges are not sorted, so left may exceed right. The four comparisons still give a
        // definite answer: with left 100 and right -100, a polygon spanning -200..200 is kept.
        const int16_t left = any16(), right = any16(), bottom = any16(), top = any16();
        std::vector<int16_t> expectedKept;
        for (const PolygonRecord &p : polygons) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", polygon " << (&p - polygons.data()));
            ASSERT_EQ(p.minX, CVIEWPOLYFINDMINX(&p, view.data()));
            ASSERT_EQ(p.maxX, CVIEWPOLYFINDMAXX(&p, view.data()));
            ASSERT_EQ(p.minY, CVIEWPOLYFINDMINY(&p, view.data()));
            ASSERT_EQ(p.maxY, CVIEWPOLYFINDMAXY(&p, view.data()));
            ASSERT_EQ(p.minZ, CVIEWPOLYFINDMINZ(&p, view.data()));
            ASSERT_EQ(p.maxZ, CVIEWPOLYFINDMAXZ(&p, view.data()));
            if (p.maxX > left && p.minX < right && p.maxY > bottom && p.minY < top)
                expectedKept.push_back(static_cast<int16_t>(&p - polygons.data()));
        }
        int16_t last = static_cast<int16_t>(list.size() - 1);
        CCLIPPING(polygons.data(), view.data(), list.data(), &last, left, right, bottom, top);
        // When nothing is kept `last` is -1, the range is empty and it compares equal to an empty
        // `expectedKept`.
        ASSERT_EQ(std::vector<int16_t>(list.begin(), list.begin() + last + 1), expectedKept) << "round " << round;
        ASSERT_TRUE(view.intact());
    }
}

}  // namespace
