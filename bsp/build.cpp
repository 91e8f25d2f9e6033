// build.cpp: builds the BSP tree by recursive partitioning, splitter first in list order.
//
// Each level splits its list around its first polygon into a front and a back
// scratch list, then copies each in turn back into the caller's array and builds
// it as the next level, front first. The level's loop work lives in its own
// function so that the recursive frame stays small: a chain of 2256 nodes recurses
// 2256 levels deep.
#include <algorithm>
#include <new>

#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {
namespace {

int16_t *obtainFromHeap(std::size_t entries) { return new (std::nothrow) int16_t[entries]; }
void giveBackToHeap(int16_t *list) { delete[] list; }

// One level's front or back list, given back when the level is done with it.
class ScratchList {
public:
    explicit ScratchList(std::size_t entries) : entries_(scratchSource.obtain(entries)) {}
    ScratchList(const ScratchList &) = delete;
    ScratchList &operator=(const ScratchList &) = delete;
    ~ScratchList() { giveBack(); }

    bool held() const { return entries_ != nullptr; }
    void push(int16_t p) { entries_[count_++] = p; }
    void close() { entries_[count_] = NoNode; }
    int16_t first() const { return entries_[0]; }
    int16_t lastIndex() const { return static_cast<int16_t>(count_ - 1); }

    // The entries with their closing NoNode, into the caller's array from entry 0.
    void copyInto(int16_t *list) const { std::copy(entries_, entries_ + count_ + 1, list); }

    void giveBack() {
        if (entries_ != nullptr) scratchSource.giveBack(entries_);
        entries_ = nullptr;
    }

private:
    int16_t *entries_;
    int count_ = 0;
};

struct Build {
    BspNodeRecord *nodes;
    PolygonRecord *polygons;
    VertexRecord *vertices;
    int16_t *currentNode;
    int16_t *polygonCounter;
    int16_t *vertexCounter;
    int16_t *status;
    int32_t firstPart;  // cut parts are numbered from here up

    void stop() const { *status = VOXIRA_TRUE; }
    bool stopped() const { return *status == VOXIRA_TRUE; }
};

// Writes node s whole; its children are filled in once its lists are known, so a
// stop in between leaves a leaf, not stale links.
void writeLeaf(const Build &b, int16_t s) {
    *b.currentNode = s;
    b.nodes[s] = BspNodeRecord{s, NoNode, NoNode};
}

// Sorts entries 1..last into the two lists; a spanning polygon is replaced by its
// parts, or goes behind whole when the cut finds too few crossings. False on a
// cut overflow.
[[gnu::noinline]] bool partition(const Build &b, int16_t s, const int16_t *list, int16_t last,
                                 ScratchList &front, ScratchList &back) {
    for (int k = 1; k <= last; ++k) {
        const int16_t t = list[k];
        switch (sideOf(s, t, b.polygons, b.vertices)) {
        case Side::Front: front.push(t); break;
        case Side::Back: back.push(t); break;
        case Side::Spanning:
            switch (cutPolygon<CutRounding::HalfAwayFromZero>(s, t, b.polygons, b.vertices,
                                                              *b.polygonCounter, *b.vertexCounter,
                                                              b.firstPart)) {
            case CutOutcome::Cut:
                front.push(sub16(*b.polygonCounter, 1));
                back.push(*b.polygonCounter);
                break;
            case CutOutcome::NotCut: back.push(t); break;
            case CutOutcome::Overflow: return false;
            }
            break;
        }
    }
    return true;
}

// After a stop below, a link to a subtree that was never built, or to a number
// outside the node table, is taken out so that the tree stays walkable.
void unlinkUnbuilt(const Build &b, int16_t s, bool backBuilt) {
    BspNodeRecord &node = b.nodes[s];
    if (!isNodeNumber(node.front)) node.front = NoNode;
    if (!backBuilt || !isNodeNumber(node.back)) node.back = NoNode;
}

// Without its lists a level cannot place its polygons; it keeps its own node a
// leaf, since the parent may already link to it, and stops the build.
void stopWithoutLists(const Build &b, int16_t s) {
    if (isNodeNumber(s)) writeLeaf(b, s);
    b.stop();
}

void buildLevel(const Build &b, int16_t *list, int16_t last) {
    if (list[0] == NoNode || b.stopped()) return;
    const int16_t s = list[0];

    // Room for every entry but the splitter, the closing NoNode and one spare.
    const std::size_t entries = static_cast<std::size_t>(std::max(last + 2, 1));
    ScratchList front(entries);
    if (!front.held()) return stopWithoutLists(b, s);
    ScratchList back(entries);
    if (!back.held()) return stopWithoutLists(b, s);
    if (!isNodeNumber(s)) {
        b.stop();
        return;
    }
    writeLeaf(b, s);

    if (!partition(b, s, list, last, front, back)) {
        b.stop();
        return;
    }
    front.close();
    back.close();
    b.nodes[s].front = front.first();
    b.nodes[s].back = back.first();

    front.copyInto(list);
    const int16_t frontLast = front.lastIndex();
    front.giveBack();
    buildLevel(b, list, frontLast);
    if (b.stopped()) {
        unlinkUnbuilt(b, s, false);
        return;
    }

    back.copyInto(list);
    const int16_t backLast = back.lastIndex();
    back.giveBack();
    buildLevel(b, list, backLast);
    if (b.stopped()) unlinkUnbuilt(b, s, true);
}

}  // namespace

constinit ScratchSource scratchSource{&obtainFromHeap, &giveBackToHeap};

ScratchSource defaultScratchSource() { return {&obtainFromHeap, &giveBackToHeap}; }

}  // namespace voxira::bsp

extern "C" VOXIRA_API void CMAKEBSPTREE(BspNodeRecord *nodes, PolygonRecord *polygons,
                                        VertexRecord *vertices, int16_t *list, int16_t listLast,
                                        int16_t *currentNode, int16_t *polygonCounter,
                                        int16_t *vertexCounter, int16_t *status) {
    using namespace voxira::bsp;
    if (list[0] == NoNode || *status == VOXIRA_TRUE) return;
    // A last index below 0 still makes entry 0 a node.
    const int32_t firstPart = firstPartNumber(list, std::max<int32_t>(listLast, 0) + 1);
    const Build b{nodes, polygons, vertices, currentNode, polygonCounter, vertexCounter, status, firstPart};
    buildLevel(b, list, listLast);
}
