// viewer_commands.cpp: the `view` and `audit` subcommands of the voxira command line.
#include "host/audit.h"
#include "host/default_scene.h"
#include "host/model_load.h"
#include "host/viewer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace voxira::host {

namespace {

// Every failure leaves the program through here: one line, a non-zero status.
[[noreturn]] void fail(const std::string &subject, const std::string &reason, int status = 1) {
    if (subject.empty())
        std::fprintf(stderr, "voxira: error: %s\n", reason.c_str());
    else
        std::fprintf(stderr, "voxira: error: %s: %s\n", subject.c_str(), reason.c_str());
    std::exit(status);
}

const std::map<std::string, Shading> kShadings = {
    {"none", Shading::None}, {"lambert", Shading::Lambert}, {"gouraud", Shading::Gouraud}, {"phong", Shading::Phong}};
const std::map<std::string, Order> kOrders = {
    {"depth", Order::Depth}, {"hidden", Order::Hidden}, {"bsp", Order::Bsp}, {"bsp-insert", Order::BspInsert}};

// The view options a command shares with `render`, under the same names.
struct ViewArgs {
    std::string model;
    std::string size = "640x480";
    std::string shading = "gouraud";
    std::string order = "depth";
    bool outline = false, grid = false, perspective = false;
    std::string background = "black";
    std::vector<double> angles{20, 30, 0};
    double zoom = 1.0;
    std::vector<double> light{-1, 1, -1};
};

void addProjection(CLI::App *app, ViewArgs &a) {
    app->add_option("model", a.model, "model file (default: the built-in scene)");
    app->add_option("--size", a.size, "picture size in pixels, WIDTHxHEIGHT")->capture_default_str();
    app->add_flag("--perspective", a.perspective, "project through an eye point instead of in parallel");
    app->add_option("--zoom", a.zoom, "magnification, 0.1 to 5; 1 fits the model to the picture")
        ->capture_default_str();
}

void addLook(CLI::App *app, ViewArgs &a) {
    app->add_option("--shading", a.shading, "none, lambert, gouraud or phong")
        ->check(CLI::IsMember({"none", "lambert", "gouraud", "phong"}))
        ->capture_default_str();
    app->add_option("--order", a.order, "painting order: depth, hidden, bsp or bsp-insert")
        ->check(CLI::IsMember({"depth", "hidden", "bsp", "bsp-insert"}))
        ->capture_default_str();
    app->add_flag("--outline", a.outline, "draw every face's outline in red");
    app->add_flag("--grid", a.grid, "overlay the reference grid");
    app->add_option("--background", a.background, "black or white")
        ->check(CLI::IsMember({"black", "white"}))
        ->capture_default_str();
    app->add_option("--angles", a.angles, "turns in degrees about x, then y, then z")
        ->delimiter(',')
        ->expected(3)
        ->capture_default_str();
    app->add_option("--light", a.light, "direction towards the light: x right, y up, z away from the viewer")
        ->delimiter(',')
        ->expected(3)
        ->capture_default_str();
}

ViewOptions viewFrom(const ViewArgs &a) {
    ViewOptions v;
    int w = 0, h = 0;
    char x = 0, extra = 0;
    std::istringstream in(a.size);
    if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || (in >> extra))
        fail("--size", "expected WIDTHxHEIGHT, got '" + a.size + "'", 2);
    v.width = w;
    v.height = h;
    v.shading = kShadings.at(a.shading);
    v.order = kOrders.at(a.order);
    v.outline = a.outline;
    v.grid = a.grid;
    v.perspective = a.perspective;
    v.blackBackground = a.background == "black";
    v.anglesDegrees = {a.angles[0], a.angles[1], a.angles[2]};
    v.zoom = a.zoom;
    v.light = {a.light[0], a.light[1], a.light[2]};
    if (std::string why = checkViewOptions(v); !why.empty()) fail("", why, 2);
    return v;
}

std::string subjectOf(const std::string &model) { return model.empty() ? "default scene" : model; }

SourceMesh loadOrDefault(const std::string &path) {
    if (path.empty()) return defaultScene();
    LoadResult loaded = loadModel(path);
    if (!loaded.ok) fail(path, loaded.error);
    return std::move(loaded.mesh);
}

struct ViewCommand {
    ViewArgs args;
    std::string script;
    std::string screenshot;
};

struct AuditCommand {
    ViewArgs args;
    std::vector<std::string> orders{"depth", "hidden", "bsp"};
    std::string heatmap;
};

int runView(const ViewCommand &c) {
    const ViewOptions view = viewFrom(c.args);
    ViewerOptions options;
    options.subject = subjectOf(c.args.model);
    options.script = parseScript(c.script);
    options.screenshot = c.screenshot;
    if (!options.script.error.empty()) fail("--script", options.script.error, 2);
    return runViewer(loadOrDefault(c.args.model), view, options);
}

int runAuditCommand(const AuditCommand &c) {
    AuditOptions options;
    options.view = viewFrom(c.args);
    options.orders.clear();
    for (const std::string &name : c.orders) options.orders.push_back(kOrders.at(name));
    options.keepPictures = !c.heatmap.empty();
    const std::string subject = subjectOf(c.args.model);
    const SourceMesh mesh = loadOrDefault(c.args.model);
    const AuditResult result = runAudit(mesh, options);
    for (const OrderingAudit &o : result.orderings)
        for (const std::string &line : o.notes) std::fprintf(stderr, "voxira: %s: %s\n", subject.c_str(), line.c_str());
    if (!result.error.empty()) fail(subject, result.error);
    std::printf("%s, %dx%d, %s projection, zoom %g\n", subject.c_str(), options.view.width, options.view.height,
                options.view.perspective ? "perspective" : "parallel", options.view.zoom);
    std::printf("share of the covered pixels where a farther polygon is painted over a nearer one\n\n");
    std::printf("%s", auditTable(result).c_str());
    if (!c.heatmap.empty()) {
        const Heatmap map = auditHeatmap(result);
        if (image::WriteResult r = image::writePng(c.heatmap, map.image()); !r) fail(c.heatmap, r.error);
        std::printf("\nheat map: %s (a row per view, a column per ordering as above, wrong pixels in red)\n",
                    c.heatmap.c_str());
    }
    return 0;
}

}  // namespace

void addViewCommand(CLI::App &app) {
    auto command = std::make_shared<ViewCommand>();
    CLI::App *view = app.add_subcommand("view", "show a model in a window, turned with the mouse");
    view->footer(R"(In the window:
  drag with the left button   turn the model
  wheel                       zoom
  1 2 3 4                     unshaded, lambert, gouraud, phong
  o                           next ordering: depth, hidden, bsp, bsp-insert
  l  g  p  b                  outline, grid, perspective, background
  space                       keep turning
  Escape                      close

--script replays input as the window's own events, steps apart by commas:
  key:K  drag:DX:DY  wheel:N  wait:MS  shot:FILE.png  quit
for example --script "key:2,drag:40:0,wheel:1,shot:view.png,quit"; a shot prints
the render options that give the same picture.)");
    addProjection(view, command->args);
    addLook(view, command->args);
    view->add_option("--script", command->script, "input to replay, then keep running unless it quits");
    view->add_option("--screenshot", command->screenshot,
                     "PNG file for the window as last shown, saved when it closes");
    view->callback([command] { std::exit(runView(*command)); });
}

void addAuditCommand(CLI::App &app) {
    auto command = std::make_shared<AuditCommand>();
    CLI::App *audit = app.add_subcommand(
        "audit", "measure how often each ordering paints a farther polygon over a nearer one");
    audit->footer(R"(Over ten views (eight turntable turns after a tilt of 20 degrees, the top and the
bottom, each row named by its --angles), each ordering's frame is compared pixel by
pixel with the nearest polygon found by a depth reference in floating point. The
table gives, per view and ordering, the share of the covered pixels where the polygon
shown lies behind the nearest one. Each ordering sees the model as `render --order`
prepares it for that ordering.)");
    addProjection(audit, command->args);
    audit->add_option("--orders", command->orders, "orderings to compare, apart by commas")
        ->delimiter(',')
        ->check(CLI::IsMember({"depth", "hidden", "bsp", "bsp-insert"}))
        ->capture_default_str();
    audit->add_option("--heatmap", command->heatmap, "PNG file showing where the wrong pixels are");
    audit->callback([command] { std::exit(runAuditCommand(*command)); });
}

}  // namespace voxira::host
