// frame_prepare.cpp: preparing large meshes for the libraries: welding, convex pieces,
// winding, simplification to the depth ordering's limits, soft normals and the records.
#include "bench/frame_models.h"
#include "host/prepare.h"

#include <benchmark/benchmark.h>

namespace {

using namespace voxira::host;

void prepare_sphere(benchmark::State &state) {
    const SourceMesh mesh = voxira::bench::sphereMesh(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PrepareResult r = prepare(mesh, PrepareOptions{});
        benchmark::DoNotOptimize(r.model.polygons.data());
    }
    state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(prepare_sphere)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
