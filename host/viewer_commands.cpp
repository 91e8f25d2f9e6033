// viewer_commands.cpp: the `view` and `audit` subcommands of the voxira command line.
#include "host/audit.h"
#include "host/commands.h"
#include "host/image/formats.h"
#include "host/progress.h"
#include "host/reports.h"
#include "host/session.h"
#include "host/viewer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace voxira::host {

namespace {

// The parser fills these fields through references bound in addViewCommand, and runView reads them
// once parsing is done. An empty script or screenshot means that the option was not given.
struct ViewCommand {
    std::string model;
    ModelArgs modelArgs;
    ViewArgs args;
    std::string script;
    std::string screenshot;
};

// Bound and filled in the same way as ViewCommand. The three names in `orders` are the default
// comparison, so bsp-insert is measured only when --orders names it. An empty heatmap means that
// no picture is kept or written.
struct AuditCommand {
    std::string model;
    ModelArgs modelArgs;
    ViewArgs args;
    std::vector<std::string> orders{"depth", "hidden", "bsp"};
    std::string heatmap;
    bool json = false;
};

// Without a display the window system may wait for one for ever or pick a driver that
// shows nothing; say so at once unless a driver was chosen on purpose.
Check displayAvailable() {
    // Being set is enough: getenv gives null only for a variable that does not exist, so the
    // values are not looked at here.
    if (std::getenv("SDL_VIDEODRIVER") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        return std::nullopt;
    return Failure{"", "no window can be opened: no display (DISPLAY and WAYLAND_DISPLAY are not set)"};
}

// Checks the arguments before the model is loaded, so a mistyped option is reported without
// waiting for a large file. The display is looked for last, which means a bad model is reported as
// such even on a machine without one.
int runView(const ViewCommand &c) {
    Outcome<ViewOptions> view = viewFrom(c.args);
    if (!view) return report(view.failure());
    ViewerOptions options;
    options.subject = subjectOf(c.model);
    options.script = parseScript(c.script);
    options.screenshot = c.screenshot;
    if (!options.script.error.empty()) return report({"--script", options.script.error, kBadUsage});
    if (!c.screenshot.empty()) {
        if (Check bad = checkOutput(c.screenshot, c.model)) return report(*bad);
        // The window's pixels are written as a true-colour PNG, whatever the name says.
        std::string why;
        // Both ways to fail end in `why`: a name with no known format has it set by the lookup,
        // and a known format other than PNG has it set on the next line. For example, shot.bmp
        // finds a format, but its name is not "png", so the command stops with kBadUsage.
        const image::StillFormat *format = image::stillFormatFor(c.screenshot, {}, why);
        if (format && std::string(format->name) != "png") why = "a screenshot is written as .png";
        if (!why.empty()) return report({c.screenshot, why, kBadUsage});
    }
    Outcome<SourceMesh> mesh = loadOrDefault(c.model, c.modelArgs);
    if (!mesh) return report(mesh.failure());
    if (Check none = displayAvailable()) return report(*none);
    // The viewer keeps references to the mesh and the options, so both must stay alive in this
    // function until it returns. Its result is the exit status of the command.
    return runViewer(*mesh, *view, options);
}

// Settles the views, the orderings and the output format first, then loads the model, runs the
// audit and reports. The heat map is written before anything goes to standard output, so a failed
// write leaves no table or JSON behind.
int runAuditCommand(const AuditCommand &c) {
    AuditOptions options;
    Outcome<ViewOptions> view = viewFrom(c.args);
    if (!view) return report(view.failure());
    options.view = *view;
    // Emptied first because the loop below appends: only the orderings asked for may remain, in
    // the order they were given.
    options.orders.clear();
    // `at` throws on an unknown name, so this relies on the check against orderNames() made when
    // --orders is parsed.
    for (const std::string &name : c.orders) options.orders.push_back(ordersByName().at(name));
    options.keepPictures = !c.heatmap.empty();
    // Stays null unless a heat map is asked for. The write further down dereferences it under the
    // same condition, after the lookup here has succeeded.
    const image::StillFormat *format = nullptr;
    if (options.keepPictures) {
        if (c.heatmap == "-") return report({"--heatmap", "standard output holds the table; name a file", kBadUsage});
        if (Check bad = checkOutput(c.heatmap, c.model)) return report(*bad);
        std::string why;
        format = image::stillFormatFor(c.heatmap, {}, why);
        if (!format) return report({c.heatmap, why, kBadUsage});
    }
    const std::string subject = subjectOf(c.model);
    Outcome<SourceMesh> mesh = loadOrDefault(c.model, c.modelArgs);
    if (!mesh) return report(mesh.failure());
    // One step per ordering and view: three orderings over ten views make 30 frames.
    Progress progress("frames", static_cast<int>(options.orders.size() * auditViews().size()));
    // The total passed in is ignored because `progress` already has it. The callback holds a
    // reference, so `progress` must outlive the runAudit call.
    options.progress = [&progress](int done, int) { progress.show(done); };
    const AuditResult result = runAudit(*mesh, options);
    clearProgressLine();  // the table goes to the same terminal
    ModelNotes notes(subject);
    // Said before the error is looked at, so notes gathered up to a failure still reach the user.
    // One ModelNotes serves every ordering, so a note they share is not repeated.
    for (const OrderingAudit &o : result.orderings) notes.say(o.notes);
    if (!result.error.empty()) return report({subject, result.error});
    if (!c.heatmap.empty()) {
        const Heatmap map = auditHeatmap(result);
        if (image::WriteResult r = image::writeStill(c.heatmap, *format, map.image()); !r)
            return report({c.heatmap, r.error});
    }
    // Returns before the text report, so standard output holds nothing but the JSON.
    if (c.json) {
        std::fputs(auditJson({subject, options, result, c.heatmap}).c_str(), stdout);
        return 0;
    }
    std::printf("%s, %dx%d, %s projection, zoom %g\n", subject.c_str(), options.view.width, options.view.height,
                options.view.perspective ? "perspective" : "parallel", options.view.zoom);
    std::printf("share of the covered pixels where a farther polygon is painted over a nearer one\n\n");
    std::printf("%s", auditTable(result).c_str());
    if (!c.heatmap.empty())
        std::printf("\nheat map: %s (a row per view, a column per ordering as above, wrong pixels in red)\n",
                    c.heatmap.c_str());
    return 0;
}

}  // namespace

// Prints the session's notes even when no renderer came of it, since they may help to explain the
// error that follows. On success the caller owns the renderer.
Outcome<std::unique_ptr<Renderer>> openRenderer(const std::string &subject, const SourceMesh &mesh,
                                                const ViewOptions &view) {
    Session s = openSession(mesh, view);
    for (const std::string &line : s.notes) note(subject, line);
    if (!s.renderer) return Failure{subject, s.error};
    // The move has to be written out: `s.renderer` is a member, not a local variable, so it would
    // not be moved implicitly, and a unique_ptr cannot be copied.
    return std::move(s.renderer);
}

Command addViewCommand(CLI::App &app) {
    // Shared because the options write into this object during parsing, after this function has
    // returned. The copy of the pointer in the returned lambda keeps it alive until the command
    // has run.
    auto command = std::make_shared<ViewCommand>();
    CLI::App *view = app.add_subcommand("view", "show a model in a window, turned with the mouse");
    view->footer(R"(Examples:
  voxira view                                      the built-in scene
  voxira view teapot.obj --shading phong --order bsp
  voxira view model.ply --script "key:2,drag:40:0,shot:view.png,quit"

In the window:
  drag with the left button   turn the model
  wheel                       zoom
  1 2 3 4                     unshaded, lambert, gouraud, phong
  o                           next ordering: depth, hidden, bsp, bsp-insert
  l  g  p  b                  outline, grid, perspective, background
  space                       keep turning
  Escape                      close

--script replays input as the window's own events, steps apart by commas:
  key:K  drag:DX:DY  wheel:N  wait:MS  shot:FILE.png  quit
a shot prints the render options that give the same picture. Without a display
(DISPLAY or WAYLAND_DISPLAY) the command fails at once with status 1.)");
    addModelArgument(view, command->model, command->modelArgs);
    addViewOptions(view, command->args);
    view->add_option("--script", command->script, "input to replay, then keep running unless it quits");
    view->add_option("--screenshot", command->screenshot,
                     "PNG file for the window as last shown, saved when it closes");
    return {view, [command] { return runView(*command); }};
}

// Registers the options and returns the action to run, with the same shared ownership as
// addViewCommand.
Command addAuditCommand(CLI::App &app) {
    auto command = std::make_shared<AuditCommand>();
    CLI::App *audit = app.add_subcommand(
        "audit", "measure how often each ordering paints a farther polygon over a nearer one");
    audit->footer(R"(Examples:
  voxira audit                                     the built-in scene
  voxira audit model.obj --heatmap wrong.png       where the wrong pixels are
  voxira audit model.stl --orders depth,bsp --perspective --json

Over ten views (eight turntable turns after a tilt of 20 degrees, the top and the
bottom, each row named by its --angles), each ordering's frame is compared pixel by
pixel with the nearest polygon found by a depth reference in floating point. The
table gives, per view and ordering, the share of the covered pixels where the polygon
shown lies behind the nearest one. Each ordering sees the model as `render --order`
prepares it for that ordering. --json writes the same figures as one JSON object.)");
    addModelArgument(audit, command->model, command->modelArgs);
    addProjectionOptions(audit, command->args);
    // The delimiter splits "depth,bsp" into two names, which are then checked one by one. The
    // default text for the help is taken from the vector as it stands here, so the defaults must
    // already be in place.
    oneOf(audit->add_option("--orders", command->orders, "orderings to compare, apart by commas")->delimiter(','),
          orderNames())
        ->capture_default_str();
    audit->add_option("--heatmap", command->heatmap,
                      "picture showing where the wrong pixels are (.png, .ppm or .bmp)");
    audit->add_flag("--json", command->json, "write the figures as JSON on standard output");
    return {audit, [command] { return runAuditCommand(*command); }};
}

}  // namespace voxira::host
