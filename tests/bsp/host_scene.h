// host_scene.h: a host's BSP arrays in guarded memory, with small builders for the
// fixtures of the BSP tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "support/guarded.h"
#include "voxira/voxira1.h"

// Node records compare and print field by field (found by argument lookup, so
// they live beside the record).
inline bool operator==(const BspNodeRecord &a, const BspNodeRecord &b) {
    return a.polygon == b.polygon && a.front == b.front && a.back == b.back;
}

inline std::ostream &operator<<(std::ostream &os, const BspNodeRecord &n) {
    return os << "{" << n.polygon << ", " << n.front << ", " << n.back << "}";
}

namespace voxira::test {

struct Point {
    int16_t x, y, z;
};

struct Normal {
    int16_t nx, ny, nz;
};

// A node no build wrote: its polygon field never equals its index.
inline constexpr BspNodeRecord kUnwrittenNode{-1, -1, -1};

// A node with nothing in front of it and nothing behind.
constexpr BspNodeRecord leaf(int16_t p) { return {p, NoNode, NoNode}; }

// A heptagon of radius 1000 in the plane at depth z, corners in boundary order from +x.
inline std::vector<Point> heptagon(int16_t z) {
    return {{1000, 0, z}, {623, 782, z}, {-222, 975, z}, {-901, 434, z}, {-901, -434, z}, {-222, -975, z},
            {623, -782, z}};
}

class HostScene {
public:
    static constexpr std::size_t kNodes = VOXIRA_NODE_TABLE;
    static constexpr std::size_t kListEntries = 2258;

    // Declares the arrays' room to the library unless the test looks at the bound
    // that holds without a declaration; a node table of other than 2256 elements
    // is declared too, with the incremental build's list two entries longer.
    explicit HostScene(std::size_t polygonRecords = 64, std::size_t vertexRecords = 256,
                       bool declareRoom = true, std::size_t nodeTable = kNodes)
        : vertices(vertexRecords), polygons(polygonRecords), nodes(nodeTable, kUnwrittenNode),
          list(nodeTable + 2, int16_t{NoNode}) {
        if (declareRoom)
            CBSPROOM(static_cast<int32_t>(polygonRecords), static_cast<int32_t>(vertexRecords));
        if (nodeTable != kNodes) CBSPNODEROOM(static_cast<int32_t>(nodeTable));
    }
    ~HostScene() {  // back to the undeclared bounds
        CBSPROOM(1561, 5462);
        CBSPNODEROOM(static_cast<int32_t>(kNodes));
    }

    int16_t addVertex(Point p, Normal n = {0, 0, 1024}) {
        vertices[vertexCounter] = VertexRecord{p.x, p.y, p.z, n.nx, n.ny, n.nz};
        return vertexCounter++;
    }

    // Polygon p with new vertices at the given corners, vertex normals equal to the
    // face normal. Raises the polygon counter to p when it lies below.
    int16_t setPolygon(int16_t p, std::initializer_list<Point> corners, Normal n) {
        return setPolygon(p, std::vector<Point>(corners), n);
    }
    int16_t setPolygon(int16_t p, const std::vector<Point> &corners, Normal n) {
        PolygonRecord &r = polygons[p];
        std::memset(&r, 0, sizeof r);
        r.last = static_cast<int16_t>(corners.size() - 1);
        int slot = 0;
        for (Point c : corners) r.vertex[slot++] = addVertex(c, n);
        r.nx = n.nx;
        r.ny = n.ny;
        r.nz = n.nz;
        r.colour = static_cast<int16_t>(100 + p);
        const int32_t tag = p;
        std::memcpy(r.hostData, &tag, sizeof tag);
        r.reverseNormals = VOXIRA_TRUE;
        if (p > polygonCounter) polygonCounter = p;
        return p;
    }

    // Fills every record below `highest` that is still empty with a far-off
    // triangle, so that the counter can stand at `highest`.
    void padPolygonsTo(int16_t highest) {
        for (int16_t p = 0; p <= highest; ++p)
            if (polygons[p].last == 0)
                setPolygon(p, {{30000, 30000, 30000}, {30001, 30000, 30000}, {30000, 30001, 30000}},
                           {0, 0, 1024});
    }

    void setList(std::initializer_list<int16_t> entries) {
        int16_t k = 0;
        for (int16_t e : entries) list[k++] = e;
        list[k] = NoNode;
        listLast = static_cast<int16_t>(k - 1);
    }

    std::vector<int16_t> listEntries(int from, int to) const {
        std::vector<int16_t> out;
        for (int k = from; k <= to; ++k) out.push_back(list[k]);
        return out;
    }

    void buildRecursive() {
        CMAKEBSPTREE(nodes.data(), polygons.data(), vertices.data(), list.data(), listLast,
                     &currentNode, &polygonCounter, &vertexCounter, &status);
    }
    void buildIncremental() {
        CNMAKEBSPTREE(nodes.data(), polygons.data(), vertices.data(), list.data(), &listLast,
                      &currentNode, &polygonCounter, &vertexCounter, &status);
    }

    std::vector<int16_t> walk(int16_t root, int32_t x, int32_t y, int32_t z) {
        Guarded<int16_t> out(nodes.size(), int16_t{0x7777});
        int16_t count = 0;
        CBSPPOLY(&nodes[root], nodes.data(), polygons.data(), vertices.data(), out.data(), x, y, z,
                 &count);
        EXPECT_TRUE(out.intact());
        return std::vector<int16_t>(out.data(), out.data() + count);
    }

    bool intact() const { return vertices.intact() && polygons.intact() && nodes.intact() && list.intact(); }

    std::vector<int16_t> entriesOf(int16_t p) const {
        const PolygonRecord &r = polygons[p];
        return std::vector<int16_t>(r.vertex, r.vertex + r.last + 1);
    }

    Guarded<VertexRecord> vertices;
    Guarded<PolygonRecord> polygons;
    Guarded<BspNodeRecord> nodes;
    Guarded<int16_t> list;
    int16_t listLast = -1;
    int16_t vertexCounter = 0;
    int16_t polygonCounter = -1;
    int16_t currentNode = 555;
    int16_t status = 0;
};

// The list (7, 3, 9, 4) over the planes z = 0 (7), z = 100 (3) and z = -100 (9),
// all facing +z, with 4 standing upright across z = 0 from z = -50 to 50: 3 lies
// in front of 7, 9 behind it, 4 spans it, lies behind 3 and in front of 9. The
// polygon counter stands at 11, so the parts of 4 are 12 (front) and 13 (back);
// vertices 0..15 are in use, so the new ones are 16 and 17.
inline void setUpSketch(HostScene &s) {
    auto square = [&](int16_t p, int16_t z) {
        s.setPolygon(p, {{-100, -100, z}, {100, -100, z}, {100, 100, z}, {-100, 100, z}}, {0, 0, 1024});
    };
    square(7, 0);
    square(3, 100);
    square(9, -100);
    s.setPolygon(4, {{0, -50, -50}, {0, 50, -50}, {0, 50, 50}, {0, -50, 50}}, {1024, 0, 0});
    s.vertexCounter = 16;
    s.polygonCounter = 11;
    s.setList({7, 3, 9, 4});
}

// The list (0, 1): polygon 0 lies in the plane y = 900 facing +y, and cuts the heptagon
// 1 in z = 0 one corner from its top, so that the other part would need eight entries.
inline void setUpOverflowingCut(HostScene &s) {
    s.setPolygon(0, {{-2000, 900, -2000}, {2000, 900, -2000}, {2000, 900, 2000}}, {0, 1024, 0});
    s.setPolygon(1, heptagon(0), {0, 0, 1024});
    s.setList({0, 1});
}

// Every link reachable from `root` leads to a node written for its own number, and
// no node is reached twice. Returns the nodes in visiting order.
inline std::vector<int16_t> checkedTreeNodes(const HostScene &s, int16_t root) {
    std::vector<int16_t> seen, stack{root};
    std::vector<bool> visited(HostScene::kNodes, false);
    while (!stack.empty()) {
        const int16_t p = stack.back();
        stack.pop_back();
        EXPECT_TRUE(p >= 0 && p < static_cast<int16_t>(HostScene::kNodes)) << "link to " << p;
        if (p < 0 || p >= static_cast<int16_t>(HostScene::kNodes)) continue;
        const BspNodeRecord &n = s.nodes[p];
        EXPECT_EQ(n.polygon, p) << "link to an unwritten node";
        if (n.polygon != p || visited[p]) {
            EXPECT_FALSE(visited[p]) << "node " << p << " reached twice";
            continue;
        }
        visited[p] = true;
        seen.push_back(p);
        if (n.front != NoNode) stack.push_back(n.front);
        if (n.back != NoNode) stack.push_back(n.back);
    }
    return seen;
}

}  // namespace voxira::test
