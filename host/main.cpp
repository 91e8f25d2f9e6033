// main.cpp: the voxira command line: render, turntable, info, demo, view, audit and export.
#include "host/cli_common.h"
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/image/gif.h"
#include "host/image/png.h"
#include "host/scene_file.h"
#include "host/session.h"
#include "host/viewer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>

using namespace voxira;
using namespace voxira::host;

namespace {

std::unique_ptr<Renderer> open(const std::string &subject, const SourceMesh &mesh, const ViewOptions &view) {
    Session s = openSession(mesh, view);
    for (const std::string &line : s.notes) note(subject, line);
    if (!s.renderer) fail(subject, s.error);
    return std::move(s.renderer);
}

void writeFrame(const std::string &path, const Frame &frame) {
    image::WriteResult r = image::writePng(path, frame.image());
    if (!r) fail(path, r.error);
}

int runRender(const std::string &model, const std::string &out, const ViewArgs &args) {
    const ViewOptions view = viewFrom(args);
    checkOutput(out, model);
    const std::string subject = subjectOf(model);
    if (args.antialias > 1) {
        // The same frame through the same exports, larger, then reduced to true colour.
        ViewOptions large = view;
        large.width = view.width * args.antialias;
        large.height = view.height * args.antialias;
        if (large.width > 4096 || large.height > 4096)
            fail("--antialias", "the picture times " + std::to_string(args.antialias) + " must fit 4096x4096", 2);
        auto renderer = open(subject, loadOrDefault(model), large);
        Frame frame;
        renderer->render(large, frame);
        const image::RgbPicture smooth = image::reduceByArea(frame.image(), args.antialias);
        if (image::WriteResult r = image::writePngRgb(out, smooth.image()); !r) fail(out, r.error);
        return 0;
    }
    auto renderer = open(subject, loadOrDefault(model), view);
    Frame frame;
    renderer->render(view, frame);
    writeFrame(out, frame);
    return 0;
}

void progress(int done, int total) {
    constexpr int kWidth = 30;
    const int filled = total ? done * kWidth / total : kWidth;
    std::fprintf(stderr, "\r[%s%s] %d/%d frames", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '-').c_str(), done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int runTurntable(const std::string &model, const std::string &out, int frames, int delay, const ViewArgs &args) {
    ViewOptions base = viewFrom(args);
    if (frames < 1 || frames > 3600) fail("--frames", "must be between 1 and 3600", 2);
    // The model turns about its up axis under a camera that keeps its height.
    base.framedTurns = turntablePath(turntableStart(args), frames);
    base.anglesDegrees = base.framedTurns[0];
    if (delay < 1 || delay > 1000) fail("--delay", "must be between 1 and 1000 hundredths of a second", 2);
    checkOutput(out, model);
    const std::string subject = subjectOf(model);
    auto renderer = open(subject, loadOrDefault(model), base);
    std::optional<image::GifWriter> gif;
    Frame frame;
    progress(0, frames);
    for (int i = 0; i < frames; ++i) {
        ViewOptions view = base;
        view.anglesDegrees = base.framedTurns[static_cast<std::size_t>(i)];
        renderer->render(view, frame);
        if (!gif) gif.emplace(out, frame.width, frame.height, frame.palette, delay);
        if (image::WriteResult r = gif->addFrame(frame.pixels.data(), frame.width); !r) fail(out, r.error);
        progress(i + 1, frames);
    }
    if (image::WriteResult r = gif->finish(); !r) fail(out, r.error);
    return 0;
}

std::string bounds(Vec3 lo, Vec3 hi) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "x %.4g..%.4g, y %.4g..%.4g, z %.4g..%.4g", lo.x, hi.x, lo.y, hi.y, lo.z, hi.z);
    return buf;
}

int runInfo(const std::string &model) {
    const std::string subject = subjectOf(model);
    const SourceMesh mesh = loadOrDefault(model);
    PrepareResult p = prepare(mesh, PrepareOptions{});
    if (!p.ok) fail(subject, p.error);
    const PrepareReport &r = p.model.report;
    std::printf("model:     %s\n", subject.c_str());
    std::printf("file:      %zu vertices, %zu faces, %zu materials\n", r.sourcePositions, r.sourceFaces,
                mesh.materials.size());
    std::printf("bounds:    %s\n", bounds(r.sourceMin, r.sourceMax).c_str());
    std::printf("up axis:   %s\n", upAxisName(mesh.upAxis));
    std::printf("colours:   %s\n", describeBands(mesh, p.model).c_str());
    std::printf("prepared:  %zu polygons, %zu vertices, radius %d model units (%.4g per file unit)\n",
                p.model.polygons.size(), p.model.vertices.size(), p.model.radius, r.scale);
    std::printf("faces:     %zu kept, %zu convex ones over 7 vertices split, %zu concave or bent ones "
                "triangulated, %zu without area dropped, %zu turned to face outward, %zu of open surfaces "
                "given a back side\n",
                r.convexFaces, r.splitFaces, r.triangulatedFaces, r.droppedFaces, r.reorientedFaces, r.backSides);
    if (r.simplified) std::printf("           simplified from %zu polygons\n", r.simplifiedFrom);
    std::printf("limits:\n");
    for (const auto &[name, order] : ordersByName()) {
        ViewOptions view;
        view.order = order;
        const PrepareOptions o = prepareOptionsFor(view);
        const bool fits = p.model.polygons.size() <= static_cast<std::size_t>(o.maxPolygons) &&
                          p.model.vertices.size() <= static_cast<std::size_t>(o.maxVertices);
        std::printf("  %-10s up to %d polygons and %d vertices: %s", name.c_str(), o.maxPolygons, o.maxVertices,
                    fits ? "fits" : "would be simplified");
        if (fits && (buildsTree(order))) {
            Renderer renderer(p.model, view);
            std::string why = renderer.setUp();
            if (why.empty())
                std::printf(", tree of %d polygons after %d cuts", renderer.treePolygons(), renderer.cutsMade());
            else
                std::printf(", but %s (would be simplified)", why.c_str());
        }
        std::printf("\n");
    }
    return 0;
}

// The scene file: what the libraries take for the first frame, before it is drawn.
int runExport(const std::string &model, const std::string &out, const ViewArgs &args) {
    const ViewOptions view = viewFrom(args);
    checkOutput(out, model);
    const std::string subject = subjectOf(model);
    auto renderer = open(subject, loadOrDefault(model), view);
    if (image::WriteResult r = writeScene(out, describeScene(*renderer, view, subject)); !r) fail(out, r.error);
    return 0;
}

int runDemo(const std::string &outDir) {
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) fail(outDir, ec.message());
    const SourceMesh scene = defaultScene();
    struct Shot {
        const char *file;
        Shading shading;
        bool extras;
    };
    const Shot shots[] = {{"none.png", Shading::None, false},
                          {"lambert.png", Shading::Lambert, false},
                          {"gouraud.png", Shading::Gouraud, false},
                          {"phong.png", Shading::Phong, false},
                          {"phong-grid-outline.png", Shading::Phong, true}};
    for (const Shot &shot : shots) {
        ViewOptions view;
        view.shading = shot.shading;
        view.grid = view.outline = shot.extras;
        auto renderer = open("default scene", scene, view);
        Frame frame;
        renderer->render(view, frame);
        const std::string path = (std::filesystem::path(outDir) / shot.file).string();
        writeFrame(path, frame);
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"voxira: renders polygon models (OBJ, PLY, STL, OFF, 3DS, glTF and more) with the Voxira "
                 "engine. Without a model file, the built-in scene of solids is rendered."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "voxira 1.0.0");
    app.footer(R"(Examples:
  voxira render -o frame.png                       the built-in scene
  voxira render teapot.obj -o t.png --shading phong --order bsp --outline
  voxira turntable model.ply -o spin.gif --frames 36 --perspective
  voxira info model.stl

Views: angles turn the model about x, then y, then z; x points right, y up and z away
from the viewer. A model is centred and scaled to fit the picture at zoom 1, and is
simplified first when it has more polygons than the chosen ordering can take.
Run "voxira SUBCOMMAND --help" for the options of each command.)");

    ViewArgs renderArgs, spinArgs;
    std::string renderModel, renderOut, spinModel, spinOut, infoModel, demoOut = "out";
    int frames = 36, delay = 8;

    CLI::App *render = app.add_subcommand("render", "render one frame to a PNG file");
    addModelArgument(render, renderModel);
    render->add_option("-o,--output", renderOut, "PNG file to write")->required();
    addViewOptions(render, renderArgs);
    addAntialiasOption(render, renderArgs);

    CLI::App *spin = app.add_subcommand("turntable", "render a turn about the vertical axis to an animated GIF");
    addModelArgument(spin, spinModel);
    spin->add_option("-o,--output", spinOut, "GIF file to write")->required();
    spin->add_option("--frames", frames, "frames in one full turn")->capture_default_str();
    spin->add_option("--delay", delay, "time per frame in hundredths of a second")->capture_default_str();
    addViewOptions(spin, spinArgs);

    CLI::App *info = app.add_subcommand("info", "describe a model: counts, bounds, preparation and limits");
    addModelArgument(info, infoModel);

    CLI::App *demo = app.add_subcommand("demo", "render the built-in scene in every shading mode");
    demo->add_option("--out", demoOut, "directory for the pictures")->capture_default_str();

    ViewArgs exportArgs;
    std::string exportModel, exportOut;
    CLI::App *exportScene =
        app.add_subcommand("export", "write the libraries' inputs for one frame as a JSON scene file");
    addModelArgument(exportScene, exportModel);
    exportScene->add_option("-o,--output", exportOut, "JSON file to write")->required();
    addViewOptions(exportScene, exportArgs);

    addViewCommand(app);
    addAuditCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        fail("", std::string(e.what()) + " (see voxira --help)", 2);
    }

    if (*render) return runRender(renderModel, renderOut, renderArgs);
    if (*spin) return runTurntable(spinModel, spinOut, frames, delay, spinArgs);
    if (*info) return runInfo(infoModel);
    if (*demo) return runDemo(demoOut);
    if (*exportScene) return runExport(exportModel, exportOut, exportArgs);
    return 0;
}
