// cli_common.h: what the subcommands of the voxira command line share: the view options
// under the same names and their reading into a view, the model argument, and the one
// way failures and notes reach the person running it.
#pragma once

#include "host/camera.h"
#include "host/frame.h"
#include "host/mesh.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace voxira::host {

// "voxira: error: SUBJECT: REASON" on standard error, as one line; without a subject,
// "voxira: error: REASON".
void printError(const std::string &subject, const std::string &reason);
// Every failure of a command leaves the program through here: one line, a non-zero status
// (2 for options that cannot be used, 1 for everything else).
[[noreturn]] void fail(const std::string &subject, const std::string &reason, int status = 1);
// Something done to the model that the person should know of, one line.
void note(const std::string &subject, const std::string &line);
// Notes about one model, each line said once however often it comes up again (a viewer
// opening its session anew, orderings whose preparations say the same).
class ModelNotes {
public:
    explicit ModelNotes(std::string subject) : subject_(std::move(subject)) {}
    void say(const std::vector<std::string> &lines);

private:
    std::string subject_;
    std::set<std::string> said_;
};

// The view options as typed, before they are read into a view.
struct ViewArgs {
    std::string size = "640x480";
    std::string shading = "gouraud";
    std::string order = "depth";
    bool outline = false, grid = false, perspective = false;
    std::string background = "black";
    std::vector<double> angles;  // empty: the default camera
    double zoom = 1.0;
    std::vector<double> light{-1, 1, -2};
    std::string view;                 // a named view in place of the angles, or empty
    std::string up;                   // the model's up axis in place of the file's, or empty
    std::optional<double> elevation;  // the camera's height over the horizon, degrees
    double ambient = kDefaultAmbient;
    int antialias = 1;                // render only: picture drawn this many times larger
};

// The optional model file, first on the line.
void addModelArgument(CLI::App *app, std::string &model);

// --size, --perspective and --zoom: what fixes the picture and the projection.
void addProjectionOptions(CLI::App *app, ViewArgs &args);
// Those and --shading, --order, --outline, --grid, --background, --angles and --light,
// under the same names in every command; the defaults are those in `args`.
void addViewOptions(CLI::App *app, ViewArgs &args);

// --antialias, for the commands that write a still picture.
void addAntialiasOption(CLI::App *app, ViewArgs &args);

// The view the options describe; fails (status 2) when they cannot be used.
ViewOptions viewFrom(const ViewArgs &args);

// Where a turntable's camera starts: the named view's height and side, else the
// elevation (20 degrees above unless given) and the y angle.
Orbit turntableStart(const ViewArgs &args);

// The orderings by their command-line names, and the names in their own order (for the
// options' checks).
const std::map<std::string, Order> &ordersByName();
const std::vector<std::string> &orderNames();

// An output file that cannot be made where it is named (no such folder, or a folder in
// its place), or that is the model file itself, fails here, before the work that would
// have filled it.
void checkOutput(const std::string &path, const std::string &model = {});

// The bands a prepared model is painted in, for `info`: how many, whence, and each
// colour as #rrggbb.
std::string describeBands(const SourceMesh &mesh, const PreparedModel &model);

// The name a model goes by in messages: its file, or "default scene".
std::string subjectOf(const std::string &model);
// The model named on the command line, or the built-in scene; fails when it cannot be read.
SourceMesh loadOrDefault(const std::string &path);

}  // namespace voxira::host
