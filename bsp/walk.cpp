// walk.cpp: lists the polygons of a BSP tree that face a viewer, back to front.
#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {
namespace {

struct Walk {
    const BspNodeRecord *nodes;
    const PolygonRecord *polygons;
    const VertexRecord *vertices;
    int16_t *output;
    int32_t vx, vy, vz;
    int16_t *counter;
};

// The viewer's side of polygon p's plane, all in 32 bits: the viewer is a 32-bit
// position, so its differences from the reference point do not wrap to 16 bits.
int32_t viewerSide(const Walk &w, int16_t p) {
    const PolygonRecord &poly = w.polygons[p];
    const VertexRecord &ref = w.vertices[poly.vertex[0]];
    return add32(add32(mul32(poly.nx, sub32(w.vx, ref.x)), mul32(poly.ny, sub32(w.vy, ref.y))),
                 mul32(poly.nz, sub32(w.vz, ref.z)));
}

// The far side first, then the node's polygon if the viewer sees its face, then the
// near side. From on or behind the plane the polygon shows its back or its edge.
void walkNode(const Walk &w, const BspNodeRecord &x) {
    if (viewerSide(w, x.polygon) > 0) {
        if (x.back != NoNode) walkNode(w, w.nodes[x.back]);
        w.output[*w.counter] = x.polygon;
        *w.counter = add16(*w.counter, 1);
        if (x.front != NoNode) walkNode(w, w.nodes[x.front]);
    } else {
        if (x.front != NoNode) walkNode(w, w.nodes[x.front]);
        if (x.back != NoNode) walkNode(w, w.nodes[x.back]);
    }
}

}  // namespace
}  // namespace voxira::bsp

extern "C" VOXIRA_API void CBSPPOLY(const BspNodeRecord *root, const BspNodeRecord *nodes,
                                    const PolygonRecord *polygons, const VertexRecord *vertices,
                                    int16_t *output, int32_t viewerX, int32_t viewerY,
                                    int32_t viewerZ, int16_t *outputCounter) {
    using namespace voxira::bsp;
    const Walk w{nodes, polygons, vertices, output, viewerX, viewerY, viewerZ, outputCounter};
    walkNode(w, *root);
}
