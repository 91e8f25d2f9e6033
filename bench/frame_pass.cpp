// frame_pass.cpp: the Gouraud and Phong passes on their own over the depth-sorted
// spheres of the peer comparison (640 x 480): every painted polygon's set-up, edge walk
// and spans, without the turn, the sort or the copies around it, to read the cost per
// polygon.
#include "bench/frame_fixture.h"
#include "voxira/platform.h"
#include "voxira/voxira1.h"

#include <string>
#include <vector>

namespace {

using voxira::host::ViewOptions;

// Renders one frame to fill the renderer's arrays, then repeats only the shading pass over them
// into a bitmap of its own. The arrays stay as that frame left them, so every iteration paints the
// same list.
void smoothPass(benchmark::State &state, int triangles, voxira::host::Shading shading) {
    ViewOptions view;  // 640 x 480, depth sort
    view.shading = shading;
    const bool phong = shading == voxira::host::Shading::Phong;
    // Triangle count and shading are both in the key, so each benchmark opens its own session.
    const std::string key = "sphere" + std::to_string(triangles) + (phong ? "/depth/phong" : "/depth");
    voxira::bench::FrameFixture &fixture =
        voxira::bench::frameFixture(key, [triangles] { return voxira::bench::sphereMesh(triangles); }, view);
    if (!fixture.error.empty()) {
        state.SkipWithError(fixture.error.c_str());
        return;
    }
    voxira::host::Renderer &renderer = *fixture.session.renderer;
    renderer.render(view, fixture.frame);  // the view array, points and list of this view
    // Read for the same view as the frame just rendered, so the scalars and the arrays handed to
    // the pass belong together.
    const voxira::host::FrameScalars f = renderer.frameScalars(view);
    const auto &shape = f.bitmap;
    // Not cleared between iterations: each pass paints over the picture of the one before, and no
    // clearing enters the time.
    std::vector<std::uint8_t> bits(static_cast<size_t>(shape.pitch) * static_cast<size_t>(shape.height));
    std::vector<std::uint8_t> palette(768);
    // The context is given the addresses of bits and palette, so both must outlive it and must not
    // be resized; it is destroyed after the loop, while they still exist.
    const std::int16_t dc = voxira_create_bitmap_dc(shape.height, shape.width, shape.dibHeight, shape.pitch,
                                                    bits.data(), palette.data());
    const std::vector<std::int16_t> &list = renderer.paintList();
    // Index of the last entry, as the passes expect, not the length; an empty list gives -1.
    const std::int16_t listLast = static_cast<std::int16_t>(list.size() - 1);
    const voxira::host::Lighting &lighting = renderer.lighting();
    for (auto _ : state) {
        if (phong)
            CSHADEPOLYGONPHONG(renderer.polygons().data(), renderer.viewVertices().data(),
                               renderer.screenPoints().data(), list.data(), listLast, f.fill, f.outline, dc, &f.light,
                               f.viewRight, f.viewLeft, f.ambient, f.bandLength, f.bandFirst, shape.height,
                               shape.width, shape.dibHeight, shape.pitch, bits.data(), lighting.shades.data(),
                               lighting.intensity.data(), nullptr, f.depthCue);
        else
            CSHADEPOLYGONGOURAUD(renderer.polygons().data(), renderer.viewVertices().data(),
                                 renderer.screenPoints().data(), list.data(), listLast, f.fill, f.outline, dc, &f.light,
                                 f.viewRight, f.viewLeft, f.bandLength, f.bandFirst, shape.height, shape.width,
                                 shape.dibHeight, shape.pitch, bits.data(), lighting.shades.data(), nullptr,
                                 f.depthCue);
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    voxira_destroy_dc(dc);
    state.counters["painted"] = static_cast<double>(list.size());
    // Inverted rate: elapsed time divided by iterations times polygons. A pass of 1 ms over 500
    // painted polygons reads as 2 microseconds each.
    state.counters["per_polygon"] = benchmark::Counter(static_cast<double>(list.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// The initialiser runs before main, so the benchmarks are registered when the library starts them.
// The inner lambda captures by value because it is called long after these loops have ended.
const bool registered = [] {
    using voxira::host::Shading;
    for (Shading shading : {Shading::Gouraud, Shading::Phong})
        for (int triangles : {1000, 10000, 30000})
            benchmark::RegisterBenchmark(
                (std::string(shading == Shading::Phong ? "pass_phong" : "pass_gouraud") + "/depth/" +
                 std::to_string(triangles)).c_str(),
                [triangles, shading](benchmark::State &state) { smoothPass(state, triangles, shading); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
