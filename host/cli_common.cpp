// cli_common.cpp: the view options shared by the voxira subcommands, their reading into a
// view, the model argument and the error and note lines.
#include "host/cli_common.h"

#include "host/default_scene.h"
#include "host/import_cage.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace voxira::host {

namespace {

template <typename Mode, std::size_t N>
std::map<std::string, Mode> byName(const Mode (&modes)[N], const char *(*name)(Mode)) {
    std::map<std::string, Mode> map;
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
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// black, white or #rrggbb: the cleared entry and the colour it shows.
void readBackground(const std::string &typed, ViewOptions &v) {
    const std::string s = lowered(typed);
    if (s == "black" || s == "white") {
        v.blackBackground = s == "black";
        return;
    }
    const bool hex = s.size() == 7 && s[0] == '#' &&
                     s.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
    if (!hex) fail("--background", "expected black, white or #rrggbb, got '" + typed + "'", 2);
    const unsigned long rgb = std::stoul(s.substr(1), nullptr, 16);
    const image::Rgb c{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                       static_cast<std::uint8_t>(rgb)};
    v.blackBackground = c.r + c.g + c.b < 3 * 128;
    v.backgroundColour = c;
}

void addSize(CLI::App *app, ViewArgs &a) {
    app->add_option("--size", a.size, "picture size in pixels, WIDTHxHEIGHT")->capture_default_str();
}

void addPerspective(CLI::App *app, ViewArgs &a) {
    app->add_flag("--perspective", a.perspective, "project through an eye point instead of in parallel");
}

void addZoom(CLI::App *app, ViewArgs &a) {
    app->add_option("--zoom", a.zoom, "magnification, 0.1 to 5; 1 fits the model to the picture")
        ->capture_default_str();
}

}  // namespace

void printError(const std::string &subject, const std::string &reason) {
    if (subject.empty())
        std::fprintf(stderr, "voxira: error: %s\n", reason.c_str());
    else
        std::fprintf(stderr, "voxira: error: %s: %s\n", subject.c_str(), reason.c_str());
}

void fail(const std::string &subject, const std::string &reason, int status) {
    printError(subject, reason);
    std::exit(status);
}

void note(const std::string &subject, const std::string &line) {
    std::fprintf(stderr, "voxira: %s: %s\n", subject.c_str(), line.c_str());
}

void ModelNotes::say(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        if (said_.insert(line).second) note(subject_, line);
}

const std::map<std::string, Order> &ordersByName() {
    static const std::map<std::string, Order> map = byName(kEveryOrder, orderName);
    return map;
}

const std::vector<std::string> &orderNames() {
    static const std::vector<std::string> list = names(kEveryOrder, orderName);
    return list;
}

// One reader's limits for the whole run: the model is read once, by whichever command.
namespace {
ReaderLimits &readerLimits() {
    static ReaderLimits limits;
    return limits;
}
}  // namespace

void addModelArgument(CLI::App *app, std::string &model) {
    app->add_option("model", model, "model file (default: the built-in scene)");
    app->add_option("--reader-memory", readerLimits().memoryMiB,
                    "memory the model reader may use, in MiB (default 4096, and 16 bytes more for every byte "
                    "of the file)")
        ->check(CLI::Range(std::uint64_t{64}, std::uint64_t{1} << 24));
    app->add_option("--reader-seconds", readerLimits().seconds,
                    "time the model reader may take, in seconds (default 10, and 1 more for every MiB of the "
                    "file)")
        ->check(CLI::Range(1u, 86400u));
}

void addProjectionOptions(CLI::App *app, ViewArgs &a) {
    addSize(app, a);
    addPerspective(app, a);
    addZoom(app, a);
}

// In the order the help lists them: the picture, its look, then the turn and the light.
void addViewOptions(CLI::App *app, ViewArgs &a) {
    addSize(app, a);
    app->add_option("--shading", a.shading,
                    "none: flat in the material colour; lambert: one shade per face; gouraud: light "
                    "interpolated across faces; phong: normals interpolated, with a highlight")
        ->check(CLI::IsMember(shadingNames()))
        ->capture_default_str();
    app->add_option("--order", a.order,
                    "painting order: depth (sort by depth), hidden (depth sort corrected pairwise), "
                    "bsp (walk of a tree built by recursive partitioning), bsp-insert (tree built by "
                    "inserting faces one by one)")
        ->check(CLI::IsMember(orderNames()))
        ->capture_default_str();
    app->add_flag("--outline", a.outline, "draw every face's outline in red");
    app->add_flag("--grid", a.grid, "overlay the reference grid: frame, centre cross and dots");
    addPerspective(app, a);
    app->add_option("--background", a.background, "black, white or a colour as #rrggbb")->capture_default_str();
    app->add_option("--angles", a.angles,
                    "turns in degrees about x, then y, then z (default 20,30,0: 20 degrees above the "
                    "model's front, a third of the way to its left)")
        ->delimiter(',')
        ->expected(3);
    app->add_option("--view", a.view, "a named view in place of --angles: front, back, left, right, top, bottom, iso")
        ->transform(CLI::IsMember(presetsByName(), CLI::ignore_case));
    app->add_option("--up", a.up,
                    "the model's up axis, x, y, z, -x, -y or -z (default: what the file says, else y)")
        ->transform(CLI::IsMember(upAxesByName(), CLI::ignore_case));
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
                    "draw the frame N times larger (2 to 4) and reduce it to a smooth true-colour PNG")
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
    v.shading = shadingsByName().at(a.shading);
    v.order = ordersByName().at(a.order);
    v.outline = a.outline;
    v.grid = a.grid;
    v.perspective = a.perspective;
    readBackground(a.background, v);
    if (!a.angles.empty()) v.anglesDegrees = {a.angles[0], a.angles[1], a.angles[2]};
    if (a.elevation && !(*a.elevation >= -90 && *a.elevation <= 90))
        fail("--elevation", "must be between -90 and 90 degrees", 2);
    if (!a.view.empty()) {
        Orbit o = presetOrbit(presetsByName().at(lowered(a.view)));
        if (a.elevation) o.elevation = *a.elevation;
        v.anglesDegrees = orbitAngles(o);
    } else if (a.elevation) {
        v.anglesDegrees = orbitAngles({*a.elevation, a.angles.empty() ? kDefaultOrbit.yaw : a.angles[1]});
    }
    if (!a.up.empty()) v.up = upAxesByName().at(lowered(a.up));
    if (!(a.ambient >= 0 && a.ambient <= 1)) fail("--ambient", "must be between 0 and 1", 2);
    v.ambient = a.ambient;
    if (a.antialias < 1 || a.antialias > 4) fail("--antialias", "must be between 1 and 4", 2);
    v.zoom = a.zoom;
    v.light = {a.light[0], a.light[1], a.light[2]};
    if (std::string why = checkViewOptions(v); !why.empty()) fail("", why, 2);
    return v;
}

Orbit turntableStart(const ViewArgs &a) {
    Orbit o{a.elevation.value_or(kDefaultOrbit.elevation), a.angles.empty() ? kDefaultOrbit.yaw : a.angles[1]};
    if (!a.view.empty()) {
        o = presetOrbit(presetsByName().at(lowered(a.view)));
        if (a.elevation) o.elevation = *a.elevation;
    }
    return o;
}

void checkOutput(const std::string &path, const std::string &model) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) fail(path, std::strerror(EISDIR));
    const fs::path parent = fs::path(path).parent_path();
    const fs::path folder = parent.empty() ? fs::path(".") : parent;
    if (!fs::exists(folder, ec)) fail(path, std::strerror(ENOENT));
    if (!fs::is_directory(folder, ec)) fail(path, std::strerror(ENOTDIR));
    // The picture replaces its target on success: never let that target be the model.
    if (!model.empty() && fs::equivalent(path, model, ec))
        fail(path, "is the model being read; choose another output", 2);
}

std::string describeBands(const SourceMesh &mesh, const PreparedModel &model) {
    const bool own = mesh.hasMaterialColours ||
                     std::any_of(mesh.faces.begin(), mesh.faces.end(), [](const SourceFace &f) { return f.hasColour; });
    std::size_t distinct = 0;
    if (own) {
        std::set<std::uint32_t> seen;
        for (const SourceFace &f : mesh.faces) {
            const image::Rgb c = f.hasColour ? f.colour : mesh.materials[std::min<std::size_t>(f.material, mesh.materials.size() - 1)].colour;
            seen.insert(static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b);
        }
        distinct = seen.size();
    }
    std::string line = std::to_string(model.bandColours.size()) + (model.bandColours.size() == 1 ? " band" : " bands");
    if (!own)
        line += " of the default set (the file names no colours)";
    else if (distinct > model.bandColours.size())
        line += " chosen by area from the file's " + std::to_string(distinct) + " colours";
    else
        line += " for the file's colours";
    char hex[8];
    for (std::size_t b = 0; b < model.bandColours.size(); ++b) {
        const image::Rgb &c = model.bandColours[b];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.r, c.g, c.b);
        line += (b ? " " : ": ") + std::string(hex);
    }
    return line;
}

std::string subjectOf(const std::string &model) { return model.empty() ? "default scene" : model; }

SourceMesh loadOrDefault(const std::string &path) {
    if (path.empty()) return defaultScene();
    LoadResult loaded = loadModelCaged(path, readerLimits());
    if (!loaded.ok) fail(path, loaded.error);
    return std::move(loaded.mesh);
}

}  // namespace voxira::host
