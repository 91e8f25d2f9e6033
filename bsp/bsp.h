// bsp.h: what the BSP stages share: the node table's size, the plane value and its
// tolerance, the cut with its two rounding variants, the declared room of the
// host's arrays and the source of the recursive build's scratch lists.
// Internal to the BSP subsystem.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/fixed.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {

// Without a declaration the host's node table holds node numbers 0..2255: the node
// of polygon p is element p of the table.
inline constexpr int32_t kNodeTableSize = VOXIRA_NODE_TABLE;

// The most a table can be declared to hold: every node a 16-bit polygon number names.
inline constexpr int32_t kMostNodes = 32768;

// The node table's size as the host declared it (CBSPNODEROOM), kNodeTableSize until then.
int32_t nodeTableSize();

inline bool isNodeNumber(int32_t p) { return p >= 0 && p < nodeTableSize(); }

// Twenty coordinate units of distance for a normal of length 1024. A value of
// exactly +-20480 is neither on the plane nor off it (see classifyVertex).
inline constexpr int32_t kOnPlaneTolerance = VOXIRA_ON_PLANE_TOLERANCE;

// A polygon record has room for seven vertex numbers.
inline constexpr int kMaxPartEntries = VOXIRA_MAX_POLYGON_VERTICES;

// The side codes of the side test.
enum class Side : int16_t {
    Back = VOXIRA_SIDE_BACK,
    Spanning = VOXIRA_SIDE_SPANNING,
    Front = VOXIRA_SIDE_FRONT,
};

// The signed distance value of `v` against the plane through `ref` with normal
// (nx, ny, nz): the coordinate differences wrap to 16 bits, products and sum keep
// their low 32 bits. One unit of distance is 1024 for a unit-length normal.
constexpr int32_t planeValue(const PolygonRecord &plane, const VertexRecord &ref,
                             const VertexRecord &v) {
    return add32(add32(mul32(plane.nx, sub16(v.x, ref.x)), mul32(plane.ny, sub16(v.y, ref.y))),
                 mul32(plane.nz, sub16(v.z, ref.z)));
}

// The class of one vertex by its plane value.
enum class VertexClass { Behind, InFront, OnPlane, Boundary };

constexpr VertexClass classifyVertex(int32_t w) {
    if (w < -kOnPlaneTolerance) return VertexClass::Behind;
    if (w > kOnPlaneTolerance) return VertexClass::InFront;
    if (w == -kOnPlaneTolerance || w == kOnPlaneTolerance) return VertexClass::Boundary;
    return VertexClass::OnPlane;
}

Side sideOf(int16_t planePolygon, int16_t testPolygon, const PolygonRecord *polygons,
            const VertexRecord *vertices);

// How a cut vertex's coordinate is rounded: the recursive build rounds the
// single-precision position half away from zero; the incremental build adds the
// truncated offset (plus a half, whatever its sign) to the edge's start.
enum class CutRounding { HalfAwayFromZero, OffsetAddHalf };

enum class CutOutcome { Cut, NotCut, Overflow };

// Cuts `polygon` along the plane of `splitter`. On Cut the front part is polygon
// (old counter + 1) and the back part (old counter + 2); both counters have moved
// by 2. On NotCut and Overflow nothing is written and the counters stand; Overflow
// also covers a cut that would write beyond the room the host declared, or give a
// part a number below `firstPart`.
template <CutRounding R>
CutOutcome cutPolygon(int16_t splitter, int16_t polygon, PolygonRecord *polygons,
                      VertexRecord *vertices, int16_t &polygonCounter, int16_t &vertexCounter,
                      int32_t firstPart = 0);

// Whether the arrays hold polygons pc+1, pc+2 and vertices vc, vc+1, and the parts'
// numbers start at firstPart or above.
bool roomForCut(int16_t polygonCounter, int16_t vertexCounter, int32_t firstPart);

// The lowest number a cut part of a build may take: one above every polygon of its
// list. The node of a part is the node of its number, so a polygon counter that lies
// below a listed polygon would hand a part the node of a polygon the tree holds, or
// will: that node would be linked twice, and the walk would list it twice or never
// end. A host whose counter is honest never comes near this bound.
int32_t firstPartNumber(const int16_t *list, int32_t entries);

// Where the recursive build gets its scratch lists; a test may put a failing
// source in its place. obtain returns nullptr when it cannot give the room.
struct ScratchSource {
    int16_t *(*obtain)(std::size_t entries);
    void (*giveBack)(int16_t *list);
};

extern ScratchSource scratchSource;
ScratchSource defaultScratchSource();

}  // namespace voxira::bsp
