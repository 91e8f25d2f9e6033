// prepare_records_test.cpp: the records prepared from real model files stay what they
// were, byte for byte, whatever is done to make preparation faster. Each model's
// vertices, polygons, band colours, meshes and report are hashed; the hashes are those
// of the preparation before it was reworked for speed (taken again, from that
// preparation, when the face repair, the per-mesh simplification and the colour bands changed records,
// when a second attempt at simplifying came to cut what the first kept, when large
// groups came to be simplified in two rounds of nearby parts, and when the first cut of
// a mostly closed model came to leave room for the back sides it opens onto).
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
                          r.droppedFaces, r.reorientedFaces, r.backSides, r.simplifiedFrom, r.repairedFaces,
                          r.repeatedFaces, r.meshesKeptWhole})
        f.count(n);
    f.count(r.simplified);
    for (const auto &cut : r.simplifiedMeshes) {
        f.count(cut.mesh);
        f.count(cut.from);
        f.count(cut.to);
    }
    f.bytes(m.polygonMesh.data(), m.polygonMesh.size() * sizeof(std::uint32_t));
    f.bytes(m.faceMesh.data(), m.faceMesh.size() * sizeof(std::uint32_t));
    return f.h;
}

struct Recorded {
    const char *file;
    std::uint64_t hash;
};

// Closed and open surfaces, hard and soft edges, concave and many-sided faces, several
// materials, files with and without normals.
const Recorded kRecorded[] = {
    {"OBJ/spider.obj", 0x80cfde256067fc5bull},
    {"OBJ/WusonOBJ.obj", 0x7dd7da6b2dc65a75ull},
    {"OBJ/concave_polygon.obj", 0x2cb8eb461ec8ea59ull},
    {"OBJ/cube_usemtl.obj", 0x12b70adbc1507566ull},
    {"PLY/Wuson.ply", 0xc6de70d67ced46cdull},
    {"PLY/cube_binary.ply", 0x669bac68c06d46cbull},
    {"STL/sphereWithHole.stl", 0x789c2748966b1cf3ull},
    {"STL/Spider_binary.stl", 0xa25f67dcb1c45aedull},
    {"3DS/fels.3ds", 0xc04257584b073259ull},
    {"OFF/Wuson.off", 0xeaa4ed3bb6f268b8ull},
    {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0xe33e4dabbfedf4cbull},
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
            m.addFace({at(s, k), at(s + 1, k + 1), at(s, k + 1)});
            m.addFace({at(s, k), at(s + 1, k), at(s + 1, k + 1)});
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
        {160, 80, false, 0xb475c0dfdd2dafdeull},   // 25,600 triangles: fits as it is
        {120, 60, true, 0x3900b41d44564259ull},    // open: every face gets a back side
        {400, 200, false, 0x73040cb9c094ae8full},  // 160,000 triangles: simplified to fit
        {440, 220, false, 0xa9622f16cdf2cce2ull},  // 193,600: simplified in nearby parts first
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
