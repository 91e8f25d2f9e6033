// side_test.cpp: the side test's classes at and around the on-plane tolerance.
#include <cctype>
#include <string>

#include "host_scene.h"

namespace voxira::test {
namespace {

// Plane z = planeZ with normal (0, 0, 1): the plane value of a vertex is its
// height above the plane.
struct SideCase {
    const char *name;
    int16_t z[3];
    Normal testNormal;
    int16_t expected;
    int16_t planeZ = 0;
};

const SideCase kSideCases[] = {
    {"coplanar, same normal", {0, 0, 0}, {0, 0, 1}, 1},
    {"coplanar, opposite normal", {0, 0, 0}, {0, 0, -1}, -1},
    {"coplanar, one unit off in one component", {0, 0, 0}, {1, 0, 1}, -1},
    {"tilted within tolerance, same normal", {-20479, 0, 20479}, {0, 0, 1}, 1},
    {"tilted within tolerance, other normal", {-20479, 0, 20479}, {0, 5, 1}, -1},
    {"on plane but one at exactly plus 20480", {0, 20480, 0}, {0, 0, 1}, 1},
    {"on plane but one at exactly minus 20480", {0, -20480, 0}, {0, 0, 1}, 1},
    {"minus 20481 and exactly plus 20480", {-20481, 20480, 0}, {0, 0, 1}, -1},
    {"exactly plus 20480 before minus 20481", {20480, 0, -20481}, {0, 0, 1}, -1},
    {"minus 20481 then plus 20481", {-20481, 0, 20481}, {0, 0, 1}, 0},
    {"plus 20481 then minus 20481", {20481, -20481, 0}, {0, 0, 1}, 0},
    {"all in front", {30000, 20481, 25000}, {0, 0, 1}, 1},
    {"behind and on the plane", {-30000, 0, 100}, {0, 0, 1}, -1},
    // Coordinate differences wrap to 16 bits: 30000 - (-10000) reads as -25536.
    {"difference wraps to behind", {30000, 30000, 30000}, {0, 0, 1}, -1, -10000},
};

class SideTest : public ::testing::TestWithParam<SideCase> {};

TEST_P(SideTest, ClassifiesByVertexClasses) {
    const SideCase &c = GetParam();
    HostScene s;
    s.setPolygon(0, {{0, 0, c.planeZ}, {100, 0, c.planeZ}, {0, 100, c.planeZ}}, {0, 0, 1});
    s.setPolygon(1, {{0, 0, c.z[0]}, {100, 0, c.z[1]}, {0, 100, c.z[2]}}, c.testNormal);
    EXPECT_EQ(CBSPSIDE(0, 1, s.polygons.data(), s.vertices.data()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Classes, SideTest, ::testing::ValuesIn(kSideCases),
                         [](const auto &row) {
                             std::string n = row.param.name;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(Side, PolygonAgainstItsOwnPlaneIsInFront) {
    HostScene s;
    // The plane 3y + 4z = 0, tilted against every axis but x.
    s.setPolygon(0, {{10, 40, -30}, {300, -80, 60}, {-50, 200, -150}}, {0, 768, 1024});
    EXPECT_EQ(CBSPSIDE(0, 0, s.polygons.data(), s.vertices.data()), 1);
}

}  // namespace
}  // namespace voxira::test
