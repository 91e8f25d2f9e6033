// main.cpp: the voxira command line: render, turntable, info, demo, view, audit, export and
// formats; every command's failure comes back here as a value and is reported once.
#include "host/cli_common.h"
#include "host/commands.h"
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/image/area_filter.h"
#include "host/image/formats.h"
#include "host/model_input.h"
#include "host/progress.h"
#include "host/reports.h"
#include "host/scene_file.h"
#include "host/turntable.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <set>
#include <unistd.h>

using namespace voxira;
using namespace voxira::host;

namespace {

// ---- Outputs for one model or many ---------------------------------------------------

struct OutputArgs {
    // A trailing slash makes this a folder, {name} makes it a pattern, and a lone "-" means
    // standard output. Any other text is the file's own path.
    std::string path;
    std::string format;  // --format: overrides the extension
};

// One model and where its result goes. runInfo leaves the output empty, since its reports are
// gathered and printed together.
struct Job {
    std::string model;  // empty: the built-in scene
    std::string output;
};

// What {name} and a folder target make of a model: its file name without the extension.
std::string nameOf(const std::string &model) {
    // The empty and "-" models have no file name to take, so they get fixed ones. A path such as
    // parts/teapot.obj gives "teapot"; only the last extension goes, so a.tar.gz gives "a.tar".
    if (model.empty()) return "scene";
    if (model == "-") return "stdin";
    return std::filesystem::path(model).stem().string();
}

// Only the trailing slash counts and the disk is not asked: `-o out` means a file called out even
// where a folder of that name exists.
bool namesFolder(const std::string &output) { return !output.empty() && output.back() == '/'; }

// One output per model: the -o path itself for one model, else a file in the folder
// `-o DIR/` or the pattern with {name}, with the format's extension.
Outcome<std::vector<Job>> planJobs(std::vector<std::string> models, const OutputArgs &out, const char *extension) {
    // No model at all becomes one job with an empty name, so the built-in scene passes through the
    // same loop as a file would.
    if (models.empty()) models.push_back({});
    // The first job to read standard input uses it up, and a second would find nothing left.
    if (std::count(models.begin(), models.end(), "-") > 1)
        return Failure{"-", "standard input can be read only once", kBadUsage};
    const bool pattern = out.path.find("{name}") != std::string::npos;
    // A plain path would be the same for each model, so it is accepted for a single one only.
    if (models.size() > 1 && !pattern && !namesFolder(out.path))
        return Failure{"-o", "several models need a folder (-o DIR/) or a name pattern with {name}", kBadUsage};
    std::vector<Job> jobs;
    std::set<std::string> taken;
    for (const std::string &model : models) {
        std::string path = out.path;
        if (pattern) {
            // Each {name} in the pattern is replaced, 6 being its length: 'frames/{name}-side.bmp'
            // with a.obj gives frames/a-side.bmp. No extension is added here; the pattern brings
            // its own.
            for (std::size_t at; (at = path.find("{name}")) != std::string::npos;) path.replace(at, 6, nameOf(model));
        } else if (namesFolder(path)) {
            // With -o out/ and the extension png, a.obj becomes out/a.png.
            path += nameOf(model) + "." + extension;
        }
        // Models of the same name in different folders collide: x/a.obj and y/a.obj both give
        // out/a.png. Refusing here, while planning, keeps the second from overwriting the first.
        if (!taken.insert(path).second)
            return Failure{path, "would be written for two models; name them apart with {name}", kBadUsage};
        jobs.push_back({model, path});
    }
    return jobs;
}

// Each job in turn; a failed one is reported and the rest still run. The status is the
// worst of them.
int runJobs(const std::vector<Job> &jobs, const std::function<Check(const Job &, std::size_t)> &work,
            bool countModels) {
    // The total is 0 unless several models are to be counted. The turntable passes countModels as
    // false because turnOne shows its own progress by frames.
    Progress progress("models", countModels && jobs.size() > 1 ? static_cast<int>(jobs.size()) : 0);
    int status = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        // A Check holds a Failure only when something went wrong, so a true value here is the bad
        // case. Taking the maximum keeps an earlier, higher status when later jobs succeed.
        if (Check failed = work(jobs[i], i)) status = std::max(status, report(*failed));
        if (jobs.size() > 1 && countModels) progress.show(static_cast<int>(i + 1));
    }
    return status;
}

// The shape shared by the still and animation lookups: a null result means no format fits, and the
// reason is then in `error`.
template <typename Format>
using FormatFor = const Format *(*)(const std::string &path, const std::string &forced, std::string &error);

// An output per model, each in the format its name or --format asks for. Nothing is
// worth doing when one of them cannot be written: all are checked before the first.
template <typename Format>
int runForEachOutput(const std::vector<std::string> &models, const OutputArgs &out, FormatFor<Format> formatFor,
                     const std::function<Check(const Job &, const Format &)> &work, bool countModels) {
    std::string why;
    // The name "-" has no extension, so this first lookup depends on --format alone. It catches a
    // bad --format before any path is planned, and its result names the extension for files put in
    // a folder.
    const Format *forced = formatFor("-", out.format, why);
    if (!forced) return report({"--format", why, kBadUsage});
    Outcome<std::vector<Job>> jobs = planJobs(models, out, forced->name);
    if (!jobs) return report(jobs.failure());
    std::vector<const Format *> formats;
    // `formats` grows in step with the jobs, so formats[i] belongs to job i when the work runs.
    // Returning from inside this loop means no model has been read yet.
    for (const Job &job : *jobs) {
        if (Check bad = checkOutput(job.output, job.model)) return report(*bad);
        formats.push_back(formatFor(job.output, out.format, why));
        if (!formats.back()) return report({job.output, why, kBadUsage});
        // Tested after the format, so that a wrong format is reported first. Picture bytes would
        // only garble a terminal.
        if (job.output == "-" && ::isatty(STDOUT_FILENO))
            return report({"-", "standard output is a terminal; redirect it or name a file", kBadUsage});
    }
    // The lambda refers to local variables, which is sound because runJobs calls it before
    // returning and does not keep it.
    return runJobs(
        *jobs, [&](const Job &job, std::size_t i) { return work(job, *formats[i]); }, countModels);
}

// ---- render and turntable ------------------------------------------------------------

struct RenderCommand {
    std::vector<std::string> models;
    ModelArgs modelArgs;
    OutputArgs out;
    ViewArgs view;
};

// The parser writes straight into these fields, so the object must outlive parsing; main holds it
// in a shared pointer for that reason.
struct TurntableCommand {
    std::vector<std::string> models;
    ModelArgs modelArgs;
    OutputArgs out;
    ViewArgs view;
    // The defaults give a turn of 36 x 8 = 288 hundredths, just under three seconds. The ranges
    // are checked in runTurntable, not by the parser.
    int frames = 36, delay = 8;
};

// `view` is the picture `stillWidth` wide, or `antialias` times larger.
Check renderOne(const Job &job, const ModelArgs &modelArgs, const ViewOptions &view, int stillWidth,
                const image::StillFormat &format) {
    const std::string subject = subjectOf(job.model);
    Outcome<SourceMesh> mesh = loadOrDefault(job.model, modelArgs);
    if (!mesh) return mesh.failure();
    Outcome<std::unique_ptr<Renderer>> renderer = openRenderer(subject, *mesh, view);
    if (!renderer) return renderer.failure();
    Frame frame;
    (*renderer)->render(view, frame);
    // An anti-aliased still: the frame was drawn larger, through the same exports.
    const int n = view.width / stillWidth;
    // The factor is recovered from the widths: a still 640 wide with a view 2560 wide gives n = 4.
    // With n = 1 `smooth` stays empty and the frame is written as drawn.
    const image::RgbPicture smooth = n > 1 ? image::reduceByArea(frame.image(), n) : image::RgbPicture{};
    const image::WriteResult r = n > 1 ? image::writeStill(job.output, format, smooth.image())
                                       : image::writeStill(job.output, format, frame.image());
    // From here the failure names the output; the earlier ones concern the model or its renderer.
    if (!r) return Failure{job.output, r.error};
    detail(subject, "wrote " + job.output);
    return std::nullopt;
}

// Settles the view once for all the models, then hands each to renderOne. Only the view is
// enlarged for anti-aliasing, so the still's own width has to travel beside it.
int runRender(const RenderCommand &c) {
    Outcome<ViewOptions> view = viewFrom(c.view);
    if (!view) return report(view.failure());
    // Must be read before the multiplication below, as renderOne divides by it to find the
    // reduction factor.
    const int stillWidth = view->width;
    if (const int n = c.view.antialias; n > 1) {
        view->width *= n;
        view->height *= n;
        // The limit applies to the enlarged picture: 1024x768 with a factor of 4 gives 4096x3072
        // and passes, while 1100 wide would give 4400 and is refused.
        if (view->width > 4096 || view->height > 4096)
            return report({"--antialias", "the picture times " + std::to_string(n) + " must fit 4096x4096", kBadUsage});
    }
    return runForEachOutput<image::StillFormat>(
        c.models, c.out, image::stillFormatFor,
        [&](const Job &job, const image::StillFormat &format) {
            return renderOne(job, c.modelArgs, *view, stillWidth, format);
        },
        true);
}

// Loads one model, opens a renderer on it and lets writeTurntable draw and write the frames.
// `base` already carries the whole path of turns from runTurntable, so nothing about the camera is
// decided here.
Check turnOne(const Job &job, const TurntableCommand &c, const ViewOptions &base,
              const image::AnimationFormat &format) {
    const std::string subject = subjectOf(job.model);
    Outcome<SourceMesh> mesh = loadOrDefault(job.model, c.modelArgs);
    if (!mesh) return mesh.failure();
    Outcome<std::unique_ptr<Renderer>> renderer = openRenderer(subject, *mesh, base);
    if (!renderer) return renderer.failure();
    Progress progress("frames", c.frames);
    // Shows the count at zero before the first frame is finished; the callback then moves it on.
    progress.show(0);
    const TurntableResult r = writeTurntable(**renderer, base, job.output, format, {c.frames, c.delay, 0},
                                             [&progress](int done, int) { progress.show(done); });
    // Writing and drawing share one call, so the result itself says whether the output or the
    // model is to be named in the message.
    if (!r.error.empty()) return Failure{r.inOutput ? job.output : subject, r.error};
    detail(subject, "wrote " + job.output);
    return std::nullopt;
}

int runTurntable(const TurntableCommand &c) {
    Outcome<ViewOptions> view = viewFrom(c.view);
    if (!view) return report(view.failure());
    // Checked before the path is built, since turntablePath takes this count.
    if (c.frames < 1 || c.frames > 3600) return report({"--frames", "must be between 1 and 3600", kBadUsage});
    if (c.delay < 1 || c.delay > 1000)
        return report({"--delay", "must be between 1 and 1000 hundredths of a second", kBadUsage});
    // The model turns about its up axis under a camera that keeps its height, every
    // frame framed alike.
    view->framedTurns = turntablePath(turntableStart(c.view), c.frames);
    // The view starts at the first turn of the path, so the renderer opened from it begins where
    // the animation does. front() needs a path that is not empty; counts below 1 were refused
    // above.
    view->anglesDegrees = view->framedTurns.front();
    // False because turnOne counts frames; a count of models would compete with it on the
    // terminal.
    return runForEachOutput<image::AnimationFormat>(
        c.models, c.out, image::animationFormatFor,
        [&](const Job &job, const image::AnimationFormat &format) { return turnOne(job, c, *view, format); }, false);
}

// ---- info, export, demo, formats -----------------------------------------------------

struct InfoCommand {
    std::vector<std::string> models;
    ModelArgs modelArgs;
    bool json = false;
};

// Runs through runJobs like the picture commands but skips planJobs, having no output paths to
// plan. Each job adds its report to a list, and the whole is printed at the end in one piece.
int runInfo(const InfoCommand &c) {
    std::vector<Job> jobs;
    // The conditional makes a temporary list, which the range loop keeps alive until it ends. An
    // empty list of models stands for the built-in scene, as in planJobs.
    for (const std::string &model : c.models.empty() ? std::vector<std::string>{""} : c.models)
        jobs.push_back({model, {}});
    // Holds only the successes: a model that fails adds nothing here and is reported by runJobs
    // instead.
    std::vector<std::string> reports;
    const int status = runJobs(
        jobs,
        [&](const Job &job, std::size_t) -> Check {
            Outcome<SourceMesh> mesh = loadOrDefault(job.model, c.modelArgs);
            if (!mesh) return mesh.failure();
            std::string error;
            std::optional<ModelInfo> info = describeModel(subjectOf(job.model), *mesh, error);
            if (!info) return Failure{subjectOf(job.model), error};
            reports.push_back(c.json ? infoJson(*info) : infoText(*info));
            return std::nullopt;
        },
        true);
    // Several models: text reports a blank line apart, JSON objects in one array.
    const bool array = c.json && jobs.size() > 1;
    // The array depends on how many models were asked for, not on how many succeeded. With two
    // models of which one fails, the output is still an array, holding one object.
    std::string out = array ? "[\n" : "";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (i) out += array ? ",\n" : "\n";
        // In an array each report loses its last character so that the comma can follow the
        // closing brace directly. This relies on infoJson ending in exactly one newline.
        out += array ? reports[i].substr(0, reports[i].size() - 1) : reports[i];
    }
    if (array) out += "\n]\n";
    // Printed even when some models failed; the status returned tells the caller of those.
    std::fputs(out.c_str(), stdout);
    return status;
}

struct ExportCommand {
    std::string model;
    ModelArgs modelArgs;
    // A single path for a single model: neither DIR/ nor {name} is expanded for this command.
    std::string out;
    ViewArgs view;
};

// The scene file: what the libraries take for the first frame, before it is drawn.
int runExport(const ExportCommand &c) {
    // The view and the output are checked before the model is loaded, so a mistake on the command
    // line shows without a long wait.
    Outcome<ViewOptions> view = viewFrom(c.view);
    if (!view) return report(view.failure());
    if (Check bad = checkOutput(c.out, c.model)) return report(*bad);
    const std::string subject = subjectOf(c.model);
    Outcome<SourceMesh> mesh = loadOrDefault(c.model, c.modelArgs);
    if (!mesh) return report(mesh.failure());
    Outcome<std::unique_ptr<Renderer>> renderer = openRenderer(subject, *mesh, *view);
    if (!renderer) return report(renderer.failure());
    // The renderer is opened but render() is not called here; describeScene works from its
    // prepared state. The two stars unwrap the Outcome and then the pointer.
    if (image::WriteResult r = writeScene(c.out, describeScene(**renderer, *view, subject)); !r)
        return report({c.out, r.error});
    return 0;
}

// Draws the same scene once for each row of a small table. It stops at the first failure, unlike
// runJobs, and leaves the pictures already written in place.
int runDemo(const std::string &outDir) {
    // With an error code the call reports failure without throwing. A folder that already exists
    // is no error.
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) return report({outDir, ec.message()});
    const SourceMesh scene = defaultScene();
    struct Shot {
        const char *file;
        Shading shading;
        bool extras;
    };
    // The first four rows differ in shading alone; the last repeats Phong with the grid and the
    // outline switched on.
    const Shot shots[] = {{"none.png", Shading::None, false},
                          {"lambert.png", Shading::Lambert, false},
                          {"gouraud.png", Shading::Gouraud, false},
                          {"phong.png", Shading::Phong, false},
                          {"phong-grid-outline.png", Shading::Phong, true}};
    for (const Shot &shot : shots) {
        // A fresh view for each shot, so no setting carries over from the one before.
        ViewOptions view;
        view.shading = shot.shading;
        view.grid = view.outline = shot.extras;
        Outcome<std::unique_ptr<Renderer>> renderer = openRenderer("default scene", scene, view);
        if (!renderer) return report(renderer.failure());
        Frame frame;
        (*renderer)->render(view, frame);
        const std::string path = (std::filesystem::path(outDir) / shot.file).string();
        // Takes the first still format whatever the file is called, so that entry has to stay PNG
        // for the names in the table to be true.
        if (image::WriteResult r = image::writeStill(path, image::stillFormats().front(), frame.image()); !r)
            return report({path, r.error});
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

int runFormats() {
    // An empty list is treated as a failure to reach the importer. The second call is made for its
    // reason alone, and its result is ignored.
    if (readableFormats().empty()) {
        std::string why;
        importerExtensions(why);
        return report({"formats", why});
    }
    std::printf("models read (by extension, or from standard input with --input-format):\n ");
    // Counts the characters on the current line, starting at 1 for the space that the heading's
    // text ends with.
    int column = 1;
    for (const std::string &f : readableFormats()) {
        // Each name costs its length and one space. At column 74 a name of three letters reaches
        // 78 and still fits; one of four would reach 79 and starts a new line.
        if (column + f.size() + 1 > 78) {
            std::printf("\n ");
            column = 1;
        }
        std::printf(" %s", f.c_str());
        column += static_cast<int>(f.size()) + 1;
    }
    std::printf("\npictures written (render, audit --heatmap):\n");
    for (const image::StillFormat &f : image::stillFormats()) std::printf("  %-5s %s\n", f.name, f.description);
    std::printf("animations written (turntable):\n");
    for (const image::AnimationFormat &f : image::animationFormats())
        std::printf("  %-5s %s\n", f.name, f.description);
    return 0;
}

// ---- The command line ----------------------------------------------------------------

std::string listed(const std::vector<std::string> &names) {
    // Puts the separator before each name once the text has begun, so "a", "b" gives "a, b" with
    // nothing trailing.
    std::string out;
    for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::vector<std::string> commandNames(CLI::App &app) {
    std::vector<std::string> names;
    // The filter that accepts everything is needed: without one, CLI11 returns only the
    // subcommands found on the command line, and before parsing there are none.
    for (const CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; })) names.push_back(sub->get_name());
    return names;
}

// The first word that is not an option names the command; check it before the parser,
// whose messages would not name it.
Check checkCommandWord(CLI::App &app, int argc, char **argv) {
    const std::vector<std::string> names = commandNames(app);
    // Options added to the program itself are flags without values, so the first plain word can be
    // taken as the command. If a program option took a value, that value, given before the
    // command, would be mistaken for it.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        // A lone "-" is not an option, so it falls through and is judged as a word.
        if (word.size() > 1 && word[0] == '-') continue;
        if (std::find(names.begin(), names.end(), word) != names.end()) return std::nullopt;
        // `closest` may find nothing near; the suggestion is then left out and the list of
        // commands alone has to help.
        const std::string near = closest(word, names);
        return Failure{"", "unknown command '" + word + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?") +
                               " (commands: " + listed(names) + ")",
                       kBadUsage};
    }
    // No plain word was found. That is left to the parser, which handles --help, --version and a
    // missing command.
    return std::nullopt;
}

std::vector<std::string> optionNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::Option *o : app.get_options()) {
        // CLI11 keeps names without their dashes, so these are put back to match the words of the
        // command line. Positional arguments have neither kind of name and add nothing.
        for (const std::string &n : o->get_lnames()) names.push_back("--" + n);
        for (const std::string &n : o->get_snames()) names.push_back("-" + n);
    }
    return names;
}

// The option on the line that neither the command nor the program knows, named with the
// nearest one it does; empty when every option is known.
std::string unknownOption(CLI::App &app, int argc, char **argv) {
    // Stays null when no command was recognised; only the program's own options then count as
    // known, and the message names no command.
    const CLI::App *command = nullptr;
    for (CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; }))
        if (sub->parsed()) command = sub;
    std::vector<std::string> known = optionNames(app);
    if (command) {
        const std::vector<std::string> own = optionNames(*command);
        // Both sets are allowed together because fallthrough lets program options stand after the
        // command.
        known.insert(known.end(), own.begin(), own.end());
    }
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") break;
        // Skips plain words, the lone "-" for standard input, and negative numbers such as -90,
        // which are values and not options.
        if (word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) continue;
        // For --sise=320x240 only "--sise" is compared and reported. Without an equals sign the
        // whole word is taken.
        const std::string name = word.substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const std::string near = closest(name, known);
        return "unknown option '" + name + "'" + (command ? " for " + command->get_name() : std::string()) +
               (near.empty() ? "" : "; did you mean '" + near + "'?");
    }
    // Also reached when what the parser could not place was a plain word; main then uses the
    // parser's own message.
    return {};
}

// The options write into `out` by reference, so it must still exist when the parser runs. `what`
// only fills in the help text.
void addOutputOptions(CLI::App *app, OutputArgs &out, const char *what) {
    app->add_option("-o,--output", out.path,
                    std::string(what) + " to write: a file, - for standard output, DIR/ or a pattern with {name} "
                                        "for several models")
        ->required();
    app->add_option("--format", out.format, "format when the name does not say, in any case (see voxira formats)");
}

}  // namespace

namespace {

// Reading and preparing a large model allocates and frees arrays of megabytes again and
// again. Handed back to the system when freed, each would return as fresh pages, one
// fault for every 4 KB written; kept in the heap, it is reused as it is. The program
// then holds at most a few hundred megabytes it no longer uses. Preparation's threads
// take their memory from the same heap: in arenas of their own, what one thread freed
// would not serve the next, and each would write fresh pages of its own (a third more
// of them for a large model, and as many more to let go at exit).
void keepFreedMemoryForReuse() {
    // Called first in main because the limit governs arenas still to be made, so it has to be set
    // before other threads allocate.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // Free memory at the top of the heap goes back to the system only once it exceeds 256 MiB.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Each time the heap grows it takes 16 MiB more than needed, so many small requests do not
    // each become a system call.
    mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace

// Declares the commands, checks the command word, parses, and only then runs the chosen command,
// whose status becomes the program's. Nothing is read or drawn while the commands are being
// declared.
int main(int argc, char **argv) {
    keepFreedMemoryForReuse();
    CLI::App app{"voxira: renders polygon models (OBJ, PLY, STL, OFF, 3DS, glTF and more) with the Voxira "
                 "engine. Without a model file, the built-in scene of solids is rendered."};
    app.require_subcommand(1);
    app.fallthrough();  // -q and -v after the command too
    app.set_version_flag("--version", "voxira 1.0.0");
    bool quiet = false, verbose = false;
    app.add_flag("-q,--quiet", quiet, "errors only: no notes, no progress");
    app.add_flag("-v,--verbose", verbose, "say also what was written and done");
    app.footer(R"(Examples:
  voxira render -o frame.png                       the built-in scene
  voxira render teapot.obj -o t.png --shading phong --order bsp --outline
  voxira turntable model.ply -o spin.gif --frames 36 --perspective
  voxira info model.stl --json
  cat model.obj | voxira render - -o - > frame.png

Views: angles turn the model about x, then y, then z; x points right, y up and z away
from the viewer. A model is centred and scaled to fit the picture at zoom 1, and is
simplified first when it has more polygons than the chosen ordering can take.
Run "voxira COMMAND --help" for the options and examples of each command.)");

    // Pairs each subcommand with the function that runs it; the loop at the end picks the one that
    // was parsed.
    std::vector<Command> commands;

    // The options live in a shared object because the parser writes into it and the closure below
    // reads it later. The closure's copy of the pointer keeps it alive; the other commands with
    // options declared here do the same.
    auto render = std::make_shared<RenderCommand>();
    CLI::App *renderApp = app.add_subcommand("render", "render one frame of each model to a picture");
    addModelArguments(renderApp, render->models, render->modelArgs);
    addOutputOptions(renderApp, render->out, "picture (.png, .ppm or .bmp)");
    addViewOptions(renderApp, render->view);
    addAntialiasOption(renderApp, render->view);
    renderApp->footer(R"(Examples:
  voxira render -o frame.png                       the built-in scene
  voxira render teapot.obj -o t.png --shading phong --order bsp --outline
  voxira render a.obj b.ply c.stl -o out/          out/a.png, out/b.png, out/c.png
  voxira render *.obj -o 'frames/{name}-side.bmp' --angles 0,90,0
  cat model.stl | voxira render - -o - --format ppm | display)");
    commands.push_back({renderApp, [render] { return runRender(*render); }});

    auto spin = std::make_shared<TurntableCommand>();
    CLI::App *spinApp = app.add_subcommand("turntable", "render a turn about the vertical axis to an animation");
    addModelArguments(spinApp, spin->models, spin->modelArgs);
    addOutputOptions(spinApp, spin->out, "animation (.gif)");
    // The default shown in the help is captured from the field, so changing it in the struct
    // changes the help as well.
    spinApp->add_option("--frames", spin->frames, "frames in one full turn, 1 to 3600")->capture_default_str();
    spinApp->add_option("--delay", spin->delay, "time per frame in hundredths of a second, 1 to 1000")
        ->capture_default_str();
    addViewOptions(spinApp, spin->view);
    spinApp->footer(R"(Examples:
  voxira turntable -o spin.gif                     the built-in scene
  voxira turntable model.ply -o spin.gif --frames 72 --delay 4 --perspective
  voxira turntable a.obj b.obj -o 'spins/{name}.gif' --size 320x240)");
    commands.push_back({spinApp, [spin] { return runTurntable(*spin); }});

    auto info = std::make_shared<InfoCommand>();
    CLI::App *infoApp = app.add_subcommand("info", "describe models: counts, bounds, preparation and limits");
    addModelArguments(infoApp, info->models, info->modelArgs);
    infoApp->add_flag("--json", info->json, "one JSON object per model (an array for several)");
    infoApp->footer(R"(Examples:
  voxira info model.stl
  voxira info a.obj b.ply --json
  curl -s https://example.org/m.off | voxira info - --input-format off)");
    commands.push_back({infoApp, [info] { return runInfo(*info); }});

    // The initial value serves as the default when --out is not given.
    auto demoOut = std::make_shared<std::string>("out");
    CLI::App *demoApp = app.add_subcommand("demo", "render the built-in scene in every shading mode");
    demoApp->add_option("--out", *demoOut, "directory for the pictures")->capture_default_str();
    demoApp->footer(R"(Example:
  voxira demo --out pictures                       pictures/none.png ... phong-grid-outline.png)");
    commands.push_back({demoApp, [demoOut] { return runDemo(*demoOut); }});

    auto exportScene = std::make_shared<ExportCommand>();
    CLI::App *exportApp =
        app.add_subcommand("export", "write the libraries' inputs for one frame as a JSON scene file");
    // The singular form binds one model, matching the single path that runExport writes.
    addModelArgument(exportApp, exportScene->model, exportScene->modelArgs);
    exportApp->add_option("-o,--output", exportScene->out, "JSON file to write, - for standard output")->required();
    addViewOptions(exportApp, exportScene->view);
    exportApp->footer(R"(Examples:
  voxira export -o scene.json                      the built-in scene
  voxira export model.obj -o - --order bsp | python3 -m json.tool)");
    commands.push_back({exportApp, [exportScene] { return runExport(*exportScene); }});

    CLI::App *formatsApp = app.add_subcommand("formats", "list the model formats read and the pictures written");
    formatsApp->footer("Example:\n  voxira formats");
    commands.push_back({formatsApp, [] { return runFormats(); }});

    // These two build their own options and hand back the same pair of subcommand and function.
    commands.push_back(addViewCommand(app));
    commands.push_back(addAuditCommand(app));

    // Has to come after the last command is added, since the names it compares against are taken
    // from the program object.
    if (Check bad = checkCommandWord(app, argc, argv)) return report(*bad);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // CLI11 also throws for --help and --version, with exit code 0. exit() prints the text
        // asked for, and this is not reported as an error.
        if (e.get_exit_code() == 0) return app.exit(e);
        // Something was left over on the line. If it is an unknown option it gets a message with a
        // suggestion; otherwise control goes on to the general report below.
        if (dynamic_cast<const CLI::ExtrasError *>(&e))
            if (std::string unknown = unknownOption(app, argc, argv); !unknown.empty())
                return report({"", unknown + " (see voxira --help)", kBadUsage});
        // The same exception comes for a missing -o. The unfiltered list holds the commands given,
        // so it being empty tells that it was the command that was missing.
        if (dynamic_cast<const CLI::RequiredError *>(&e) && app.get_subcommands().empty())
            return report({"", "a command is required: " + listed(commandNames(app)) + " (see voxira --help)",
                           kBadUsage});
        return report({"", std::string(e.what()) + " (see voxira --help)", kBadUsage});
    }
    // Quiet wins when both flags are given. It can be set only here, once parsing has filled the
    // two flags.
    setVerbosity(quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal);
    for (const Command &command : commands)
        if (*command.app) return command.run();
    return 0;
}
