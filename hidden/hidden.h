// hidden.h: what the stages of the hidden-surface ordering share with each other
// (and with their tests); nothing here reaches the host.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>

#include "scene/extended.h"
#include "scene/fixed.h"
#include "voxira/voxira2.h"

namespace voxira::hidden {

// ---- Order graph -------------------------------------------------------------

// The fixed tables: nodes 0..2255 (a list whose last index is at most 2255) and
// three constraints per node. They serve every ordinary pass without allocating.
inline constexpr int32_t kNodeCapacity = VOXIRA_ORDER_FIXED_NODES;
inline constexpr int32_t kEdgeCapacity = VOXIRA_ORDER_FIXED_EDGES;

// Past the fixed tables the graph grows, up to what its 16-bit entries can name:
// every node of a list with a 16-bit last index, and edge numbers 0..32767.
// Constraints beyond the last nameable edge number are dropped.
inline constexpr int32_t kMaxNodes = VOXIRA_ORDER_MAX_NODES;
inline constexpr int32_t kMaxEdges = VOXIRA_ORDER_MAX_EDGES;

// A read-and-write view of the six tables as they stand (fixed or grown).
struct GraphTables {
    int16_t *firstEdge;
    int16_t *waitCount;
    int16_t *sortedList;
    int16_t *edgeTarget;
    int16_t *edgeNext;
    int16_t *readyStack;
    int32_t nodeCapacity;
    int32_t edgeCapacity;
};

GraphTables graphTables();

// Makes room for nodes 0..last. False when the tables cannot hold them (last
// beyond kMaxNodes - 1, or the memory is refused); the tables are then unchanged.
bool reserveNodes(int32_t last);

// Clears the chains and wait counts of nodes 0..last (which must fit) for a new pass.
void resetNodes(int32_t last);

// Records that the polygon at node `owner` is painted before the one at `target`,
// as edge number `edges`, which advances. False, with nothing recorded, once the
// edge numbers are used up or more edge room is refused.
bool addEdge(int32_t owner, int32_t target, int32_t &edges);

// For tests only: give back grown tables (return to the fixed ones, the pair
// search's working room with them), and make every later growth fail as if
// memory were refused.
void releaseGrownTablesForTesting();
void refuseGrowthForTesting(bool refuse);

// Whether growth may be tried at all (false only while a test refuses it).
bool growthAllowed();

// ---- Arithmetic shared by the stages ----------------------------------------

// The tolerance of every extent, plane-side and depth test of the ordering, in
// vertex coordinate units.
inline constexpr int32_t kTolerance = 10;

// The floating-point steps of the ordering are carried out in Extended precision
// (scene/extended.h), one definition on every machine. Each step below takes the
// arithmetic as a parameter so the hardware and software definitions can be held
// side by side; the library uses Extended.

// A quotient held in single precision (nearest) at this point, then truncated.
template <class Real = Extended>
inline int32_t singleTruncated(Real v) { return truncToInt32(static_cast<float>(v)); }

// A coordinate of an edge crossing: (a ta - b tb) / d in extended precision, held in
// single precision, truncated. d must not be 0.
template <class Real = Extended>
inline int32_t crossingCoordinate(int64_t a, int64_t ta, int64_t b, int64_t tb, int64_t d) {
    return singleTruncated<Real>((Real(a) * ta - Real(b) * tb) / d);
}

// One vertex's view of a plane's depth at (cx, cy), z - (nx (cx - x) + ny (cy - y)) / nz
// in extended precision, added to a single-precision sum. nz must not be 0.
template <class Real = Extended>
inline float withPlaneDepthTerm(float sum, int64_t nx, int64_t ny, int64_t nz, int32_t cx, int32_t cy,
                                int32_t x, int32_t y, int32_t z) {
    const Real term = Real(z) - (Real(nx) * (Real(cx) - Real(x)) + Real(ny) * (Real(cy) - Real(y))) / Real(nz);
    return static_cast<float>(Real(sum) + term);
}

// Magnitude of a 32-bit value, widened so that the most negative one has its true size.
constexpr int64_t magnitude(int32_t v) { return v < 0 ? -int64_t{v} : int64_t{v}; }

// ---- How the integer products are formed -------------------------------------

// The literal order keeps every sum and product to its low 32 bits, as the old
// machine did; a product of two coordinate spans of a large model wraps there and
// its result means nothing. The mended order forms the same expressions in 64
// bits: wherever the 32-bit arithmetic does not wrap, both give the same value.
struct Literal32 {
    using Int = int32_t;
    static constexpr Int add(Int a, Int b) { return add32(a, b); }
    static constexpr Int sub(Int a, Int b) { return sub32(a, b); }
    static constexpr Int mul(Int a, Int b) { return mul32(a, b); }
    static constexpr Int shl(Int v, int n) { return shl32(v, n); }
    static constexpr Int div(Int a, Int b) { return div32(a, b); }
};

struct Wide64 {
    using Int = int64_t;
    static constexpr Int add(Int a, Int b) { return a + b; }
    static constexpr Int sub(Int a, Int b) { return a - b; }
    static constexpr Int mul(Int a, Int b) { return a * b; }
    static constexpr Int shl(Int v, int n) { return v * (Int{1} << n); }
    static constexpr Int div(Int a, Int b) { return a / b; }
};

// Whether the host declared the literal order (CHIDDENLITERAL): the old painting
// order and 32-bit products in every export of the ordering.
bool literalOrderDeclared();

// ---- Planes ----------------------------------------------------------------

// A polygon's plane: Newell normal, reference point (its slot-0 vertex) and length.
// Normal and length are held wide; under the literal order they hold 32-bit values.
struct Plane {
    int64_t nx, ny, nz;
    int32_t x0, y0, z0;
    int64_t length;
};

// Newell's normal over the polygon's closed outline, products and sums formed as A does.
template <class A>
void newellNormal(const PolygonRecord &polygon, const VertexRecord *view, typename A::Int &nx,
                  typename A::Int &ny, typename A::Int &nz);

// The normal's length: the sum of squares held in single precision, then its root
// truncated. Single precision can lose the last unit of a large sum, so a length
// can come out one below the true root.
//
// The sum (below 3 2^62) is a whole number that extended precision holds exactly, and
// so is its single-precision value H. The truncated extended root of H is the whole
// root floor(sqrt(H)) in every format of 64 significant bits or more: a root of a
// whole number that is not a square lies more than 1 / (2k) >= 2^-33 below the next
// whole number k <= 2^32, beyond half a unit of a 64-bit significand there (2^-33),
// so the rounding never reaches k. The length is therefore taken in integers.
int32_t planeLength(int32_t nx, int32_t ny, int32_t nz);

// The same for a normal formed wide: as planeLength wherever the components fit 32
// bits; beyond, the sum is formed in 128 bits and its single-precision root taken.
int64_t wideLength(int64_t nx, int64_t ny, int64_t nz);

// floor(sqrt(v)), exactly: the double root is within one of it, and the integer
// squares settle which.
inline uint64_t wholeSquareRoot(uint64_t v) {
    constexpr uint64_t kRootLimit = uint64_t{1} << 32;  // every root of a 64-bit value is below it
    uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    if (root >= kRootLimit) root = kRootLimit - 1;
    while (root * root > v) --root;
    while (root + 1 < kRootLimit && (root + 1) * (root + 1) <= v) ++root;
    return root;
}

template <class A>
Plane polygonPlane(const PolygonRecord &polygon, const VertexRecord *view);

// Signed distance of a point from the plane in coordinate units, positive on the
// side the normal points to. Defined only for a non-zero length. Inline: the pass
// asks it for every vertex of every pair it tests. Under the literal order the
// normal and length hold 32-bit values, so narrowing them keeps them.
template <class A>
inline typename A::Int scaledDistance(const Plane &plane, int32_t x, int32_t y, int32_t z) {
    using Int = typename A::Int;
    const Int dot = A::add(A::add(A::mul(Int(plane.nx), sub32(x, plane.x0)), A::mul(Int(plane.ny), sub32(y, plane.y0))),
                           A::mul(Int(plane.nz), sub32(z, plane.z0)));
    return A::div(dot, Int(plane.length));
}

// ---- The pairwise tests, in either arithmetic ------------------------------

void overlapOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t x4, int16_t y4,
               int16_t maxX1, int16_t minX1, int16_t maxX2, int16_t minX2, int16_t *crosses, int32_t *crossX,
               int32_t *crossY, bool wide);

void depthsAtCrossing(const PolygonRecord *polygons, const VertexRecord *view, int16_t perspective, int16_t eyeX,
                      int16_t eyeY, int16_t eyeZ, int16_t P, int16_t Q, int16_t i, int16_t i1, int16_t j,
                      int16_t j1, int16_t xP1, int16_t xP2, int16_t xQ1, int16_t xQ2, int16_t yP1, int16_t yP2,
                      int16_t yQ1, int16_t yQ2, int32_t crossX, int32_t crossY, int16_t *qFirst,
                      int16_t *undecided, bool wide);

// The extents and normals CCOMPARESIDES takes, the normals held wide.
struct PairFacts {
    int16_t pMaxX, pMinX, pMaxY, pMinY;
    int16_t qMaxX, qMinX, qMaxY, qMinY;
    int64_t pNx, pNy, pNz, qNx, qNy, qNz;
};

void compareSides(const PolygonRecord *polygons, const VertexRecord *view, int16_t P, int16_t Q, int16_t *qFirst,
                  const PairFacts &facts, int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ, bool wide);

// ---- Pairs whose extents overlap ------------------------------------------

// Both ranges reach more than the tolerance into each other. The ends arrive as
// 16-bit values and the tolerance comes off in 32 bits, so no end wraps, whatever
// the extents hold.
constexpr bool rangesOverlap(int32_t pMin, int32_t pMax, int32_t qMin, int32_t qMax) {
    return qMax - kTolerance >= pMin && pMax - kTolerance >= qMin;
}

// The first tests of a pair: depth, then x, then y extents.
constexpr bool extentsOverlap(const PolygonRecord &p, const PolygonRecord &q) {
    return rangesOverlap(p.minZ, p.maxZ, q.minZ, q.maxZ) && rangesOverlap(p.minX, p.maxX, q.minX, q.maxX) &&
           rangesOverlap(p.minY, p.maxY, q.minY, q.maxY);
}

// How a pass finds the pairs whose extents overlap. Both give the same pairs in
// the same order (earlier position ascending, then later position ascending);
// the plain search stays as the reference the sweep is proved against.
enum class PairSearch {
    AllPairs,    // every pair in turn
    DepthSweep,  // only pairs whose depth ranges meet, through DepthSweep
};

// The candidate search over depth extents. The list's positions are ranked by
// near depth (minZ), their extents laid out by rank in blocks, and each block
// keeps the deepest reach (maxZ less the tolerance) among its positions not yet
// retired. The later positions whose depth range meets position i's lie in the
// rank prefix whose near depth i's reach attains, and only in blocks whose reach
// attains i's near depth; the other blocks are passed over unread. Within a block
// all three axes are screened sixteen ranks at a time in 16-bit lanes, and each
// rank let through is tested exactly (extentsOverlap, and j > i) before it counts.
// Its working room is module storage for lists within the graph's fixed tables;
// past them it grows with the tables, and is kept with them.
class DepthSweep {
public:
    // Ranks list[0..last] (last at least 1). False when the list is longer than
    // the working room and the room cannot grow: the plain search must serve.
    bool start(const PolygonRecord *polygons, const int16_t *list, int32_t last);

    // The positions j > i whose polygons' extents overlap list[i]'s on all three
    // axes, ascending. Asked for i ascending; each call retires positions up to i,
    // and the span lasts until the next call.
    std::span<const int16_t> laterOverlaps(int32_t i);

    // The plane of the polygon at a position, worked out the first time it is
    // asked for in this pass and kept for the pairs after.
    const Plane &planeAt(int32_t position, const VertexRecord *view);

private:
    void retireThrough(int32_t i);

    const PolygonRecord *polygons_ = nullptr;
    const int16_t *list_ = nullptr;
    int32_t count_ = 0;    // positions in the list
    int32_t blocks_ = 0;   // blocks of ranks, the last one padded
    int32_t retired_ = 0;  // positions 0..retired_ - 1 take part in no more pairs
};

// For tests only: give back a grown working room of the sweep.
void releaseSweepRoomForTesting();

// ---- The mended pass: every verdict kept -----------------------------------

// Working room of the mended pass: `Fixed` entries of module storage, enough for
// every list within the graph's fixed tables, so that an ordinary frame asks the
// heap for nothing; past them it grows (and is kept for later passes).
template <class T, std::size_t Fixed>
class GrowingTable {
public:
    T *data() { return data_; }
    std::size_t size() const { return size_; }
    T &operator[](std::size_t k) { return data_[k]; }
    void clear() { size_ = 0; }

    // Room for n entries; false, with the table unchanged, when memory is refused.
    bool reserve(std::size_t n) {
        if (n <= capacity_) return true;
        if (!growthAllowed()) return false;
        const std::size_t entries = std::max(n, capacity_ * 2);
        T *fresh = new (std::nothrow) T[entries];
        if (!fresh) return false;
        std::copy(data_, data_ + size_, fresh);
        if (data_ != fixed_) delete[] data_;
        data_ = fresh;
        capacity_ = entries;
        return true;
    }
    // Sets the count of entries in use (within reserved room).
    bool resize(std::size_t n) {
        if (!reserve(n)) return false;
        size_ = n;
        return true;
    }
    bool push(const T &v) {
        if (size_ == capacity_ && !reserve(size_ + 1)) return false;
        data_[size_++] = v;
        return true;
    }
    void release() {
        if (data_ != fixed_) delete[] data_;
        data_ = fixed_;
        capacity_ = Fixed;
        size_ = 0;
    }

private:
    T fixed_[Fixed]{};
    T *data_ = fixed_;
    std::size_t capacity_ = Fixed;
    std::size_t size_ = 0;
};

// Two list positions, the earlier first.
struct PositionPair {
    int32_t earlier, later;
};

// Every pair of positions whose x and y extents overlap by more than the
// tolerance, each once, found through a grid over the view plane: a polygon is
// filed in every cell its box meets, and a pair is taken in the one cell that
// holds the near corner of their common box. False when memory is refused.
bool screenOverlaps(const PolygonRecord *polygons, const int16_t *list, int32_t last,
                    GrowingTable<PositionPair, 8 * kNodeCapacity> &pairs);

// Whether two convex outlines share area in the view plane. Outlines that only
// touch, along an edge or at a corner, do not.
bool projectionsOverlap(const PolygonRecord &p, const PolygonRecord &q, const VertexRecord *view);

// The verdict on one pair: position `first` is painted before position `then`.
struct Verdict {
    int32_t first, then;
};

// Writes list[0..last] in an order that keeps every verdict: of the positions whose
// predecessors are all painted, the earliest goes next; when every position left
// waits (the verdicts form a cycle), the earliest of them goes next. False, with
// the list untouched, when memory is refused.
bool sortByVerdicts(int16_t *list, int32_t last, const Verdict *verdicts, std::size_t count);

// For tests only: give back the mended pass's grown working room (the second: the
// sort's and the grid's alone).
void releaseMendedRoomForTesting();
void releaseVerdictRoomForTesting();

// One hidden-surface pass, as CHIDDEN does it, with the pair search chosen.
// The mended pass, as CHIDDEN does it unless the literal order is declared.
int16_t mendedPass(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list, int16_t listLast,
                   int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ);

template <PairSearch search>
int16_t orderPass(const PolygonRecord *polygons, const VertexRecord *view, int16_t *list, int16_t listLast,
                  int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ);

extern template int16_t orderPass<PairSearch::AllPairs>(const PolygonRecord *, const VertexRecord *, int16_t *,
                                                        int16_t, int16_t, int16_t, int16_t, int16_t);
extern template int16_t orderPass<PairSearch::DepthSweep>(const PolygonRecord *, const VertexRecord *, int16_t *,
                                                          int16_t, int16_t, int16_t, int16_t, int16_t);

}  // namespace voxira::hidden
