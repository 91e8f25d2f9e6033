// side.cpp: classifies a polygon as in front of, behind or spanning another polygon's plane.
#include "bsp/bsp.h"
#include "voxira/voxira1.h"

namespace voxira::bsp {

// Two scans: the first looks for a vertex behind while counting the vertices on
// the plane; only when one is behind does a second scan look for one in front.
// A vertex at exactly the tolerance is neither behind, in front nor on the plane.
Side sideOf(int16_t planePolygon, int16_t testPolygon, const PolygonRecord *polygons,
            const VertexRecord *vertices) {
    const PolygonRecord &plane = polygons[planePolygon];
    const PolygonRecord &test = polygons[testPolygon];
    const VertexRecord &ref = vertices[plane.vertex[0]];
    const int count = test.last + 1;

    int onPlane = 0;
    bool anyBehind = false;
    for (int e = 0; e < count; ++e) {
        VertexClass c = classifyVertex(planeValue(plane, ref, vertices[test.vertex[e]]));
        if (c == VertexClass::Behind) {
            anyBehind = true;
            break;
        }
        if (c == VertexClass::OnPlane) ++onPlane;
    }

    if (!anyBehind) {
        if (onPlane != count) return Side::Front;
        // Coplanar: it goes with the front only when it faces exactly the same way.
        bool sameNormal = test.nx == plane.nx && test.ny == plane.ny && test.nz == plane.nz;
        return sameNormal ? Side::Front : Side::Back;
    }

    for (int e = 0; e < count; ++e)
        if (classifyVertex(planeValue(plane, ref, vertices[test.vertex[e]])) == VertexClass::InFront)
            return Side::Spanning;
    return Side::Back;
}

}  // namespace voxira::bsp

extern "C" VOXIRA_API int16_t CBSPSIDE(int16_t planePolygon, int16_t testPolygon,
                                       const PolygonRecord *polygons,
                                       const VertexRecord *vertices) {
    return static_cast<int16_t>(voxira::bsp::sideOf(planePolygon, testPolygon, polygons, vertices));
}
