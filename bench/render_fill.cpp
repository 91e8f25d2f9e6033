// render_fill.cpp: fill rates of the flat, Gouraud and Phong fills on each span path,
// each beside its yardsticks timed in the same run over the same spans: a plain memset
// (and the flat fill) for every fill, and a plain scalar loop of the Gouraud pixel rule
// for the smooth fills. A ratio counter vs_<yardstick> is the yardstick's time over the
// fill's: the fill's throughput relative to it, above 1 when the fill is faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene/pixel_buffer.h"
#include "render/shade.h"
#include "render/span_kernels.h"
#include "voxira/voxira1.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t kWidth = 640, kHeight = 483;  // paints rows 0..479

// One run of a polygon's pixels: offset of its first byte, its row and columns.
struct Span {
    int32_t offset, y, xl, xr;
};

// A 640 x 480 top-down frame, a polygon in it and the light of the smooth fills.
struct Scene {
    std::vector<uint8_t> pixels;
    voxira::PixelBuffer buf;
    PolygonRecord polygon{};
    std::vector<ScreenPoint> points;
    std::vector<VertexRecord> view;
    VertexRecord light{0, 0, 0, -300, -400, 866};
    std::vector<int16_t> shades;
    std::vector<int32_t> table;
    std::vector<Span> spans;
    int64_t pixelCount = 0;

    Scene() : pixels(static_cast<size_t>(kWidth + 1) * (kHeight - 3)), shades(16), table(1025) {
        buf = {kHeight, kWidth, -(kHeight - 3), kWidth + 1, pixels.data()};
        for (int i = 0; i < 16; ++i) shades[i] = static_cast<int16_t>(i);
        for (int i = 0; i <= 1024; ++i) table[i] = std::max(0, (2 * i - 1024)) * (14 << 14);
        polygon.colour = 32;
    }

    void corner(int16_t x, int16_t y, int16_t nx, int16_t ny, int16_t nz) {
        polygon.vertex[points.size()] = static_cast<int16_t>(points.size());
        polygon.last = static_cast<int16_t>(points.size());
        points.push_back({x, y});
        view.push_back({x, y, 0, nx, ny, nz});
    }

    // The polygon's spans, as the flat fill paints them.
    void findSpans() {
        std::fill(pixels.begin(), pixels.end(), 0);
        flat();
        for (int y = 0; y <= kHeight - 4; ++y) {
            const int32_t row = buf.rowOffset(y);
            int x = 0;
            while (x <= kWidth && pixels[row + x] == 0) ++x;
            if (x > kWidth) continue;
            int end = x;
            while (end + 1 <= kWidth && pixels[row + end + 1] != 0) ++end;
            spans.push_back({row + x, y, x, end});
            pixelCount += end - x + 1;
        }
    }

    void flat() { CPAINTPOLYGON(&polygon, points.data(), 7, buf.height, buf.width, buf.dibHeight, buf.pitch, buf.bits); }
    void gouraud() {
        CPAINTPOLYGONGOURAUD(&polygon, view.data(), points.data(), buf.height, buf.width, buf.dibHeight, buf.pitch,
                             buf.bits, 16, 0, &light, 0, 100, shades.data(), 300);
    }
    void phong() {
        CPAINTPOLYGONPHONG(&polygon, view.data(), points.data(), buf.height, buf.width, buf.dibHeight, buf.pitch,
                           buf.bits, 16, 0, 0, &light, 0, 100, shades.data(), table.data(), 300);
    }
    void memsetSpans() {
        for (const Span &s : spans) std::memset(buf.bits + s.offset, 7, static_cast<size_t>(s.xr - s.xl + 1));
    }
    // The yardstick: the Gouraud pixel rule as a plain scalar loop over the same spans,
    // each span sweeping the band from its darkest to its brightest step.
    void scalarGouraud() {
        const uint8_t base = 32;
        const int32_t top = static_cast<int32_t>(shades.size()) - 1;
        for (const Span &s : spans) {
            const int32_t len = s.xr > s.xl ? s.xr - s.xl : 1;
            int32_t a = 0;
            const int32_t step = (top << 24) / len;
            uint8_t *p = buf.bits + s.offset;
            for (int x = s.xl; x <= s.xr; ++x) {
                const int32_t v = a >> 20;
                int32_t shade = v >> 4;
                if (voxira::DitherMatrix[4 * (x & 3) + (s.y & 3)] > (v & 15)) --shade;
                if (shade < 0) shade = 0;
                if (shade > top) shade = top;
                *p++ = static_cast<uint8_t>(shades[shade] + base);
                a += step;
            }
        }
    }
};

// A rectangle 100 rows high whose spans are `span` pixels long.
Scene rectangle(int span) {
    Scene sc;
    const int16_t r = static_cast<int16_t>(span - 1);
    sc.corner(0, 0, 0, 0, 1024);
    sc.corner(r, 0, 0, 0, 1024);
    sc.corner(r, 99, 0, 0, 1024);
    sc.corner(0, 99, 0, 0, 1024);
    sc.findSpans();
    return sc;
}

// A regular heptagon `across` pixels wide with normals tilted outward like a dome's.
Scene heptagon(int across) {
    Scene sc;
    for (int k = 0; k < 7; ++k) {
        const double t = 2 * M_PI * k / 7;  // increasing angle runs clockwise on screen
        sc.corner(static_cast<int16_t>(320 + across / 2.0 * std::cos(t)),
                  static_cast<int16_t>(240 + across / 2.0 * std::sin(t)), static_cast<int16_t>(600 * std::cos(t)),
                  static_cast<int16_t>(600 * std::sin(t)), 800);
    }
    sc.findSpans();
    return sc;
}

// Seconds for `count` calls of f.
template <class F>
double timed(int64_t count, F &&f) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < count; ++i) {
        f();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the benchmark on the span path of its last argument (0 plain, 1 SSE2, 2 AVX2,
// 3 AVX-512);
// false when this processor has no such path.
bool takePath(benchmark::State &state) {
    const auto isa = static_cast<voxira::SpanIsa>(state.range(1));
    if (voxira::useSpanIsa(isa)) return true;
    state.SkipWithError("this processor has no such span path");
    return false;
}

void report(benchmark::State &state, const Scene &sc) {
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(sc.pixelCount) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["span_px"] = static_cast<double>(sc.pixelCount) / static_cast<double>(sc.spans.size());
}

// Span paths: 0 plain, 1 SSE2, 2 AVX2, 3 AVX-512.
void paths(benchmark::internal::Benchmark *b, std::initializer_list<int64_t> sizes) {
    for (int64_t path = 0; path <= 3; ++path)
        for (int64_t size : sizes) b->Args({size, path});
    b->UseManualTime()->MinTime(0.1);
}

// The fill and its yardsticks side by side: every iteration times a batch of calls of
// each in turn, so that a change in the machine's pace touches them alike. The time
// reported is the fill's, per call; vs_<name> is the yardstick's time over the fill's.
constexpr int kBatch = 4;

struct Yardstick {
    const char *name;
    std::function<void()> run;
    double seconds = 0;
};

void sideBySide(benchmark::State &state, const Scene &sc, const std::function<void()> &fill,
                std::vector<Yardstick> yardsticks) {
    double fillSeconds = 0;
    for (auto _ : state) {
        const double f = timed(kBatch, fill);
        for (Yardstick &y : yardsticks) y.seconds += timed(kBatch, y.run);
        fillSeconds += f;
        state.SetIterationTime(f / kBatch);
    }
    report(state, sc);
    for (const Yardstick &y : yardsticks) state.counters[std::string("vs_") + y.name] = y.seconds / fillSeconds;
}

void FlatFill(benchmark::State &state) {
    Scene sc = rectangle(static_cast<int>(state.range(0)));
    if (!takePath(state)) return;
    sideBySide(state, sc, [&] { sc.flat(); }, {{"memset", [&] { sc.memsetSpans(); }}});
}
BENCHMARK(FlatFill)->ArgNames({"span", "path"})->Apply([](auto *b) { paths(b, {8, 64, 640}); });

// The same over a polygon whose edges slope both ways, steep and shallow: the walk's
// steps and the widening of shallow edges, not only its stores.
void FlatFillSloped(benchmark::State &state) {
    Scene sc = heptagon(static_cast<int>(state.range(0)));
    if (!takePath(state)) return;
    sideBySide(state, sc, [&] { sc.flat(); }, {{"memset", [&] { sc.memsetSpans(); }}});
}
BENCHMARK(FlatFillSloped)->ArgNames({"across", "path"})->Apply([](auto *b) { paths(b, {10, 60, 400}); });

template <bool Phong>
void SmoothFill(benchmark::State &state) {
    Scene sc = heptagon(static_cast<int>(state.range(0)));
    if (!takePath(state)) return;
    const auto fill = [&] {
        if (Phong) sc.phong();
        else sc.gouraud();
    };
    sideBySide(state, sc, fill,
               {{"flat", [&] { sc.flat(); }}, {"memset", [&] { sc.memsetSpans(); }}, {"scalar", [&] { sc.scalarGouraud(); }}});
}
BENCHMARK(SmoothFill<false>)->Name("GouraudFill")->ArgNames({"across", "path"})->Apply([](auto *b) {
    paths(b, {10, 60, 400});
});
BENCHMARK(SmoothFill<true>)->Name("PhongFill")->ArgNames({"across", "path"})->Apply([](auto *b) {
    paths(b, {10, 60, 400});
});

// The yardstick alone, over the Gouraud fill's spans.
void GouraudScalarLoop(benchmark::State &state) {
    Scene sc = heptagon(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        sc.scalarGouraud();
        benchmark::ClobberMemory();
    }
    report(state, sc);
}
BENCHMARK(GouraudScalarLoop)->ArgName("across")->Arg(10)->Arg(60)->Arg(400);

}  // namespace
