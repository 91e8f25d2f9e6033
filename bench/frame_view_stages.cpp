// frame_view_stages.cpp: each per-polygon stage of the depth-sorted frame timed alone,
// on the arrays of the host's own frame of a sphere of 10k or 30k triangles, so that a
// change to one stage shows in its own figure rather than in the whole frame's noise.
#include "bench/frame_fixture.h"
#include "voxira/voxira1.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using voxira::host::FrameScalars;
using voxira::host::Renderer;
using voxira::host::ViewOptions;

// The arrays of one frame, copied out of a renderer that has drawn it, with the lists
// each stage starts from.
struct Stages {
    FrameScalars f;
    std::vector<VertexRecord> model, view, turned;  // turned: the turn's own output
    std::vector<PolygonRecord> polygons;
    std::vector<ScreenPoint> points;
    std::vector<int32_t> cos, sin;
    // Lists of polygon indices: all holds each polygon, clipped what clipping left of it, visible
    // what back-face culling left of that. Timed stages write their lists to work, so the other
    // three stay as the constructor made them.
    std::vector<int16_t> all, clipped, visible, work;
    // Index of the last entry in use, not a count: -1 is an empty list, and the vectors may be
    // longer than the part in use.
    int16_t clippedLast = -1, visibleLast = -1;

    // The renderer must already have drawn a frame with these options, since the view vertices and
    // screen points are copied from it. The body then runs clipping and culling once, untimed, to
    // make the lists the later stages start from.
    explicit Stages(const Renderer &r, const ViewOptions &options)
        : f(r.frameScalars(options)), model(r.model().vertices), view(r.viewVertices()),
          polygons(r.polygons()), points(r.screenPoints()), cos(r.cosTable()), sin(r.sinTable()) {
        turned.resize(model.size());
        // Keeps one record per model polygon, whatever length the renderer's own array has, so
        // that the indices in all match the records.
        polygons.resize(r.model().polygons.size());
        for (std::size_t p = 0; p < polygons.size(); ++p) all.push_back(static_cast<int16_t>(p));
        // CCLIPPING shortens its list in place and updates the last index through the pointer, so
        // it gets a copy and all stays whole.
        clipped = all;
        clippedLast = last(all);
        CCLIPPING(polygons.data(), view.data(), clipped.data(), &clippedLast, f.viewLeft, f.viewRight,
                  f.viewBottom, f.viewTop);
        // Room for the case where no polygon is culled.
        visible.resize(all.size());
        CBACKFACELOOP(polygons.data(), view.data(), clipped.data(), visible.data(), &visibleLast, clippedLast,
                      f.cull, f.cullMode);
        work.resize(all.size());
    }
    static int16_t last(const std::vector<int16_t> &list) { return static_cast<int16_t>(list.size() - 1); }
    int16_t count() const { return static_cast<int16_t>(model.size()); }
};

void registerStages(int triangles) {
    const std::string key = "sphere" + std::to_string(triangles);
    auto stages = [key, triangles]() -> Stages * {
        // Shared by both sphere sizes, as they use the same lambda: only one Stages is kept, and
        // asking for the other size replaces it and ends the use of earlier pointers.
        static std::string current;
        static std::unique_ptr<Stages> kept;
        if (!kept || current != key) {
            ViewOptions view;  // 640 x 480, Gouraud, depth sort
            voxira::bench::FrameFixture &fixture =
                voxira::bench::frameFixture(key, [triangles] { return voxira::bench::sphereMesh(triangles); }, view);
            if (!fixture.error.empty()) return nullptr;
            // Drawn before the copy below, which reads the results of this frame.
            fixture.session.renderer->render(view, fixture.frame);
            kept = std::make_unique<Stages>(*fixture.session.renderer, view);
            current = key;
        }
        return kept.get();
    };
    using Body = void (*)(Stages &);
    // The lambdas capture nothing, so each converts to a plain function pointer.
    const struct {
        const char *name;
        Body body;
    } rows[] = {
        {"rotate",
         [](Stages &s) {
             int32_t m[9];
             // Writes to turned and not to view, which the later stages read.
             CROTATEZYX(s.turned.data(), s.model.data(), s.cos.data(), s.sin.data(), m, s.f.angleX, s.f.angleY,
                        s.f.angleZ, s.f.eyeX, s.f.eyeY, s.f.eyeZ, s.count(), s.f.perspective, s.f.moveX, s.f.moveY,
                        s.f.moveZ);
         }},
        // The turn's own output zoomed by 1.0, so that every run zooms the same values.
        {"zoom", [](Stages &s) { CVIEWSCALE(s.turned.data(), s.count(), 1024); }},
        {"maxmin", [](Stages &s) { CPOLYMAXMIN(s.polygons.data(), s.view.data(), s.all.data(), Stages::last(s.all)); }},
        {"clip",
         [](Stages &s) {
             // Clipping changes the list it is given, so each run restores the full one first;
             // this copy is part of the measured time.
             std::copy(s.all.begin(), s.all.end(), s.work.begin());
             int16_t last = Stages::last(s.all);
             CCLIPPING(s.polygons.data(), s.view.data(), s.work.data(), &last, s.f.viewLeft, s.f.viewRight,
                       s.f.viewBottom, s.f.viewTop);
         }},
        {"backface",
         [](Stages &s) {
             // Reads clipped and writes work, so only the last index has to start again from
             // empty.
             int16_t last = -1;
             CBACKFACELOOP(s.polygons.data(), s.view.data(), s.clipped.data(), s.work.data(), &last, s.clippedLast,
                           s.f.cull, s.f.cullMode);
         }},
        {"sort",
         [](Stages &s) {
             // The heap sort works in place and would otherwise meet its own sorted output. With
             // visibleLast at 99 this copies 100 entries, with -1 none.
             std::copy(s.visible.begin(), s.visible.begin() + (s.visibleLast + 1), s.work.begin());
             CVIEWPOLYZSORTHEAP(s.polygons.data(), s.work.data(), s.visibleLast);
         }},
        {"screen",
         [](Stages &s) {
             CCONVERTSCREEN(s.view.data(), s.points.data(), s.count(), s.f.scaleX, s.f.scaleY, s.f.viewLeft,
                            s.f.viewTop);
         }},
    };
    for (const auto &row : rows) {
        // Copied out because rows is gone by the time the benchmark runs.
        const Body body = row.body;
        benchmark::RegisterBenchmark(("view_stage/" + std::to_string(triangles) + "/" + row.name).c_str(),
                                     [stages, body](benchmark::State &state) {
                                         // Fetched when the benchmark runs and outside the timed
                                         // loop, so neither registration nor the figure includes
                                         // preparing the sphere.
                                         Stages *s = stages();
                                         if (!s) {
                                             state.SkipWithError("the sphere could not be prepared");
                                             return;
                                         }
                                         for (auto _ : state) {
                                             body(*s);
                                             benchmark::ClobberMemory();
                                         }
                                         // The same number for every stage of a sphere: the
                                         // polygons left after clipping and culling, not those the
                                         // stage handled.
                                         state.counters["visible"] = s->visibleLast + 1;
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
}

// Registers all stages of one size before the next, so that running in this order builds the
// arrays once per size.
const bool registered = [] {
    for (int triangles : {10000, 30000}) registerStages(triangles);
    return true;
}();

}  // namespace
