// view_pipeline.cpp: throughput of the view stages: turn and projection per vertex, extents
// and window clipping per polygon, the depth sort at several list lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/torus.h"
#include "voxira/voxira1.h"

namespace {

using voxira::test::AngleTables;
using voxira::test::Torus;
using voxira::test::TorusFaces;

// The torus of 6000 quads, the size of a large host model, turned once for the stages after.
struct Scene : Torus {
    AngleTables tables;
    std::vector<VertexRecord> view;
    int32_t matrix[9];

    // The Torus base and the tables are built before the body runs, and view already has one
    // record per model vertex, so turn can write straight into it.
    Scene() : Torus(TorusFaces::Quads), view(model.size()) { turn(-1); }

    // Rewrites view and matrix in place from the untouched model with fixed angles, so repeated
    // calls do not accumulate rotation. A perspective of -1 selects perspective, 0 parallel.
    void turn(int16_t perspective) {
        CROTATEZYX(view.data(), model.data(), tables.cos.data(), tables.sin.data(), matrix, 301, 777, 1203, 40,
                   -30, -8000, vertexCount(), perspective, 0, 0, 0);
    }
};

// Built on the first call and then shared by all benchmarks here, so a stage sees whatever view
// the last turn left.
Scene &scene() {
    static Scene s;
    return s;
}

void BM_RotateZYX(benchmark::State &state) {
    Scene &s = scene();
    const int16_t perspective = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        s.turn(perspective);
        benchmark::DoNotOptimize(s.view.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.vertexCount());
    state.SetLabel(perspective == -1 ? "perspective" : "parallel");
}
// With -1 registered last, a full run in this order leaves view in perspective again, as the
// constructor did, for the stages below.
BENCHMARK(BM_RotateZYX)->Arg(0)->Arg(-1);

void BM_PolyMaxMin(benchmark::State &state) {
    Scene &s = scene();
    std::vector<int16_t> list(s.polygons.size());
    // The 6000 polygon numbers fit in int16_t.
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int16_t>(i);
    for (auto _ : state) {
        CPOLYMAXMIN(s.polygons.data(), s.view.data(), list.data(), s.polygonLast());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_PolyMaxMin);

void BM_Clipping(benchmark::State &state) {
    Scene &s = scene();
    std::vector<int16_t> all(s.polygons.size()), list(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int16_t>(i);
    for (auto _ : state) {
        // The call takes the list and its last index as writable arguments, so both are reset to
        // the full list for each iteration.
        std::copy(all.begin(), all.end(), list.begin());
        int16_t last = s.polygonLast();
        benchmark::DoNotOptimize(
            CCLIPPING(s.polygons.data(), s.view.data(), list.data(), &last, -1500, 1300, -1400, 1100));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_Clipping);

// Each iteration sorts the same shuffled list afresh; the copy is a small fraction.
void BM_DepthSort(benchmark::State &state) {
    Scene &s = scene();
    std::vector<int16_t> all(s.polygons.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int16_t>(i);
    // The sort receives no vertices, so whatever it reads from the polygon records has to be
    // filled in first.
    CPOLYMAXMIN(s.polygons.data(), s.view.data(), all.data(), s.polygonLast());
    // The fixed seed repeats the same order from run to run.
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    const int n = static_cast<int>(state.range(0));
    std::vector<int16_t> list(n);
    for (auto _ : state) {
        std::copy(all.begin(), all.begin() + n, list.begin());
        // The argument is a last index, not a count: 100 entries pass 99.
        CVIEWPOLYZSORTHEAP(s.polygons.data(), list.data(), static_cast<int16_t>(n - 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// Each length must stay within the polygon count, since n entries are copied from all.
BENCHMARK(BM_DepthSort)->Arg(100)->Arg(1000)->Arg(2255);

}  // namespace
