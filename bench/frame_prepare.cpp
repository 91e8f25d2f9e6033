// frame_prepare.cpp: preparing large meshes for the libraries: welding, convex pieces,
// winding, simplification to the depth ordering's limits, soft normals and the records.
#include "host/prepare.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace voxira::host;

// A UV sphere of about `triangles` triangles, as a file reader hands it over.
SourceMesh sphereMesh(int triangles) {
    const int stacks = std::max(2, static_cast<int>(std::lround(std::sqrt(triangles / 4.0))));
    const int slices = 2 * stacks;
    SourceMesh m;
    for (int s = 0; s <= stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = M_PI * s / stacks - M_PI / 2, th = 2 * M_PI * k / slices;
            m.positions.push_back({std::cos(phi) * std::cos(th), std::sin(phi), std::cos(phi) * std::sin(th)});
        }
    auto at = [&](int s, int k) { return static_cast<std::uint32_t>(s * slices + k % slices); };
    for (int s = 0; s < stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            m.faces.push_back({{at(s, k), at(s + 1, k + 1), at(s, k + 1)}, 0});
            m.faces.push_back({{at(s, k), at(s + 1, k), at(s + 1, k + 1)}, 0});
        }
    m.materials.push_back({});
    return m;
}

void prepare_sphere(benchmark::State &state) {
    const SourceMesh mesh = sphereMesh(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PrepareResult r = prepare(mesh, PrepareOptions{});
        benchmark::DoNotOptimize(r.model.polygons.data());
    }
    state.counters["faces"] = static_cast<double>(mesh.faces.size());
}
BENCHMARK(prepare_sphere)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
