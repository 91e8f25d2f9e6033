// walk_test.cpp: the back-to-front walk from viewers in front of, on and behind planes.
#include "host_scene.h"

namespace voxira::test {
namespace {

TEST(Walk, OneNodeTreeListsItsPolygonOnlyFromInFront) {
    struct Case {
        int32_t viewerZ;
        std::vector<int16_t> expected;
    } cases[] = {{1, {0}}, {0, {}}, {-300, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewerZ);
        HostScene s;
        s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
        s.setList({0});
        s.buildRecursive();
        EXPECT_EQ(s.walk(0, 5000, -7000, c.viewerZ), c.expected);
    }
}

// Two polygons facing each other across a gap: A at z = 0 facing +z, B at z = 100
// facing -z. Between them both show; outside, only the one facing the viewer.
TEST(Walk, PolygonsFacingEachOther) {
    struct Case {
        int32_t viewerZ;
        std::vector<int16_t> expected;
    } cases[] = {{50, {0, 1}}, {200, {0}}, {-100, {1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewerZ);
        HostScene s;
        s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
        s.setPolygon(1, {{0, 0, 100}, {0, 100, 100}, {100, 0, 100}}, {0, 0, -1024});
        s.setList({0, 1});
        s.buildIncremental();
        EXPECT_EQ(s.walk(0, 30, 30, c.viewerZ), c.expected);
    }
}

// A viewer on the root's plane: the root is left out and its front subtree (F at
// z = 100 facing back down) is listed before its back subtree (K at z = -100).
TEST(Walk, ViewerOnAPlaneWalksFrontBeforeBack) {
    HostScene s;
    s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
    s.setPolygon(1, {{0, 0, 100}, {0, 100, 100}, {100, 0, 100}}, {0, 0, -1024});
    s.setPolygon(2, {{0, 0, -100}, {100, 0, -100}, {0, 100, -100}}, {0, 0, 1024});
    s.setList({0, 1, 2});
    s.buildRecursive();
    ASSERT_EQ(s.nodes[0], (BspNodeRecord{0, 1, 2}));
    EXPECT_EQ(s.walk(0, 40, 40, 0), (std::vector<int16_t>{1, 2}));
}

// The walk's differences are 32-bit: a viewer 40000 units off does not wrap.
TEST(Walk, FarViewerDoesNotWrap) {
    HostScene s;
    s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
    s.setList({0});
    s.buildRecursive();
    EXPECT_EQ(s.walk(0, 0, 0, 40000), (std::vector<int16_t>{0}));
    EXPECT_EQ(s.walk(0, 0, 0, -40000), (std::vector<int16_t>{}));
}

TEST(Walk, SecondWalkAppendsBehindTheFirst) {
    HostScene s;
    setUpSketch(s);
    s.buildRecursive();
    Guarded<int16_t> out(16, int16_t{0x7777});
    int16_t count = 0;
    CBSPPOLY(&s.nodes[7], s.nodes.data(), s.polygons.data(), s.vertices.data(), out.data(), 0, 0,
             1000, &count);
    ASSERT_EQ(count, 3);  // 7, 3 and 9 face +z; the parts of 4 face +x
    CBSPPOLY(&s.nodes[7], s.nodes.data(), s.polygons.data(), s.vertices.data(), out.data(), 1000, 0,
             1000, &count);
    // From (1000, 0, 1000) the parts 12 and 13 of 4 face the viewer too.
    EXPECT_EQ((std::vector<int16_t>(out.data(), out.data() + count)),
              (std::vector<int16_t>{9, 7, 3, 9, 13, 7, 12, 3}));
    EXPECT_EQ(out[count], 0x7777);
    EXPECT_TRUE(out.intact());
}

// 2256 polygons each in front of the last: both builds make a chain as deep as
// the node table, and the walk goes down it on an ordinary thread's stack.
TEST(Walk, ChainAsDeepAsTheNodeTable) {
    for (bool incremental : {false, true}) {
        SCOPED_TRACE(incremental);
        HostScene s(HostScene::kNodes, 3 * HostScene::kNodes);
        for (int16_t p = 0; p < static_cast<int16_t>(HostScene::kNodes); ++p) {
            // A normal of length 2048 makes 14 units of spacing 28672, beyond the
            // on-plane tolerance.
            const int16_t z = static_cast<int16_t>(-15800 + 14 * p);
            s.setPolygon(p, {{0, 0, z}, {100, 0, z}, {0, 100, z}}, {0, 0, 2048});
            s.list[p] = p;
        }
        s.listLast = static_cast<int16_t>(HostScene::kNodes - 1);
        incremental ? s.buildIncremental() : s.buildRecursive();
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(s.nodes[2254], (BspNodeRecord{2254, 2255, NoNode}));
        const std::vector<int16_t> seen = s.walk(0, 0, 0, 20000);
        ASSERT_EQ(seen.size(), HostScene::kNodes);
        for (std::size_t p = 0; p < seen.size(); ++p) ASSERT_EQ(seen[p], static_cast<int16_t>(p));
        EXPECT_TRUE(s.walk(0, 0, 0, -20000).empty());
    }
}

}  // namespace
}  // namespace voxira::test
