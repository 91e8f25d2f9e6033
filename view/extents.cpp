// extents.cpp: a polygon's smallest and largest view x, y and z, one by one or stored for a list.
#include <cstddef>
#include <cstring>

#include "view/view.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::view;

namespace {

#if defined(__SSE2__)
// The six fields lie side by side in the record, minZ maxZ minX maxX minY maxY: the
// lanes' smallest and largest, paired and put in that order, are stored in one 8-byte
// and one 4-byte write that cover exactly those fields.
inline void storeExtents(PolygonRecord &p, const VertexRecord *view) {
    const Reach r = reachOf(p, view);
    const __m128i pairs = _mm_unpacklo_epi16(r.low, r.high);  // x pair, y pair, z pair, nx pair
    const __m128i ordered = _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 0, 2));  // z, x, y
    auto *fields = reinterpret_cast<char *>(&p.minZ);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(fields), ordered);
    const int32_t y = _mm_cvtsi128_si32(_mm_srli_si128(ordered, 8));
    std::memcpy(&p.minY, &y, sizeof y);
}
static_assert(offsetof(PolygonRecord, maxY) - offsetof(PolygonRecord, minZ) == 5 * sizeof(int16_t));
#else
inline void storeExtents(PolygonRecord &p, const VertexRecord *view) {
    const Extents e = measure(p, view);
    p.minZ = e.minZ;
    p.maxZ = e.maxZ;
    p.minX = e.minX;
    p.maxX = e.maxX;
    p.minY = e.minY;
    p.maxY = e.maxY;
}
#endif

}  // namespace

extern "C" {

VOXIRA_API int16_t CVIEWPOLYFINDMINX(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::x, End::Min>(*polygon, view);
}
VOXIRA_API int16_t CVIEWPOLYFINDMAXX(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::x, End::Max>(*polygon, view);
}
VOXIRA_API int16_t CVIEWPOLYFINDMINY(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::y, End::Min>(*polygon, view);
}
VOXIRA_API int16_t CVIEWPOLYFINDMAXY(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::y, End::Max>(*polygon, view);
}
VOXIRA_API int16_t CVIEWPOLYFINDMINZ(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::z, End::Min>(*polygon, view);
}
VOXIRA_API int16_t CVIEWPOLYFINDMAXZ(const PolygonRecord *polygon, const VertexRecord *view) {
    return extent<&VertexRecord::z, End::Max>(*polygon, view);
}

VOXIRA_API void CPOLYMAXMIN(PolygonRecord *polygons, const VertexRecord *view,
                            const int16_t *list, int16_t listLast) {
    const int16_t *entry = list;
    for (int n = listLast + 1; n > 0; --n, ++entry) {
        PolygonRecord &p = polygons[*entry];
        storeExtents(p, view);
    }
}

}  // extern "C"
