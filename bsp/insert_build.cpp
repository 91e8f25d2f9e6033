// insert_build.cpp: builds the BSP tree by inserting the polygons of the list one at a time.
//
// Each polygon descends from the root by the side test until it reaches an empty
// child. A polygon cut on the way carries on downward as its front part; the back
// part takes the list position right behind it and starts from the root in turn.
// The tree is whole after every insertion, so a stop leaves it walkable.
#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {
namespace {

// The list array holds 2258 entries: a cut at last index 2255 raises it to 2256
// and closes the list at 2257.
inline constexpr int32_t kListRoom = VOXIRA_INSERT_LIST;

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
        if (*in.listLast >= kNodeTableSize) return in.stop();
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
    if (*listLast < -1 || *listLast + 2 > kListRoom) {
        *status = VOXIRA_TRUE;
        return;
    }
    list[*listLast + 1] = NoNode;
    if (*listLast == -1) return;

    const Insertion in{nodes,         polygons, vertices, list, listLast, currentNode,
                       polygonCounter, vertexCounter, status, firstPartNumber(list, *listLast + 1)};
    const int16_t root = list[0];
    if (!isNodeNumber(root)) {
        in.stop();
        return;
    }
    nodes[root] = BspNodeRecord{root, NoNode, NoNode};
    for (int k = 1; list[k] != NoNode; ++k)
        if (!place(in, root, k)) return;
}
