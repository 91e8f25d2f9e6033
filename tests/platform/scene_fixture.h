// scene_fixture.h: small host scenes for the rendering tests: screen-space polygons
// with their view records, a light, a banded palette's shade table and the
// Phong intensity table, all in guarded host arrays.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "support/guarded.h"
#include "voxira/records.h"

namespace voxira::test {

inline constexpr int16_t kBandFirst = 16, kBandLength = 16;

class Scene {
public:
    Scene() : shades(kBandLength), intensity(1025) {
        for (int i = 0; i < kBandLength; ++i) shades[i] = static_cast<int16_t>(i);
        for (int i = 0; i <= 1024; ++i) intensity[i] = i * 1024;
        matrix[0] = matrix[4] = matrix[8] = 1024;
        light = {0, 0, 0, 0, 0, 1024};
    }

    // A polygon through screen corners in slot order (clockwise on screen for a
    // front face); its view records sit at the same numbers, facing the light.
    int16_t add(std::initializer_list<std::pair<int16_t, int16_t>> corners, int16_t colour, int16_t minZ = 0) {
        PolygonRecord p{};
        p.last = static_cast<int16_t>(corners.size() - 1);
        int k = 0;
        for (auto [x, y] : corners) {
            p.vertex[k++] = static_cast<int16_t>(points_.size());
            points_.push_back({x, y});
            view_.push_back({x, y, minZ, 0, 0, 1024});
        }
        p.colour = colour;
        p.nz = 1024;
        p.minZ = p.maxZ = minZ;
        polygons_.push_back(p);
        return static_cast<int16_t>(polygons_.size() - 1);
    }

    // Freezes the arrays into guarded host memory; `order` is the painting order.
    void finish(std::vector<int16_t> order) {
        polygonArray = Guarded<PolygonRecord>(polygons_.size());
        for (size_t i = 0; i < polygons_.size(); ++i) polygonArray[i] = polygons_[i];
        pointArray = Guarded<ScreenPoint>(points_.size());
        viewArray = Guarded<VertexRecord>(view_.size() ? view_.size() : 1);
        for (size_t i = 0; i < points_.size(); ++i) {
            pointArray[i] = points_[i];
            viewArray[i] = view_[i];
        }
        list = Guarded<int16_t>(order.size() ? order.size() : 1);
        for (size_t i = 0; i < order.size(); ++i) list[i] = order[i];
        listLast = static_cast<int16_t>(order.size()) - 1;
    }

    PolygonRecord &polygon(int16_t p) { return polygonArray[p]; }
    bool intact() const {
        return polygonArray.intact() && pointArray.intact() && viewArray.intact() && list.intact() &&
               shades.intact() && intensity.intact();
    }

    Guarded<PolygonRecord> polygonArray{0};
    Guarded<ScreenPoint> pointArray{0};
    Guarded<VertexRecord> viewArray{1};
    Guarded<int16_t> list{1};
    int16_t listLast = -1;
    Guarded<int16_t> shades;
    Guarded<int32_t> intensity;
    int32_t matrix[9] = {};
    VertexRecord light;

private:
    std::vector<PolygonRecord> polygons_;
    std::vector<ScreenPoint> points_;
    std::vector<VertexRecord> view_;
};

}  // namespace voxira::test
