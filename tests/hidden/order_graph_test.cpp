// order_graph_test.cpp: the topological sort's order and tie-breaks, and the graph's
// behaviour at and past its fixed tables.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {
namespace {

// Runs small constraint lists through the sort, then drives the node and edge tables to their
// limits. An edge makes its target wait until its owner has been emitted. The tables are shared
// state reached through graphTables(), so a sort needs reserveNodes, resetNodes, addEdge and
// CSORTANDSAVE in that order, and the fixture puts the tables back after each test.
struct Edge {
    int owner, target;
};

class OrderGraphTest : public ::testing::Test {
protected:
    // Refusal and grown tables outlive a test, so both are undone here; otherwise the capacity
    // checks would depend on which test ran before.
    void TearDown() override {
        refuseGrowthForTesting(false);
        releaseGrownTablesForTesting();
    }

    // Nodes 0..last stand for polygons 100, 101, ...; edges added in the order given.
    static std::vector<int16_t> sorted(int last, const std::vector<Edge> &edges) {
        std::vector<int16_t> list;
        for (int k = 0; k <= last; ++k) list.push_back(static_cast<int16_t>(100 + k));
        EXPECT_TRUE(reserveNodes(last));
        resetNodes(last);
        // addEdge advances this count for each edge it keeps, so it has to start at zero after
        // every reset.
        int32_t count = 0;
        for (const Edge &e : edges) EXPECT_TRUE(addEdge(e.owner, e.target, count));
        CSORTANDSAVE(list.data(), static_cast<int16_t>(last));
        // Fetched only now, because reserving nodes or adding edges may have grown the tables.
        const GraphTables g = graphTables();
        std::vector<int16_t> nodes;
        for (int k = 0; k <= last; ++k) nodes.push_back(static_cast<int16_t>(g.sortedList[k] - 100));
        return nodes;
    }
};

TEST_F(OrderGraphTest, EmitsInTheOrderOfTheScanAndTheDrains) {
    struct Case {
        const char *name;
        int last;
        std::vector<Edge> edges;
        std::vector<int16_t> nodes;
    } cases[] = {
        {"no constraints keep the list", 3, {}, {0, 1, 2, 3}},
        {"a waiting node follows its last predecessor", 3, {{2, 0}, {3, 0}}, {1, 2, 3, 0}},
        {"released together, emitted in list order", 3, {{2, 0}, {2, 1}}, {2, 0, 1, 3}},
        {"a chain of releases", 2, {{2, 1}, {1, 0}}, {2, 1, 0}},
        {"depth first: a release's own releases come before its sibling", 4,
         {{1, 0}, {4, 1}, {4, 3}}, {2, 4, 1, 0, 3}},
        {"one node", 0, {}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(c.last, c.edges), c.nodes);
    }
}

TEST_F(OrderGraphTest, ACompleteSortMarksEveryNodeAndARepeatChangesNothing) {
    const std::vector<int16_t> first = sorted(3, {{2, 0}, {3, 0}});
    const GraphTables g = graphTables();
    // An emitted node is left at -2, which is how a second sort knows to pass it over.
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(g.waitCount[k], -2) << "node " << k;

    const std::vector<int16_t> list = {100, 101, 102, 103};
    g.sortedList[3] = 555;  // a repeat that emitted anything would overwrite this
    CSORTANDSAVE(list.data(), 3);
    EXPECT_EQ(g.sortedList[0], 101);
    EXPECT_EQ(g.sortedList[3], 555);
}

TEST_F(OrderGraphTest, AnEmptyListEmitsNothing) {
    const GraphTables g = graphTables();
    g.sortedList[0] = 555;
    g.waitCount[0] = -1;
    const int16_t list[1] = {7};
    CSORTANDSAVE(list, -1);
    EXPECT_EQ(g.sortedList[0], 555);
}

TEST_F(OrderGraphTest, ADrainReturnsWithAnEmptyStack) {
    ASSERT_TRUE(reserveNodes(1));
    resetNodes(1);
    int32_t edges = 0;
    ASSERT_TRUE(addEdge(1, 0, edges));
    const GraphTables g = graphTables();
    // Starts a drain by hand: node 1 is the only stack entry, and 4 is the last output index
    // already used. Node 1 therefore lands at 5, and node 0, which it releases, at 6.
    g.readyStack[0] = 1;
    int16_t top = 0, emitted = 4;
    const int16_t list[2] = {40, 41};
    CSORTEDENTRY(list, &top, &emitted);
    EXPECT_EQ(top, -1);
    EXPECT_EQ(emitted, 6);
    EXPECT_EQ(g.sortedList[5], 41);
    EXPECT_EQ(g.sortedList[6], 40);
}

// Called directly with a top index outside the stack, a drain touches nothing.
TEST_F(OrderGraphTest, ADrainFromAStrayTopStaysInsideTheTables) {
    const GraphTables g = graphTables();
    g.sortedList[0] = 555;
    const int16_t list[1] = {7};
    for (int16_t stray : {int16_t{-5}, int16_t{2256}, int16_t{32767}}) {
        int16_t top = stray, emitted = -1;
        CSORTEDENTRY(list, &top, &emitted);
        EXPECT_EQ(top, -1);
        EXPECT_EQ(emitted, -1);
    }
    EXPECT_EQ(g.sortedList[0], 555);
}

// Offers a constraint for every pair of nodes 0..last; returns how many were kept.
int recordEveryPair(int last) {
    resetNodes(last);
    int32_t edges = 0;
    int recorded = 0;
    for (int j = 1; j <= last; ++j)
        for (int i = 0; i < j; ++i) recorded += addEdge(j, i, edges) ? 1 : 0;
    EXPECT_EQ(edges, recorded);
    return recorded;
}

TEST_F(OrderGraphTest, EdgeNumbersRunOutAtWhatSixteenBitsCanName) {
    ASSERT_TRUE(reserveNodes(300));
    EXPECT_EQ(recordEveryPair(300), kMaxEdges);  // of 44850 offered
    EXPECT_EQ(graphTables().edgeCapacity, kMaxEdges);
}

TEST_F(OrderGraphTest, RefusedGrowthKeepsTheFixedTables) {
    refuseGrowthForTesting(true);
    // reserveNodes takes the last node index, not a count, so kNodeCapacity - 1 exactly fills the
    // fixed table.
    EXPECT_TRUE(reserveNodes(kNodeCapacity - 1));
    EXPECT_FALSE(reserveNodes(kNodeCapacity));
    // Nodes 0 to 200 offer 20100 pairs; those past the fixed edge table are turned down without
    // being counted.
    EXPECT_EQ(recordEveryPair(200), kEdgeCapacity);
    const GraphTables g = graphTables();
    EXPECT_EQ(g.nodeCapacity, kNodeCapacity);
    EXPECT_EQ(g.edgeCapacity, kEdgeCapacity);
    EXPECT_FALSE(reserveNodes(kMaxNodes));
}

TEST_F(OrderGraphTest, GrownTablesKeepTheLastOrderAndServeTheNextPass) {
    sorted(2, {{2, 1}, {1, 0}});
    ASSERT_TRUE(reserveNodes(5000));
    const GraphTables g = graphTables();
    EXPECT_GE(g.nodeCapacity, 5001);
    // Growth has to carry the finished order over: the chain emitted 102, 101, 100 before the
    // tables grew.
    EXPECT_EQ(g.sortedList[0], 102);
    EXPECT_EQ(g.sortedList[2], 100);
    EXPECT_TRUE(reserveNodes(kMaxNodes - 1));
    EXPECT_FALSE(reserveNodes(kMaxNodes));
}

}  // namespace
}  // namespace voxira::hidden
