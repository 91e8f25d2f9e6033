// bad_input_test.cpp: the voxira program against broken and hostile model files and
// options it cannot use. Each gets one error line and a non-zero exit, or a sane picture
// after one line saying what was fixed up; none crashes, hangs or leaves a file behind,
// and a file already at the output path stays as it was.
#include "support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <vector>

namespace fs = std::filesystem;
using namespace voxira::test;

namespace {

const fs::path kCorpus = fs::path(__FILE__).parent_path() / "bad_models";
// A run that takes longer has hung: a whole minute, since a sanitizer build on a busy
// two-core machine takes some ten times as long as a release one.
constexpr int kSeconds = 60;
const char *const kKept = "keep me\n";

// One run and what it must give: an error (status 1 or 2, its one line mentioning
// `says`), or a picture (status 0) with `notes` lines on standard error, one of them
// mentioning `says`.
struct Outcome {
    int status;
    std::string says;
    int notes = 1;
};

// An output folder holding only a file that was there before; runs write beside it. The
// file has no extension, so that each command would write its own format there.
struct OutputFolder {
    fs::path dir, kept;
    explicit OutputFolder(const fs::path &scratch) : dir(scratch / "out"), kept(dir / "kept") {
        fs::create_directories(dir);
        std::ofstream(kept) << kKept;
    }
    // Everything in the folder but the kept file, which must be unchanged.
    std::set<std::string> others() const {
        EXPECT_EQ(slurp(kept), kKept) << "the existing output file was changed";
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path() != kept) names.insert(e.path().filename().string());
        return names;
    }
};

// A picture that shows the model: the size asked for, some pixels off the background,
// and all of them inside the frame (a corner gone astray reaches the edges, or beyond).
void expectSanePicture(const fs::path &file, int width, int height) {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> rgb = readRgb(file, w, h);
    ASSERT_FALSE(rgb.empty()) << file << " is not a PNG file";
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int covered = 0, left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) continue;
            ++covered;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GT(covered, w * h / 50) << "the picture is all background";
    EXPECT_TRUE(left > 0 && right < w - 1 && top > 0 && bottom < h - 1)
        << "the model reaches the picture's edges: x " << left << ".." << right << ", y " << top << ".." << bottom;
}

// Runs `args` and checks the outcome; `picture` is the file a success writes.
void expectOutcome(const std::string &args, const Outcome &want, const OutputFolder &out, const fs::path &picture,
                   int width, int height) {
    SCOPED_TRACE("voxira " + args);
    const ProgramRun r = runVoxira(args, kSeconds);
    ASSERT_NE(r.status, -1) << "hung: stopped after " << kSeconds << " s";
    ASSERT_LT(r.status, 128) << "died of signal " << r.status - 128 << "\n" << r.err;
    if (want.status != 0) {
        expectRefused(r, want.status);
        EXPECT_NE(r.err.find(want.says), std::string::npos) << r.err;
        const std::set<std::string> left = out.others();
        EXPECT_TRUE(left.empty()) << "a failed run left a file: " << *left.begin();
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.err), want.notes) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    if (want.notes) {
        EXPECT_EQ(r.err.rfind("voxira: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(want.says), std::string::npos) << r.err;
    }
    expectSanePicture(picture, width, height);
    EXPECT_EQ(out.others(), std::set<std::string>{picture.filename().string()});
    fs::remove(picture);
}

// A sphere of `rings` by `segments` faces, quads but for the triangles at the poles.
void writeSphere(const fs::path &file, int rings, int segments) {
    std::ofstream obj(file);
    obj << "v 0 1 0\n";
    for (int i = 1; i < rings; ++i) {
        const double t = std::numbers::pi * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double p = 2 * std::numbers::pi * j / segments;
            obj << "v " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' ' << std::sin(t) * std::sin(p) << '\n';
        }
    }
    obj << "v 0 -1 0\n";
    auto at = [&](int ring, int j) { return 2 + (ring - 1) * segments + j % segments; };
    const int south = 2 + (rings - 1) * segments;
    for (int j = 0; j < segments; ++j) obj << "f 1 " << at(1, j + 1) << ' ' << at(1, j) << '\n';
    for (int i = 1; i + 1 < rings; ++i)
        for (int j = 0; j < segments; ++j)
            obj << "f " << at(i, j) << ' ' << at(i, j + 1) << ' ' << at(i + 1, j + 1) << ' ' << at(i + 1, j) << '\n';
    for (int j = 0; j < segments; ++j) obj << "f " << south << ' ' << at(rings - 1, j) << ' ' << at(rings - 1, j + 1) << '\n';
}

}  // namespace

// Every file of the corpus, rendered; those refused are refused alike by the other
// commands that read a model, which take turns over the files.
TEST(BadInput, ModelFilesGetTheirErrorOrASaneRender) {
    ASSERT_TRUE(fs::is_directory(kCorpus)) << kCorpus;
    const std::string dropped = "faces without area";
    const std::string droppedOne = "1 face without area";
    const std::string noPolygons = "holds no polygons";
    const std::string notFinite = "not finite numbers";
    const std::string cutShort = "the file ends before";
    const std::string noVertex = "names a vertex";
    const std::string unreadable = "not a model file the importer can read";
    const struct {
        const char *file;
        Outcome outcome;
    } cases[] = {
        // Nothing in it, or nothing to paint.
        {"empty.obj", {1, "file is empty"}},
        {"empty.stl", {1, "file is empty"}},
        {"comments_only.obj", {1, noPolygons}},
        {"points_only.obj", {1, noPolygons}},
        {"lines_only.obj", {1, noPolygons}},
        {"face_0.obj", {1, noPolygons}},
        {"face_1.obj", {1, noPolygons}},
        {"face_2.obj", {1, noPolygons}},
        {"face_2.off", {1, noPolygons}},
        {"binary_header_only.stl", {1, "no facets"}},
        // Coordinates that are not numbers, or that single precision cannot hold apart.
        {"nan.obj", {1, notFinite}},
        {"inf.obj", {1, notFinite}},
        {"beyond_float.obj", {1, notFinite}},
        {"nan.stl", {1, notFinite}},
        {"binary_nan.ply", {1, notFinite}},
        {"binary_inf.stl", {1, notFinite}},
        {"huge_offset.obj", {1, "no extent"}},
        // Corners that name vertices the file does not have.
        {"index_past_end.obj", {1, "index out of range"}},
        {"index_negative.obj", {1, "index out of range"}},
        {"index_zero.obj", {1, "Invalid face index"}},
        {"index_past_end.ply", {1, noVertex}},
        {"index_negative.ply", {1, noVertex}},
        {"index_past_end.off", {1, "face 3 names vertex 8, but the file has vertices 0 to 3 only"}},
        // Cut short, or claiming more than the file holds.
        {"truncated_header.ply", {1, "no end_header"}},
        {"truncated_data.ply", {1, cutShort + " the records its header claims (vertex 4, face 4)"}},
        {"binary_truncated.ply", {1, cutShort}},
        {"binary_overclaim.ply", {1, cutShort + " the records its header claims (vertex 40, face 40)"}},
        {"binary_huge_count.ply", {1, cutShort}},
        {"truncated_header.off", {1, "the file is cut short"}},
        {"truncated.off", {1, cutShort + " the 4 vertices and 4 faces"}},
        {"huge_count.off", {1, cutShort + " the 2000000000 vertices"}},
        {"negative_count.off", {1, "no valid vertices"}},
        {"truncated.stl", {1, "cut short or broken"}},
        {"binary_overclaim.stl", {1, "claims 1000 triangles, but the file holds 2"}},
        {"binary_huge_count.stl", {1, "claims 4294967295 triangles, but the file holds 1"}},
        {"too_short.stl", {1, "too short for a binary STL file"}},
        {"truncated.3ds", {1, "Chunk is too large"}},
        {"truncated.gltf", {1, unreadable}},
        // Not what the name says.
        {"wrong_magic.ply", {1, "magic number"}},
        {"wrong_magic.off", {1, "Header is invalid"}},
        {"wrong_magic.glb", {1, unreadable}},
        {"wrong_magic.3ds", {1, "No faces loaded"}},
        {"binary_noise.obj", {1, noPolygons}},
        {"binary_noise.ply", {1, "magic number"}},
        // Drawn after a fix-up, or as they are.
        {"truncated.obj", {0, droppedOne}},
        {"face_0.ply", {0, droppedOne}},
        {"degenerate_mixed.obj", {0, "4 " + dropped}},
        {"nonconvex.obj", {0, "1 concave or bent face cut into triangles"}},
        {"polygon_200.obj", {0, "1 face of over 7 vertices cut into convex parts"}},
        {"huge_1e30.obj", {0, "", 0}},
    };
    Scratch s;
    const OutputFolder out(s.dir);
    const fs::path picture = out.dir / "frame.png";
    std::set<std::string> covered;
    for (const auto &c : cases) {
        const fs::path model = kCorpus / c.file;
        covered.insert(c.file);
        ASSERT_TRUE(fs::is_regular_file(model)) << model;
        const bool fails = c.outcome.status != 0;
        const std::string size = " --size 96x72";
        expectOutcome("render " + quoted(model) + " -o " + quoted(fails ? out.kept : picture) + size, c.outcome, out,
                      picture, 96, 72);
        if (!fails) continue;
        const std::string other[] = {"info " + quoted(model),
                                     "turntable " + quoted(model) + " -o " + quoted(out.kept) + size,
                                     "export " + quoted(model) + " -o " + quoted(out.kept) + size,
                                     "audit " + quoted(model) + size,
                                     "view " + quoted(model) + size};
        expectOutcome(other[covered.size() % 5], c.outcome, out, picture, 96, 72);
    }
    for (const auto &e : fs::directory_iterator(kCorpus))
        EXPECT_TRUE(covered.count(e.path().filename().string())) << "no expected outcome for " << e.path();
}

// `info` counts the faces the file held, those dropped on reading for want of corners
// among them.
TEST(BadInput, InfoCountsEveryFaceOfTheFile) {
    const struct {
        const char *file, *held, *dropped;
    } cases[] = {
        {"degenerate_mixed.obj", "5 vertices, 8 faces", "4 without area dropped"},
        {"face_0.ply", "4 vertices, 4 faces", "1 without area dropped"},
        {"truncated.obj", "4 vertices, 4 faces", "1 without area dropped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun r = runVoxira("info " + quoted(kCorpus / c.file), kSeconds);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("file:      ") + c.held), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.dropped), std::string::npos) << r.out;
    }
}

// Models that cannot be committed: a folder, a pipe (whose opening would wait for a
// writer), a file that is not there or cannot be read, and more polygons than the
// orderings take, given at once to the simplifier.
TEST(BadInput, ModelsMadeAtTestTime) {
    Scratch s;
    const OutputFolder out(s.dir);
    const fs::path in = s.dir / "in";
    fs::create_directories(in / "folder.obj");
    ASSERT_EQ(::mkfifo((in / "pipe.obj").c_str(), 0600), 0);
    std::ofstream(in / "locked.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    fs::permissions(in / "locked.obj", fs::perms::none);
    writeSphere(in / "many.obj", 200, 400);  // 79,200 quads and 800 triangles

    const fs::path picture = out.dir / "frame.png";
    const struct {
        const char *model, *order;
        Outcome outcome;
    } cases[] = {
        {"folder.obj", "depth", {1, "is a directory"}},
        {"pipe.obj", "depth", {1, "not a regular file"}},
        {"missing.obj", "depth", {1, "no such file"}},
        {"locked.obj", "depth", {1, "Permission denied"}},
        // The slivers at the poles are left out first, on a line of their own.
        {"many.obj", "depth", {0, "simplified from 79952 to", 2}},
        {"many.obj", "bsp", {0, "to fit the bsp ordering", 2}},
    };
    for (const auto &c : cases) {
        // Root reads any file whatever its permissions.
        if (std::string(c.model) == "locked.obj" && ::geteuid() == 0) continue;
        const bool fails = c.outcome.status != 0;
        expectOutcome("render " + quoted(in / c.model) + " -o " + quoted(fails ? out.kept : picture) +
                          " --size 96x72 --order " + c.order,
                      c.outcome, out, picture, 96, 72);
    }
}

// Options that cannot be used, under every command that takes them: one line naming
// the option (status 2) before any work, and the file at the output path unchanged.
TEST(BadInput, OptionsOutOfRangeAreRefused) {
    Scratch s;
    const OutputFolder out(s.dir);
    const std::string kept = quoted(out.kept);
    struct Refusal {
        std::string options, says;
    };
    // The picture, its projection and its look, as every drawing command takes them.
    const std::vector<Refusal> projection = {
        {"--size 0x0", "picture size"},
        {"--size 1x1", "picture size"},
        {"--size=-5x10", "picture size"},
        {"--size -5x10", "picture size"},
        {"--size 100000x100000", "picture size"},
        {"--size 16x4000", "differ by a factor"},
        {"--size 99999999999x5", "--size"},
        {"--size big", "--size"},
        {"--size 64x", "--size"},
        {"--size 64x48x2", "--size"},
        {"--zoom 0", "zoom"},
        {"--zoom=-1", "zoom"},
        {"--zoom nan", "zoom"},
        {"--zoom inf", "zoom"},
        {"--zoom 5.5", "zoom"},
        {"--zoom much", "--zoom"},
    };
    const std::vector<Refusal> look = {
        {"--shading glossy", "--shading"},
        {"--order random", "--order"},
        {"--background grey", "--background"},
        {"--angles nan,0,0", "angles"},
        {"--angles 0,inf,0", "angles"},
        {"--angles 1,2", "--angles"},
        {"--angles a,b,c", "--angles"},
        {"--light 0,0,0", "light"},
        {"--light nan,1,1", "light"},
        {"--light 1,-inf,1", "light"},
    };
    const std::vector<Refusal> turntable = {
        {"--frames 0", "--frames"},       {"--frames -3", "--frames"}, {"--frames 3601", "--frames"},
        {"--frames 99999999999", "--frames"}, {"--frames x", "--frames"}, {"--delay 0", "--delay"},
        {"--delay 1001", "--delay"},
    };
    const std::vector<Refusal> audit = {{"--orders depth,foo", "--orders"}, {"--shading phong", "--shading"}};
    const std::vector<Refusal> commands = {
        {"", "a command is required"}, {"paint -o " + kept, "unknown command 'paint'"}, {"render", "--output"}, {"render -o", "--output"},
        {"demo --out " + kept, "Not a directory"},
    };
    const struct {
        std::string command;
        std::vector<const std::vector<Refusal> *> sets;
    } uses[] = {
        {"render -o " + kept, {&projection, &look}},
        {"turntable -o " + kept, {&projection, &look, &turntable}},
        {"export -o " + kept, {&projection, &look}},
        // The window would open only after the options are read.
        {"view", {&projection, &look}},
        {"audit", {&projection, &audit}},
        {"", {&commands}},
    };
    for (const auto &use : uses)
        for (const auto *set : use.sets)
            for (const Refusal &r : *set) {
                const int status = r.says == "Not a directory" ? 1 : 2;
                expectOutcome(use.command + " " + r.options, {status, r.says}, out, out.kept, 0, 0);
            }
}

// An output that cannot be made is refused before the work, one line and nothing left;
// a turntable that would have failed at its end shows no progress first.
TEST(BadInput, OutputsThatCannotBeMade) {
    Scratch s;
    const OutputFolder out(s.dir);
    const struct {
        std::string command, option;
        fs::path output;
        std::string says;
    } cases[] = {
        {"render", "-o", out.dir / "missing" / "frame.png", "No such file or directory"},
        {"render", "-o", out.dir, "Is a directory"},
        {"render", "-o", out.kept / "frame.png", "Not a directory"},
        {"turntable --frames 2", "-o", out.dir / "missing" / "spin.gif", "No such file or directory"},
        {"turntable --frames 2", "-o", out.dir, "Is a directory"},
        {"export", "-o", out.dir / "missing" / "scene.json", "No such file or directory"},
        {"export", "-o", out.dir, "Is a directory"},
        {"audit", "--heatmap", out.dir / "missing" / "heat.png", "No such file or directory"},
    };
    for (const auto &c : cases)
        expectOutcome(c.command + " --size 64x48 " + c.option + " " + quoted(c.output),
                      {1, c.says}, out, out.kept, 0, 0);
    // An output named by its folder would have been written beside that folder.
    for (const auto &e : fs::directory_iterator(s.dir)) EXPECT_EQ(e.path(), out.dir);
}

// The picture replaces its target on success: a target that is the model itself, however
// it is spelled, is refused before anything is read or written.
TEST(BadInput, TheModelIsNeverItsOwnOutput) {
    Scratch s;
    const fs::path model = s.dir / "ball.obj";
    writeSphere(model, 6, 8);
    const std::string before = slurp(model);
    const fs::path aliases[] = {model, s.dir / "." / "ball.obj", s.dir / "out" / ".." / "ball.obj"};
    fs::create_directories(s.dir / "out");
    for (const fs::path &alias : aliases)
        for (const std::string command : {"render -o", "turntable --frames 2 -o", "export -o", "audit --heatmap"}) {
            SCOPED_TRACE(command + " " + alias.string());
            const ProgramRun r = runVoxira(command.substr(0, command.find(' ')) + " " + quoted(model) +
                                               command.substr(command.find(' ')) + " " + quoted(alias) +
                                               " --size 64x48",
                                           kSeconds);
            expectRefused(r, 2);
            EXPECT_NE(r.err.find("is the model being read"), std::string::npos) << r.err;
            EXPECT_EQ(slurp(model), before);
        }
}

// A light far from the unit sphere points where it points: huge parts are not measured
// as an endless vector and put out, tiny ones are not taken for none.
TEST(BadInput, LightsOfAnyLengthKeepTheirDirection) {
    Scratch s;
    const fs::path unit = s.dir / "unit.png", huge = s.dir / "huge.png", tiny = s.dir / "tiny.png";
    const std::string common = " --size 96x72 --shading lambert";
    ASSERT_EQ(runVoxira("render -o " + quoted(unit) + common + " --light 1,1,0", kSeconds).status, 0);
    const ProgramRun big = runVoxira("render -o " + quoted(huge) + common + " --light 1e308,1e308,0", kSeconds);
    const ProgramRun small = runVoxira("render -o " + quoted(tiny) + common + " --light 1e-300,1e-300,0", kSeconds);
    ASSERT_EQ(big.status, 0) << big.err;
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(slurp(huge), slurp(unit));
    EXPECT_EQ(slurp(tiny), slurp(unit));
}
