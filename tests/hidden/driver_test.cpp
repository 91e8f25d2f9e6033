// driver_test.cpp: planes, the pair tests of the pass, and the order it writes back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

std::vector<Corner> square(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z) {
    return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
}

TEST(Plane, NewellNormalLengthAndDistance) {
    Scene scene;
    scene.add(square(0, 0, 100, 100, 100));
    const hidden::Plane p = scene.plane(0);
    EXPECT_EQ(p.nx, 0);
    EXPECT_EQ(p.ny, 0);
    EXPECT_EQ(p.nz, -20000);
    EXPECT_EQ(p.length, 20000);
    EXPECT_EQ(hidden::scaledDistance<hidden::Literal32>(p, 50, 50, 150), -50);  // behind
    EXPECT_EQ(hidden::scaledDistance<hidden::Literal32>(p, 50, 50, 95), 5);     // in front, within tolerance

    Scene line;  // collinear vertices have no plane
    line.add({{0, 0, 0}, {10, 10, 10}, {20, 20, 20}});
    EXPECT_EQ(line.plane(0).length, 0);
}

// 951² + 1312² + 4152² = 19,864,849 = 4457², but single precision holds the sum as
// 19,864,848, whose root truncates to 4456. A point at dot -49,025 is then 11
// units behind (it qualifies), not 10.
TEST(Plane, TheSumOfSquaresIsHeldInSinglePrecision) {
    EXPECT_EQ(hidden::planeLength(-951, -1312, -4152), 4456);
    const hidden::Plane p{-951, -1312, -4152, 0, 0, 0, hidden::planeLength(-951, -1312, -4152)};
    EXPECT_EQ(hidden::scaledDistance<hidden::Literal32>(p, 15, 17, 3), -11);
}

TEST(Hidden, EmptyAndSingleLists) {
    Scene scene;
    scene.add(square(0, 0, 100, 100, 100));
    HostPass empty(scene, {0});
    empty.list[0] = 42;
    empty.run(-1);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.list[0], 42);

    HostPass single(scene, {0});
    EXPECT_EQ(single.run(0), (std::vector<int16_t>{0}));
    EXPECT_EQ(single.result, 1);
}

// A sloping polygon S (depth 100 to 300 along x) and a small square T at depth 250
// in front of S's far end. The depth sort puts T first (key 257 against 109); T's
// box lies within S's, its centroid in S's fan, and S's plane is deeper there.
TEST(Hidden, ASlopingPolygonBehindASmallOneComesFirst) {
    Scene scene;
    const int16_t S = scene.add({{0, 0, 100}, {0, 200, 100}, {200, 200, 300}, {200, 0, 300}});
    const int16_t T = scene.add(square(170, 90, 190, 110, 250));
    EXPECT_EQ(ordered(scene, {T, S}), (std::vector<int16_t>{S, T}));
    EXPECT_EQ(ordered(scene, {S, T}), (std::vector<int16_t>{S, T}));
}

// P is the square (0..100, depth 100); Q a tilted triangle inside it whose two near
// corners lie `behind` units behind P's plane and whose far corner is at depth 90.
// At 11 the pair reaches the comparison and Q (deeper at its centroid) goes first.
Scene tiltedInside(int16_t behind) {
    Scene scene;
    scene.add(square(0, 0, 100, 100, 100));
    const int16_t z = static_cast<int16_t>(100 + behind);
    scene.add({{40, 40, z}, {40, 60, z}, {60, 60, 90}});
    return scene;
}

TEST(Hidden, AVertexMustLieMoreThanTheToleranceBehind) {
    EXPECT_EQ(ordered(tiltedInside(11), {0, 1}), (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(ordered(tiltedInside(10), {0, 1}), (std::vector<int16_t>{0, 1}));
}

TEST(Hidden, PolygonsWithoutAPlaneTakePartInNoConstraint) {
    // Q's corners lie on one line in space (Newell normal 0), though by its mean
    // depth, 102, it would lie behind P at its centroid.
    Scene scene;
    scene.add(square(0, 0, 100, 100, 100));
    scene.add({{30, 40, 113}, {40, 45, 107}, {50, 50, 101}, {70, 60, 89}});
    EXPECT_EQ(ordered(scene, {0, 1}), (std::vector<int16_t>{0, 1}));
}

// The pair of tiltedInside(11) records a constraint; the extents read by the first
// tests are the records' fields, so changing only them shows where each test ends
// the pair.
TEST(Hidden, ExtentTestsComeFirstWithTheirTolerance) {
    struct Case {
        const char *name;
        std::function<void(PolygonRecord &p, PolygonRecord &q)> change;
        bool constrained;
    } cases[] = {
        {"as measured", [](PolygonRecord &, PolygonRecord &) {}, true},
        {"P 100..115 ends 5 short of Q 110..200",
         [](PolygonRecord &p, PolygonRecord &q) { p.minZ = 100, p.maxZ = 115, q.minZ = 110, q.maxZ = 200; },
         false},
        {"P 0..100 and Q 50..55 share 5 units but pass",
         [](PolygonRecord &p, PolygonRecord &q) { p.minZ = 0, p.maxZ = 100, q.minZ = 50, q.maxZ = 55; }, true},
        {"Q's far end exactly 10 past P's near end", [](PolygonRecord &p, PolygonRecord &q) { p.minZ = q.maxZ - 10; },
         true},
        {"Q's far end 9 past P's near end", [](PolygonRecord &p, PolygonRecord &q) { p.minZ = q.maxZ - 9; }, false},
        {"x: P's right end 9 past Q's left", [](PolygonRecord &p, PolygonRecord &q) { q.minX = p.maxX - 9; }, false},
        {"x: P's right end 10 past Q's left", [](PolygonRecord &p, PolygonRecord &q) { q.minX = p.maxX - 10; },
         true},
        {"y: P's top 9 past Q's bottom", [](PolygonRecord &p, PolygonRecord &q) { q.minY = p.maxY - 9; }, false},
        {"y: P's top 10 past Q's bottom", [](PolygonRecord &p, PolygonRecord &q) { q.minY = p.maxY - 10; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = tiltedInside(11);
        c.change(scene.polygons[0], scene.polygons[1]);
        const std::vector<int16_t> want = c.constrained ? std::vector<int16_t>{1, 0} : std::vector<int16_t>{0, 1};
        EXPECT_EQ(ordered(scene, {0, 1}), want);
    }
}

// A later polygon can move before an earlier one it has no constraint with: with
// Q3 and Q2 both to be painted before P0, the pass gives 1, 2, 3, 0.
TEST(Hidden, ThePaintingOrderIsTheSortsNotTheListsWhereUnconstrained) {
    Scene scene;
    scene.add(square(0, 0, 100, 100, 100));                   // 0: large, near
    scene.add(square(1000, 1000, 1100, 1100, 100));           // 1: elsewhere
    scene.add({{10, 10, 111}, {10, 30, 111}, {30, 30, 90}});  // 2: inside 0, behind it
    scene.add({{60, 60, 111}, {60, 80, 111}, {80, 80, 90}});  // 3: inside 0, behind it
    EXPECT_EQ(ordered(scene, {0, 1, 2, 3}), (std::vector<int16_t>{1, 2, 3, 0}));
}

}  // namespace
}  // namespace voxira::test
