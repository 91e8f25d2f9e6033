// frame_gif.cpp: a turntable frame's changed rectangle coded as GIF image data, by our
// coder and, beside it for scale, by cgif, and the whole frame by ours as a turn's first
// frame is: the sphere of the peer's turntable (10k triangles) at 1920 x 1080, one step
// of a 36-frame turn; and every frame of that turn in its changed rectangle.
#include "bench/frame_models.h"
#include "host/camera.h"
#include "host/image/gif_lzw.h"
#include "host/session.h"

#include <benchmark/benchmark.h>
#include <cgif.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using voxira::image::PixelRect;

// Every frame of the 36-frame turn, each with the rectangle where it differs from the
// one before (the first whole; empty where nothing changed).
struct Turn {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<PixelRect> rects;
    int width = 0;
    std::string error;
};

const Turn &wholeTurn() {
    static const Turn turn = [] {
        Turn t;
        voxira::host::ViewOptions view;
        view.width = 1920;
        view.height = 1080;
        view.framedTurns = voxira::host::turntablePath(voxira::host::kDefaultOrbit, 36);
        view.anglesDegrees = view.framedTurns[0];
        voxira::host::Session session = voxira::host::openSession(voxira::bench::sphereMesh(10000), view);
        if (!session.renderer) {
            t.error = session.error.empty() ? "no renderer" : session.error;
            return t;
        }
        t.width = view.width;
        for (std::size_t i = 0; i < view.framedTurns.size(); ++i) {
            view.anglesDegrees = view.framedTurns[i];
            voxira::host::Frame f;
            session.renderer->render(view, f);
            PixelRect r{0, 0, view.width, view.height};
            if (i > 0) {
                const std::vector<std::uint8_t> &a = t.frames.back();
                int top = view.height, bottom = 0, left = view.width, right = 0;
                for (int y = 0; y < view.height; ++y)
                    for (int x = 0; x < view.width; ++x)
                        if (a[static_cast<std::size_t>(y * view.width + x)] !=
                            f.pixels[static_cast<std::size_t>(y * view.width + x)]) {
                            top = std::min(top, y), bottom = std::max(bottom, y + 1);
                            left = std::min(left, x), right = std::max(right, x + 1);
                        }
                r = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
            }
            t.frames.push_back(f.pixels);
            t.rects.push_back(r);
        }
        return t;
    }();
    return turn;
}

void BM_GifTurn(benchmark::State &state) {
    const Turn &t = wholeTurn();
    if (!t.error.empty()) return state.SkipWithError(t.error.c_str());
    std::vector<std::uint8_t> out;
    double pixels = 0;
    for (const PixelRect &r : t.rects) pixels += static_cast<double>(r.w) * r.h;
    for (auto _ : state) {
        for (std::size_t i = 0; i < t.frames.size(); ++i) {
            // As a turntable thread codes its frames; a frame like the one before as one pixel.
            const PixelRect r = t.rects[i].empty() ? PixelRect{0, 0, 1, 1} : t.rects[i];
            out.clear();
            voxira::image::appendGifImageData(t.frames[i].data() + r.y * t.width + r.x, t.width, r.w, r.h, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["pixels"] = pixels;
}

struct CodedRect {
    std::vector<std::uint8_t> pixels;  // the frame, rows of `width`
    int width = 0;
    PixelRect rect;
    std::string error;
};

// Frame 1 of the turn and the rectangle where it differs from frame 0.
const CodedRect &turnStep() {
    static const CodedRect step = [] {
        const Turn &t = wholeTurn();
        CodedRect s;
        s.error = t.error;
        if (!s.error.empty()) return s;
        s.pixels = t.frames[1];
        s.width = t.width;
        s.rect = t.rects[1];
        if (s.rect.empty()) s.error = "the frames do not differ";
        return s;
    }();
    return step;
}

void countPixels(benchmark::State &state, const PixelRect &r) {
    state.counters["pixels"] = r.w * r.h;
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(r.w) * r.h,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// The changed rectangle, or the whole frame as the turn's first frame is coded.
void codeOurs(benchmark::State &state, bool wholeFrame) {
    const CodedRect &s = turnStep();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    const PixelRect r = wholeFrame ? PixelRect{0, 0, s.width, static_cast<int>(s.pixels.size()) / s.width} : s.rect;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        voxira::image::appendGifImageData(s.pixels.data() + r.y * s.width + r.x, s.width, r.w, r.h, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
    countPixels(state, r);
}

int discard(void *, const std::uint8_t *, std::size_t) { return CGIF_OK; }

void BM_GifRectCgif(benchmark::State &state) {
    const CodedRect &s = turnStep();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    std::vector<std::uint8_t> rect(static_cast<std::size_t>(s.rect.w) * static_cast<std::size_t>(s.rect.h));
    std::vector<std::uint8_t> palette(3 * 256);
    for (auto _ : state) {
        // cgif codes a picture of its own, so the rectangle is copied out, as it had to be.
        for (int y = 0; y < s.rect.h; ++y)
            std::memcpy(&rect[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.rect.w)],
                        &s.pixels[static_cast<std::size_t>((s.rect.y + y) * s.width + s.rect.x)],
                        static_cast<std::size_t>(s.rect.w));
        CGIF_Config config{};
        config.pGlobalPalette = palette.data();
        config.width = static_cast<std::uint16_t>(s.rect.w);
        config.height = static_cast<std::uint16_t>(s.rect.h);
        config.numGlobalPaletteEntries = 256;
        config.pWriteFn = discard;
        CGIF *gif = cgif_newgif(&config);
        CGIF_FrameConfig frame{};
        frame.pImageData = rect.data();
        cgif_addframe(gif, &frame);
        cgif_close(gif);
    }
    countPixels(state, s.rect);
}

BENCHMARK_CAPTURE(codeOurs, rect, false)->Name("gif/rect_1920x1080/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(codeOurs, frame, true)->Name("gif/frame_1920x1080/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifTurn)->Name("gif/turn_36x1920x1080/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifRectCgif)->Name("gif/rect_1920x1080/cgif")->Unit(benchmark::kMillisecond);

}  // namespace
