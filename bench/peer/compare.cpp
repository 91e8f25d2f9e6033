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

// The spheres the goals are set for, by the triangle count asked of the sphere maker.
constexpr int kSmallSphere = 1000, kMidSphere = 10000, kLargeSphere = 30000;

struct Options {
    int rounds = 21;      // measured rounds; one more, first, only warms up
    int frames = 50;      // frames per side and round: long enough that a side woken from its
                          // wait has its processor up to speed, short enough to stay close
    std::vector<int> triangles;  // spheres to draw, in order; empty: the three of the goals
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
                        {"--frames", &o.frames, 1, 10000}};
        if (arg == "--triangles") {
            const std::optional<int> v = i + 1 < argc ? number(argv[i + 1], 20, 32000) : std::nullopt;
            if (!v) {
                error = arg + " needs a whole number from 20 to 32000";
                return std::nullopt;
            }
            o.triangles.push_back(*v);
            ++i;
            continue;
        }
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
            error = "unknown argument " + arg + " (known: --rounds N, --frames N, --triangles N, repeated)";
            return std::nullopt;
        }
    }
    if (o.triangles.empty()) o.triangles = {kSmallSphere, kMidSphere, kLargeSphere};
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

// Which contenders a sphere's run holds, by number.
enum Side { DepthSort, HiddenPass, PhongDepth, PeerSingle, PeerThreaded, kSides };

struct Goal {
    Side ours, theirs;
    const char *name;
    double atMost;        // 0: no goal, shown for completeness
};

// The goals set for each sphere; any other size shows the same ratios without one.
std::vector<Goal> goalsFor(int triangles, bool withHidden) {
    std::vector<Goal> goals;
    auto add = [&](Side ours, Side theirs, const char *name, double atMost) {
        if (ours == HiddenPass && !withHidden) return;
        goals.push_back({ours, theirs, name, atMost});
    };
    const bool small = triangles == kSmallSphere, mid = triangles == kMidSphere,
               large = triangles == kLargeSphere;
    add(DepthSort, PeerSingle, "depth sort / llvmpipe one thread", small ? 0.2 : mid ? 0.25 : large ? 0.4 : 0);
    add(DepthSort, PeerThreaded, "depth sort / llvmpipe default threads", small || large ? 0.5 : 0);
    add(HiddenPass, PeerSingle, "hidden-surface pass / llvmpipe one thread", small ? 1.0 : 0);
    add(HiddenPass, PeerThreaded, "hidden-surface pass / llvmpipe default threads", 0);
    add(PhongDepth, PeerSingle, "Phong, depth sort / llvmpipe one thread", small ? 0.35 : mid ? 0.5 : 0);
    return goals;
}

// One sphere's comparison: prepares it, starts the two peer processes, runs the
// interleaved rounds and prints the frame times and the goals. Counts the goals missed
// into `missed`; non-zero when the run itself failed.
int compareSphere(int triangles, const Options &options, int &missed) {
    ViewOptions depthView;  // 640 x 480, Gouraud, depth sort, the host's default view
    ViewOptions hiddenView = depthView;
    hiddenView.order = Order::Hidden;
    ViewOptions phongView = depthView;
    phongView.shading = voxira::host::Shading::Phong;

    // The small sphere is prepared as the host prepares a model for the hidden-surface
    // pass (whose 32-bit budget may call for a smaller model) and drawn by all; larger
    // ones are past that pass's count and are prepared for the depth sort. Our frames and
    // the peer get the very same polygons.
    const bool withHidden = triangles <= kSmallSphere;
    voxira::host::Session session =
        voxira::host::openSession(voxira::bench::sphereMesh(triangles), withHidden ? hiddenView : depthView);
    if (!session.renderer) return fail("the sphere could not be prepared: " + session.error);
    const voxira::host::PreparedModel &model = session.renderer->model();
    const std::size_t polygons = model.polygons.size(), vertices = model.vertices.size();

    Renderer depth(model, depthView), phong(model, phongView);
    for (Renderer *r : {&depth, &phong})
        if (std::string e = r->setUp(); !e.empty()) return fail(e);
    Frame depthFrame, hiddenFrame, phongFrame;
    depth.render(depthView, depthFrame);
    phong.render(phongView, phongFrame);
    if (withHidden) session.renderer->render(hiddenView, hiddenFrame);
    voxira::peer::SceneResult scene = voxira::peer::sceneFromFrame(depth, depthView);
    if (!scene.error.empty()) return fail(scene.error);

    // Forked before this process starts any thread; each child keeps its own setting.
    voxira::peer::PeerProcess single, threaded;
    if (std::string e = single.start(scene.scene, 0); !e.empty())
        return fail("OSMesa with LP_NUM_THREADS=0: " + e);
    if (std::string e = threaded.start(scene.scene, std::nullopt); !e.empty())
        return fail("OSMesa with its default threads: " + e);

    const std::size_t pixels = static_cast<std::size_t>(depthView.width) * static_cast<std::size_t>(depthView.height);
    const std::vector<std::uint8_t> theirs = single.luminance(pixels);
    if (theirs.empty()) return fail("the peer process ended before it sent its picture");
    const Agreement same = agreement(depthFrame, theirs);

    std::vector<Contender> contenders(kSides);
    contenders[DepthSort] = {"voxira, depth sort, Gouraud",
                             [&](int n) { return timeOurs(depth, depthView, depthFrame, n); }, {}, 0};
    contenders[HiddenPass] = {"voxira, hidden-surface pass, Gouraud",
                              [&](int n) { return timeOurs(*session.renderer, hiddenView, hiddenFrame, n); }, {}, 0};
    contenders[PhongDepth] = {"voxira, depth sort, Phong",
                              [&](int n) { return timeOurs(phong, phongView, phongFrame, n); }, {}, 0};
    contenders[PeerSingle] = {"llvmpipe, one thread (LP_NUM_THREADS=0)", [&](int n) { return single.run(n); }, {}, 0};
    contenders[PeerThreaded] = {"llvmpipe, its default threads", [&](int n) { return threaded.run(n); }, {}, 0};
    std::vector<Side> sides = {DepthSort, PhongDepth, PeerSingle, PeerThreaded};
    if (withHidden) sides.insert(sides.begin() + 1, HiddenPass);

    // Rounds interleave the contenders, each starting with the next one, so that a
    // slow spell of the machine falls on all of them alike.
    const std::size_t count = sides.size();
    for (int round = 0; round <= options.rounds; ++round)
        for (std::size_t k = 0; k < count; ++k) {
            Contender &c = contenders[sides[(static_cast<std::size_t>(round) + k) % count]];
            const std::optional<double> seconds = c.run(options.frames);
            if (!seconds) return fail("the peer process for \"" + c.name + "\" ended during the run");
            if (round > 0) c.perFrame.push_back(*seconds / options.frames);
        }
    for (Side side : sides) contenders[side].median = median(contenders[side].perFrame);

    std::printf("peer:    %s through OSMesa, RGBA 8 bits per channel with a 24-bit depth buffer\n",
                single.renderer().c_str());
    std::printf("mesh:    sphere of %zu triangles (%zu vertices, radius %d) after the host's preparation, %d x %d pixels\n",
                polygons, vertices, model.radius, depthView.width, depthView.height);
    std::printf("same picture: %.1f%% of the painted pixels painted by both (ours %zu, peer %zu), "
                "brightness correlation %.2f\n\n",
                100.0 * same.overlap, same.ours, same.theirs, same.correlation);
    std::printf("%-44s %12s\n", "frame", "ms / frame");
    for (Side side : sides) std::printf("%-44s %12.3f\n", contenders[side].name.c_str(), contenders[side].median * 1e3);

    // Each ratio is the median over rounds of that round's ratio: both sides of it
    // were measured moments apart.
    std::printf("\n%-48s %8s %8s\n", "ratio of frame times", "measured", "goal");
    for (const Goal &g : goalsFor(triangles, withHidden)) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < contenders[g.ours].perFrame.size(); ++r)
            ratios.push_back(contenders[g.ours].perFrame[r] / contenders[g.theirs].perFrame[r]);
        const double ratio = median(ratios);
        if (g.atMost > 0) {
            const bool met = ratio <= g.atMost;
            missed += met ? 0 : 1;
            std::printf("%-48s %8.3f %5s %.2f  %s\n", g.name, ratio, "<=", g.atMost, met ? "met" : "MISSED");
        } else {
            std::printf("%-48s %8.3f %8s\n", g.name, ratio, "-");
        }
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::string error;
    const std::optional<Options> options = parse(argc, argv, error);
    if (!options) return fail(error);
    voxira::bench::keepLargeBuffersMapped();

    std::printf("run:     %d rounds of %d timed frames each (after %d untimed), interleaved; median time per whole frame\n"
                "         (ours: turn, extents, clipping, back faces, order, clear, shade, copy to the window;\n"
                "          peer: clear colour and depth, transform and light, raster, glFinish)\n"
                "         (default threads: llvmpipe's own choice on %u processors)\n\n",
                options->rounds, options->frames, voxira::peer::kUntimedFrames, std::thread::hardware_concurrency());
    int missed = 0;
    for (int triangles : options->triangles)
        if (int failed = compareSphere(triangles, *options, missed); failed != 0) return failed;
    std::printf("goals missed: %d\n", missed);
    return 0;
}
