// compare.cpp: our whole frame side by side with a general-purpose software rasteriser
// drawing the same sphere, in interleaved rounds of one run; prints both frame times,
// their ratios and the goals they are held to.
#include "bench/frame_models.h"
#include "bench/peer/same_view.h"
#include "bench/peer/worker.h"
#include "host/frame.h"
#include "host/session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using voxira::host::Frame;
using voxira::host::Order;
using voxira::host::Renderer;
using voxira::host::ViewOptions;

struct Options {
    int rounds = 21;      // measured rounds; one more, first, only warms up
    int frames = 50;      // frames per side and round: long enough that a side woken from its
                          // wait has its processor up to speed, short enough to stay close
    int triangles = 1000;
};

// Reads the whole string as a number within [lo, hi].
std::optional<int> number(const char *text, int lo, int hi) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return std::nullopt;
    return static_cast<int>(v);
}

std::optional<Options> parse(int argc, char **argv, std::string &error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        struct Setting {
            const char *name;
            int *value;
            int lo, hi;
        } settings[] = {{"--rounds", &o.rounds, 1, 1000},
                        {"--frames", &o.frames, 1, 10000},
                        {"--triangles", &o.triangles, 20, 20000}};
        bool known = false;
        for (const Setting &s : settings) {
            if (arg != s.name) continue;
            known = true;
            const std::optional<int> v = i + 1 < argc ? number(argv[i + 1], s.lo, s.hi) : std::nullopt;
            if (!v) {
                error = arg + " needs a whole number from " + std::to_string(s.lo) + " to " + std::to_string(s.hi);
                return std::nullopt;
            }
            *s.value = *v;
            ++i;
        }
        if (!known) {
            error = "unknown argument " + arg + " (known: --rounds N, --frames N, --triangles N)";
            return std::nullopt;
        }
    }
    return o;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// How far two pictures show the same thing: the share of painted pixels painted in
// both, and the correlation of their brightness where both painted.
struct Agreement {
    double overlap = 0;
    double correlation = 0;
    std::size_t ours = 0, theirs = 0;
};

Agreement agreement(const Frame &ours, const std::vector<std::uint8_t> &theirs) {
    Agreement a;
    std::size_t both = 0, either = 0;
    double su = 0, sv = 0, suu = 0, svv = 0, suv = 0;
    for (std::size_t i = 0; i < theirs.size() && i < ours.pixels.size(); ++i) {
        const bool u = ours.pixels[i] != 0, v = theirs[i] != 0;
        a.ours += u;
        a.theirs += v;
        either += u || v;
        if (!(u && v)) continue;
        ++both;
        const voxira::image::Rgb c = ours.palette[ours.pixels[i]];
        const double lu = (77.0 * c.r + 150.0 * c.g + 29.0 * c.b) / 256.0, lv = theirs[i];
        su += lu;
        sv += lv;
        suu += lu * lu;
        svv += lv * lv;
        suv += lu * lv;
    }
    if (either) a.overlap = static_cast<double>(both) / static_cast<double>(either);
    if (both > 1) {
        const double n = static_cast<double>(both);
        const double cov = suv - su * sv / n, vu = suu - su * su / n, vv = svv - sv * sv / n;
        if (vu > 0 && vv > 0) a.correlation = cov / std::sqrt(vu * vv);
    }
    return a;
}

// One side of the comparison: draws n whole frames, returns their seconds.
struct Contender {
    std::string name;
    std::function<std::optional<double>(int)> run;
    std::vector<double> perFrame;  // seconds per frame, one per measured round
    double median = 0;
};

std::optional<double> timeOurs(Renderer &renderer, const ViewOptions &view, Frame &frame, int frames) {
    for (int i = 0; i < voxira::peer::kUntimedFrames; ++i) renderer.render(view, frame);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) renderer.render(view, frame);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

int fail(const std::string &why) {
    std::fprintf(stderr, "bench-peer: %s\n", why.c_str());
    return 1;
}

struct Goal {
    int ours, theirs;     // contender numbers
    const char *name;
    double atMost;        // 0: no goal, shown for completeness
};

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    const std::optional<Options> options = parse(argc, argv, error);
    if (!options) return fail(error);
    voxira::bench::keepLargeBuffersMapped();

    ViewOptions depthView;  // 640 x 480, Gouraud, depth sort, the host's default view
    ViewOptions hiddenView = depthView;
    hiddenView.order = Order::Hidden;

    // Prepared once, as the host prepares a model for the hidden-surface pass (whose
    // 32-bit budget may call for a smaller model), and drawn by all: our two frames and
    // the peer get the very same polygons.
    voxira::host::Session session = voxira::host::openSession(voxira::bench::sphereMesh(options->triangles), hiddenView);
    if (!session.renderer) return fail("the sphere could not be prepared: " + session.error);
    Renderer &hidden = *session.renderer;
    const voxira::host::PreparedModel &model = hidden.model();
    const std::size_t polygons = model.polygons.size(), vertices = model.vertices.size();

    Renderer depth(model, depthView);
    if (std::string e = depth.setUp(); !e.empty()) return fail(e);
    Frame depthFrame, hiddenFrame;
    if (std::string e = depth.render(depthView, depthFrame); !e.empty()) return fail(e);
    if (std::string e = hidden.render(hiddenView, hiddenFrame); !e.empty()) return fail(e);
    voxira::peer::SceneResult scene = voxira::peer::sceneFromFrame(depth, depthView);
    if (!scene.error.empty()) return fail(scene.error);

    // Forked before this process starts any thread; each child keeps its own setting.
    voxira::peer::PeerProcess single, threaded;
    if (std::string e = single.start(scene.scene, 0); !e.empty())
        return fail("OSMesa with LP_NUM_THREADS=0: " + e);
    if (std::string e = threaded.start(scene.scene, std::nullopt); !e.empty())
        return fail("OSMesa with its default threads: " + e);

    const std::size_t pixels = static_cast<std::size_t>(depthView.width) * depthView.height;
    const std::vector<std::uint8_t> theirs = single.luminance(pixels);
    if (theirs.empty()) return fail("the peer process ended before it sent its picture");
    const Agreement same = agreement(depthFrame, theirs);

    std::vector<Contender> contenders;
    contenders.push_back({"voxira, depth sort, Gouraud",
                          [&](int n) { return timeOurs(depth, depthView, depthFrame, n); }, {}, 0});
    contenders.push_back({"voxira, hidden-surface pass, Gouraud",
                          [&](int n) { return timeOurs(hidden, hiddenView, hiddenFrame, n); }, {}, 0});
    contenders.push_back({"llvmpipe, one thread (LP_NUM_THREADS=0)", [&](int n) { return single.run(n); }, {}, 0});
    contenders.push_back({"llvmpipe, its default threads", [&](int n) { return threaded.run(n); }, {}, 0});

    // Rounds interleave the contenders, each starting with the next one, so that a
    // slow spell of the machine falls on all of them alike.
    const int count = static_cast<int>(contenders.size());
    for (int round = 0; round <= options->rounds; ++round)
        for (int k = 0; k < count; ++k) {
            Contender &c = contenders[(round + k) % count];
            const std::optional<double> seconds = c.run(options->frames);
            if (!seconds) return fail("the peer process for \"" + c.name + "\" ended during the run");
            if (round > 0) c.perFrame.push_back(*seconds / options->frames);
        }
    for (Contender &c : contenders) c.median = median(c.perFrame);

    std::printf("peer:    %s through OSMesa, RGBA 8 bits per channel with a 24-bit depth buffer\n",
                single.renderer().c_str());
    std::printf("mesh:    sphere of %zu triangles (%zu vertices, radius %d) after the host's preparation, %d x %d pixels\n",
                polygons, vertices, model.radius, depthView.width, depthView.height);
    std::printf("same picture: %.1f%% of the painted pixels painted by both (ours %zu, peer %zu), "
                "brightness correlation %.2f\n",
                100.0 * same.overlap, same.ours, same.theirs, same.correlation);
    std::printf("run:     %d rounds of %d timed frames each (after %d untimed), interleaved; median time per whole frame\n"
                "         (ours: turn, extents, clipping, back faces, order, clear, shade, copy to the window;\n"
                "          peer: clear colour and depth, transform and light, raster, glFinish)\n\n",
                options->rounds, options->frames, voxira::peer::kUntimedFrames);
    std::printf("%-44s %12s\n", "frame", "ms / frame");
    for (const Contender &c : contenders) std::printf("%-44s %12.3f\n", c.name.c_str(), c.median * 1e3);
    std::printf("(default threads: llvmpipe's own choice on %u processors)\n\n", std::thread::hardware_concurrency());

    // Each ratio is the median over rounds of that round's ratio: both sides of it
    // were measured moments apart.
    const Goal goals[] = {{0, 2, "depth sort / llvmpipe one thread", 0.2},
                          {0, 3, "depth sort / llvmpipe default threads", 0.5},
                          {1, 2, "hidden-surface pass / llvmpipe one thread", 1.0},
                          {1, 3, "hidden-surface pass / llvmpipe default threads", 0}};
    std::printf("%-48s %8s %8s\n", "ratio of frame times", "measured", "goal");
    for (const Goal &g : goals) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < contenders[g.ours].perFrame.size(); ++r)
            ratios.push_back(contenders[g.ours].perFrame[r] / contenders[g.theirs].perFrame[r]);
        const double ratio = median(ratios);
        if (g.atMost > 0)
            std::printf("%-48s %8.3f %5s %.1f  %s\n", g.name, ratio, "<=", g.atMost, ratio <= g.atMost ? "met" : "MISSED");
        else
            std::printf("%-48s %8.3f %8s\n", g.name, ratio, "-");
    }
    return 0;
}
