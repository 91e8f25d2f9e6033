// scene.h: small host scenes for the ordering tests: polygons from vertex lists,
// their extents, and guarded copies of the arrays a pass is handed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "hidden/hidden.h"
#include "support/guarded.h"
#include "voxira/voxira2.h"

namespace voxira::test {

struct Corner {
    int16_t x, y, z;
};

struct Scene {
    std::vector<VertexRecord> view;
    std::vector<PolygonRecord> polygons;

    // Adds a polygon over fresh vertices, in boundary order, with its extents.
    int16_t add(std::initializer_list<Corner> corners) { return add(std::vector<Corner>(corners)); }

    int16_t add(const std::vector<Corner> &corners) {
        PolygonRecord p{};
        p.last = static_cast<int16_t>(corners.size() - 1);
        int slot = 0;
        for (const Corner &c : corners) {
            p.vertex[slot++] = static_cast<int16_t>(view.size());
            view.push_back(VertexRecord{c.x, c.y, c.z, 0, 0, 0});
        }
        for (int s = slot; s < 7; ++s) p.vertex[s] = 0x7777;  // stale slots are never read
        polygons.push_back(p);
        measure(polygons.back());
        return static_cast<int16_t>(polygons.size() - 1);
    }

    void measure(PolygonRecord &p) const {
        const VertexRecord &v0 = view[p.vertex[0]];
        p.minX = p.maxX = v0.x;
        p.minY = p.maxY = v0.y;
        p.minZ = p.maxZ = v0.z;
        for (int k = 1; k <= p.last; ++k) {
            const VertexRecord &v = view[p.vertex[k]];
            p.minX = std::min(p.minX, v.x), p.maxX = std::max(p.maxX, v.x);
            p.minY = std::min(p.minY, v.y), p.maxY = std::max(p.maxY, v.y);
            p.minZ = std::min(p.minZ, v.z), p.maxZ = std::max(p.maxZ, v.z);
        }
    }

    hidden::Plane plane(int16_t polygon) const { return hidden::polygonPlane<hidden::Literal32>(polygons[polygon], view.data()); }
};

// The scene's arrays as guarded host memory, and one pass over a list.
struct HostPass {
    Guarded<PolygonRecord> polygons;
    Guarded<VertexRecord> view;
    Guarded<int16_t> list;
    int16_t result = 0;

    HostPass(const Scene &scene, const std::vector<int16_t> &order)
        : polygons(scene.polygons.size()), view(scene.view.size()), list(order.size()) {
        std::copy(scene.polygons.begin(), scene.polygons.end(), polygons.data());
        std::copy(scene.view.begin(), scene.view.end(), view.data());
        std::copy(order.begin(), order.end(), list.data());
    }

    std::vector<int16_t> run(int16_t listLast, int16_t perspective = 0, int16_t eyeX = 0,
                             int16_t eyeY = 0, int16_t eyeZ = -1000) {
        result = CHIDDEN(polygons.data(), view.data(), list.data(), listLast, perspective, eyeX, eyeY, eyeZ);
        EXPECT_TRUE(intact());
        return std::vector<int16_t>(list.data(), list.data() + list.size());
    }

    bool intact() const { return polygons.intact() && view.intact() && list.intact(); }
};

// The order after one pass over `order` (the whole list).
inline std::vector<int16_t> ordered(const Scene &scene, const std::vector<int16_t> &order,
                                    int16_t perspective = 0, int16_t eyeZ = -1000) {
    HostPass pass(scene, order);
    return pass.run(static_cast<int16_t>(order.size() - 1), perspective, 0, 0, eyeZ);
}

// Clusters of nested squares, each tilted the same way (depth rising 2 per unit of
// x), listed nearest first. Within a cluster every later square lies inside every
// earlier one, 30 units deeper per step, so each pair is one constraint and the
// cluster comes back reversed; clusters lie apart and never interact.
inline Scene nestedClusters(int polygons, int perCluster) {
    Scene scene;
    const int clusters = (polygons + perCluster - 1) / perCluster;
    int columns = 1;
    while (columns * columns < clusters) ++columns;
    for (int n = 0; n < polygons; ++n) {
        const int cluster = n / perCluster, k = n % perCluster;
        const int cx = (cluster % columns) * 1000 - 15000, cy = (cluster / columns) * 1000 - 15000;
        const int half = 300 - 2 * k, shift = k, depth = 1000 + 30 * k;
        auto corner = [&](int dx, int dy) {
            const int x = cx + shift + dx;
            return Corner{static_cast<int16_t>(x), static_cast<int16_t>(cy + dy),
                          static_cast<int16_t>(depth + 2 * (x - cx))};
        };
        scene.add({corner(-half, -half), corner(-half, half), corner(half, half), corner(half, -half)});
    }
    return scene;
}

// Random convex polygons (triangles to hexagons on a circle, tilted planes), centred
// within `spread` of the origin: packed into a small window, many pairs reach the
// comparison.
inline Scene randomScene(std::mt19937 &rng, int polygons, int spread = 150) {
    Scene scene;
    std::uniform_int_distribution<int> centre(-spread, spread), radius(15, 80), depth(200, 900), sides(3, 6),
        tilt(-20, 20);
    for (int n = 0; n < polygons; ++n) {
        const int cx = centre(rng), cy = centre(rng), r = radius(rng), z = depth(rng), count = sides(rng);
        const double ax = tilt(rng) / 20.0, ay = tilt(rng) / 20.0;
        std::vector<Corner> corners;
        for (int k = 0; k < count; ++k) {
            // Clockwise with y upward, so that the polygon faces the viewer.
            const double a = -6.283185307179586 * k / count + 0.3 * n;
            const int x = cx + static_cast<int>(r * std::cos(a)), y = cy + static_cast<int>(r * std::sin(a));
            corners.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<int16_t>(z + ax * (x - cx) + ay * (y - cy))});
        }
        scene.add(corners);
    }
    return scene;
}

inline std::vector<int16_t> identityList(int count) {
    std::vector<int16_t> list(count);
    for (int i = 0; i < count; ++i) list[i] = static_cast<int16_t>(i);
    return list;
}

// Deepest first by the depth sort's key, as the host hands lists over; ties keep
// their polygon order.
inline std::vector<int16_t> depthSorted(const Scene &scene) {
    std::vector<int16_t> list = identityList(static_cast<int>(scene.polygons.size()));
    auto key = [&](int16_t p) { return scene.polygons[p].minZ + (scene.polygons[p].maxZ >> 5); };
    std::stable_sort(list.begin(), list.end(), [&](int16_t a, int16_t b) { return key(a) > key(b); });
    return list;
}

}  // namespace voxira::test
