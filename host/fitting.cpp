// fitting.cpp: the radius and counts a model is prepared to for each ordering, and the
// smaller radius or polygon count tried when it does not fit after all.
#include "host/fitting.h"

#include <algorithm>
#include <cmath>

namespace voxira::host {

PrepareOptions prepareOptionsFor(const ViewOptions &view) {
    PrepareOptions o;
    o.radius = kModelRadius;
    switch (view.order) {
    case Order::Depth:
        break;
    case Order::Hidden:
        // The pass forms its products wide and its tables grow to every 16-bit list
        // position: it takes the model as the depth sort does.
        o.maxPolygons = kMostHiddenPolygons;
        break;
    case Order::Bsp:
    case Order::BspInsert:
        o.maxPolygons = kTreeModelPolygons;
        o.maxVertices = kTreeModelVertices;
        break;
    }
    return o;
}

int fewerPolygonsForTree(std::size_t polygons) {
    return static_cast<int>(polygons * kTreeShrinkNumerator / kTreeShrinkDenominator);
}

}  // namespace voxira::host
