// room.cpp: the room the host declares: for cut parts in its polygon and vertex
// arrays, and the size of its node table.
#include <algorithm>

#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {
namespace {

// Without a declaration the bound is what one 64 KB record block held on the old
// platform: polygon numbers up to 1560, vertex numbers up to 5461.
constexpr int32_t kBlockPolygonRecords = 1561;
constexpr int32_t kBlockVertexRecords = 5462;

// Record numbers are int16, so no array is addressed beyond record 32767.
constexpr int32_t kMostRecords = 32768;

// The vertex counter names the next free vertex and is int16 too: once a cut made
// vertex 32767 it would have to hold 32768, and would wrap to -32768. So cuts make
// vertices up to 32766 only, whatever room the host declares.
constexpr int32_t kMostCutVertices = kMostRecords - 1;

struct Room {
    int32_t polygons;
    int32_t vertices;
};

// Lives from load to unload; constant-initialised, so loading runs no code.
constinit Room declaredRoom{kBlockPolygonRecords, kBlockVertexRecords};
constinit int32_t declaredNodes = kNodeTableSize;

bool holds(int32_t records, int32_t first, int32_t last) { return first >= 0 && last < records; }

}  // namespace

bool roomForCut(int16_t polygonCounter, int16_t vertexCounter, int32_t firstPart) {
    return polygonCounter + 1 >= firstPart &&
           holds(declaredRoom.polygons, polygonCounter + 1, polygonCounter + 2) &&
           holds(std::min(declaredRoom.vertices, kMostCutVertices), vertexCounter, vertexCounter + 1);
}

int32_t nodeTableSize() { return declaredNodes; }

int32_t firstPartNumber(const int16_t *list, int32_t entries) {
    int32_t highest = -1;
    for (int32_t k = 0; k < entries; ++k) highest = std::max<int32_t>(highest, list[k]);
    return highest + 1;
}

}  // namespace voxira::bsp

extern "C" VOXIRA_API void CBSPROOM(int32_t polygonRecords, int32_t vertexRecords) {
    using namespace voxira::bsp;
    declaredRoom.polygons = std::clamp(polygonRecords, int32_t{0}, kMostRecords);
    declaredRoom.vertices = std::clamp(vertexRecords, int32_t{0}, kMostRecords);
}

extern "C" VOXIRA_API void CBSPNODEROOM(int32_t nodeRecords) {
    using namespace voxira::bsp;
    declaredNodes = std::clamp(nodeRecords, int32_t{0}, kMostNodes);
}
