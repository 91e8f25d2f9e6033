// overlap_test.cpp: edge crossings and the depth comparison at a crossing.
#include <gtest/gtest.h>

#include <cstdint>

#include "scene.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

constexpr int32_t kUntouched = 0x5A5A5A5A;

struct Crossing {
    int16_t crosses;
    int32_t x, y;
};

Crossing overlap(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4,
                 int16_t y4) {
    Crossing c{77, kUntouched, kUntouched};
    COVERLAP(x1, y1, x2, y2, x3, y3, x4, y4, std::max(x1, x2), std::min(x1, x2), std::max(x3, x4),
             std::min(x3, x4), &c.crosses, &c.x, &c.y);
    return c;
}

TEST(Overlap, CrossingsInsideAndOutsideTheXRanges) {
    struct Case {
        const char *name;
        int16_t e[8];
        Crossing want;
    } cases[] = {
        {"diagonals of a square", {0, 0, 10, 10, 0, 10, 10, 0}, {-1, 5, 5}},
        {"parallel edges write nothing", {0, 0, 10, 10, 0, 5, 10, 15}, {0, kUntouched, kUntouched}},
        {"an edge of no length", {3, 3, 3, 3, 0, 10, 10, 0}, {0, kUntouched, kUntouched}},
        {"beyond the second edge's x range: x only", {0, 0, 10, 10, 20, 0, 30, -10}, {0, 10, kUntouched}},
        // The midpoint of the sloping edge is (5, 12): 25 >> 1 rounds down. The y
        // range of the vertical edge is not tested.
        {"vertical edge, crossing above its y range", {5, 0, 5, 10, 0, 20, 10, 5}, {-1, 5, 12}},
        // The same turned half round: the midpoint's -25 >> 1 is -13, not -12.
        {"midpoints floor below zero", {-5, 0, -5, -10, 0, -20, -10, -5}, {-1, -5, -13}},
        // x = 2040.99994 exactly; single precision holds it as 2041.
        {"x held in single precision", {825, 180, 355, 168, 1854, 1133, 2026, 285}, {0, 2041, kUntouched}},
        // Nearly parallel (D = -1): x = 90003000000, single precision 90002997248,
        // whose low 32 bits are what remains.
        {"far crossing wraps to 32 bits",
         {-15000, -15000, 15001, 15000, -15000, -14899, 15000, 15100},
         {0, -191315968, kUntouched}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Crossing got = overlap(c.e[0], c.e[1], c.e[2], c.e[3], c.e[4], c.e[5], c.e[6], c.e[7]);
        EXPECT_EQ(got.crosses, c.want.crosses);
        EXPECT_EQ(got.x, c.want.x);
        EXPECT_EQ(got.y, c.want.y);
    }
}

// Two edges, P's from vertex slot 0 to 1 of polygon 0 and Q's of polygon 1, whose
// depths come from the view array; x and y are handed over as arguments.
struct EdgePair {
    int16_t xP1, yP1, zP1, xP2, yP2, zP2;
    int16_t xQ1, yQ1, zQ1, xQ2, yQ2, zQ2;
};

struct Verdict {
    int16_t qFirst, undecided;
};

constexpr int16_t kUnchanged = 0x55;

Verdict depthAt(const EdgePair &e, int32_t cx, int32_t cy, int16_t perspective, int16_t eyeX = 0,
                int16_t eyeY = 0, int16_t eyeZ = -1000) {
    Scene scene;
    // Slot 2 is far off in depth: it must never be read.
    scene.add({{e.xP1, e.yP1, e.zP1}, {e.xP2, e.yP2, e.zP2}, {0, 0, 30000}});
    scene.add({{e.xQ1, e.yQ1, e.zQ1}, {e.xQ2, e.yQ2, e.zQ2}, {0, 0, -30000}});
    HostPass host(scene, {0, 1});
    Verdict v{kUnchanged, 77};
    CZINTER(host.polygons.data(), host.view.data(), perspective, eyeX, eyeY, eyeZ, 0, 1, 0, 1, 0, 1,
            e.xP1, e.xP2, e.xQ1, e.xQ2, e.yP1, e.yP2, e.yQ1, e.yQ2, cx, cy, &v.qFirst, &v.undecided);
    EXPECT_TRUE(host.intact());
    return v;
}

TEST(DepthAtCrossing, ParallelProjection) {
    struct Case {
        const char *name;
        EdgePair e;
        Verdict want;
    } cases[] = {
        // P interpolates along x to 100, Q along y to 150.
        {"Q deeper", {0, 0, 100, 20, 0, 100, 10, -10, 100, 10, 10, 200}, {-1, 0}},
        {"Q as deep as P there", {0, 0, 100, 20, 0, 100, 10, -10, 50, 10, 10, 150}, {kUnchanged, -1}},
        {"depths 10 apart", {0, 0, 100, 20, 0, 100, 10, -10, 110, 10, 10, 110}, {kUnchanged, -1}},
        {"depths 11 apart", {0, 0, 100, 20, 0, 100, 10, -10, 111, 10, 10, 111}, {-1, 0}},
        {"P 11 deeper decides with Q unchanged", {0, 0, 111, 20, 0, 111, 10, -10, 100, 10, 10, 100},
         {kUnchanged, 0}},
        // A run as long in y as in x is read along y: P at 100 there, not 150 (the
        // crossing is off P's line so that the two axes disagree).
        {"equal runs interpolate along y", {0, 0, 100, 20, 20, 200, 10, -10, 130, 10, 10, 130}, {-1, 0}},
        {"P's edge 10 by 10 is too short", {0, 0, 100, 10, 10, 100, 5, -10, 900, 5, 10, 900},
         {kUnchanged, -1}},
        {"Q's edge 10 by 10 is too short", {0, 5, 100, 20, 5, 100, 0, 0, 900, 10, 10, 900},
         {kUnchanged, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = depthAt(c.e, 10, 0, 0);
        EXPECT_EQ(v.qFirst, c.want.qFirst);
        EXPECT_EQ(v.undecided, c.want.undecided);
    }
}

// Eye at z = -1000. P's edge lies at true depth 1200 (projected x -45 to 45); Q's
// edge rises from depth 0 to 2000 and projects onto x = 0, y -100 to 33. Where they
// cross, (0, 0), Q's true depth is 1005, nearer than P; the projected edge read
// without perspective would put Q at 1503, behind P.
TEST(DepthAtCrossing, PerspectiveUndoesTheProjection) {
    const EdgePair e{-45, 0, 1200, 45, 0, 1200, 0, -100, 0, 0, 33, 2000};
    const Verdict perspective = depthAt(e, 0, 0, -1);
    EXPECT_EQ(perspective.qFirst, kUnchanged);
    EXPECT_EQ(perspective.undecided, 0);
    for (int16_t parallel : {int16_t{0}, int16_t{1}}) {  // perspective is on only for -1
        const Verdict v = depthAt(e, 0, 0, parallel);
        EXPECT_EQ(v.qFirst, -1);
        EXPECT_EQ(v.undecided, 0);
    }
}

// Under perspective (eye z -1000) P's edge is un-projected, interpolated along x and
// projected back; Q's upright edge is of constant depth, so it decides only when
// more than 10 deeper or nearer than P there.
TEST(DepthAtCrossing, PerspectiveDepthsAtTheTolerance) {
    // P from depth 0 at x 0 to depth 1000 at projected x 100 (true x 200): at
    // projected x 50 it lies at true depth 333.
    auto straight = [](int16_t q) { return EdgePair{0, 0, 0, 100, 0, 1000, 50, -50, q, 50, 50, q}; };
    // Eye x -45, crossing at x -34: P un-projects to 10842 and -54964 (10 fraction
    // bits; the product is shifted before the division), so SX = -44 and dX = -65,
    // both floored; its depth there is 307.
    auto skew = [](int16_t q) { return EdgePair{7, 0, 69, -51, 0, 446, -34, -50, q, -34, 50, q}; };
    struct Case {
        const char *name;
        EdgePair e;
        int32_t cx;
        int16_t eyeX;
        Verdict want;
    } cases[] = {
        {"Q 10 deeper", straight(343), 50, 0, {kUnchanged, -1}},
        {"Q 11 deeper", straight(344), 50, 0, {-1, 0}},
        {"Q 11 nearer", straight(322), 50, 0, {kUnchanged, 0}},
        {"Q 10 nearer", straight(323), 50, 0, {kUnchanged, -1}},
        {"off-centre eye, Q 10 deeper", skew(317), -34, -45, {kUnchanged, -1}},
        {"off-centre eye, Q 11 deeper", skew(318), -34, -45, {-1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = depthAt(c.e, c.cx, 0, -1, c.eyeX);
        EXPECT_EQ(v.qFirst, c.want.qFirst);
        EXPECT_EQ(v.undecided, c.want.undecided);
    }
}

TEST(DepthAtCrossing, UndefinedPerspectiveDepthsAreUndecided) {
    const EdgePair e{-45, 0, 1200, 45, 0, 1200, 0, -100, 0, 0, 33, 2000};
    Verdict v = depthAt(e, 0, 0, -1, 0, 0, 0);
    EXPECT_EQ(v.qFirst, kUnchanged);
    EXPECT_EQ(v.undecided, -1);

    // P's edge runs from depth 0 at x 0 to depth 1000 at x 100; at x = 200 the
    // divisor -1000 - (1000 * (0 - 200)) / 200 is 0.
    const EdgePair flat{0, 0, 0, 100, 0, 1000, 200, -50, 100, 200, 50, 100};
    v = depthAt(flat, 200, 0, -1);
    EXPECT_EQ(v.qFirst, kUnchanged);
    EXPECT_EQ(v.undecided, -1);
}

}  // namespace
}  // namespace voxira::test
