// frame_window.cpp: the host's frame at 3840 x 2160, where the clear and the copies of
// the changed box weigh most: a Frame kept from the frame before takes only the rows
// of the rectangle the refresh copied; a new Frame each time takes the whole window.
#include "bench/frame_fixture.h"

namespace {

using voxira::host::Frame;
using voxira::host::ViewOptions;

ViewOptions largeView() {
    ViewOptions view;
    view.width = 3840;
    view.height = 2160;
    return view;
}

void turningFrames(benchmark::State &state, bool keepFrame) {
    const ViewOptions base = largeView();
    auto &fixture = voxira::bench::frameFixture("sphere10000/3840x2160", [] { return voxira::bench::sphereMesh(10000); },
                                                base);
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    ViewOptions view = base;
    int step = 0;
    Frame kept;
    for (auto _ : state) {
        view.anglesDegrees.y = base.anglesDegrees.y + 3 * (step++ % 120);
        Frame fresh;
        Frame &out = keepFrame ? kept : fresh;
        fixture.session.renderer->render(view, out);
        benchmark::DoNotOptimize(out.pixels.data());
        benchmark::ClobberMemory();
    }
}

void frame_4k_kept(benchmark::State &state) { turningFrames(state, true); }
void frame_4k_fresh(benchmark::State &state) { turningFrames(state, false); }
BENCHMARK(frame_4k_kept)->Unit(benchmark::kMillisecond);
BENCHMARK(frame_4k_fresh)->Unit(benchmark::kMillisecond);

}  // namespace
