// render_frame.cpp: whole frames at 640 x 480: clear, a shading pass over a few
// thousand polygons and the copy to the window; the grid on its own.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "voxira/platform.h"
#include "voxira/voxira1.h"

namespace {

constexpr int16_t kWidth = 640, kHeight = 480, kCell = 12;
// Eight bands of 16 colours are used, so the mesh's colours cover palette entries 16 to 143.
constexpr int16_t kBandFirst = 16, kBandLength = 16;

// A mesh of triangles over the whole window, two per cell, each vertex's normal
// leaning away from the centre so the smooth fills have something to interpolate.
struct Mesh {
    // `view` and `points` are parallel: one index, as held in a polygon's `vertex`, picks the same
    // corner in both. `list` holds polygon indices.
    std::vector<VertexRecord> view;
    std::vector<ScreenPoint> points;
    std::vector<PolygonRecord> polygons;
    std::vector<int16_t> list;

    Mesh() {
        // 640 / 12 + 1 = 54 columns and 480 / 12 + 1 = 41 rows: 2214 vertices and 53 * 40 * 2 =
        // 4240 triangles, so every index fits in 16 bits.
        const int columns = kWidth / kCell + 1, rows = kHeight / kCell + 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int16_t sx = static_cast<int16_t>(c * kCell), sy = static_cast<int16_t>(r * kCell);
                // View coordinates have their origin at the window's centre with y up, while
                // screen y runs down: row 0 gets 240 and row 40 gets -240.
                const int16_t vx = static_cast<int16_t>(sx - kWidth / 2), vy = static_cast<int16_t>(kHeight / 2 - sy);
                // Brings the normal to a length of about 1024. At the corner (-320, 240) the root
                // is of 888576, giving 942, so it is never taken of a negative number.
                const int16_t nz = static_cast<int16_t>(std::sqrt(1024.0 * 1024 - vx * vx - vy * vy));
                view.push_back({vx, vy, static_cast<int16_t>(r), vx, vy, nz});
                points.push_back({sx, sy});
            }
        auto at = [&](int r, int c) { return static_cast<int16_t>(r * columns + c); };
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                // The band changes along the diagonals: cell (1, 2) gets 16 + 16 * 3 = 64.
                const int16_t colour = static_cast<int16_t>(kBandFirst + kBandLength * ((r + c) % 8));
                PolygonRecord a{}, b{};
                // `last` is the index of the final corner, not the number of corners.
                a.last = b.last = 2;
                // Both triangles start at the cell's top left corner, share the diagonal to the
                // bottom right and run clockwise on screen, so they face the same way.
                a.vertex[0] = at(r, c), a.vertex[1] = at(r, c + 1), a.vertex[2] = at(r + 1, c + 1);
                b.vertex[0] = at(r, c), b.vertex[1] = at(r + 1, c + 1), b.vertex[2] = at(r + 1, c);
                for (PolygonRecord *p : {&a, &b}) {
                    p->colour = colour;
                    p->nx = static_cast<int16_t>(c - columns / 2);
                    p->ny = static_cast<int16_t>(rows / 2 - r);
                    p->nz = 1000;
                    // Depth is the cell's row, so `list`, filled in creation order, is already
                    // sorted by it.
                    p->minZ = p->maxZ = static_cast<int16_t>(r);
                    list.push_back(static_cast<int16_t>(polygons.size()));
                    polygons.push_back(*p);
                }
            }
    }
};

// The off-screen bitmap and the window, each behind a device context.
struct Surfaces {
    std::vector<uint8_t> bitmap = std::vector<uint8_t>(size_t{kWidth} * kHeight);
    std::vector<uint8_t> window = std::vector<uint8_t>(size_t{kWidth} * kHeight);
    std::array<uint8_t, 768> palette{};
    int16_t dc, windowDc;

    Surfaces() {
        // A grey ramp: all three bytes of entry i are i.
        for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
        dc = voxira_create_bitmap_dc(kHeight, kWidth, -kHeight, kWidth, bitmap.data(), palette.data());
        windowDc = voxira_create_window_dc(kHeight, kWidth, -kHeight, kWidth, window.data(), palette.data());
    }
    // The destructor body runs before the members are destroyed, so the contexts go while their
    // pixel buffers still exist. A copy of this object would destroy the same handles again.
    ~Surfaces() {
        voxira_destroy_dc(dc);
        voxira_destroy_dc(windowDc);
    }
};

// Neutral inputs for the shading: shade i maps to itself, the matrix is the identity scaled by
// 1024, and the light's direction (300, 300, 932) has a length of about 1024, like the normals.
struct Lighting {
    std::array<int16_t, kBandLength> shades{};
    // 1025 entries, because the index 1024 itself is included.
    std::vector<int32_t> intensity = std::vector<int32_t>(1025);
    int32_t matrix[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    VertexRecord light{0, 0, 0, 300, 300, 932};
    Lighting() {
        for (int i = 0; i < kBandLength; ++i) shades[i] = static_cast<int16_t>(i);
        for (int i = 0; i <= 1024; ++i) intensity[i] = i * 1024;
    }
};

// One frame in shading mode range(0) over the whole mesh, the copy covering the
// whole window (the previous box is the view window).
void BM_Frame(benchmark::State &state) {
    const int16_t shading = static_cast<int16_t>(state.range(0));
    // The mesh, surfaces and lighting are built once, outside the timed loop.
    const Mesh mesh;
    Surfaces s;
    Lighting l;
    // The index of the final list entry, 4239, rather than the number of entries.
    const int16_t listLast = static_cast<int16_t>(mesh.list.size() - 1);
    const int16_t count = static_cast<int16_t>(mesh.view.size());
    for (auto _ : state) {
        // Passed by address, so the call may change them; setting them afresh gives each frame the
        // same previous box and therefore the same amount to copy.
        int16_t right = 320, left = -320, top = 240, bottom = -240;
        CVIEWREFRESHC(mesh.polygons.data(), mesh.view.data(), mesh.points.data(), mesh.list.data(), listLast, 1, 0,
                      s.dc, &l.light, 320, -320, 2, kBandLength, kBandFirst, kHeight, kWidth, -kHeight, kWidth,
                      s.bitmap.data(), l.shades.data(), shading, l.matrix, -1, count, 240, -240, 0, 0, 1.0f, 1.0f,
                      s.windowDc, &right, &left, &top, &bottom, 50, 50, 0, 4, l.intensity.data());
        // Together with the clobber, this makes the compiler treat the window's pixels as used, so
        // the writes can't be dropped.
        benchmark::DoNotOptimize(s.window.data());
        benchmark::ClobberMemory();
    }
    state.counters["polygons"] = static_cast<double>(mesh.polygons.size());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Counts the whole window once per frame, however many pixels the polygons paint.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                    benchmark::Counter::kIsRate);
}
// One run for each of the shading modes 1, 2, 3 and 4.
BENCHMARK(BM_Frame)->ArgName("shading")->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// The Lambert frame with outlines: the polylines through the platform layer.
void BM_FrameLambertOutlined(benchmark::State &state) {
    const Mesh mesh;
    Surfaces s;
    Lighting l;
    const int16_t listLast = static_cast<int16_t>(mesh.list.size() - 1);
    for (auto _ : state) {
        int16_t right = 320, left = -320, top = 240, bottom = -240;
        // Differs from BM_Frame's call in passing -1 where that passes 0 after the list arguments,
        // and in fixing the shading mode at 2. Keep the rest alike, or the two times stop being
        // comparable.
        CVIEWREFRESHC(mesh.polygons.data(), mesh.view.data(), mesh.points.data(), mesh.list.data(), listLast, 1, -1,
                      s.dc, &l.light, 320, -320, 2, kBandLength, kBandFirst, kHeight, kWidth, -kHeight, kWidth,
                      s.bitmap.data(), l.shades.data(), 2, l.matrix, -1, static_cast<int16_t>(mesh.view.size()), 240,
                      -240, 0, 0, 1.0f, 1.0f, s.windowDc, &right, &left, &top, &bottom, 50, 50, 0, 4,
                      l.intensity.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameLambertOutlined)->Unit(benchmark::kMicrosecond);

// The grid over a 640 x 480 frame at dot steps of range(0) pixels.
void BM_Grid(benchmark::State &state) {
    Surfaces s;
    const int16_t step = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        // The bounds stay 2 short of the half window, 320 by 240, on every side. Nothing in the
        // loop clears the bitmap between calls.
        CDRAWGRID(s.dc, kHeight, kWidth, -kHeight, kWidth, s.bitmap.data(), -318, 318, -238, 238, step, step, 1.0f,
                  1.0f);
        benchmark::ClobberMemory();
    }
    state.counters["grids/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// The number of dots grows with the inverse square of the step: 2 pixels means about 25 times as
// many as 10.
BENCHMARK(BM_Grid)->Arg(50)->Arg(10)->Arg(2);

// The clear and the copy alone: what a frame costs before any polygon.
void BM_ClearAndCopy(benchmark::State &state) {
    Surfaces s;
    for (auto _ : state) {
        voxira_pat_blt(s.dc, 0, 0, kWidth, kHeight, VOXIRA_BLACKNESS);
        voxira_bit_blt(s.windowDc, 0, 0, kWidth, kHeight, s.dc, 0, 0);
        benchmark::ClobberMemory();
    }
    // Each iteration counts as 640 * 480 = 307200 pixels, although it both clears and copies that
    // many.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndCopy);

}  // namespace
