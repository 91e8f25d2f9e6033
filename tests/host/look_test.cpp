// look_test.cpp: the pictures a person expects of a model: framed, upright, from a
// camera that keeps its height, in the file's own colours, lit on both sides, on any
// background, and smooth when asked.
#include "host/camera.h"
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/image/png.h"
#include "host/session.h"
#include "host/texture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace voxira::host;
using namespace voxira::test;
using voxira::image::Rgb;

namespace {

const fs::path kModels = "/usr/share/assimp/models";

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// `voxira ARGS -o FILE` and the picture it wrote.
Picture rendered(const Scratch &s, const std::string &args) {
    const fs::path out = s.dir / "frame.png";
    fs::remove(out);
    const ProgramRun r = runVoxira("render " + args + " -o " + quoted(out));
    EXPECT_EQ(r.status, 0) << args << "\n" << r.err;
    Picture p;
    p.rgb = readRgb(out, p.width, p.height);
    return p;
}

// The box of the pixels that are not the background (the top-left pixel's colour).
struct Covered {
    int left = 0, right = -1, top = 0, bottom = -1;
    long pixels = 0;
};
Covered coverage(const Picture &p) {
    Covered c{p.width, -1, p.height, -1, 0};
    const Rgb background = p.at(0, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (!same(p.at(x, y), background)) {
                c.left = std::min(c.left, x), c.right = std::max(c.right, x);
                c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
                ++c.pixels;
            }
    return c;
}

bool haveModels() { return fs::exists(kModels / "PLY/Wuson.ply"); }

}  // namespace

// The turns as one rotation and back, through the awkward places: past a half turn,
// negative, and straight down where the x and z turns become one.
TEST(Look, TurnsComposeAndDecompose) {
    const Vec3 cases[] = {{20, 30, 0}, {-70, 30, 10}, {170, -120, 45}, {35, 89, -10}, {90, 90, 0}, {0, -90, 30}};
    for (const Vec3 &a : cases) {
        const Turn t = turnOf(a), back = turnOf(anglesOf(t));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.m[i][j], t.m[i][j], 1e-9) << a.x << "," << a.y << "," << a.z;
    }
}

// Every frame of a turntable sees the model's up axis at the same angle, tilted the same
// way (the camera never swings below the model), and the model's front comes round.
TEST(Look, TurntableKeepsTheCameraHeight) {
    for (double elevation : {20.0, -35.0, 90.0}) {
        const std::vector<Vec3> path = turntablePath({elevation, 30}, 36);
        for (std::size_t i = 0; i < path.size(); ++i) {
            const Turn t = turnOf(path[i]);
            // Model +y in the view: (m01, m11, m21); y up, z away from the viewer.
            EXPECT_NEAR(t.m[1][1], std::cos(elevation * M_PI / 180), 1e-9) << i;
            EXPECT_NEAR(t.m[2][1], -std::sin(elevation * M_PI / 180), 1e-9) << i;
        }
    }
    // The old wobble: frame 18 of 36 must not be the model seen from below.
    const Turn half = turnOf(turntableAngles({20, 30}, 18, 36));
    EXPECT_LT(half.m[2][1], 0);
}

// Each turntable frame is the frame a fresh session renders at its angles, framed alike:
// one camera path, no state carried between frames beyond what the refresh repaints.
TEST(Look, TurntableFramesAreRendersAtTheirAngles) {
    const SourceMesh scene = defaultScene();
    ViewOptions view;
    view.width = 120;
    view.height = 90;
    view.framedTurns = turntablePath({20, 30}, 8);
    Session spin = openSession(scene, view);
    ASSERT_TRUE(spin.renderer) << spin.error;
    for (std::size_t i = 0; i < view.framedTurns.size(); ++i) {
        view.anglesDegrees = view.framedTurns[i];
        Frame turned, fresh;
        spin.renderer->render(view, turned);
        Session once = openSession(scene, view);
        once.renderer->render(view, fresh);
        EXPECT_EQ(turned.pixels, fresh.pixels) << "frame " << i;
    }
}

// Long, flat and round models each fill 90 % of the limiting side, centred, in a
// parallel and a perspective view.
TEST(Look, RealModelsFillThePicture) {
    if (!haveModels()) GTEST_SKIP() << "assimp-testmodels is not installed";
    Scratch s;
    const char *models[] = {"PLY/Wuson.ply", "OBJ/spider.obj", "Collada/duck.dae", "STL/Spider_ascii.stl"};
    for (const char *model : models)
        for (const char *projection : {"", " --perspective", " --view top"}) {
            SCOPED_TRACE(std::string(model) + projection);
            const Picture p = rendered(s, quoted(kModels / model) + " --size 320x240" + projection);
            ASSERT_FALSE(p.rgb.empty());
            const Covered c = coverage(p);
            const double wide = (c.right - c.left + 1) / 320.0, high = (c.bottom - c.top + 1) / 240.0;
            EXPECT_GE(std::max(wide, high), 0.84);
            EXPECT_LE(std::max(wide, high), 0.93);
            // Centred: the margins either side differ by a few pixels at most.
            EXPECT_NEAR(c.left, 319 - c.right, 6);
            EXPECT_NEAR(c.top, 239 - c.bottom, 6);
        }
}

// A tall box whose file says z is up stands up; read as y-up it lies down.
TEST(Look, ModelsStandOnTheirUpAxis) {
    Scratch s;
    const fs::path box = s.dir / "post.obj";
    {
        std::ofstream out(box);
        for (int z : {0, 8})
            for (int y : {0, 1})
                for (int x : {0, 1}) out << "v " << x << " " << y << " " << z << "\n";
        out << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    }
    const Covered lying = coverage(rendered(s, quoted(box) + " --size 200x200 --view left"));
    const Covered standing = coverage(rendered(s, quoted(box) + " --size 200x200 --view left --up z"));
    EXPECT_GT(lying.right - lying.left, 3 * (lying.bottom - lying.top));
    EXPECT_GT(standing.bottom - standing.top, 3 * (standing.right - standing.left));
    const Covered upsideDown = coverage(rendered(s, quoted(box) + " --size 200x200 --view left --up=-Z"));
    EXPECT_GT(upsideDown.bottom - upsideDown.top, 3 * (upsideDown.right - upsideDown.left));

    if (!haveModels()) GTEST_SKIP() << "assimp-testmodels is not installed";
    // A format whose program's world is z-up says so by being that format.
    const ProgramRun smd = runVoxira("info " + quoted(kModels / "SMD/WusonSMD.smd"));
    EXPECT_NE(smd.out.find("up axis:   z"), std::string::npos) << smd.out;
    const ProgramRun ply = runVoxira("info " + quoted(kModels / "PLY/Wuson.ply"));
    EXPECT_NE(ply.out.find("up axis:   y"), std::string::npos) << ply.out;
}

// The file's own colours reach the picture: vertex colours, a texture's, and glTF's
// linear base colours shown as display values; an uncoloured model is the same default
// blue whatever its format.
TEST(Look, PicturesKeepTheFilesColours) {
    if (!haveModels()) GTEST_SKIP() << "assimp-testmodels is not installed";
    Scratch s;
    const auto bands = [](const std::string &model) {
        const ProgramRun r = runVoxira("info " + quoted(kModels / model));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find("colours:");
        return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_NE(bands("PLY/float-color.ply").find("#0000ff"), std::string::npos);           // vertex colours
    EXPECT_NE(bands("OBJ/cube_with_vertexcolors.obj").find("for the file's colours"), std::string::npos);
    EXPECT_NE(bands("glTF2/ClearCoat-glTF/ClearCoatTest.gltf").find("#1e295d"), std::string::npos);  // 0.013, 0.022, 0.109
    // A texture inside the file reads as the same texture beside it.
    const std::string external = bands("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    EXPECT_EQ(external.find("default set"), std::string::npos) << external;
    EXPECT_EQ(bands("glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf"), external);
    EXPECT_EQ(bands("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"), external);
    const std::string duck = bands("Collada/duck.dae");
    EXPECT_NE(duck.find("chosen by area"), std::string::npos) << duck;
    for (const char *uncoloured : {"OBJ/box.obj", "OFF/Cube.off", "PLY/Wuson.ply"})
        EXPECT_NE(bands(uncoloured).find(": #5a96e6"), std::string::npos) << uncoloured;

    // The duck's texture is yellow: so is most of the duck.
    const Picture p = rendered(s, quoted(kModels / "Collada/duck.dae") + " --size 160x120");
    long model = 0, yellow = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb c = p.at(x, y);
            if (same(c, {0, 0, 0})) continue;
            ++model;
            yellow += c.r > 120 && c.g > 90 && c.b < c.g / 2;
        }
    EXPECT_GT(yellow, model * 6 / 10);
}

// A texture named outside the model's folder is not read: a name that climbs out is
// taken by its last part, beside the model.
TEST(Look, TexturesAreReadOnlyBesideTheModel) {
    Scratch s;
    const fs::path folder = s.dir / "model";
    fs::create_directories(folder);
    std::vector<std::uint8_t> red(16 * 16, 1);
    voxira::image::Palette palette{};
    palette[1] = {250, 10, 10};
    ASSERT_TRUE(voxira::image::writePng((s.dir / "outside.png").string(), {16, 16, 16, red.data(), &palette}));
    std::ofstream(folder / "quad.obj") << "mtllib quad.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    for (const std::string &name : {std::string("../outside.png"), (s.dir / "outside.png").string()}) {
        SCOPED_TRACE(name);
        std::ofstream(folder / "quad.mtl") << "newmtl m\nKd 0.2 0.8 0.2\nmap_Kd " << name << "\n";
        ProgramRun r = runVoxira("info " + quoted(folder / "quad.obj"));
        EXPECT_NE(r.out.find("#33cc33"), std::string::npos) << r.out;  // the material's own green
        fs::copy_file(s.dir / "outside.png", folder / "outside.png");
        r = runVoxira("info " + quoted(folder / "quad.obj"));
        EXPECT_NE(r.out.find("#fa0a0a"), std::string::npos) << r.out;  // the copy beside the model
        fs::remove(folder / "outside.png");
    }
}

// A texture's colour over a face is the mean of what the face's coordinates cover.
TEST(Look, TextureAverageFollowsTheFacesCoordinates) {
    // 2 x 2: red, green on the top row; blue, white below.
    const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Texture t = reducedTexture(2, 2, rgba);
    const Rgb topLeft = averageOver(t, {{0.05, 0.95}, {0.45, 0.95}, {0.45, 0.55}, {0.05, 0.55}});
    EXPECT_TRUE(same(topLeft, {255, 0, 0}));
    const Rgb bottomRight = averageOver(t, {{1.55, 0.05}, {1.95, 0.05}, {1.95, 0.45}});
    EXPECT_TRUE(same(bottomRight, {255, 255, 255}));
    const Rgb repeated = averageOver(t, {{1.55, -0.45}, {1.95, -0.45}, {1.95, -0.05}});  // the top right again
    EXPECT_TRUE(same(repeated, {0, 255, 0}));
    const Rgb all = averageOver(t, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_NEAR(all.r, 128, 12);
    EXPECT_NEAR(all.g, 128, 12);
    EXPECT_NEAR(all.b, 128, 12);
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(decodeTexture(junk, sizeof junk));
}

// The dark side of every lit model of the built-in scene keeps its colour in every mode;
// asked for no ambient light, the dark side goes dark.
TEST(Look, NoFaceOfALitModelIsBlack) {
    Scratch s;
    for (const char *shading : {"lambert", "gouraud", "phong"}) {
        SCOPED_TRACE(shading);
        const Picture lit = rendered(s, std::string("--size 240x180 --background white --shading ") + shading);
        int darkest = 255;
        for (int y = 0; y < lit.height; ++y)
            for (int x = 0; x < lit.width; ++x) {
                const Rgb c = lit.at(x, y);
                if (same(c, {255, 255, 255})) continue;
                darkest = std::min(darkest, int(std::max({c.r, c.g, c.b})));
            }
        EXPECT_GE(darkest, 20);
        const Picture unlit =
            rendered(s, std::string("--size 240x180 --background white --ambient 0 --shading ") + shading);
        int darkestUnlit = 255;
        for (int y = 0; y < unlit.height; ++y)
            for (int x = 0; x < unlit.width; ++x) {
                const Rgb c = unlit.at(x, y);
                if (!same(c, {255, 255, 255})) darkestUnlit = std::min(darkestUnlit, int(std::max({c.r, c.g, c.b})));
            }
        EXPECT_LT(darkestUnlit, 12);
    }
}

// A background of any colour fills where the model is not; named ones and bad ones.
TEST(Look, BackgroundsOfAnyColour) {
    Scratch s;
    for (const char *colour : {"'#336699'", "'#F0E0D0'"}) {
        const Picture p = rendered(s, std::string("--size 96x72 --grid --outline --background ") + colour);
        const Rgb c = p.at(0, 0);
        const Rgb want = colour[2] == '3' ? Rgb{0x33, 0x66, 0x99} : Rgb{0xf0, 0xe0, 0xd0};
        EXPECT_TRUE(same(c, want)) << colour << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_GT(coverage(p).pixels, 96 * 72 / 4);  // the model is there still
    }
    for (const char *bad : {"'#12345'", "'#gg0000'", "grey"})
        expectRefused(runVoxira(std::string("render -o ") + quoted(s.dir / "x.png") + " --background " + bad), 2);
    EXPECT_FALSE(fs::exists(s.dir / "x.png"));
}

// An anti-aliased still has the blends of its edges (more colours than a palette holds)
// and covers what the 8-bit frame covers.
TEST(Look, AntialiasedStillsAreSmoothAndCoverTheSame) {
    Scratch s;
    const Picture exact = rendered(s, "--size 200x150");
    for (int n : {2, 4}) {
        const Picture smooth = rendered(s, "--size 200x150 --antialias " + std::to_string(n));
        ASSERT_EQ(smooth.width, 200);
        ASSERT_EQ(smooth.height, 150);
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i < smooth.rgb.size(); i += 3)
            colours.insert(std::uint32_t(smooth.rgb[i]) << 16 | std::uint32_t(smooth.rgb[i + 1]) << 8 | smooth.rgb[i + 2]);
        EXPECT_GT(colours.size(), 256u) << n;
        const double a = static_cast<double>(coverage(exact).pixels), b = static_cast<double>(coverage(smooth).pixels);
        EXPECT_NEAR(b / a, 1.0, 0.06) << n;
    }
    expectRefused(runVoxira("render -o " + quoted(s.dir / "x.png") + " --antialias 5"), 2);
    expectRefused(runVoxira("render -o " + quoted(s.dir / "x.png") + " --size 2048x1536 --antialias 3"), 2);
}
