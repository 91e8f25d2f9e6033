// compare_test.cpp: the pairwise verdict, by crossings of the outlines and by
// containment of one outline in the other.
#include <gtest/gtest.h>

#include <vector>

#include "scene.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

// The verdict for P = polygon 0 and Q = polygon 1, with their recorded extents and
// Newell normals, under a parallel projection.
int16_t verdict(const Scene &scene) {
    HostPass host(scene, {0, 1});
    const PolygonRecord &p = scene.polygons[0], &q = scene.polygons[1];
    const hidden::Plane pp = scene.plane(0), qp = scene.plane(1);
    int16_t qFirst = 77;
    CCOMPARESIDES(host.polygons.data(), host.view.data(), 0, 1, &qFirst, p.maxX, p.minX, p.maxY, p.minY,
                  q.maxX, q.minX, q.maxY, q.minY, int32_t(pp.nx), int32_t(pp.ny), int32_t(pp.nz), int32_t(qp.nx),
                  int32_t(qp.ny), int32_t(qp.nz), 0, 0, 0, -1000);
    EXPECT_TRUE(host.intact());
    return qFirst;
}

// Squares with y upward, corners in clockwise order from the lower left: they face
// the viewer.
std::vector<Corner> square(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z) {
    return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}};
}

Scene pair(const std::vector<Corner> &p, const std::vector<Corner> &q) {
    Scene scene;
    scene.add(p);
    scene.add(q);
    return scene;
}

TEST(Compare, TheFirstDecisiveCrossingSettlesThePair) {
    // Q is a strip across P at y 40..60 whose depth runs along x, so that it lies
    // behind P where it crosses P's left edge and in front where it crosses the
    // right one, or the other way round. P's left edge comes first.
    auto strip = [](int16_t depthAtLeft, int16_t depthAtRight) {
        return std::vector<Corner>{{-50, 40, depthAtLeft}, {-50, 60, depthAtLeft},
                                   {150, 60, depthAtRight}, {150, 40, depthAtRight}};
    };
    struct Case {
        const char *name;
        Scene scene;
        int16_t want;
    } cases[] = {
        {"behind P at the first crossing", pair(square(0, 0, 100, 100, 100), strip(200, 0)), -1},
        {"in front of P at the first crossing", pair(square(0, 0, 100, 100, 100), strip(0, 200)), 0},
        // Sharing the edge x = 100: every pair of edge boxes only touches, so the
        // crossing at the corner (100, 100) with Q far behind is never examined.
        {"outlines touching at box edges", pair(square(0, 0, 100, 100, 100), square(100, 0, 200, 100, 300)), 0},
        // Boxes overlap, the outlines neither cross nor nest.
        {"apart within overlapping boxes",
         pair({{0, 0, 100}, {0, 100, 100}, {100, 0, 100}}, {{150, 150, 300}, {150, 50, 300}, {50, 150, 300}}),
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.scene), c.want);
    }
}

TEST(Compare, ContainmentComparesThePlanesAtTheInnerCentroid) {
    const std::vector<Corner> lowerLeft200 = {{0, 0, 200}, {0, 100, 200}, {100, 0, 200}};
    const std::vector<Corner> lowerLeft100 = {{0, 0, 100}, {0, 100, 100}, {100, 0, 100}};
    struct Case {
        const char *name;
        Scene scene;
        int16_t want;
    } cases[] = {
        {"small Q inside P, deeper", pair(square(0, 0, 100, 100, 100), square(30, 40, 50, 60, 200)), -1},
        {"small Q inside P, nearer", pair(square(0, 0, 100, 100, 100), square(30, 40, 50, 60, 50)), 0},
        {"small P inside Q, Q deeper", pair(square(30, 40, 50, 60, 100), square(0, 0, 100, 100, 200)), -1},
        // Equal boxes make Q the inner polygon. Q's centroid (33, 33) lies in P's fan.
        {"equal boxes, Q's centroid inside P", pair(square(0, 0, 100, 100, 100), lowerLeft200), -1},
        // Q's centroid (50, 50) lies on P's hypotenuse, so outside P. P's centroid
        // would lie inside Q, but it is not tried.
        {"equal boxes, P's centroid never tried", pair(lowerLeft100, square(0, 0, 100, 100, 200)), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.scene), c.want);
    }
}

// P's fan around its last vertex splits it along a diagonal through (50, 50). A
// point on a fan edge's line counts as lying on its -1 side: inside a polygon that
// faces away (whose inside is -1), outside one that faces the viewer.
TEST(Compare, ACentroidOnAFanDiagonal) {
    const std::vector<Corner> facing = square(0, 0, 100, 100, 100);
    const std::vector<Corner> away = {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}};
    struct Case {
        const char *name;
        Scene scene;
        int16_t want;
    } cases[] = {
        {"on the diagonal of a facing polygon", pair(facing, square(40, 40, 60, 60, 200)), 0},
        {"one unit off it", pair(facing, square(41, 40, 61, 60, 200)), -1},
        {"on the diagonal of a polygon facing away", pair(away, square(40, 40, 60, 60, 200)), -1},
        // Q's mean is (-50.5, -49); the centroid floors to (-51, -49), on the
        // diagonal x + y = -100 of P.
        {"a floored centroid on the diagonal",
         pair(square(-100, -100, 0, 0, 100), square(-61, -59, -40, -39, 200)), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verdict(c.scene), c.want);
    }
}

// Q rises one unit across 2001 in x and in y; its centroid floors to (1100, 1100),
// half a unit short of its centre, where its plane lies at 20000.9995. Held in
// single precision each partial sum rounds up to a whole number, so Q's depth is
// 80004 / 4 = 20001, deeper than P's 20000; summed exactly it would be 20000.
TEST(Compare, ThePlaneDepthIsSummedInSinglePrecision) {
    const std::vector<Corner> q = {{100, 100, 20000}, {100, 2101, 20001}, {2101, 2101, 20002}, {2101, 100, 20001}};
    EXPECT_EQ(verdict(pair(square(0, 0, 2300, 2200, 20000), q)), -1);
}

// A plane seen edge-on has no depth at a point: its vertices' mean depth stands in.
TEST(Compare, AnEdgeOnPlaneTakesTheMeanDepth) {
    // Q is a sliver whose three vertices project onto one line inside P: Nz is 0.
    const std::vector<Corner> sliver = {{30, 40, 90}, {45, 50, 101}, {60, 60, 118}};
    Scene deeper = pair(square(0, 0, 100, 100, 100), sliver);  // mean 103
    EXPECT_EQ(deeper.plane(1).nz, 0);
    EXPECT_EQ(verdict(deeper), -1);
    const std::vector<Corner> nearer = {{30, 40, 90}, {45, 50, 101}, {60, 60, 106}};  // mean 99
    EXPECT_EQ(verdict(pair(square(0, 0, 100, 100, 100), nearer)), 0);
}

}  // namespace
}  // namespace voxira::test
