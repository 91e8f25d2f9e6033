// plane.cpp: a polygon's plane for the hidden-surface tests: Newell's normal, its
// length in single precision and the reference point.
#include <cmath>

#include "hidden/hidden.h"

namespace voxira::hidden {

void newellNormal(const PolygonRecord &polygon, const VertexRecord *view, int32_t &nx,
                  int32_t &ny, int32_t &nz) {
    nx = ny = nz = 0;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &a = view[polygon.vertex[k]];
        const VertexRecord &b = view[polygon.vertex[k == polygon.last ? 0 : k + 1]];
        nx = add32(nx, mul32(a.y - b.y, a.z + b.z));
        ny = add32(ny, mul32(a.z - b.z, a.x + b.x));
        nz = add32(nz, mul32(a.x - b.x, a.y + b.y));
    }
}

int32_t planeLength(int32_t nx, int32_t ny, int32_t nz) {
    const auto square = [](int32_t v) { return static_cast<uint64_t>(int64_t{v} * v); };
    const float held = static_cast<float>(square(nx) + square(ny) + square(nz));
    return static_cast<int32_t>(wholeSquareRoot(static_cast<uint64_t>(held)));
}

Plane polygonPlane(const PolygonRecord &polygon, const VertexRecord *view) {
    Plane plane{};
    newellNormal(polygon, view, plane.nx, plane.ny, plane.nz);
    const VertexRecord &ref = view[polygon.vertex[0]];
    plane.x0 = ref.x;
    plane.y0 = ref.y;
    plane.z0 = ref.z;
    plane.length = planeLength(plane.nx, plane.ny, plane.nz);
    return plane;
}

}  // namespace voxira::hidden
