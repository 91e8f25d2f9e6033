// frame_fixture.h: the sessions the whole-frame benchmarks time, each opened once (model
// preparation and any BSP build happen outside the timing) and kept for the program.
#pragma once

#include "bench/frame_models.h"
#include "host/frame.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace voxira::bench {

struct FrameFixture {
    host::Session session;
    host::Frame frame;
    std::string error;  // why there is no renderer
};

// The session for `key`, opened over `mesh()` for `view` on first use. The size,
// ordering and zoom of `view` are the session's; shading may change per frame. Only
// the latest session is kept: each holds two of the platform's few device contexts,
// and the benchmarks of one session are registered, and so run, one after another.
inline FrameFixture &frameFixture(const std::string &key, const std::function<host::SourceMesh()> &mesh,
                                  const host::ViewOptions &view) {
    keepLargeBuffersMapped();
    static std::string current;
    static std::unique_ptr<FrameFixture> fixture;
    if (!fixture || key != current) {
        fixture.reset();  // gives its device contexts back before the next takes two
        fixture = std::make_unique<FrameFixture>();
        current = key;
        fixture->session = host::openSession(mesh(), view);
        fixture->error = fixture->session.error;
        if (fixture->error.empty() && !fixture->session.renderer) fixture->error = "no renderer";
    }
    return *fixture;
}

enum class Motion {
    Still,      // the same view every frame: the peer comparison's conditions
    Turntable,  // a step about the vertical per frame, so the dirty box and the order
                // change as they do live
};

// Times whole frames of `fixture` with `view` and reports, per frame, the polygons of
// the model and those painted, and the pixels painted (to read the cost per pixel).
inline void timeFrames(benchmark::State &state, FrameFixture &fixture, host::ViewOptions view, Motion motion) {
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    host::Renderer &renderer = *fixture.session.renderer;
    renderer.render(view, fixture.frame);
    constexpr int kTurnSteps = 120;  // of 3 degrees: a whole turn
    const double firstTurn = view.anglesDegrees.y;
    auto turnTo = [&](int step) {
        if (motion == Motion::Turntable) view.anglesDegrees.y = firstTurn + 3 * (step % kTurnSteps);
    };
    int step = 0;
    for (auto _ : state) {
        turnTo(step++);
        renderer.render(view, fixture.frame);
        benchmark::DoNotOptimize(fixture.frame.pixels.data());
        benchmark::ClobberMemory();
    }

    // The counts, averaged over the views the frames went through, counted untimed.
    const std::uint8_t background = view.blackBackground ? 0 : 255;
    const int views = motion == Motion::Turntable ? kTurnSteps : 1;
    double painted = 0, pixels = 0;
    for (int k = 0; k < views; ++k) {
        turnTo(k);
        renderer.render(view, fixture.frame);
        painted += static_cast<double>(renderer.paintList().size());
        for (std::uint8_t p : fixture.frame.pixels) pixels += p != background;
    }
    painted /= views;
    pixels /= views;
    state.counters["polygons"] = static_cast<double>(renderer.model().polygons.size());
    state.counters["painted"] = painted;
    state.counters["pixels"] = pixels;
    // Frame time over painted pixels: what each pixel costs, set-up included.
    state.counters["per_pixel"] = benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

}  // namespace voxira::bench
