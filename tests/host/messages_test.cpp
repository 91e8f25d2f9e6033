// messages_test.cpp: what the program says: unknown commands and options named with a
// suggestion, values in any case, each command's own help, quiet and verbose, progress
// on a terminal only, no display for the viewer, and the JSON reports parsed.
#include "support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace voxira::test;
using nlohmann::json;

namespace {

// Built from the path the compiler saw for this source file, so the models are read from the
// source tree, which must still be there when the tests run.
const fs::path kBadModels = fs::path(__FILE__).parent_path() / "bad_models";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Messages, UnknownWordsAreNamedWithTheNearestKnownOne) {
    const struct {
        // The expected text is matched as a part of standard error, so the message may go on after
        // it. Empty args run the program with no command at all.
        std::string args, says;
    } cases[] = {
        {"bogus", "unknown command 'bogus'"},
        {"rendr -o x.png", "did you mean 'render'?"},
        {"render --shadng phong -o x.png", "unknown option '--shadng' for render; did you mean '--shading'?"},
        {"audit --oders depth", "did you mean '--orders'?"},
        {"", "a command is required: render, turntable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = runVoxira(c.args);
        // A mistake on the command line is expected to give status 2; failures met while running,
        // such as a bad model or no display, are expected to give 1 in the tests below.
        expectRefused(r, 2);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
    }
}

TEST(Messages, ValuesInAnyCaseAndBoundsStated) {
    Scratch s;
    ProgramRun r = runVoxira("render -o " + quoted(s.dir / "f.png") +
                             " --size 64x48 --shading Phong --order BSP-Insert --background WHITE");
    EXPECT_EQ(r.status, 0) << r.err;
    r = runVoxira("audit --orders Depth,HIDDEN --size 64x48");
    EXPECT_EQ(r.status, 0) << r.err;
    // The limit depends on the picture size: 3 is just over the 2.92 allowed at 4096x3000, and the
    // message has to state both the limit and the size.
    r = runVoxira("render -o " + quoted(s.dir / "g.png") + " --size 4096x3000 --zoom 3");
    expectRefused(r, 2);
    EXPECT_TRUE(has(r.err, "at most 2.92 at 4096x3000")) << r.err;
}

// Each command's help shows its own examples, not those of render.
TEST(Messages, EachCommandsHelpHasItsOwnExamples) {
    for (const char *command : {"render", "turntable", "info", "demo", "export", "formats", "view", "audit"}) {
        SCOPED_TRACE(command);
        const ProgramRun r = runVoxira(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0) << r.err;
        // If the help has no "Example", find gives npos and substr would throw. Capping it at the
        // text's size gives an empty string instead, so the next check fails and prints the help.
        const std::string examples = r.out.substr(std::min(r.out.find("Example"), r.out.size()));
        EXPECT_TRUE(has(examples, std::string("voxira ") + command)) << r.out;
        if (std::string(command) != "render") {
            EXPECT_FALSE(has(examples, "voxira render")) << r.out;
        }
    }
}

// Notes go with -q, -v says what was written, and both work after the command too.
TEST(Messages, QuietAndVerbose) {
    Scratch s;
    const std::string model = quoted(kBadModels / "nonconvex.obj"), out = quoted(s.dir / "f.png");
    ProgramRun r = runVoxira("render " + model + " -o " + out + " --size 64x48");
    ASSERT_EQ(r.status, 0) << r.err;
    // This model draws exactly one note, which makes the empty standard error under -q below
    // meaningful.
    EXPECT_EQ(lines(r.err), 1) << r.err;
    r = runVoxira("render " + model + " -o " + out + " --size 64x48 -q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = runVoxira("--verbose render " + model + " -o " + out + " --size 64x48");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "wrote " + (s.dir / "f.png").string())) << r.err;
    // Quiet drops notes, not failures: a model that cannot be used must still be refused with
    // status 1.
    r = runVoxira("-q render " + quoted(kBadModels / "nan.obj") + " -o " + out);
    expectRefused(r, 1);
}

// On a terminal the progress line is drawn and rubbed out; into a file there is none.
TEST(Messages, ProgressOnATerminalOnly) {
    Scratch s;
    const std::string spin = "turntable --frames 4 --size 64x48 -o " + quoted(s.dir / "spin.gif");
    // script runs the program on a pseudo-terminal and, with -e, passes on its exit status. What
    // the program writes to that terminal comes back on script's standard output, so r.out is
    // searched rather than r.err.
    ProgramRun r = runShell("script -qec \"$VOXIRA " + spin + "\" " + quoted(s.dir / "typescript"));
    // 127 is the shell's status for a command it cannot find.
    if (r.status == 127) GTEST_SKIP() << "script(1) is not installed";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "4/4 frames")) << r.out;
    // The carriage return goes to the start of the line and ESC [K clears to its end, which is how
    // the progress line is removed.
    EXPECT_TRUE(has(r.out, "\r\033[K")) << r.out;
    r = runShell("script -qec \"$VOXIRA -q " + spin + "\" " + quoted(s.dir / "typescript"));
    EXPECT_FALSE(has(r.out, "frames")) << r.out;
    r = runVoxira(spin);
    EXPECT_EQ(r.err, "");
}

// Without a display the viewer says so in the program's own form, at once.
TEST(Messages, ViewWithoutADisplayFailsAtOnce) {
    // SDL_VIDEODRIVER is unset too, because it could select a driver that needs no display. The 10
    // limits the run, and a status of -1 is taken below to mean the limit was reached.
    const ProgramRun r = runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $VOXIRA view", 10);
    ASSERT_NE(r.status, -1) << "the viewer kept running without a display";
    expectRefused(r, 1);
    EXPECT_TRUE(has(r.err, "no window can be opened")) << r.err;
}

TEST(Json, InfoAsRecords) {
    const ProgramRun r = runVoxira("info --json");
    ASSERT_EQ(r.status, 0) << r.err;
    // Since j is const, operator[] cannot add a missing key, so every key read below has to be in
    // the report, even where its value is null.
    const json j = json::parse(r.out);
    const ProgramRun text = runVoxira("info");
    EXPECT_EQ(j["model"], "default scene");
    // Ties the two forms of the report together: if the JSON says 120, the plain text must contain
    // "120 polygons".
    EXPECT_TRUE(has(text.out, std::to_string(j["prepared"]["polygons"].get<int>()) + " polygons"));
    EXPECT_GT(j["file"]["faces"].get<int>(), 0);
    EXPECT_EQ(j["bounds"]["min"].size(), 3u);
    EXPECT_LE(j["bounds"]["min"][0].get<double>(), j["bounds"]["max"][0].get<double>());
    EXPECT_EQ(j["fixUps"]["simplifiedFrom"], nullptr);
    // Asserted first, because the loop below would pass without checking anything on an empty
    // list.
    ASSERT_EQ(j["limits"].size(), 4u);
    for (const json &l : j["limits"]) {
        EXPECT_TRUE(l["fits"].get<bool>()) << l;
        const bool tree = l["order"] == "bsp" || l["order"] == "bsp-insert";
        // Checks both directions: the two bsp orders must give a number, and the other orders must
        // not.
        EXPECT_EQ(l["treePolygons"].is_number(), tree) << l;
    }
    // Several models: an array of the same records.
    const ProgramRun two = runVoxira("info " + quoted(kBadModels / "nonconvex.obj") + " " +
                                     quoted(kBadModels / "polygon_200.obj") + " --json");
    ASSERT_EQ(two.status, 0) << two.err;
    const json both = json::parse(two.out);
    ASSERT_TRUE(both.is_array());
    ASSERT_EQ(both.size(), 2u);
    // Records follow the order of the arguments, so both[0] is nonconvex.obj and both[1] is
    // polygon_200.obj.
    EXPECT_GT(both[0]["fixUps"]["triangulated"].get<int>(), 0);
    // The sum accepts either way of breaking up the large polygon, so the test does not depend on
    // which one is chosen.
    EXPECT_GT(both[1]["fixUps"]["split"].get<int>() + both[1]["fixUps"]["triangulated"].get<int>(), 0);
}

TEST(Json, AuditAsRecords) {
    Scratch s;
    const fs::path heat = s.dir / "heat.png";
    const ProgramRun r = runVoxira("audit --orders depth,bsp --size 64x48 --json --heatmap " + quoted(heat), 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["size"], json::array({64, 48}));
    EXPECT_EQ(j["projection"], "parallel");
    EXPECT_EQ(j["heatmap"], heat.string());
    ASSERT_EQ(j["views"].size(), 10u);
    ASSERT_EQ(j["orderings"].size(), 2u);
    EXPECT_EQ(j["orderings"][0]["order"], "depth");
    EXPECT_EQ(j["orderings"][0]["treePolygons"], nullptr);
    // Cutting a polygon by a plane adds pieces and removes none, so the tree can hold more
    // polygons than went in but not fewer.
    EXPECT_GE(j["orderings"][1]["treePolygons"].get<int>(), j["orderings"][1]["polygons"].get<int>());
    for (const json &o : j["orderings"]) {
        ASSERT_EQ(o["frames"].size(), 10u);
        // Each ordering's totals must equal the sums over its ten frames: frames covering 300 and
        // 200 would add 500 to the total.
        long covered = 0, wrong = 0;
        for (const json &f : o["frames"]) {
            covered += f["covered"].get<long>();
            wrong += f["wrong"].get<long>();
        }
        EXPECT_EQ(covered, o["covered"].get<long>());
        EXPECT_EQ(wrong, o["wrong"].get<long>());
        // Without this, a report of nothing but zeros would satisfy the other sum checks.
        EXPECT_GT(covered, 0);
        EXPECT_LE(wrong, covered);
    }
    int w = 0, h = 0;
    EXPECT_TRUE(pngSize(heat, w, h));
}
