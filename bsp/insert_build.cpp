// insert_build.cpp: builds the BSP tree by inserting the polygons of the list one at a time.
//
// Each polygon descends from the root by the side test until it reaches an empty
// child. A polygon cut on the way carries on downward as its front part; the back
// part takes the list position right behind it and starts from the root in turn.
// The tree is whole after every insertion, so a stop leaves it walkable.
#include <algorithm>
#include <climits>

#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {
namespace {

// The build stops once the list's last index reaches the node table's size, or
// the highest index a 16-bit last index holds. So the list array holds two entries
// more than that: a cut at the limit less one raises the index to the limit and
// closes the list one further (2258 entries for the table of 2256).
int32_t listLimit() { return std::min(nodeTableSize(), int32_t{INT16_MAX}); }
int32_t listRoom() { return listLimit() + 2; }

struct Insertion {
    BspNodeRecord *nodes;
    PolygonRecord *polygons;
    VertexRecord *vertices;
    int16_t *list;
    int16_t *listLast;
    int16_t *currentNode;
    int16_t *polygonCounter;
    int16_t *vertexCounter;
    int16_t *status;
    int32_t firstPart;  // cut parts are numbered from here up
    int32_t listLimit;  // the last index at which the build stops

    bool stop() const {
        *status = VOXIRA_TRUE;
        return false;
    }
};

// Links q below the node through `child` and writes node q whole.
bool attach(const Insertion &in, int16_t &child, int16_t q) {
    if (!isNodeNumber(q)) return in.stop();
    child = q;
    in.nodes[q] = BspNodeRecord{q, NoNode, NoNode};
    *in.currentNode = q;
    return true;
}

// The back part goes right behind entry k; the entry it displaces moves to the new
// end of the list; entry k now holds the front part.
void makeRoomForBackPart(const Insertion &in, int k, int16_t front, int16_t back) {
    int16_t *list = in.list;
    const int16_t last = add16(*in.listLast, 1);
    *in.listLast = last;
    list[last] = list[k + 1];
    list[k + 1] = back;
    list[last + 1] = NoNode;
    list[k] = front;
}

// Places entry k, starting at the root. False when the build stops.
bool place(const Insertion &in, int16_t root, int k) {
    int16_t t = in.list[k];
    int16_t x = root;
    for (;;) {
        *in.currentNode = x;
        if (*in.listLast >= in.listLimit) return in.stop();
        Side side = sideOf(x, t, in.polygons, in.vertices);
        if (side == Side::Spanning) {
            switch (cutPolygon<CutRounding::OffsetAddHalf>(x, t, in.polygons, in.vertices,
                                                           *in.polygonCounter, *in.vertexCounter,
                                                           in.firstPart)) {
            case CutOutcome::Overflow: return in.stop();
            case CutOutcome::NotCut: side = Side::Back; break;
            case CutOutcome::Cut:
                t = sub16(*in.polygonCounter, 1);
                makeRoomForBackPart(in, k, t, *in.polygonCounter);
                side = Side::Front;
                break;
            }
        }
        BspNodeRecord &node = in.nodes[x];
        int16_t &child = side == Side::Front ? node.front : node.back;
        if (child == NoNode) return attach(in, child, t);
        x = child;
    }
}

}  // namespace
}  // namespace voxira::bsp

extern "C" VOXIRA_API void CNMAKEBSPTREE(BspNodeRecord *nodes, PolygonRecord *polygons,
                                         VertexRecord *vertices, int16_t *list,
                                         int16_t *listLast, int16_t *currentNode,
                                         int16_t *polygonCounter, int16_t *vertexCounter,
                                         int16_t *status) {
    using namespace voxira::bsp;
    if (list[0] == NoNode || *status == VOXIRA_TRUE) return;
    // A last index outside the list array's room would put the closing NoNode
    // outside it: refuse before writing anything.
    if (*listLast < -1 || *listLast + 2 > listRoom()) {
        *status = VOXIRA_TRUE;
        return;
    }
    list[*listLast + 1] = NoNode;
    if (*listLast == -1) return;

    const Insertion in{nodes,         polygons, vertices, list, listLast, currentNode,
                       polygonCounter, vertexCounter, status, firstPartNumber(list, *listLast + 1),
                       listLimit()};
    const int16_t root = list[0];
    if (!isNodeNumber(root)) {
        in.stop();
        return;
    }
    nodes[root] = BspNodeRecord{root, NoNode, NoNode};
    for (int k = 1; list[k] != NoNode; ++k)
        if (!place(in, root, k)) return;
}
