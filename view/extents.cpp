// extents.cpp: a polygon's smallest and largest view x, y and z, one by one or stored for a list.
#include "view/view.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::view;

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
        const Extents e = measure(p, view);
        p.minZ = e.minZ;
        p.maxZ = e.maxZ;
        p.minX = e.minX;
        p.maxX = e.maxX;
        p.minY = e.minY;
        p.maxY = e.maxY;
    }
}

}  // extern "C"
