// frame_matrix.cpp: the host's whole frame at 640 x 480 on the built-in scene, a real
// model and the peer comparison's sphere, in every shading mode and every ordering.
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
};

SourceMesh realModel() {
    voxira::host::LoadResult loaded = voxira::host::loadModel(voxira::bench::kRealModel);
    // An empty mesh makes the session fail, and the benchmark reports why.
    return loaded.ok ? std::move(loaded.mesh) : SourceMesh{};
}

SourceMesh peerSphere() { return voxira::bench::sphereMesh(1000); }

const Scene kScenes[] = {{"default", voxira::host::defaultScene}, {"wuson", realModel}, {"sphere1000", peerSphere}};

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
                    voxira::bench::timeFrames(state, voxira::bench::frameFixture(key, scene.mesh, view), view);
                })->Unit(benchmark::kMicrosecond);
            }
    return true;
}();

}  // namespace
