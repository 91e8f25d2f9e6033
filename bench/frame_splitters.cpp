// frame_splitters.cpp: the host's choice of BSP splitters on real models: the four
// trial builds and the choice, per model and build, with the cuts of each order.
#include "bench/frame_models.h"
#include "host/fitting.h"
#include "host/session.h"
#include "host/splitter_order.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using voxira::host::Order;

// The vectors are longer than the model they hold: the counts tell how many leading entries are
// real, and the rest is room for cut pieces. A non-empty error means the arrays were never filled.
struct Arrays {
    std::vector<PolygonRecord> polygons;
    std::vector<VertexRecord> vertices;
    int polygonCount = 0, vertexCount = 0;
    std::string error;
};

// The model as the BSP ordering prepares it, in arrays with the renderer's room for cuts.
Arrays prepared(const char *path) {
    Arrays a;
    voxira::host::LoadResult loaded = voxira::host::loadModel(path);
    if (!loaded.ok) {
        a.error = loaded.error;
        return a;
    }
    voxira::host::ViewOptions view;
    view.order = Order::Bsp;
    voxira::host::PrepareResult p = voxira::host::prepare(loaded.mesh, voxira::host::prepareOptionsFor(view));
    if (!p.ok) {
        a.error = p.error;
        return a;
    }
    // Counted before the move and the resize, after which size() would give the room and no longer
    // the model.
    a.polygonCount = static_cast<int>(p.model.polygons.size());
    a.vertexCount = static_cast<int>(p.model.vertices.size());
    a.polygons = std::move(p.model.polygons);
    a.vertices = std::move(p.model.vertices);
    a.polygons.resize(voxira::host::kNodeTable - 1);
    a.vertices.resize(32767);
    return a;
}

const struct {
    const char *name, *path;
} kModels[] = {{"wuson", "/usr/share/assimp/models/PLY/Wuson.ply"},
               {"teapots", "/usr/share/assimp/models/Collada/teapots.DAE"},
               {"spider", "/usr/share/assimp/models/OBJ/spider.obj"}};

// Runs during static initialisation, so the benchmarks exist before the library's main looks for
// them. Each model gets two, such as splitters/wuson/bsp and splitters/wuson/bsp_insert.
const bool registered = [] {
    for (const auto &m : kModels)
        for (bool recursive : {true, false}) {
            const std::string name = std::string("splitters/") + m.name + (recursive ? "/bsp" : "/bsp_insert");
            // Captured by copy, because the closure is called long after both loop variables are
            // gone.
            benchmark::RegisterBenchmark(name.c_str(), [m, recursive](benchmark::State &state) {
                // One lambda body serves every registration, so these statics are shared: the two
                // builds of a model, registered side by side, load it once. A failed load is
                // remembered too, and its error is reported again without another try.
                static std::string loadedPath;
                static Arrays a;
                if (loadedPath != m.path) {
                    a = prepared(m.path);
                    loadedPath = m.path;
                }
                if (!a.error.empty()) {
                    state.SkipWithError(a.error.c_str());
                    return;
                }
                voxira::host::SplitterChoice choice;
                for (auto _ : state) {
                    choice = voxira::host::chooseSplitterOrder(a.polygons, a.polygonCount, a.vertices, a.vertexCount,
                                                               recursive);
                    benchmark::DoNotOptimize(choice.list.data());
                }
                state.counters["polygons"] = a.polygonCount;
                // Plain "cuts" belongs to the order chosen in the last iteration; the loop below
                // adds one counter for each trial.
                state.counters["cuts"] = choice.trials[choice.chosen].cuts;
                for (const voxira::host::SplitterTrial &t : choice.trials)
                    state.counters[std::string("cuts ") + t.order] = t.cuts;
            })->Unit(benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
