// split_test.cpp: the cut of a spanning polygon: crossings, new vertices, parts, room.
#include <cstring>

#include "bsp/bsp.h"
#include "host_scene.h"

namespace voxira::test {
namespace {

using bsp::CutOutcome;
using bsp::CutRounding;
using bsp::cutPolygon;

constexpr auto kRecursive = CutRounding::HalfAwayFromZero;
constexpr auto kIncremental = CutRounding::OffsetAddHalf;

// Splitter 0: the plane x = 0 facing +x (or -x), a square in that plane.
void addSplitterX(HostScene &s, int16_t nx = 1024) {
    s.setPolygon(0, {{0, -500, -500}, {0, 500, -500}, {0, 500, 500}, {0, -500, 500}}, {nx, 0, 0});
}

// Splitter 0: the plane z = 0 facing +z.
void addSplitterZ(HostScene &s) {
    s.setPolygon(0, {{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}, {-500, 500, 0}}, {0, 0, 1024});
}

template <CutRounding R>
CutOutcome cut(HostScene &s, int16_t t) {
    return cutPolygon<R>(0, t, s.polygons.data(), s.vertices.data(), s.polygonCounter, s.vertexCounter);
}

VertexRecord vertexAt(const HostScene &s, int16_t v) { return s.vertices[v]; }

// A square in y = 0 cut through two opposite edges: the part that keeps entry 0 is
// the front part exactly when entry 0's vertex lies in front.
TEST(Cut, QuadThroughOppositeEdgesGivesTwoQuads) {
    struct Case {
        int16_t splitterNx;
        bool entryZeroInFront;
    } cases[] = {{1024, false}, {-1024, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.splitterNx);
        HostScene s;
        addSplitterX(s, c.splitterNx);
        s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
        const int16_t v = s.vertexCounter;  // 8: vertices 4..7 are the square's
        ASSERT_EQ(cut<kRecursive>(s, 1), CutOutcome::Cut);
        EXPECT_EQ(s.polygonCounter, 3);
        EXPECT_EQ(s.vertexCounter, v + 2);
        const std::vector<int16_t> keepsZero{4, v, int16_t(v + 1), 7};
        const std::vector<int16_t> other{v, 5, 6, int16_t(v + 1)};
        EXPECT_EQ(s.entriesOf(2), c.entryZeroInFront ? keepsZero : other);
        EXPECT_EQ(s.entriesOf(3), c.entryZeroInFront ? other : keepsZero);
        EXPECT_EQ(vertexAt(s, v).x, 0);
        EXPECT_EQ(vertexAt(s, v).z, -50);
        EXPECT_EQ(vertexAt(s, v + 1).z, 50);
    }
}

// Parts take over everything but the extents, which stay as they were.
TEST(Cut, PartsKeepTheCutPolygonsAttributes) {
    HostScene s;
    addSplitterX(s);
    s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
    s.polygons[2].minZ = 1111;
    s.polygons[3].maxY = 2222;
    const PolygonRecord before = s.polygons[1];
    ASSERT_EQ(cut<kRecursive>(s, 1), CutOutcome::Cut);
    for (int16_t p : {int16_t{2}, int16_t{3}}) {
        const PolygonRecord &r = s.polygons[p];
        EXPECT_EQ(std::memcmp(r.hostData, before.hostData, 4), 0);
        EXPECT_EQ(r.colour, before.colour);
        EXPECT_EQ(r.nx, before.nx);
        EXPECT_EQ(r.ny, before.ny);
        EXPECT_EQ(r.nz, before.nz);
        EXPECT_EQ(r.reverseNormals, before.reverseNormals);
    }
    EXPECT_EQ(s.polygons[2].minZ, 1111);
    EXPECT_EQ(s.polygons[3].maxY, 2222);
    EXPECT_EQ(std::memcmp(&s.polygons[1], &before, sizeof before), 0);
}

// Vertex 0 lies exactly on the plane; the other crossing is in the middle of the
// opposite edge. The on-plane vertex is replaced in both parts by a new vertex at
// its position. Entry A's vertex is on the plane, so entry B's, behind it, puts
// the part that keeps entry 0's place in front.
TEST(Cut, TriangleThroughAVertexGivesTwoTriangles) {
    HostScene s;
    addSplitterX(s);
    s.setPolygon(1, {{0, 0, 50}, {-50, 0, -50}, {50, 0, -50}}, {0, 1024, 0});
    s.vertices[4].nx = 0;  // the on-plane vertex's own normal, not yet of length 1024
    s.vertices[4].ny = 300;
    s.vertices[4].nz = 400;
    ASSERT_EQ(cut<kRecursive>(s, 1), CutOutcome::Cut);
    // First part (keeps entry 0's place): I1, I2, vertex 6, in front.
    EXPECT_EQ(s.entriesOf(2), (std::vector<int16_t>{7, 8, 6}));
    EXPECT_EQ(s.entriesOf(3), (std::vector<int16_t>{7, 5, 8}));
    const VertexRecord i1 = vertexAt(s, 7), i2 = vertexAt(s, 8);
    EXPECT_EQ((std::vector<int>{i1.x, i1.y, i1.z}), (std::vector<int>{0, 0, 50}));
    EXPECT_EQ((std::vector<int>{i2.x, i2.y, i2.z}), (std::vector<int>{0, 0, -50}));
    EXPECT_EQ((std::vector<int>{i1.nx, i1.ny, i1.nz}), (std::vector<int>{0, 614, 819}));
}

// The new vertex normal blends the edge's two normals at t and is scaled back to
// length 1024 through a single-precision length: 512·1024/724.077 truncates to 724.
TEST(Cut, NewVertexNormalIsRenormalisedBlend) {
    HostScene s;
    addSplitterX(s);
    s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
    s.vertices[4].nx = 1024, s.vertices[4].ny = 0;
    s.vertices[5].nx = 0, s.vertices[5].ny = 1024;
    for (int16_t v : {int16_t{4}, int16_t{5}}) s.vertices[v].nz = 0;
    ASSERT_EQ(cut<kRecursive>(s, 1), CutOutcome::Cut);
    const VertexRecord i1 = vertexAt(s, 8);
    EXPECT_EQ((std::vector<int>{i1.nx, i1.ny, i1.nz}), (std::vector<int>{724, 724, 0}));
}

// One edge crosses at its middle, the other at t = 0.9995, beyond the 0.999 bound,
// and no vertex lies exactly on the plane: one crossing is too few.
TEST(Cut, CrossingTooCloseToTheEdgeEndIsNotCut) {
    HostScene s;
    addSplitterZ(s);
    s.setPolygon(1, {{0, 0, -1999}, {1000, 0, 1}, {0, 1000, 1999}}, {0, 1024, 0});
    ASSERT_EQ(CBSPSIDE(0, 1, s.polygons.data(), s.vertices.data()), 0);
    const std::vector<VertexRecord> vertices(s.vertices.data(), s.vertices.data() + s.vertices.size());
    EXPECT_EQ(cut<kRecursive>(s, 1), CutOutcome::NotCut);
    EXPECT_EQ(s.polygonCounter, 1);
    EXPECT_EQ(s.vertexCounter, 7);
    EXPECT_EQ(std::memcmp(vertices.data(), s.vertices.data(), vertices.size() * sizeof(VertexRecord)), 0);
}

// The cut point on edge 1 rounds to (1000, 0, 0), one unit from vertex 5 at
// (1000, 0, -1): the part holding both drops the new vertex.
TEST(Cut, NearDuplicateVertexIsRemovedOnce) {
    HostScene s;
    addSplitterZ(s);
    s.setPolygon(1, {{0, 0, -1000}, {1000, 0, -1}, {1000, 0, 1000}, {0, 0, 1000}}, {0, -1024, 0});
    ASSERT_EQ(cut<kRecursive>(s, 1), CutOutcome::Cut);
    EXPECT_EQ(vertexAt(s, 8).z, 0);
    EXPECT_EQ(s.entriesOf(2), (std::vector<int16_t>{8, 6, 7, 9}));  // front
    EXPECT_EQ(s.entriesOf(3), (std::vector<int16_t>{4, 5, 9}));     // back, 8 removed
    EXPECT_EQ(s.polygons[3].last, 2);
}

// A heptagon in z = 0 (radius 1000) against a plane y = c: cutting off one vertex
// leaves eight entries for the other part; cutting off two gives 7 and 4.
TEST(Cut, PartOfEightEntriesOverflows) {
    struct Case {
        int16_t planeY;
        CutOutcome outcome;
        int frontEntries, backEntries;
    } cases[] = {{900, CutOutcome::Overflow, 0, 0}, {600, CutOutcome::Cut, 4, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.planeY);
        HostScene s;
        s.setPolygon(0, {{-2000, c.planeY, -2000}, {2000, c.planeY, -2000}, {2000, c.planeY, 2000}},
                     {0, 1024, 0});
        s.setPolygon(1, heptagon(0), {0, 0, 1024});
        EXPECT_EQ(cut<kRecursive>(s, 1), c.outcome);
        if (c.outcome == CutOutcome::Cut) {
            EXPECT_EQ(s.polygons[2].last + 1, c.frontEntries);
            EXPECT_EQ(s.polygons[3].last + 1, c.backEntries);
        } else {
            EXPECT_EQ(s.polygonCounter, 1);
            EXPECT_EQ(s.vertexCounter, 10);
        }
    }
}

// Edge from x = 0 to x = -5 crossing at t = 0.5: the position -2.5 rounds half
// away from zero in the recursive variant; the offset -2.5 plus a half truncates
// toward zero in the incremental one.
TEST(Cut, RoundingVariantsPlaceMinusTwoAndAHalfApart) {
    auto cutX = [](auto variant) {
        HostScene s;
        addSplitterZ(s);
        s.setPolygon(1, {{0, 0, -100}, {-5, 0, 100}, {100, 0, 100}}, {0, 1024, 0});
        EXPECT_EQ(cut<decltype(variant)::value>(s, 1), CutOutcome::Cut);
        return s.vertices[7].x;
    };
    EXPECT_EQ(cutX(std::integral_constant<CutRounding, kRecursive>{}), -3);
    EXPECT_EQ(cutX(std::integral_constant<CutRounding, kIncremental>{}), -2);
}

// The cut writes polygons pc+1, pc+2 and vertices vc, vc+1: it fits when they are
// the last records the host declared, and stops one record short of that.
TEST(Cut, StaysInsideTheDeclaredRoom) {
    struct Case {
        const char *name;
        int extraPolygons, extraVertices;
        CutOutcome outcome;
    } cases[] = {
        {"exactly the room", 0, 0, CutOutcome::Cut},
        {"one polygon record short", -1, 0, CutOutcome::Overflow},
        {"one vertex record short", 0, -1, CutOutcome::Overflow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Splitter, polygon, parts 2 and 3; eight vertices in use, new ones 8 and 9.
        HostScene s(4 + c.extraPolygons, 10 + c.extraVertices);
        addSplitterX(s);
        s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
        EXPECT_EQ(cut<kIncremental>(s, 1), c.outcome);
        EXPECT_EQ(s.polygonCounter, c.outcome == CutOutcome::Cut ? 3 : 1);
        EXPECT_EQ(s.vertexCounter, c.outcome == CutOutcome::Cut ? 10 : 8);
        EXPECT_TRUE(s.intact());
    }
}

// With the most room a host can declare, the vertex counter is what runs out: a cut
// that would leave it at 32768, past int16, stops instead of wrapping it negative.
TEST(Cut, StopsBeforeTheVertexCounterPassesItsRange) {
    struct Case {
        int16_t vertexCounter;
        CutOutcome outcome;
        int16_t counterAfter;
    } cases[] = {{32765, CutOutcome::Cut, 32767}, {32766, CutOutcome::Overflow, 32766}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vertexCounter);
        HostScene s(4, 32768);
        addSplitterX(s);
        s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
        s.vertexCounter = c.vertexCounter;
        const VertexRecord last = s.vertices[32767];
        EXPECT_EQ(cut<kRecursive>(s, 1), c.outcome);
        EXPECT_EQ(s.vertexCounter, c.counterAfter);
        EXPECT_EQ(std::memcmp(&s.vertices[32767], &last, sizeof last), 0);
        EXPECT_TRUE(s.intact());
    }
}

TEST(Cut, NegativeCountersHaveNoRoom) {
    HostScene s;
    addSplitterX(s);
    s.setPolygon(1, {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}}, {0, 1024, 0});
    s.polygonCounter = -2;
    EXPECT_EQ(cut<kRecursive>(s, 1), CutOutcome::Overflow);
    s.polygonCounter = 1;
    s.vertexCounter = -1;
    EXPECT_EQ(cut<kRecursive>(s, 1), CutOutcome::Overflow);
    EXPECT_TRUE(s.intact());
}

}  // namespace
}  // namespace voxira::test
