// batch_test.cpp: several models in one call, and a model read from standard input.
#include "host/model_input.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace voxira::test;

namespace {

// Found beside this source file through the path the compiler was given, so the source tree must
// still be in place when the tests run.
const fs::path kBadModels = fs::path(__FILE__).parent_path() / "bad_models";

// Two small good models and a broken one, in the scratch folder.
struct Models {
    fs::path cube, tetra, broken;
    explicit Models(const fs::path &dir)
        : cube(dir / "cube.obj"), tetra(dir / "tetra.off"), broken(dir / "broken.obj") {
        // Each unnamed stream closes at the end of its statement, so the files are complete on
        // disk before a test starts the program.
        std::ofstream(cube) << "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                               "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
        std::ofstream(tetra) << "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
        // copy_file throws if the target exists, so a folder can take only one Models.
        fs::copy_file(kBadModels / "index_past_end.obj", broken);
    }
};

// Lists every entry, folders included, so a stray file fails the comparison. Directory order is
// unspecified, hence the sort.
std::vector<std::string> pictures(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// One broken model among good ones: it is reported, the others are written, and the
// status says that one failed.
TEST(Batch, ABrokenModelDoesNotStopTheOthers) {
    Scratch s;
    const Models m(s.dir);
    fs::create_directory(s.dir / "out");
    // The broken model stands between the good ones, so tetra.png can appear only if the run went
    // on after the failure. The slash after the quoted folder asks for one picture per model,
    // named after it: cube.obj gives cube.png.
    ProgramRun r = runVoxira("render " + quoted(m.cube) + " " + quoted(m.broken) + " " + quoted(m.tetra) + " -o " +
                             quoted(s.dir / "out") + "/ --size 64x48");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    // rfind from position 0 matches only at the start, so the line must open with the path of the
    // model that failed.
    EXPECT_EQ(r.err.rfind("voxira: error: " + m.broken.string() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(pictures(s.dir / "out"), (std::vector<std::string>{"cube.png", "tetra.png"}));

    fs::create_directory(s.dir / "spins");
    // Here the broken model comes first, and the pattern supplies the names: {name} becomes cube,
    // giving cube-turn.gif.
    r = runVoxira("turntable --frames 2 " + quoted(m.broken) + " " + quoted(m.cube) + " -o " +
                  quoted(s.dir / "spins" / "{name}-turn.gif") + " --size 64x48");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(pictures(s.dir / "spins"), std::vector<std::string>{"cube-turn.gif"});

    r = runVoxira("info " + quoted(m.cube) + " " + quoted(m.broken) + " " + quoted(m.tetra));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("model:     " + m.cube.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("model:     " + m.tetra.string()), std::string::npos) << r.out;
}

// Outputs for several models must be told apart, and are checked before any work.
TEST(Batch, OutputsThatCannotHoldSeveralModelsAreRefused) {
    Scratch s;
    const Models m(s.dir);
    fs::create_directory(s.dir / "a");
    fs::copy_file(m.cube, s.dir / "a" / "cube.obj");
    const std::string two = quoted(m.cube) + " " + quoted(m.tetra);
    // The first two cases offer a single output for two models. In the third, cube.obj and
    // a/cube.obj would both become cube.png. The fourth asks for standard input twice, though it
    // can be read through only once.
    const struct {
        std::string args, says;
    } cases[] = {
        {"render " + two + " -o " + quoted(s.dir / "one.png"), "{name}"},
        {"render " + two + " -o -", "{name}"},
        {"render " + quoted(m.cube) + " " + quoted(s.dir / "a" / "cube.obj") + " -o " + quoted(s.dir) + "/",
         "two models"},
        {"render - - -o " + quoted(s.dir) + "/", "only once"},
        {"render " + two + " -o " + quoted(s.dir / "missing") + "/", "No such file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = runVoxira(c.args + " --size 64x48 <" + quoted(m.tetra));
        // The next call is handed the run's own status, so this line is what rules out a success;
        // which failing status it is stays open.
        EXPECT_GE(r.status, 1);
        expectRefused(r, r.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Some cases name this folder itself as the output, so a picture written before the refusal
    // would show up here.
    EXPECT_EQ(pictures(s.dir), (std::vector<std::string>{"a", "broken.obj", "cube.obj", "tetra.off"}));
}

// A model piped in is read from a private copy, named by its content or by
// --input-format, and the copy is gone afterwards.
TEST(Batch, StandardInputIsAModel) {
    Scratch s;
    const Models m(s.dir);
    fs::create_directory(s.dir / "tmp");
    const std::string env = "TMPDIR=" + quoted(s.dir / "tmp") + " ";
    const struct {
        std::string input, options;
        int status;
        std::string says;
    } cases[] = {
        {quoted(m.cube), "", 0, ""},
        {quoted(m.tetra), "", 0, ""},
        {quoted(m.tetra), " --input-format OFF", 0, ""},
        {quoted(kBadModels / "binary_noise.ply"), "", 1, "--input-format"},
        {quoted(m.broken), "", 1, "standard input: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input + c.options);
        const fs::path out = s.dir / "frame.png";
        // TMPDIR points this run at an empty folder, where a leftover copy can be seen.
        const ProgramRun r =
            runShell(env + "$VOXIRA render - -o " + quoted(out) + " --size 64x48" + c.options + " <" + c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            int w = 0, h = 0;
            EXPECT_TRUE(pngSize(out, w, h));
        } else {
            expectRefused(r, c.status);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(out));
        }
        // Removed so that a later case cannot pass on this one's picture; removing a file that is
        // not there is no error.
        fs::remove(out);
        EXPECT_TRUE(fs::is_empty(s.dir / "tmp")) << "the private copy was left behind";
    }
    const ProgramRun r = runShell(env + "cat " + quoted(m.cube) + " | $VOXIRA info - --json");
    EXPECT_EQ(r.status, 0) << r.err;
    // The report names the source, not the path of the temporary copy.
    EXPECT_NE(r.out.find("\"model\": \"standard input\""), std::string::npos) << r.out;
}

// The content names the format where standard input has no name.
TEST(Batch, FormatsAreToldByContent) {
    std::string binaryStl(84, '\0');
    // Byte 80 is the low byte of the little-endian triangle count that follows the 80-byte header.
    // The count must agree with the file size: 84 + 2 * 50 = 184 bytes is accepted as STL, 185 is
    // not.
    binaryStl[80] = 2;  // two triangles of 50 bytes each
    // The length is passed because a plain literal would end at its first zero byte. The last four
    // bytes, low byte first, give 16, the size used in the case below.
    const std::string threeDs("\x4d\x4d\x10\x00\x00\x00", 6);
    const struct {
        std::string head;
        std::uintmax_t size;
        const char *format;
    } cases[] = {
        {"ply\nformat ascii 1.0\n", 100, "ply"},
        {"OFF\n3 1 0\n", 40, "off"},
        {"solid cube\n  facet normal 0 0 1\n", 300, "stl"},
        {"solid of a different kind\n", 300, ""},
        {binaryStl, 84 + 2 * 50, "stl"},
        {binaryStl, 84 + 2 * 50 + 1, ""},
        {"glTF\x02\0\0\0", 1000, "glb"},
        {" {\"asset\": {\"version\": \"2.0\"}}", 40, "gltf"},
        {threeDs, 16, "3ds"},
        {"# a comment\nmtllib m.mtl\nv 0 0 0\nf 1 2 3\n", 60, "obj"},
        {"hello world\n", 12, ""},
        {"", 0, ""},
    };
    // Only the opening bytes and the total size go in, so no files are needed; an empty result
    // means the format was not recognised.
    for (const auto &c : cases) EXPECT_EQ(voxira::host::sniffModelFormat(c.head, c.size), c.format) << c.head;
}
