// fitting.cpp: the radius and counts a model is prepared to for each ordering, and the
// smaller radius or polygon count tried when it does not fit after all.
#include "host/fitting.h"

#include <algorithm>
#include <cmath>

namespace voxira::host {

namespace {

double largestArea(const PreparedModel &m) {
    double best = 0;
    for (const PolygonRecord &p : m.polygons) {
        Vec3 n;
        for (int k = 0; k <= p.last; ++k) {
            const VertexRecord &a = m.vertices[p.vertex[k]];
            const VertexRecord &b = m.vertices[p.vertex[k == p.last ? 0 : k + 1]];
            n.x += double(a.y - b.y) * (a.z + b.z);
            n.y += double(a.z - b.z) * (a.x + b.x);
            n.z += double(a.x - b.x) * (a.y + b.y);
        }
        best = std::max(best, length(n) / 2);
    }
    return best;
}

}  // namespace

PrepareOptions prepareOptionsFor(const ViewOptions &view) {
    PrepareOptions o;
    o.radius = kModelRadius;
    switch (view.order) {
    case Order::Depth:
        break;
    case Order::Hidden:
        // The pass's graph and list positions hold kNodeTable polygons.
        o.maxPolygons = kNodeTable;
        if (view.perspective) {
            const double magnified = 1.0 + 1.0 / (kEyeDistance - 1);
            o.radius = std::min(o.radius, static_cast<int>(std::sqrt(
                                              kPerspectiveRadiusSquared / (magnified * view.zoom * kPerspectiveMargin))));
        }
        break;
    case Order::Bsp:
    case Order::BspInsert:
        o.maxPolygons = kTreeModelPolygons;
        o.maxVertices = kTreeModelVertices;
        break;
    }
    return o;
}

int hiddenRadiusFor(const PreparedModel &model, const ViewOptions &view, int radius) {
    const double zoom3 = view.zoom * view.zoom * view.zoom;
    const double load = largestArea(model) * radius * zoom3;
    if (load <= kPlaneProductBudget || radius <= kSmallestHiddenRadius) return radius;
    return std::max(kSmallestHiddenRadius, static_cast<int>(radius * std::cbrt(kPlaneProductBudget / load)));
}

int fewerPolygonsForTree(std::size_t polygons) {
    return static_cast<int>(polygons * kTreeShrinkNumerator / kTreeShrinkDenominator);
}

}  // namespace voxira::host
