// backface_test.cpp: the facing value of a polygon's first three vertices and the cull flags.
#include <gtest/gtest.h>

#include <vector>

#include "support/guarded.h"
#include "voxira/voxira1.h"

using voxira::test::Guarded;

namespace {

// `last` is the index of the last used slot, not a count: 2 for a triangle, 3 for a quadrilateral.
// A negative `d` asks for a triangle, and slot 3 then holds vertex 0 rather than -1, so every slot
// still names a real vertex.
PolygonRecord polygon(int16_t a, int16_t b, int16_t c, int16_t d = -1) {
    PolygonRecord p{};
    p.last = d < 0 ? 2 : 3;
    p.vertex[0] = a;
    p.vertex[1] = b;
    p.vertex[2] = c;
    p.vertex[3] = d < 0 ? 0 : d;
    return p;
}

TEST(BackFace, FacingValueSign) {
    struct Case {
        const char *name;
        std::vector<VertexRecord> view;
        PolygonRecord polygon;
        int16_t expected;  // 0 faces the viewer, -1 faces away or edge-on
    };
    // With vertices a, b, c the value is (b.x-a.x)*(c.y-b.y) - (c.x-b.x)*(b.y-a.y). The first case
    // gives 10*0 - (-20)*(-10) = -200. In the wrapping case the first difference becomes -1, so
    // the value is -1*100 = -100 and the polygon faces the viewer; unwrapped it would be
    // 65535*100, facing away.
    const Case cases[] = {
        {"clockwise, value -200", {{0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {-10, 0, 0, 0, 0, 0}},
         polygon(0, 1, 2), 0},
        {"counter-clockwise, value 200", {{0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {-10, 0, 0, 0, 0, 0}},
         polygon(0, 2, 1), -1},
        {"collinear, value 0", {{0, 0, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0}},
         polygon(0, 1, 2), -1},
        // Only slots 0..2 count: the fourth vertex would make the quadrilateral turn
        // the other way, and is ignored.
        {"non-convex fourth vertex ignored",
         {{0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {-10, 0, 0, 0, 0, 0}, {0, -1000, 0, 0, 0, 0}},
         polygon(0, 1, 2, 3), 0},
        // 32767 - (-32768) wraps to -1 in 16 bits: a thin sliver turns the other way
        // than its unwrapped coordinates say.
        {"differences wrap in 16 bits",
         {{-32768, 0, 0, 0, 0, 0}, {32767, 0, 0, 0, 0, 0}, {32767, 100, 0, 0, 0, 0}},
         polygon(0, 1, 2), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CVIEWCHECKBACKFACE(&c.polygon, c.view.data()), c.expected);
    }
}

TEST(BackFaceLoop, CullFlagsChooseBetweenTestingAndCopying) {
    // Polygon 0 faces the viewer, polygon 1 faces away.
    const VertexRecord view[] = {{0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {-10, 0, 0, 0, 0, 0}};
    const PolygonRecord polygons[] = {polygon(0, 1, 2), polygon(0, 2, 1)};
    // Naming polygon 1 twice around polygon 0 tells the two paths apart: copying gives 1, 0, 1 and
    // testing leaves only 0.
    const int16_t list[] = {1, 0, 1};
    struct Case {
        int16_t cull, cullMode;
        bool tests;
    };
    // Any nonzero `cull` tests, whatever `cullMode` is. With `cull` 0 the mode decides: 2 tests,
    // while 1, 0 and -5 copy.
    const Case cases[] = {
        {0, 1, false}, {0, 0, false}, {0, -5, false}, {0, 2, true},
        {1, 0, true},  {-1, 1, true}, {7, -5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cull " << c.cull << " cullMode " << c.cullMode);
        Guarded<int16_t> out(3, -7);
        // 99 is no possible result here, so the checks on `outLast` pass only if the call stores
        // it.
        int16_t outLast = 99;
        CBACKFACELOOP(polygons, view, list, out.data(), &outLast, 2, c.cull, c.cullMode);
        if (c.tests) {
            EXPECT_EQ(outLast, 0);
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(out[1], -7);
        } else {
            EXPECT_EQ(outLast, 2);
            EXPECT_EQ(out[0], 1);
            EXPECT_EQ(out[1], 0);
            EXPECT_EQ(out[2], 1);
        }
        EXPECT_TRUE(out.intact());
    }
}

TEST(BackFaceLoop, EmptyListLeavesTheOutputUntouched) {
    const VertexRecord view[] = {{0, 10, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, {-10, 0, 0, 0, 0, 0}};
    const PolygonRecord polygons[] = {polygon(0, 1, 2)};
    const int16_t list[] = {0};
    // With `cullMode` 0, `cull` 0 takes the copying path and -1 the testing path, so both meet a
    // list whose last index is -1.
    for (int16_t cull : {int16_t{0}, int16_t{-1}}) {
        Guarded<int16_t> out(1, -7);
        int16_t outLast = 99;
        CBACKFACELOOP(polygons, view, list, out.data(), &outLast, -1, cull, 0);
        // An empty list still stores its last index; only the entries stay untouched.
        EXPECT_EQ(outLast, -1);
        EXPECT_EQ(out[0], -7);
        EXPECT_TRUE(out.intact());
    }
}

}  // namespace
