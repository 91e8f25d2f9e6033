// cli_test.cpp: the voxira program end to end: what a person running it sees for good
// input, and every OBJ, PLY, STL and OFF model of the importer's test set (bad input is
// bad_input_test.cpp's).
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace voxira::test;

namespace {

bool isPng(const fs::path &p, int w, int h) {
    int pw = 0, ph = 0;
    return pngSize(p, pw, ph) && pw == w && ph == h;
}

}  // namespace

TEST(Cli, RendersTheBuiltInSceneInEveryModeAndOrder) {
    Scratch s;
    const char *modes[] = {"none", "lambert", "gouraud", "phong"};
    const char *orders[] = {"depth", "hidden", "bsp", "bsp-insert"};
    for (int i = 0; i < 4; ++i) {
        const fs::path out = s.dir / (std::string(orders[i]) + ".png");
        const ProgramRun r = runVoxira("render -o " + quoted(out) + " --size 160x120 --shading " + modes[i] +
                                       " --order " + orders[i] +
                                       (i % 2 ? " --perspective --outline" : " --grid --background white"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(isPng(out, 160, 120)) << out;
    }
}

// Progress is for a person at a terminal: none into a file.
TEST(Cli, TurntableWritesAnAnimationWithoutProgressIntoAFile) {
    Scratch s;
    const fs::path out = s.dir / "spin.gif";
    const ProgramRun r = runVoxira("turntable -o " + quoted(out) + " --frames 4 --size 96x72 --order bsp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ifstream in(out, std::ios::binary);
    char magic[6] = {};
    in.read(magic, 6);
    EXPECT_EQ(std::string(magic, 6), "GIF89a");
}

TEST(Cli, InfoDescribesTheModelAndItsLimits) {
    const ProgramRun r = runVoxira("info");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *expected : {"polygons", "vertices", "bounds", "bsp", "hidden", "depth", "fits"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << " in\n" << r.out;
}

// A real model file through every shading mode and ordering.
TEST(Cli, RendersAModelFileInEveryModeAndOrder) {
    const fs::path model = "/usr/share/assimp/models/OBJ/spider.obj";
    if (!fs::exists(model)) GTEST_SKIP() << "assimp-testmodels is not installed";
    Scratch s;
    for (const char *order : {"depth", "hidden", "bsp", "bsp-insert"})
        for (const char *mode : {"none", "lambert", "gouraud", "phong"}) {
            const fs::path out = s.dir / (std::string(order) + "-" + mode + ".png");
            const ProgramRun r = runVoxira("render " + quoted(model) + " -o " + quoted(out) +
                                           " --size 120x90 --shading " + mode + " --order " + order);
            EXPECT_EQ(r.status, 0) << order << " " << mode << ": " << r.err;
            EXPECT_TRUE(isPng(out, 120, 90)) << out;
        }
}

// ---- The importer's test models -----------------------------------------------------

namespace {

const fs::path kModels = "/usr/share/assimp/models";

// Every model of one format renders, or is refused with the error line; none crashes.
// The modes and orderings rotate over the files so that each is met.
void renderEveryModel(const std::string &folder, const std::vector<std::string> &extensions) {
    if (!fs::exists(kModels / folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
    Scratch s;
    const char *modes[] = {"none", "lambert", "gouraud", "phong"};
    const char *orders[] = {"depth", "hidden", "bsp", "bsp-insert"};
    int n = 0, rendered = 0;
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(kModels / folder)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const fs::path out = s.dir / "frame.png";
        fs::remove(out);
        const std::string args = "render " + quoted(file) + " -o " + quoted(out) + " --size 128x96 --shading " +
                                 modes[n % 4] + " --order " + orders[(n / 4 + n) % 4];
        ++n;
        const ProgramRun r = runVoxira(args);
        ASSERT_LT(r.status, 128) << "crashed: " << args;
        if (r.status == 0) {
            ++rendered;
            EXPECT_TRUE(isPng(out, 128, 96));
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_FALSE(fs::exists(out));
            const std::string line = r.err.substr(r.err.rfind("voxira: error: "));
            EXPECT_EQ(lines(line), 1) << r.err;
            EXPECT_NE(line.find(file.string()), std::string::npos) << r.err;
        }
    }
    EXPECT_GT(rendered, 0);
}

}  // namespace

TEST(TestModels, Obj) { renderEveryModel("OBJ", {".obj"}); }
TEST(TestModels, Ply) { renderEveryModel("PLY", {".ply"}); }
// The folders also hold a file without an extension, to be recognised by its contents.
TEST(TestModels, Stl) { renderEveryModel("STL", {".stl", ""}); }
TEST(TestModels, Off) { renderEveryModel("OFF", {".off", ""}); }
