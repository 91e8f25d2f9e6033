// frame_host.cpp: the whole host frame at 640 x 480 on the built-in scene, from the
// turn of the vertices to the copy into the window, per shading mode and ordering.
#include "host/default_scene.h"
#include "host/session.h"

#include <benchmark/benchmark.h>

using namespace voxira::host;

namespace {

void BM_HostFrame(benchmark::State &state) {
    ViewOptions view;
    view.width = 640;
    view.height = 480;
    view.shading = static_cast<Shading>(state.range(0));
    view.order = static_cast<Order>(state.range(1));
    Session session = openSession(defaultScene(), view);
    if (!session.renderer) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    Frame frame;
    double turn = 0;
    for (auto _ : state) {
        // A turntable step per frame, so the dirty box and the order change as they do live.
        view.anglesDegrees.y = turn;
        turn += 3;
        session.renderer->render(view, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    const char *shading[] = {"", "none", "lambert", "gouraud", "phong"};
    const char *order[] = {"depth", "hidden", "bsp", "bsp-insert"};
    state.SetLabel(std::string(shading[state.range(0)]) + "/" + order[state.range(1)]);
}

}  // namespace

BENCHMARK(BM_HostFrame)->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);
