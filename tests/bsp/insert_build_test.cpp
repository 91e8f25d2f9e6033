// insert_build_test.cpp: the incremental build: descents, the list shuffle, stops.
#include "host_scene.h"

namespace voxira::test {
namespace {

// 4 is cut at node 7; its front part 12 carries on to node 3, its back part 13
// takes the next position and starts from the root.
TEST(IncrementalBuild, SketchOfInsertionsAndTheGrowingList) {
    HostScene s;
    setUpSketch(s);
    s.buildIncremental();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.listLast, 4);
    EXPECT_EQ(s.listEntries(0, 5), (std::vector<int16_t>{7, 3, 9, 12, 13, NoNode}));
    EXPECT_EQ(s.nodes[7], (BspNodeRecord{7, 3, 9}));
    EXPECT_EQ(s.nodes[3], (BspNodeRecord{3, NoNode, 12}));
    EXPECT_EQ(s.nodes[9], (BspNodeRecord{9, 13, NoNode}));
    EXPECT_EQ(s.nodes[12], leaf(12));
    EXPECT_EQ(s.nodes[13], leaf(13));
    EXPECT_EQ(s.polygonCounter, 13);
    EXPECT_EQ(s.vertexCounter, 18);
    EXPECT_EQ(s.currentNode, 13);
    EXPECT_TRUE(s.intact());
}

TEST(IncrementalBuild, EmptyAndOneEntryLists) {
    HostScene s;
    setUpSketch(s);
    s.list[0] = NoNode;
    s.buildIncremental();
    EXPECT_EQ(s.nodes[7], kUnwrittenNode);
    EXPECT_EQ(s.list[4], NoNode);

    HostScene one;
    setUpSketch(one);
    one.listLast = -1;  // NoNode goes into entry 0, whatever it held
    one.buildIncremental();
    EXPECT_EQ(one.list[0], NoNode);
    EXPECT_EQ(one.nodes[7], kUnwrittenNode);

    HostScene root;
    setUpSketch(root);
    root.listLast = 0;
    root.buildIncremental();
    EXPECT_EQ(root.nodes[7], leaf(7));
    EXPECT_EQ(root.listEntries(0, 1), (std::vector<int16_t>{7, NoNode}));
    EXPECT_EQ(root.status, 0);
}

// Cutting entry k that is not the last moves entry k + 1 to the end: it is placed
// after every entry that stood before it. Here (7, 4, 5): 4 is cut into 12, 13; 5,
// a square in front of 7 and of 12's plane x = 0, moves to the end behind 13.
TEST(IncrementalBuild, CutOfAnInnerEntryMovesItsSuccessorToTheEnd) {
    HostScene s;
    setUpSketch(s);
    s.setPolygon(5, {{30, -50, 100}, {80, -50, 100}, {80, 50, 100}, {30, 50, 100}}, {0, 0, 1024});
    s.setList({7, 4, 5});
    s.buildIncremental();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.listLast, 3);
    EXPECT_EQ(s.listEntries(0, 4), (std::vector<int16_t>{7, 12, 13, 5, NoNode}));
    EXPECT_EQ(s.nodes[7], (BspNodeRecord{7, 12, 13}));
    EXPECT_EQ(s.nodes[12], (BspNodeRecord{12, 5, NoNode}));
    EXPECT_EQ(s.currentNode, 5);
}

TEST(IncrementalBuild, PolygonsAllInFrontMakeAChainInListOrder) {
    HostScene s;
    for (int16_t p = 0; p < 5; ++p) {
        const int16_t z = static_cast<int16_t>(100 * p);
        s.setPolygon(p, {{0, 0, z}, {100, 0, z}, {0, 100, z}}, {0, 0, 1024});
    }
    s.setList({0, 1, 2, 3, 4});
    s.buildIncremental();
    for (int16_t p = 0; p < 5; ++p)
        EXPECT_EQ(s.nodes[p], (BspNodeRecord{p, p == 4 ? int16_t{NoNode} : int16_t(p + 1), NoNode}));
    EXPECT_EQ(s.currentNode, 4);
}

// The limits are the node table's size, 2256 or as declared.
TEST(IncrementalBuild, StopsKeepTheTreeComplete) {
    for (int16_t table : {int16_t{2256}, int16_t{5000}}) {
        struct Case {
            const char *name;
            int16_t listLast;
            int16_t attached;  // polygon number of entry 1
            int16_t statusAfter;
        } cases[] = {
            {"list already at the table's size", table, 3, -1},
            {"last index beyond the list's room", int16_t(table + 1), 3, -1},
            {"last index below -1", -2, 3, -1},
            {"attached polygon beyond the node table", 1, table, -1},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "table " << table << ": " << c.name);
            HostScene s(std::size_t(table) + 44, 64, true, std::size_t(table));
            setUpSketch(s);
            s.setPolygon(table, {{0, 0, 300}, {100, 0, 300}, {0, 100, 300}}, {0, 0, 1024});
            s.list[1] = c.attached;
            s.listLast = c.listLast;
            s.buildIncremental();
            EXPECT_EQ(s.status, c.statusAfter);
            EXPECT_EQ(s.nodes[3], kUnwrittenNode);
            if (c.listLast >= -1 && c.listLast <= table) {
                EXPECT_EQ(s.nodes[7], leaf(7));
                EXPECT_EQ(s.currentNode, 7);
            } else {
                EXPECT_EQ(s.nodes[7], kUnwrittenNode);
            }
            EXPECT_TRUE(s.intact());
        }
    }
}

// The cut of entry 1 overflows: the tree holds the root, whole.
TEST(IncrementalBuild, CutOverflowStopsWithCountersAsBefore) {
    HostScene s;
    setUpOverflowingCut(s);
    s.buildIncremental();
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(s.polygonCounter, 1);
    EXPECT_EQ(s.vertexCounter, 10);
    EXPECT_EQ(s.listLast, 1);
    EXPECT_EQ(s.nodes[0], leaf(0));
}

}  // namespace
}  // namespace voxira::test
