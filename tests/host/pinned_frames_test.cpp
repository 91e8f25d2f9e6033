// pinned_frames_test.cpp: whole frames pinned by checksum: the built-in scene and two
// real models in every shading mode, ordering and projection, each frame a named row
// of pinned_frames.txt. Any change to any byte of any frame fails its row; when the
// change is meant, scripts/pin-frames writes the table again.
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/model_load.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace voxira::host;

namespace {

// FNV-1a, 64 bits, over the window's rows top-down, then the palette's RGB triples.
std::uint64_t frameChecksum(const Frame &f) {
    std::uint64_t h = 0xcbf29ce484222325u;
    auto take = [&h](std::uint8_t byte) { h = (h ^ byte) * 0x100000001b3u; };
    for (std::uint8_t p : f.pixels) take(p);
    for (const auto &c : f.palette) {
        take(c.r);
        take(c.g);
        take(c.b);
    }
    return h;
}

struct PinnedScene {
    const char *name;
    const char *file;  // empty for the built-in scene
};

const PinnedScene kScenes[] = {
    {"default", ""},
    {"spider", "/usr/share/assimp/models/OBJ/spider.obj"},
    {"wuson", "/usr/share/assimp/models/PLY/Wuson.ply"},
};

using Table = std::map<std::string, std::string>;  // row name to "WxH checksum"

// Renders every row of one scene into `rows`; false (with a failure) when the scene
// cannot be read or a session cannot be opened.
bool renderRows(const PinnedScene &scene, Table &rows) {
    SourceMesh mesh;
    if (*scene.file == '\0') {
        mesh = defaultScene();
    } else {
        LoadResult loaded = loadModel(scene.file);
        if (!loaded.ok) {
            ADD_FAILURE() << scene.file << ": " << loaded.error;
            return false;
        }
        mesh = std::move(loaded.mesh);
    }
    for (Order order : kEveryOrder)
        for (bool perspective : {false, true}) {
            ViewOptions view;
            view.order = order;
            view.perspective = perspective;
            Session s = openSession(mesh, view);
            if (!s.renderer) {
                ADD_FAILURE() << scene.name << " " << orderName(order) << ": " << s.error;
                return false;
            }
            const std::string prefix = std::string(scene.name) + " " + orderName(order) +
                                       (perspective ? " perspective " : " parallel ");
            auto pin = [&](const std::string &name, const ViewOptions &v) {
                Frame f;
                s.renderer->render(v, f);
                char value[64];
                std::snprintf(value, sizeof value, "%dx%d %016" PRIx64, f.width, f.height, frameChecksum(f));
                rows[prefix + name] = value;
            };
            for (Shading shading : kEveryShading) {
                view.shading = shading;
                pin(shadingName(shading), view);
            }
            // The overlays and the other background, once per ordering and projection.
            view.shading = Shading::Gouraud;
            view.outline = view.grid = true;
            view.blackBackground = false;
            pin("gouraud outline grid white", view);
        }
    return true;
}

Table readTable(const std::filesystem::path &file) {
    Table t;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) t[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return t;
}

void writeTable(const std::filesystem::path &file, const Table &t) {
    std::ofstream out(file);
    out << "# Whole frames of the built-in scene and two models, FNV-1a over the window's rows\n"
           "# and palette. Written by scripts/pin-frames; a row that changes is a frame that did.\n";
    for (const auto &[name, value] : t) out << name << '\t' << value << '\n';
}

}  // namespace

TEST(PinnedFrames, EveryFrameMatchesItsRow) {
    for (const PinnedScene &scene : kScenes)
        if (*scene.file && !std::filesystem::exists(scene.file))
            GTEST_SKIP() << "assimp-testmodels is not installed";
    Table rendered;
    for (const PinnedScene &scene : kScenes)
        if (!renderRows(scene, rendered)) return;

    const std::filesystem::path tableFile = VOXIRA_PINNED_FRAMES;
    if (const char *repin = std::getenv("VOXIRA_REPIN"); repin && *repin) {
        writeTable(tableFile, rendered);
        std::printf("wrote %zu rows to %s\n", rendered.size(), tableFile.c_str());
        return;
    }
    const Table pinned = readTable(tableFile);
    for (const auto &[name, value] : rendered) {
        const auto row = pinned.find(name);
        if (row == pinned.end()) ADD_FAILURE() << "no pinned row \"" << name << "\"";
        else EXPECT_EQ(value, row->second) << "frame \"" << name << "\" changed";
    }
    for (const auto &[name, value] : pinned)
        EXPECT_TRUE(rendered.count(name)) << "pinned row \"" << name << "\" is no longer rendered";
}
