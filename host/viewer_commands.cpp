// viewer_commands.cpp: the `view` and `audit` subcommands of the voxira command line.
#include "host/audit.h"
#include "host/cli_common.h"
#include "host/viewer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace voxira::host {

namespace {

struct ViewCommand {
    std::string model;
    ViewArgs args;
    std::string script;
    std::string screenshot;
};

struct AuditCommand {
    std::string model;
    ViewArgs args;
    std::vector<std::string> orders{"depth", "hidden", "bsp"};
    std::string heatmap;
};

int runView(const ViewCommand &c) {
    const ViewOptions view = viewFrom(c.args);
    ViewerOptions options;
    options.subject = subjectOf(c.model);
    options.script = parseScript(c.script);
    options.screenshot = c.screenshot;
    if (!options.script.error.empty()) fail("--script", options.script.error, 2);
    return runViewer(loadOrDefault(c.model), view, options);
}

int runAuditCommand(const AuditCommand &c) {
    AuditOptions options;
    options.view = viewFrom(c.args);
    options.orders.clear();
    for (const std::string &name : c.orders) options.orders.push_back(ordersByName().at(name));
    options.keepPictures = !c.heatmap.empty();
    if (options.keepPictures) checkOutput(c.heatmap, c.model);
    const std::string subject = subjectOf(c.model);
    const SourceMesh mesh = loadOrDefault(c.model);
    const AuditResult result = runAudit(mesh, options);
    ModelNotes notes(subject);
    for (const OrderingAudit &o : result.orderings) notes.say(o.notes);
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
    addModelArgument(view, command->model);
    addViewOptions(view, command->args);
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
    addModelArgument(audit, command->model);
    addProjectionOptions(audit, command->args);
    audit->add_option("--orders", command->orders, "orderings to compare, apart by commas")
        ->delimiter(',')
        ->check(CLI::IsMember(orderNames()))
        ->capture_default_str();
    audit->add_option("--heatmap", command->heatmap, "PNG file showing where the wrong pixels are");
    audit->callback([command] { std::exit(runAuditCommand(*command)); });
}

}  // namespace voxira::host
