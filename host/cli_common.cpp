// cli_common.cpp: the view options shared by the voxira subcommands, their reading into a
// view, the model arguments and the error and note lines.
#include "host/cli_common.h"

#include "host/default_scene.h"
#include "host/image/output_file.h"
#include "host/import_cage.h"
#include "host/model_input.h"
#include "host/progress.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace voxira::host {

namespace {

// Carries the text a person types into a checked view or a loaded model, and carries messages back
// to standard error. The add functions bind options to the fields of ViewArgs and ModelArgs; once
// the line is parsed, viewFrom and turntableStart turn the view fields into a ViewOptions or an
// Orbit. Names are matched twice: oneOf rewrites a typed name to its listed spelling during the
// parse, and the maps made by byName look that spelling up later, so the options must be parsed
// first. Messages share one piece of state, the verbosity held here, which note and detail consult
// and printError ignores.
Verbosity currentVerbosity = Verbosity::Normal;

template <typename Mode, std::size_t N>
std::map<std::string, Mode> byName(const Mode (&modes)[N], const char *(*name)(Mode)) {
    std::map<std::string, Mode> map;
    // emplace keeps the entry already there, so if two modes shared a name the earlier one in the
    // array would win.
    for (Mode m : modes) map.emplace(name(m), m);
    return map;
}

// In the order of the modes, so that a refused value lists them as the help does.
template <typename Mode, std::size_t N>
std::vector<std::string> names(const Mode (&modes)[N], const char *(*name)(Mode)) {
    std::vector<std::string> list;
    for (Mode m : modes) list.emplace_back(name(m));
    return list;
}

const std::map<std::string, Shading> &shadingsByName() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::map<std::string, Shading> map = byName(kEveryShading, shadingName);
    return map;
}

const std::vector<std::string> &shadingNames() {
    static const std::vector<std::string> list = names(kEveryShading, shadingName);
    return list;
}

const std::map<std::string, ViewPreset> &presetsByName() {
    static const std::map<std::string, ViewPreset> map = byName(kEveryViewPreset, viewPresetName);
    return map;
}

const std::map<std::string, UpAxis> &upAxesByName() {
    static const std::map<std::string, UpAxis> map = byName(kEveryUpAxis, upAxisName);
    return map;
}

std::string lowered(std::string s) {
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // for bytes beyond ASCII; hence the trip through unsigned char.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// black, white or #rrggbb: the cleared entry and the colour it shows.
Check readBackground(const std::string &typed, ViewOptions &v) {
    const std::string s = lowered(typed);
    if (s == "black" || s == "white") {
        v.blackBackground = s == "black";
        return std::nullopt;
    }
    // The search starts at 1 to pass over the '#'. Six proven hex digits mean the stoul below can
    // neither throw nor overflow.
    const bool hex = s.size() == 7 && s[0] == '#' &&
                     s.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
    if (!hex) return Failure{"--background", "expected black, white or #rrggbb, got '" + typed + "'", kBadUsage};
    const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
    // Each cast keeps the low eight bits: #ff8000 gives 0xff, then 0xff80 cut to 0x80, then 0x00,
    // that is 255, 128, 0.
    const image::Rgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb)};
    // Black is chosen when the channels average below 128. #ff8000 sums to 383, just under 384, so
    // it counts as black; #ff8100 sums to 384 and does not.
    v.blackBackground = c.r + c.g + c.b < 3 * 128;
    v.backgroundColour = c;
    return std::nullopt;
}

void addSize(CLI::App *app, ViewArgs &a) {
    // The parser keeps a reference to the field, so `a` must outlive the parse. The default shown
    // in the help is captured here, so a command with other defaults has to set them in `a`
    // beforehand.
    app->add_option("--size", a.size, "picture size in pixels, WIDTHxHEIGHT")->capture_default_str();
}

void addPerspective(CLI::App *app, ViewArgs &a) {
    app->add_flag("--perspective", a.perspective, "project through an eye point instead of in parallel");
}

void addZoom(CLI::App *app, ViewArgs &a) {
    app->add_option("--zoom", a.zoom, "magnification, 0.1 to 5; 1 fits the model to the picture")
        ->capture_default_str();
}

// How the model is read: its format from standard input, and the reader's limits.
void addReaderOptions(CLI::App *app, ModelArgs &args) {
    // readableFormats is passed as a function, not called, so adding the option does not yet list
    // the formats.
    oneOfListedLater(app->add_option("--input-format", args.inputFormat,
                                     "format of a model read from standard input (obj, ply, stl, off, ...) "
                                     "where its content does not say; \"voxira formats\" lists them"),
                     readableFormats);
    // The upper bound, 2^24 MiB, is 16 TiB; values outside the range are refused during the parse.
    app->add_option("--reader-memory", args.limits.memoryMiB,
                    "memory the model reader may use, in MiB (default 4096, and 16 bytes more for every byte "
                    "of the file)")
        ->check(CLI::Range(std::uint64_t{64}, std::uint64_t{1} << 24));
    // The upper bound of 86400 seconds is one day.
    app->add_option("--reader-seconds", args.limits.seconds,
                    "time the model reader may take, in seconds (default 10, and 1 more for every MiB of the "
                    "file)")
        ->check(CLI::Range(1u, 86400u));
}

// Counts the insertions, deletions and substitutions that turn `a` into `b`, keeping a single row
// of the usual table. Swapped letters cost two: "bps" to "bsp" is 2.
std::size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's cell to the left of the one being filled, which the update of
        // row[j - 1] has already overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] is replaced, since it becomes the diagonal of the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

void printError(const std::string &subject, const std::string &reason) {
    clearProgressLine();
    if (subject.empty())
        std::fprintf(stderr, "voxira: error: %s\n", reason.c_str());
    else
        std::fprintf(stderr, "voxira: error: %s: %s\n", subject.c_str(), reason.c_str());
}

int report(const Failure &failure) {
    printError(failure.subject, failure.reason);
    return failure.status;
}

void setVerbosity(Verbosity v) { currentVerbosity = v; }
Verbosity verbosity() { return currentVerbosity; }

void note(const std::string &subject, const std::string &line) {
    if (currentVerbosity == Verbosity::Quiet) return;
    clearProgressLine();
    std::fprintf(stderr, "voxira: %s: %s\n", subject.c_str(), line.c_str());
}

void detail(const std::string &subject, const std::string &line) {
    // Passing on to note is enough: Verbose is not Quiet, so note prints the line.
    if (currentVerbosity == Verbosity::Verbose) note(subject, line);
}

void ModelNotes::say(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        if (said_.insert(line).second) note(subject_, line);
}

CLI::Option *oneOf(CLI::Option *option, const std::vector<std::string> &names) {
    // A transform, not a check: only a transform may replace "Phong" with "phong".
    return option->transform(CLI::IsMember(names, CLI::ignore_case));
}

namespace {

// Builds the membership test inside its two callbacks, so names() runs when a value is tested or a
// description is wanted, not at construction. The callbacks capture the function pointer by value
// and depend on no other object's lifetime.
class MemberListedLater : public CLI::Validator {
public:
    explicit MemberListedLater(const std::vector<std::string> &(*names)()) {
        desc_function_ = [names] { return CLI::IsMember(names(), CLI::ignore_case).get_description(); };
        // The value is taken by reference because IsMember rewrites it to the listed spelling;
        // used through transform, that rewritten text is what the option stores.
        func_ = [names](std::string &value) { return CLI::IsMember(names(), CLI::ignore_case)(value); };
    }
};

}  // namespace

CLI::Option *oneOfListedLater(CLI::Option *option, const std::vector<std::string> &(*names)()) {
    return option->transform(MemberListedLater(names));
}

std::string closest(const std::string &word, const std::vector<std::string> &candidates) {
    std::string best;
    // One more than the largest distance accepted, as the test below is strict: words of up to 8
    // letters allow 2 edits, a word of 12 letters allows 4.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string &c : candidates) {
        // A candidate that begins with the word counts as 1 however much is left to type, so
        // "gour" finds "gouraud", which is 3 edits away. An empty word begins everything, so it is
        // kept out of this rule.
        const std::size_t d = c.rfind(word, 0) == 0 && !word.empty() ? 1 : editDistance(word, c);
        // Being strict, this keeps the earlier candidate on a tie.
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

const std::map<std::string, Order> &ordersByName() {
    static const std::map<std::string, Order> map = byName(kEveryOrder, orderName);
    return map;
}

const std::vector<std::string> &orderNames() {
    static const std::vector<std::string> list = names(kEveryOrder, orderName);
    return list;
}

void addModelArgument(CLI::App *app, std::string &model, ModelArgs &args) {
    app->add_option("model", model, "model file, - for standard input (default: the built-in scene)");
    addReaderOptions(app, args);
}

void addModelArguments(CLI::App *app, std::vector<std::string> &models, ModelArgs &args) {
    app->add_option("models", models,
                    "model files, - for standard input (default: the built-in scene); several render one "
                    "output each");
    addReaderOptions(app, args);
}

void addProjectionOptions(CLI::App *app, ViewArgs &a) {
    addSize(app, a);
    addPerspective(app, a);
    addZoom(app, a);
}

// In the order the help lists them: the picture, its look, then the turn and the light.
void addViewOptions(CLI::App *app, ViewArgs &a) {
    addSize(app, a);
    oneOf(app->add_option("--shading", a.shading,
                          "none: flat in the material colour; lambert: one shade per face; gouraud: light "
                          "interpolated across faces; phong: normals interpolated, with a highlight"),
          shadingNames())
        ->capture_default_str();
    oneOf(app->add_option("--order", a.order,
                          "painting order: depth (sort by depth), hidden (depth sort corrected pairwise), "
                          "bsp (walk of a tree built by recursive partitioning), bsp-insert (tree built by "
                          "inserting faces one by one)"),
          orderNames())
        ->capture_default_str();
    app->add_flag("--outline", a.outline, "draw every face's outline in red");
    app->add_flag("--grid", a.grid, "overlay the reference grid: frame, centre cross and dots");
    addPerspective(app, a);
    app->add_option("--background", a.background, "black, white or a colour as #rrggbb")->capture_default_str();
    // Left empty or filled with exactly three numbers, which is why viewFrom tests only for empty
    // before it indexes them.
    app->add_option("--angles", a.angles,
                    "turns in degrees about x, then y, then z (default 20,30,0: 20 degrees above the "
                    "model's front, a third of the way to its left)")
        ->delimiter(',')
        ->expected(3);
    oneOf(app->add_option("--view", a.view, "a named view in place of --angles"), names(kEveryViewPreset, viewPresetName));
    oneOf(app->add_option("--up", a.up, "the model's up axis (default: what the file says, else y)"),
          names(kEveryUpAxis, upAxisName));
    // The field is an optional, so that a typed 0 differs from no height given.
    app->add_option("--elevation", a.elevation,
                    "the camera's height over the model's horizon in degrees, -90 to 90 (turntable: 20)");
    app->add_option("--ambient", a.ambient, "share of its colour a face keeps with no light on it, 0 to 1")
        ->capture_default_str();
    addZoom(app, a);
    app->add_option("--light", a.light, "direction towards the light: x right, y up, z away from the viewer")
        ->delimiter(',')
        ->expected(3)
        ->capture_default_str();
}

void addAntialiasOption(CLI::App *app, ViewArgs &a) {
    app->add_option("--antialias", a.antialias,
                    "draw the frame N times larger (2 to 4) and reduce it to a smooth true-colour picture")
        ->capture_default_str();
}

// Stops at the first option that cannot be used and returns its failure, so only one problem is
// told at a time.
Outcome<ViewOptions> viewFrom(const ViewArgs &a) {
    ViewOptions v;
    int w = 0, h = 0;
    char x = 0, extra = 0;
    std::istringstream in(a.size);
    // The last read must fail: in "640x480p" it finds the p, and the size is refused. Spaces are
    // skipped, so "640 x 480" reads as well.
    if (!(in >> w >> x >> h) || (x != 'x' && x != 'X') || (in >> extra))
        return Failure{"--size", "expected WIDTHxHEIGHT, got '" + a.size + "'", kBadUsage};
    v.width = w;
    v.height = h;
    // at() throws on an unknown name. It relies on oneOf having stored the listed spelling, and on
    // the defaults in ViewArgs being spelt exactly so.
    v.shading = shadingsByName().at(a.shading);
    v.order = ordersByName().at(a.order);
    v.outline = a.outline;
    v.grid = a.grid;
    v.perspective = a.perspective;
    if (Check bad = readBackground(a.background, v)) return *bad;
    if (!a.angles.empty()) v.anglesDegrees = {a.angles[0], a.angles[1], a.angles[2]};
    // Written as a negated range so that NaN, which fails every comparison, is refused too;
    // --ambient is tested the same way below.
    if (a.elevation && !(*a.elevation >= -90 && *a.elevation <= 90))
        return Failure{"--elevation", "must be between -90 and 90 degrees", kBadUsage};
    // A named view wins over --angles, and a given elevation replaces only the height, keeping the
    // view's yaw.
    if (!a.view.empty()) {
        Orbit o = presetOrbit(presetsByName().at(lowered(a.view)));
        if (a.elevation) o.elevation = *a.elevation;
        v.anglesDegrees = orbitAngles(o);
    } else if (a.elevation) {
        // Only the y angle survives beside an elevation: --elevation 45 with --angles 10,90,5
        // becomes the orbit {45, 90}, and the x and z turns are dropped.
        v.anglesDegrees = orbitAngles({*a.elevation, a.angles.empty() ? kDefaultOrbit.yaw : a.angles[1]});
    }
    if (!a.up.empty()) v.up = upAxesByName().at(lowered(a.up));
    if (!(a.ambient >= 0 && a.ambient <= 1)) return Failure{"--ambient", "must be between 0 and 1", kBadUsage};
    v.ambient = a.ambient;
    // Only checked here and not copied into the view; the caller takes the factor from its
    // ViewArgs.
    if (a.antialias < 1 || a.antialias > 4) return Failure{"--antialias", "must be between 1 and 4", kBadUsage};
    v.zoom = a.zoom;
    v.light = {a.light[0], a.light[1], a.light[2]};
    // Comes last because it judges the finished view, with every option already in place.
    if (std::string why = checkViewOptions(v); !why.empty()) return Failure{"", why, kBadUsage};
    return v;
}

Orbit turntableStart(const ViewArgs &a) {
    // Of the angles only y is used: --angles 50,90,0 without an elevation starts at height 20, yaw
    // 90.
    Orbit o{a.elevation.value_or(kDefaultOrbit.elevation), a.angles.empty() ? kDefaultOrbit.yaw : a.angles[1]};
    if (!a.view.empty()) {
        o = presetOrbit(presetsByName().at(lowered(a.view)));
        if (a.elevation) o.elevation = *a.elevation;
    }
    return o;
}

Check checkOutput(const std::string &path, const std::string &model) {
    if (std::string problem = image::outputProblem(path); !problem.empty()) return Failure{path, problem};
    // The picture replaces its target on success: never let that target be the model.
    std::error_code ec;
    // Compares the files themselves, not their spelling, so "./a.obj" and "a.obj" match, as does a
    // link to the model. With an error code passed in, an output that does not exist yet gives
    // false instead of throwing.
    if (!model.empty() && model != "-" && path != "-" && std::filesystem::equivalent(path, model, ec))
        return Failure{path, "is the model being read; choose another output", kBadUsage};
    return std::nullopt;
}

std::string subjectOf(const std::string &model) {
    if (model == "-") return "standard input";
    return model.empty() ? "default scene" : model;
}

Outcome<SourceMesh> loadOrDefault(const std::string &path, const ModelArgs &args) {
    if (path.empty()) return defaultScene();
    // The typed format goes only to the standard input reader; the limits apply to both.
    LoadResult loaded =
        path == "-" ? loadStandardInput(args.inputFormat, args.limits) : loadModelCaged(path, args.limits);
    if (!loaded.ok) return Failure{subjectOf(path), loaded.error};
    // The mesh is a member of a local, which a plain return would copy; the move hands its arrays
    // over.
    return std::move(loaded.mesh);
}

}  // namespace voxira::host
