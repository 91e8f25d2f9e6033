// frame_fixture.h: the sessions the whole-frame benchmarks time, each opened once (model
// preparation and any BSP build happen outside the timing) and kept for the program.
#pragma once

#include "bench/frame_models.h"
#include "host/frame.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace voxira::bench {

struct FrameFixture {
    host::Session session;
    host::Frame frame;
    std::string error;  // why there is no renderer
};

// The session for `key`, opened over `mesh()` for `view` on first use. The size,
// ordering and zoom of `view` are the session's; shading may change per frame.
inline FrameFixture &frameFixture(const std::string &key, const std::function<host::SourceMesh()> &mesh,
                                  const host::ViewOptions &view) {
    static std::map<std::string, std::unique_ptr<FrameFixture>> fixtures;
    std::unique_ptr<FrameFixture> &slot = fixtures[key];
    if (!slot) {
        slot = std::make_unique<FrameFixture>();
        slot->session = host::openSession(mesh(), view);
        slot->error = slot->session.error;
        if (slot->error.empty() && !slot->session.renderer) slot->error = "no renderer";
    }
    return *slot;
}

// Times whole frames of `fixture` with `view` and reports, per frame, the polygons of
// the model and those painted, and the pixels painted (to read the cost per pixel).
inline void timeFrames(benchmark::State &state, FrameFixture &fixture, const host::ViewOptions &view) {
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    host::Renderer &renderer = *fixture.session.renderer;
    if (std::string e = renderer.render(view, fixture.frame); !e.empty()) {
        state.SkipWithError(e.c_str());
        return;
    }
    for (auto _ : state) {
        renderer.render(view, fixture.frame);
        benchmark::DoNotOptimize(fixture.frame.pixels.data());
        benchmark::ClobberMemory();
    }
    std::size_t painted = 0;
    const std::uint8_t background = view.blackBackground ? 0 : 255;
    for (std::uint8_t p : fixture.frame.pixels) painted += p != background;
    state.counters["polygons"] = static_cast<double>(renderer.model().polygons.size());
    state.counters["painted"] = static_cast<double>(renderer.paintList().size());
    state.counters["pixels"] = static_cast<double>(painted);
    // Frame time over painted pixels: what each pixel costs, set-up included.
    state.counters["per_pixel"] = benchmark::Counter(static_cast<double>(painted),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace voxira::bench
