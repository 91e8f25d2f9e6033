// frame_growth.cpp: how the whole frame's cost grows with the number of polygons (spheres
// of 250 to 4000 triangles at 640 x 480) and with the picture size (320 x 240 to
// 1280 x 960, the peer comparison's sphere filling the same share of the picture).
#include "bench/frame_fixture.h"
#include "voxira/voxira2.h"

#include <string>

namespace {

using voxira::host::Order;
using voxira::host::ViewOptions;

constexpr int kTriangles[] = {250, 500, 1000, 2000, 4000, 10000, 30000};
// The hidden-surface pass takes 2256 polygons at most; beyond that the host would
// simplify the sphere, and the count would no longer be the one named.
constexpr int kHiddenLimit = VOXIRA_ORDER_FIXED_NODES;

constexpr struct {
    int width, height;
} kSizes[] = {{320, 240}, {640, 480}, {960, 720}, {1280, 960}};

void registerFrame(const std::string &name, int triangles, const ViewOptions &view) {
    const std::string key = name;
    benchmark::RegisterBenchmark(name.c_str(), [key, triangles, view](benchmark::State &state) {
        auto mesh = [triangles] { return voxira::bench::sphereMesh(triangles); };
        voxira::bench::timeFrames(state, voxira::bench::frameFixture(key, mesh, view), view,
                                  voxira::bench::Motion::Still);
    })->Unit(benchmark::kMicrosecond);
}

const bool registered = [] {
    for (Order order : {Order::Depth, Order::Hidden})
        for (int triangles : kTriangles) {
            if (order == Order::Hidden && triangles > kHiddenLimit) continue;
            ViewOptions view;  // 640 x 480, Gouraud
            view.order = order;
            registerFrame(std::string("frame_polygons/") + (order == Order::Depth ? "depth" : "hidden") + "/" +
                              std::to_string(triangles),
                          triangles, view);
        }
    for (int triangles : kTriangles) {
        ViewOptions view;  // 640 x 480, depth sort
        view.shading = voxira::host::Shading::Phong;
        registerFrame("frame_polygons/phong/" + std::to_string(triangles), triangles, view);
    }
    for (const auto &size : kSizes) {
        ViewOptions view;  // depth sort, Gouraud
        view.width = size.width;
        view.height = size.height;
        registerFrame("frame_size/depth/" + std::to_string(size.width) + "x" + std::to_string(size.height), 1000,
                      view);
    }
    return true;
}();

}  // namespace
