// view_pipeline.cpp: throughput of the view stages: turn and projection per vertex, extents
// and window clipping per polygon, the depth sort at several list lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "voxira/voxira1.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A torus of 100 x 60 vertices and 6000 quads, the size of a large host model.
struct Scene {
    static constexpr int kAround = 100, kAcross = 60;
    std::vector<VertexRecord> model, view;
    std::vector<PolygonRecord> polygons;
    std::vector<int32_t> cos, sin;
    int32_t matrix[9];

    Scene() {
        for (int k = 0; k < 720; ++k) {
            cos.push_back(static_cast<int32_t>(std::lround(1024 * std::cos(k * kPi / 360))));
            sin.push_back(static_cast<int32_t>(std::lround(1024 * std::sin(k * kPi / 360))));
        }
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                const double u = 2 * kPi * i / kAround, v = 2 * kPi * j / kAcross;
                const double ring = 1500 + 600 * std::cos(v);
                model.push_back({static_cast<int16_t>(std::lround(ring * std::cos(u))),
                                 static_cast<int16_t>(std::lround(ring * std::sin(u))),
                                 static_cast<int16_t>(std::lround(600 * std::sin(v))),
                                 static_cast<int16_t>(std::lround(1024 * std::cos(v) * std::cos(u))),
                                 static_cast<int16_t>(std::lround(1024 * std::cos(v) * std::sin(u))),
                                 static_cast<int16_t>(std::lround(1024 * std::sin(v)))});
            }
        auto at = [](int i, int j) {
            return static_cast<int16_t>((i % kAround) * kAcross + (j % kAcross));
        };
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kAcross; ++j) {
                PolygonRecord p{};
                p.last = 3;
                p.vertex[0] = at(i, j);
                p.vertex[1] = at(i + 1, j);
                p.vertex[2] = at(i + 1, j + 1);
                p.vertex[3] = at(i, j + 1);
                polygons.push_back(p);
            }
        view.resize(model.size());
        turn(-1);
    }

    int16_t vertexCount() const { return static_cast<int16_t>(model.size()); }
    int16_t polygonLast() const { return static_cast<int16_t>(polygons.size() - 1); }

    void turn(int16_t perspective) {
        CROTATEZYX(view.data(), model.data(), cos.data(), sin.data(), matrix, 301, 777, 1203, 40,
                   -30, -8000, vertexCount(), perspective, 0, 0, 0);
    }
};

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
BENCHMARK(BM_RotateZYX)->Arg(0)->Arg(-1);

void BM_PolyMaxMin(benchmark::State &state) {
    Scene &s = scene();
    std::vector<int16_t> list(s.polygons.size());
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
    CPOLYMAXMIN(s.polygons.data(), s.view.data(), all.data(), s.polygonLast());
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    const int n = static_cast<int>(state.range(0));
    std::vector<int16_t> list(n);
    for (auto _ : state) {
        std::copy(all.begin(), all.begin() + n, list.begin());
        CVIEWPOLYZSORTHEAP(s.polygons.data(), list.data(), static_cast<int16_t>(n - 1));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DepthSort)->Arg(100)->Arg(1000)->Arg(2255);

}  // namespace
