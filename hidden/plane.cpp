// plane.cpp: a polygon's plane for the hidden-surface tests: Newell's normal, its
// length in single precision and the reference point.
#include <cmath>

#include "hidden/hidden.h"

namespace voxira::hidden {

// Sums one product per polygon edge into a normal, then packs it with its length and a reference
// vertex into a plane. Both arithmetics run the same steps, and the results meet in wideLength, so
// equal normals get equal lengths.
template <class A>
void newellNormal(const PolygonRecord &polygon, const VertexRecord *view, typename A::Int &nx,
                  typename A::Int &ny, typename A::Int &nz) {
    nx = ny = nz = 0;
    for (int32_t k = 0; k <= polygon.last; ++k) {
        const VertexRecord &a = view[polygon.vertex[k]];
        const VertexRecord &b = view[polygon.vertex[k == polygon.last ? 0 : k + 1]];
        // A square (0,0), (2,0), (2,2), (0,2) at z 0 gives nz = 8, twice its area; reversing the
        // vertex order flips the sign.
        nx = A::add(nx, A::mul(a.y - b.y, a.z + b.z));
        ny = A::add(ny, A::mul(a.z - b.z, a.x + b.x));
        nz = A::add(nz, A::mul(a.x - b.x, a.y + b.y));
    }
}

template void newellNormal<Literal32>(const PolygonRecord &, const VertexRecord *, int32_t &, int32_t &, int32_t &);
template void newellNormal<Wide64>(const PolygonRecord &, const VertexRecord *, int64_t &, int64_t &, int64_t &);

int32_t planeLength(int32_t nx, int32_t ny, int32_t nz) {
    const auto square = [](int32_t v) { return static_cast<uint64_t>(int64_t{v} * v); };
    // Three squares of at most 2^62 fit in 64 unsigned bits. Rounding to float can lower the root:
    // 4097 squared, 16785409, is held as 16785408.
    const float held = static_cast<float>(square(nx) + square(ny) + square(nz));
    return static_cast<int32_t>(wholeSquareRoot(static_cast<uint64_t>(held)));
}

int64_t wideLength(int64_t nx, int64_t ny, int64_t nz) {
    const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (fits(nx) && fits(ny) && fits(nz))
        return planeLength(static_cast<int32_t>(nx), static_cast<int32_t>(ny), static_cast<int32_t>(nz));
    // Past 32 bits a square can overflow 64 bits, hence the 128-bit product.
    const auto square = [](int64_t v) { return static_cast<Wide>(static_cast<__int128>(v) * v); };
    const float held = static_cast<float>(square(nx) + square(ny) + square(nz));
    return static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(held))));
}

template <class A>
Plane polygonPlane(const PolygonRecord &polygon, const VertexRecord *view) {
    Plane plane{};
    typename A::Int nx, ny, nz;
    newellNormal<A>(polygon, view, nx, ny, nz);
    plane.nx = nx;
    plane.ny = ny;
    plane.nz = nz;
    // Vertex 0 is read even when last is negative and the normal stays zero, so its index must be
    // valid.
    const VertexRecord &ref = view[polygon.vertex[0]];
    plane.x0 = ref.x;
    plane.y0 = ref.y;
    plane.z0 = ref.z;
    plane.length = wideLength(plane.nx, plane.ny, plane.nz);
    return plane;
}

template Plane polygonPlane<Literal32>(const PolygonRecord &, const VertexRecord *);
template Plane polygonPlane<Wide64>(const PolygonRecord &, const VertexRecord *);

}  // namespace voxira::hidden
