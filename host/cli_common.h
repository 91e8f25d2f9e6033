// cli_common.h: what the subcommands of the voxira command line share: failures as
// values, the lines a person running it sees, the view options under the same names
// and their reading into a view, and the model arguments.
#pragma once

#include "host/camera.h"
#include "host/frame.h"
#include "host/import_cage.h"
#include "host/mesh.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace voxira::host {

// Exit statuses: a command that failed, and options that cannot be used.
inline constexpr int kFailed = 1;
inline constexpr int kBadUsage = 2;

// Why a command cannot go on. Failures travel back as values to the command's one
// place of reporting; nothing below main ends the program.
struct Failure {
    std::string subject;  // the file or option concerned; may be empty
    std::string reason;
    int status = kFailed;
};

// A value, or the failure that stopped it being made.
template <typename T>
class Outcome {
public:
    Outcome(T value) : v_(std::move(value)) {}
    Outcome(Failure failure) : v_(std::move(failure)) {}
    explicit operator bool() const { return v_.index() == 0; }
    T &operator*() { return std::get<0>(v_); }
    T *operator->() { return &std::get<0>(v_); }
    const Failure &failure() const { return std::get<1>(v_); }

private:
    std::variant<T, Failure> v_;
};

// A step that makes nothing: empty when it worked.
using Check = std::optional<Failure>;

// "voxira: error: SUBJECT: REASON" on standard error, as one line; without a subject,
// "voxira: error: REASON". Shown however quiet the run.
void printError(const std::string &subject, const std::string &reason);
// Prints `failure` and gives its exit status.
int report(const Failure &failure);

// How much the program says besides its errors and its output proper.
enum class Verbosity { Quiet, Normal, Verbose };
void setVerbosity(Verbosity v);
Verbosity verbosity();
// Something done to the model that the person should know of, one line (not when quiet).
void note(const std::string &subject, const std::string &line);
// What only -v/--verbose shows: files written, steps taken.
void detail(const std::string &subject, const std::string &line);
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

// A subcommand and what runs it once the command line has been read.
struct Command {
    CLI::App *app = nullptr;
    std::function<int()> run;
};

// Makes `option` take one of `names`, in any case, read as the name itself (the values
// of a list option each). Every enumerated option goes through it; returns `option`.
CLI::Option *oneOf(CLI::Option *option, const std::vector<std::string> &names);
// The same for names that cost something to list (the importer's formats come from its
// module): listed only when the option is given or its help shown.
CLI::Option *oneOfListedLater(CLI::Option *option, const std::vector<std::string> &(*names)());

// The candidate nearest `word` in spelling, or empty when none is near enough to suggest.
std::string closest(const std::string &word, const std::vector<std::string> &candidates);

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

// How the model (a file, "-" for standard input, or none for the built-in scene) is read.
struct ModelArgs {
    std::string inputFormat;  // for standard input whose content does not say
    ReaderLimits limits;      // the reader's memory and time
};
// One optional model, first on the line, and --input-format, --reader-memory and
// --reader-seconds.
void addModelArgument(CLI::App *app, std::string &model, ModelArgs &args);
// Any number of models (none: the built-in scene), and --input-format.
void addModelArguments(CLI::App *app, std::vector<std::string> &models, ModelArgs &args);

// --size, --perspective and --zoom: what fixes the picture and the projection.
void addProjectionOptions(CLI::App *app, ViewArgs &args);
// Those and --shading, --order, --outline, --grid, --background, --angles and --light,
// under the same names in every command; the defaults are those in `args`.
void addViewOptions(CLI::App *app, ViewArgs &args);

// --antialias, for the commands that write a still picture.
void addAntialiasOption(CLI::App *app, ViewArgs &args);

// The view the options describe; a failure (status 2) when they cannot be used.
Outcome<ViewOptions> viewFrom(const ViewArgs &args);

// Where a turntable's camera starts: the named view's height and side, else the
// elevation (20 degrees above unless given) and the y angle.
Orbit turntableStart(const ViewArgs &args);

// The orderings by their command-line names, and the names in their own order (for the
// options' checks).
const std::map<std::string, Order> &ordersByName();
const std::vector<std::string> &orderNames();

// An output that cannot be made where it is named (no such folder, a folder in its
// place), or that is the model file itself, is refused here, before the work that would
// have filled it.
Check checkOutput(const std::string &path, const std::string &model = {});

// The name a model goes by in messages: its file, "standard input", or "default scene".
std::string subjectOf(const std::string &model);
// The model named on the command line ("-": standard input), or the built-in scene.
Outcome<SourceMesh> loadOrDefault(const std::string &path, const ModelArgs &args = {});

}  // namespace voxira::host
