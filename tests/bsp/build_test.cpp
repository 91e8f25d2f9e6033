// build_test.cpp: the recursive build: levels, lists, counters, stops and scratch lists.
#include "bsp/bsp.h"
#include "host_scene.h"

#include <set>

namespace voxira::test {
namespace {

TEST(RecursiveBuild, SketchOfOneLevelAndItsSubLists) {
    HostScene s;
    setUpSketch(s);
    s.buildRecursive();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.nodes[7], (BspNodeRecord{7, 3, 9}));
    EXPECT_EQ(s.nodes[3], (BspNodeRecord{3, NoNode, 12}));
    EXPECT_EQ(s.nodes[9], (BspNodeRecord{9, 13, NoNode}));
    EXPECT_EQ(s.nodes[12], leaf(12));
    EXPECT_EQ(s.nodes[13], leaf(13));
    EXPECT_EQ(s.nodes[4], kUnwrittenNode);  // cut: its parts hold its place
    EXPECT_EQ(s.polygonCounter, 13);
    EXPECT_EQ(s.vertexCounter, 18);
    EXPECT_EQ(s.entriesOf(12), (std::vector<int16_t>{16, 14, 15, 17}));
    EXPECT_EQ(s.entriesOf(13), (std::vector<int16_t>{12, 13, 16, 17}));
    // The last sub-list copied in is the empty back list of node 9's level.
    EXPECT_EQ(s.listEntries(0, 3), (std::vector<int16_t>{NoNode, NoNode, NoNode, 4}));
    EXPECT_EQ(s.currentNode, 13);
    EXPECT_TRUE(s.intact());
}

TEST(RecursiveBuild, EmptyListOrStoppedStatusWritesNothing) {
    struct Case {
        const char *name;
        int16_t entry0, status;
    } cases[] = {{"empty list", NoNode, 0}, {"status already -1", 7, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostScene s;
        setUpSketch(s);
        s.list[0] = c.entry0;
        s.status = c.status;
        s.buildRecursive();
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.polygonCounter, 11);
        EXPECT_EQ(s.vertexCounter, 16);
        EXPECT_EQ(s.currentNode, 555);
        for (std::size_t p = 0; p < HostScene::kNodes; ++p) ASSERT_EQ(s.nodes[p], kUnwrittenNode);
    }
}

// Emptiness is decided by entry 0 alone.
TEST(RecursiveBuild, LastIndexMinusOneStillMakesEntryZeroANode) {
    HostScene s;
    setUpSketch(s);
    s.listLast = -1;
    s.buildRecursive();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.nodes[7], leaf(7));
    EXPECT_EQ(s.nodes[3], kUnwrittenNode);
    EXPECT_EQ(s.currentNode, 7);
}

// Coplanar polygons go front with exactly the splitter's normal, else behind.
TEST(RecursiveBuild, CoplanarPolygonsFollowTheirNormal) {
    HostScene s;
    s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
    s.setPolygon(1, {{200, 0, 0}, {300, 0, 0}, {200, 100, 0}}, {0, 0, -1024});
    s.setPolygon(2, {{400, 0, 0}, {500, 0, 0}, {400, 100, 0}}, {0, 0, 1024});
    s.setList({0, 1, 2});
    s.buildRecursive();
    EXPECT_EQ(s.nodes[0], (BspNodeRecord{0, 2, 1}));
}

// A polygon that spans the plane but shows only one crossing goes behind whole.
TEST(RecursiveBuild, SpanningPolygonTheCutCannotCutGoesBehind) {
    HostScene s;
    s.setPolygon(0, {{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}}, {0, 0, 1024});
    s.setPolygon(1, {{0, 0, -1999}, {1000, 0, 1}, {0, 1000, 1999}}, {0, 1024, 0});
    s.setList({0, 1});
    s.buildRecursive();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.nodes[0], (BspNodeRecord{0, NoNode, 1}));
    EXPECT_EQ(s.polygonCounter, 1);
}

TEST(RecursiveBuild, CutOverflowStopsWithCountersAsBefore) {
    HostScene s;
    setUpOverflowingCut(s);
    s.buildRecursive();
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(s.polygonCounter, 1);
    EXPECT_EQ(s.vertexCounter, 10);
    EXPECT_EQ(s.nodes[0], leaf(0));
}

// Splitters outside the node table stop the build before anything is written for
// them; the parent's link to such a splitter is taken out again. The table's end
// is the declared one.
TEST(RecursiveBuild, SplitterOutsideTheNodeTableStops) {
    for (int16_t table : {int16_t{2256}, int16_t{5000}}) {
        for (int16_t outside : {table, int16_t{-5}}) {
            SCOPED_TRACE(::testing::Message() << "table " << table << ", splitter " << outside);
            HostScene s(std::size_t(table) + 44, 64, true, std::size_t(table));
            s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
            s.setPolygon(table, {{0, 0, 100}, {100, 0, 100}, {0, 100, 100}}, {0, 0, 1024});
            s.setList({outside == table ? int16_t{0} : outside, table});
            s.buildRecursive();
            EXPECT_EQ(s.status, -1);
            if (outside == table) {
                EXPECT_EQ(s.nodes[0], leaf(0));
            }
            EXPECT_TRUE(s.intact());
        }
    }
}

// A table declared at its largest takes polygon 32767, the last a 16-bit number names.
TEST(RecursiveBuild, TheLargestNodeTableHoldsEveryPolygonNumber) {
    HostScene s(32768, 64, true, 32768);
    s.setPolygon(0, {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {0, 0, 1024});
    s.setPolygon(32767, {{0, 0, 100}, {100, 0, 100}, {0, 100, 100}}, {0, 0, 1024});
    s.setList({0, 32767});
    s.buildRecursive();
    EXPECT_NE(s.status, -1);
    EXPECT_EQ(s.nodes[0], (BspNodeRecord{0, 32767, NoNode}));
    EXPECT_EQ(s.nodes[32767], leaf(32767));
    EXPECT_TRUE(s.intact());
}

// A failing scratch source, giving `allowed` lists before it fails.
int gAllowed = 0;
int gHeld = 0;
int16_t *obtainLimited(std::size_t entries) {
    if (gAllowed-- <= 0) return nullptr;
    ++gHeld;
    return bsp::defaultScratchSource().obtain(entries);
}
void giveBackCounted(int16_t *list) {
    --gHeld;
    bsp::defaultScratchSource().giveBack(list);
}

// Whatever level runs out of scratch lists, the build reports it, gives every
// list back, and leaves no link to an unwritten node.
TEST(RecursiveBuild, ScratchListFailureStopsAndKeepsTheTreeWalkable) {
    for (int allowed = 0; allowed < 10; ++allowed) {
        SCOPED_TRACE(allowed);
        HostScene s;
        setUpSketch(s);
        gAllowed = allowed;
        gHeld = 0;
        bsp::scratchSource = {&obtainLimited, &giveBackCounted};
        s.buildRecursive();
        bsp::scratchSource = bsp::defaultScratchSource();
        EXPECT_EQ(gHeld, 0);
        EXPECT_EQ(s.status, -1);
        checkedTreeNodes(s, 7);
        s.walk(7, 0, 0, 1000);
    }
}

// A stop in the front subtree leaves the node's back child unbuilt: the link is
// taken out, so the tree can still be walked.
TEST(RecursiveBuild, OverflowDeepInTheTreeKeepsItWalkable) {
    HostScene s;
    setUpSketch(s);
    // 5 splits 7's front subtree, and the heptagon 6 overflows against it.
    s.setPolygon(5, {{-2000, 900, 100}, {2000, 900, 100}, {2000, 900, 200}}, {0, 1024, 0});
    s.setPolygon(6, heptagon(300), {0, 0, 1024});
    s.setList({7, 5, 6, 9});
    s.buildRecursive();
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(s.nodes[7].back, NoNode);
    checkedTreeNodes(s, 7);
}

// A polygon counter below the polygons in use would number the parts of 4 after it:
// counter 5 gives part 7, the root's own number, whose node would then be linked
// twice. Both builds stop at that cut as at an overflow, and the tree stays a tree.
TEST(Builds, CounterBelowAListedPolygonStopsAtTheCut) {
    struct Case {
        const char *name;
        void (HostScene::*build)();
        int16_t counter;
        int16_t statusAfter;
    } cases[] = {
        {"recursive, part 7 is the root", &HostScene::buildRecursive, 5, -1},
        {"recursive, part 9 is listed", &HostScene::buildRecursive, 8, -1},
        {"recursive, parts above the list", &HostScene::buildRecursive, 9, 0},
        {"incremental, part 7 is the root", &HostScene::buildIncremental, 5, -1},
        {"incremental, part 9 is listed", &HostScene::buildIncremental, 8, -1},
        {"incremental, parts above the list", &HostScene::buildIncremental, 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostScene s;
        setUpSketch(s);
        s.polygonCounter = c.counter;
        (s.*c.build)();
        EXPECT_EQ(s.status, c.statusAfter);
        EXPECT_EQ(s.polygonCounter, c.statusAfter == 0 ? c.counter + 2 : c.counter);
        EXPECT_EQ(s.vertexCounter, c.statusAfter == 0 ? 18 : 16);
        const std::vector<int16_t> tree = checkedTreeNodes(s, 7);
        if (c.statusAfter == 0) {
            EXPECT_EQ(tree.size(), 5u);  // 7, 3, 9 and the parts of 4
        }
        EXPECT_TRUE(s.intact());
        if (::testing::Test::HasFailure()) return;  // a node linked twice may make the walk endless
        const std::vector<int16_t> seen = s.walk(7, 0, 0, 1000);
        EXPECT_EQ(std::set<int16_t>(seen.begin(), seen.end()).size(), seen.size()) << "a polygon listed twice";
    }
}

TEST(RecursiveBuild, PolygonsAllInFrontOrBehindMakeChains) {
    for (bool inFront : {true, false}) {
        SCOPED_TRACE(inFront);
        HostScene s;
        for (int16_t p = 0; p < 5; ++p) {
            const int16_t z = static_cast<int16_t>(inFront ? 100 * p : -100 * p);
            s.setPolygon(p, {{0, 0, z}, {100, 0, z}, {0, 100, z}}, {0, 0, 1024});
        }
        s.setList({0, 1, 2, 3, 4});
        s.buildRecursive();
        for (int16_t p = 0; p < 5; ++p) {
            const int16_t next = p == 4 ? int16_t{NoNode} : static_cast<int16_t>(p + 1);
            EXPECT_EQ(s.nodes[p], (inFront ? BspNodeRecord{p, next, NoNode}
                                           : BspNodeRecord{p, NoNode, next}));
        }
    }
}

}  // namespace
}  // namespace voxira::test

namespace voxira::test {
namespace {

// Without a declaration the arrays are taken to be one old 64 KB record block:
// polygon numbers up to 1560, vertex numbers up to 5461. The sketch's one cut fits
// exactly at the end of that room and stops one record before it.
TEST(BuildRoom, UndeclaredRoomIsTheOldRecordBlock) {
    struct Case {
        const char *name;
        int16_t polygonCounter, vertexCounter;
        int16_t status;
    } cases[] = {
        {"parts 1559, 1560 and vertices 5460, 5461", 1558, 5460, 0},
        {"part 1561 beyond the block", 1559, 5460, -1},
        {"vertex 5462 beyond the block", 1558, 5461, -1},
    };
    for (bool incremental : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (incremental ? ", incremental" : ", recursive"));
            HostScene s(1561, 5462, false);
            setUpSketch(s);
            s.polygonCounter = c.polygonCounter;
            s.vertexCounter = c.vertexCounter;
            incremental ? s.buildIncremental() : s.buildRecursive();
            EXPECT_EQ(s.status, c.status);
            const int16_t cuts = c.status == 0 ? 2 : 0;
            EXPECT_EQ(s.polygonCounter, c.polygonCounter + cuts);
            EXPECT_EQ(s.vertexCounter, c.vertexCounter + cuts);
            EXPECT_TRUE(s.intact());
        }
}

}  // namespace
}  // namespace voxira::test
