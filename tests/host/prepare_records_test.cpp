// prepare_records_test.cpp: the records prepared from real model files stay what they
// were, byte for byte, whatever is done to make preparation faster. Each model's
// vertices, polygons, band colours and report are hashed; the hashes were taken from
// the preparation before it was reworked for speed.
#include "host/model_load.h"
#include "host/prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace voxira::host;

namespace {

const std::filesystem::path kModels = "/usr/share/assimp/models";

struct Fnv {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void *p, std::size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void count(std::size_t n) {
        const std::uint64_t v = n;
        bytes(&v, sizeof v);
    }
};

std::uint64_t recordsHash(const PreparedModel &m) {
    Fnv f;
    f.count(m.vertices.size());
    f.bytes(m.vertices.data(), m.vertices.size() * sizeof(VertexRecord));
    f.count(m.polygons.size());
    f.bytes(m.polygons.data(), m.polygons.size() * sizeof(PolygonRecord));
    for (const auto &c : m.bandColours) f.bytes(&c, sizeof c);
    const PrepareReport &r = m.report;
    for (std::size_t n : {r.sourcePositions, r.sourceFaces, r.convexFaces, r.splitFaces, r.triangulatedFaces,
                          r.droppedFaces, r.reorientedFaces, r.backSides, r.simplifiedFrom})
        f.count(n);
    f.count(r.simplified);
    return f.h;
}

struct Recorded {
    const char *file;
    std::uint64_t hash;
};

// Closed and open surfaces, hard and soft edges, concave and many-sided faces, several
// materials, files with and without normals.
const Recorded kRecorded[] = {
    {"OBJ/spider.obj", 0xa7ff55614621164aull},
    {"OBJ/WusonOBJ.obj", 0x099c2b3bc854a1d5ull},
    {"OBJ/concave_polygon.obj", 0x4189bc6d7ba0ab1eull},
    {"OBJ/cube_usemtl.obj", 0x3343c1d99ff25a17ull},
    {"PLY/Wuson.ply", 0x041e4de3c451532dull},
    {"PLY/cube_binary.ply", 0x3284a37a926df82bull},
    {"STL/sphereWithHole.stl", 0x09170f95483b0a03ull},
    {"STL/Spider_binary.stl", 0x17c7fc4084efe28dull},
    {"3DS/fels.3ds", 0x5f6ea0725f5b1af9ull},
    {"OFF/Wuson.off", 0x32e15ffd630fe1b8ull},
    {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0x484fa623966974aaull},
};

// A sphere of `slices` x `stacks` quads split into triangles; `open` leaves out the
// top cap so the surface has a rim (and gets back sides).
SourceMesh sphere(int slices, int stacks, bool open) {
    SourceMesh m;
    for (int s = 0; s <= stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = M_PI * s / stacks - M_PI / 2, th = 2 * M_PI * k / slices;
            m.positions.push_back({std::cos(phi) * std::cos(th), std::sin(phi), std::cos(phi) * std::sin(th)});
        }
    auto at = [&](int s, int k) { return static_cast<std::uint32_t>(s * slices + k % slices); };
    for (int s = 0; s < stacks - (open ? 2 : 0); ++s)
        for (int k = 0; k < slices; ++k) {
            m.faces.push_back({{at(s, k), at(s + 1, k + 1), at(s, k + 1)}, 0});
            m.faces.push_back({{at(s, k), at(s + 1, k), at(s + 1, k + 1)}, 0});
        }
    m.materials.push_back({});
    return m;
}

TEST(PrepareRecords, LargeMeshesKeepTheirRecords) {
    struct Case {
        int slices, stacks;
        bool open;
        std::uint64_t hash;
    } cases[] = {
        {160, 80, false, 0xd09a9229aad7609eull},   // 25,600 triangles: fits as it is
        {120, 60, true, 0xe0d3c09642393ff9ull},    // open: every face gets a back side
        {400, 200, false, 0xa274243e68c4bafcull},  // 160,000 triangles: simplified to fit
    };
    const bool print = std::getenv("VOXIRA_PRINT_RECORD_HASHES") != nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slices);
        PrepareResult p = prepare(sphere(c.slices, c.stacks, c.open), PrepareOptions{});
        ASSERT_TRUE(p.ok) << p.error;
        const std::uint64_t h = recordsHash(p.model);
        if (print) std::printf("        {%d, %d, %s, 0x%016llxull},\n", c.slices, c.stacks, c.open ? "true" : "false",
                               static_cast<unsigned long long>(h));
        else EXPECT_EQ(h, c.hash);
    }
}

TEST(PrepareRecords, CorpusModelsKeepTheirRecords) {
    if (!std::filesystem::exists(kModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
    const bool print = std::getenv("VOXIRA_PRINT_RECORD_HASHES") != nullptr;
    for (const Recorded &r : kRecorded) {
        SCOPED_TRACE(r.file);
        LoadResult loaded = loadModel((kModels / r.file).string());
        ASSERT_TRUE(loaded.ok) << loaded.error;
        PrepareResult p = prepare(loaded.mesh, PrepareOptions{});
        ASSERT_TRUE(p.ok) << p.error;
        const std::uint64_t h = recordsHash(p.model);
        if (print) std::printf("    {\"%s\", 0x%016llxull},\n", r.file, static_cast<unsigned long long>(h));
        else EXPECT_EQ(h, r.hash);
    }
}

}  // namespace
