// frame_host.cpp: the host's whole frame at 640 x 480, from the turn of the vertices to
// the copy into the window, on the built-in scene, a real model and the peer
// comparison's sphere, in every shading mode and every ordering.
#include "bench/frame_fixture.h"

#include <string>

namespace {

using voxira::host::Order;
using voxira::host::Shading;
using voxira::host::SourceMesh;
using voxira::host::ViewOptions;

struct Scene {
    const char *name;
    SourceMesh (*mesh)();
    voxira::bench::Motion motion;
};

SourceMesh realModel() {
    voxira::host::LoadResult loaded = voxira::host::loadModel(voxira::bench::kRealModel);
    // An empty mesh makes the session fail, and the benchmark reports why.
    return loaded.ok ? std::move(loaded.mesh) : SourceMesh{};
}

SourceMesh peerSphere() { return voxira::bench::sphereMesh(1000); }

// The models turn as in the viewer; the sphere keeps the view of the peer comparison.
const Scene kScenes[] = {{"default", voxira::host::defaultScene, voxira::bench::Motion::Turntable},
                         {"wuson", realModel, voxira::bench::Motion::Turntable},
                         {"sphere1000", peerSphere, voxira::bench::Motion::Still}};

const struct {
    const char *name;
    Shading shading;
} kShadings[] = {{"none", Shading::None}, {"lambert", Shading::Lambert}, {"gouraud", Shading::Gouraud},
                 {"phong", Shading::Phong}};

const struct {
    const char *name;
    Order order;
} kOrders[] = {{"depth", Order::Depth}, {"hidden", Order::Hidden}, {"bsp", Order::Bsp},
               {"bsp_insert", Order::BspInsert}};

// Registered before main runs, one benchmark per scene, ordering and shading; the
// sessions are shared by the shadings of one scene and ordering.
const bool registered = [] {
    for (const Scene &scene : kScenes)
        for (const auto &order : kOrders)
            for (const auto &shading : kShadings) {
                ViewOptions view;
                view.order = order.order;
                view.shading = shading.shading;
                const std::string key = std::string(scene.name) + "/" + order.name;
                const std::string name = "frame/" + key + "/" + shading.name;
                benchmark::RegisterBenchmark(name.c_str(), [scene, key, view](benchmark::State &state) {
                    voxira::bench::timeFrames(state, voxira::bench::frameFixture(key, scene.mesh, view), view,
                                              scene.motion);
                })->Unit(benchmark::kMicrosecond);
            }
    return true;
}();

}  // namespace
