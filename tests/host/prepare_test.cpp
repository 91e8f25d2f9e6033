// prepare_test.cpp: meshes of awkward shapes come out as the libraries' records: convex
// polygons of 3 to 7 vertices, wound to face outward, normals of length 1024, coordinates
// centred within the radius, and counts within the limits.
#include "host/default_scene.h"
#include "host/prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace voxira::host;

namespace {

SourceMesh cube(bool inward) {
    SourceMesh m;
    for (int i = 0; i < 8; ++i) m.positions.push_back({(i & 1) ? 1.0 : -1.0, (i & 2) ? 1.0 : -1.0, (i & 4) ? 1.0 : -1.0});
    std::vector<std::vector<std::uint32_t>> faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                                                     {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    for (auto f : faces) {
        if (inward) std::reverse(f.begin(), f.end());
        m.addFace(f);
    }
    m.materials.push_back({});
    return m;
}

// One flat face in the z = 0 plane, counter-clockwise seen from +z.
SourceMesh flatFace(const std::vector<std::pair<double, double>> &outline) {
    SourceMesh m;
    std::vector<std::uint32_t> corners;
    for (auto [x, y] : outline) {
        corners.push_back(static_cast<std::uint32_t>(m.positions.size()));
        m.positions.push_back({x, y, 0});
    }
    m.addFace(corners);
    m.materials.push_back({});
    return m;
}

SourceMesh regularPolygon(int sides) {
    std::vector<std::pair<double, double>> o;
    for (int k = 0; k < sides; ++k) o.push_back({std::cos(2 * M_PI * k / sides), std::sin(2 * M_PI * k / sides)});
    return flatFace(o);
}

// A finely tessellated sphere, wound outward; `open` leaves out the top cap, so that
// the surface has a rim.
SourceMesh sphere(int slices, int stacks, bool open = false) {
    SourceMesh m;
    for (int s = 0; s <= stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = M_PI * s / stacks - M_PI / 2, th = 2 * M_PI * k / slices;
            m.positions.push_back({std::cos(phi) * std::cos(th), std::sin(phi), -std::cos(phi) * std::sin(th)});
        }
    auto at = [&](int s, int k) { return static_cast<std::uint32_t>(s * slices + k % slices); };
    for (int s = 0; s < stacks - (open ? 2 : 0); ++s)
        for (int k = 0; k < slices; ++k) {
            m.addFace({at(s, k), at(s, k + 1), at(s + 1, k + 1)});
            m.addFace({at(s, k), at(s + 1, k + 1), at(s + 1, k)});
        }
    m.materials.push_back({});
    return m;
}

double len(int x, int y, int z) { return std::sqrt(double(x) * x + double(y) * y + double(z) * z); }

// Every property the libraries rely on, checked on one prepared model.
void expectLibraryReady(const PreparedModel &m, int radius) {
    ASSERT_FALSE(m.polygons.empty());
    double cx = 0, cy = 0, cz = 0;
    for (const VertexRecord &v : m.vertices) {
        EXPECT_LE(len(v.x, v.y, v.z), radius + 1.0);
        const double n = len(v.nx, v.ny, v.nz);
        EXPECT_GE(n, 1020);
        EXPECT_LE(n, 1024);
    }
    for (const PolygonRecord &p : m.polygons) {
        ASSERT_GE(p.last, 2);
        ASSERT_LE(p.last, 6);
        const double n = len(p.nx, p.ny, p.nz);
        EXPECT_GE(n, 1020);
        EXPECT_LE(n, 1024);
        // Convex and wound so the face normal follows the turn of every corner; the
        // facing test reads slots 0 to 2, which must make a clear turn.
        for (int k = 0; k <= p.last; ++k) {
            const VertexRecord &a = m.vertices[p.vertex[k]];
            const VertexRecord &b = m.vertices[p.vertex[(k + 1) % (p.last + 1)]];
            const VertexRecord &c = m.vertices[p.vertex[(k + 2) % (p.last + 1)]];
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double wx = c.x - b.x, wy = c.y - b.y, wz = c.z - b.z;
            const double turn = (uy * wz - uz * wy) * p.nx + (uz * wx - ux * wz) * p.ny + (ux * wy - uy * wx) * p.nz;
            if (k == 0) EXPECT_GT(turn, 0);
            else EXPECT_GE(turn, 0);
            // Vertex normals lean the same way as their face.
            EXPECT_GT(a.nx * p.nx + a.ny * p.ny + a.nz * p.nz, 0);
        }
        for (int k = 0; k <= p.last; ++k) {
            const VertexRecord &v = m.vertices[p.vertex[k]];
            cx += v.x, cy += v.y, cz += v.z;
        }
    }
}

}  // namespace

struct ShapeCase {
    const char *name;
    SourceMesh mesh;
    std::size_t polygons;  // 0: not pinned
};

TEST(Prepare, AwkwardShapesBecomeLibraryReadyPolygons) {
    const ShapeCase cases[] = {
        {"cube", cube(false), 6},
        {"cube wound inward", cube(true), 6},
        // Flat faces are open surfaces: each piece also has a back side.
        {"convex 12-gon", regularPolygon(12), 2 * 2},
        {"convex 7-gon", regularPolygon(7), 1 * 2},
        {"concave L", flatFace({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), 4 * 2},
        {"default scene", defaultScene(), 0},
        {"sphere", sphere(24, 12), 0},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        PrepareResult r = prepare(c.mesh, PrepareOptions{});
        ASSERT_TRUE(r.ok) << r.error;
        expectLibraryReady(r.model, 4096);
        if (c.polygons) {
            EXPECT_EQ(r.model.polygons.size(), c.polygons);
        }
    }
}

// The file convention (right-handed, z towards the viewer) is kept: the face of a cube
// at file +z faces the viewer at angles 0, which in view space is -z.
TEST(Prepare, WindsEveryFaceOutwardAndKeepsTheFileFront) {
    for (bool inward : {false, true}) {
        SCOPED_TRACE(inward ? "inward" : "outward");
        PrepareResult r = prepare(cube(inward), PrepareOptions{});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.model.report.reorientedFaces, inward ? 6u : 0u);
        int towardsViewer = 0;
        for (const PolygonRecord &p : r.model.polygons) {
            const VertexRecord &v = r.model.vertices[p.vertex[0]];
            EXPECT_GT(v.x * p.nx + v.y * p.ny + v.z * p.nz, 0) << "normal points inward";
            towardsViewer += p.nz < -1000;
        }
        EXPECT_EQ(towardsViewer, 1);
    }
}

// A faceted cube keeps a vertex per face corner so its edges stay sharp; a sphere shares
// its vertices so Gouraud and Phong shading run smoothly across it.
TEST(Prepare, SharesNormalsAcrossSoftEdgesOnly) {
    PrepareResult c = prepare(cube(false), PrepareOptions{});
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.model.vertices.size(), 24u);
    SourceMesh s = sphere(24, 12);
    PrepareResult r = prepare(s, PrepareOptions{});
    ASSERT_TRUE(r.ok);
    EXPECT_LE(r.model.vertices.size(), 24u * 11 + 2 + 48);  // poles fan out, the rest is shared
}

// A surface with a rim can be seen from behind: it gets a reversed twin with its own
// vertices and opposite normals; a closed solid gets none.
TEST(Prepare, OpenSurfacesGetABackSide) {
    PrepareResult open = prepare(flatFace({{0, 0}, {1, 0}, {0, 1}}), PrepareOptions{});
    ASSERT_TRUE(open.ok);
    ASSERT_EQ(open.model.polygons.size(), 2u);
    EXPECT_EQ(open.model.vertices.size(), 6u);
    EXPECT_EQ(open.model.report.backSides, 1u);
    const PolygonRecord &a = open.model.polygons[0], &b = open.model.polygons[1];
    EXPECT_LT(a.nx * b.nx + a.ny * b.ny + a.nz * b.nz, -1000 * 1000);
    PrepareResult closed = prepare(cube(false), PrepareOptions{});
    EXPECT_EQ(closed.model.report.backSides, 0u);
}

// Closed and open surfaces; an open one keeps a back side on every face.
TEST(Prepare, SimplifiesToFitTheLimits) {
    struct Case {
        int slices, stacks, most;
        bool open;
    } cases[] = {
        {40, 20, 300, false},     // 1600 triangles: simplified as a whole
        {200, 100, 3000, false},  // 40,000: in nearby parts side by side, their rims taken down after
        {200, 100, 3000, true},   // the same with a rim
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slices << (c.open ? " open" : " closed"));
        PrepareOptions o;
        o.maxPolygons = c.most;
        SourceMesh s = sphere(c.slices, c.stacks, c.open);
        PrepareResult r = prepare(s, o);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.model.report.simplified);
        PrepareOptions whole;
        whole.maxPolygons = whole.maxVertices = 1 << 20;
        EXPECT_EQ(r.model.report.simplifiedFrom, prepare(s, whole).model.polygons.size());
        EXPECT_LE(r.model.polygons.size(), static_cast<std::size_t>(c.most));
        EXPECT_GT(r.model.polygons.size(), static_cast<std::size_t>(c.most) / 3);
        if (c.open) {
            EXPECT_EQ(2 * r.model.report.backSides, r.model.polygons.size());
        }
        expectLibraryReady(r.model, 4096);
    }
}

TEST(Prepare, RefusesMeshesWithNothingToPaint) {
    SourceMesh nan = cube(false);
    nan.positions[3].x = std::numeric_limits<double>::quiet_NaN();
    SourceMesh flat = flatFace({{0, 0}, {1, 1}, {2, 2}});  // collinear
    SourceMesh point = flatFace({{1, 1}, {1, 1}, {1, 1}});
    SourceMesh dangling = cube(false);
    dangling.cornersOf(dangling.faces[0])[0] = 99;
    const std::pair<const char *, SourceMesh *> cases[] = {
        {"not numbers", &nan}, {"any area", &flat}, {"no extent", &point}, {"vertex", &dangling}};
    for (auto [expected, mesh] : cases) {
        PrepareResult r = prepare(*mesh, PrepareOptions{});
        EXPECT_FALSE(r.ok) << expected;
        EXPECT_NE(r.error.find(expected), std::string::npos) << r.error;
    }
}
