// The binary PLY reader against the importer's path: every file it takes must give the
// mesh the importer gives, field by field and bit by bit; every file it leaves must be
// one it has reason to leave.
#include "host/model_load.h"
#include "host/ply_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace voxira::host {
namespace {

namespace fs = std::filesystem;

bool same(const image::Rgb &a, const image::Rgb &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Writes the coordinates as hexadecimal bit patterns, so comparing the strings compares the bits
// themselves. 0.0 gives 0 and -0.0 gives 8000000000000000, which == on the doubles would call
// equal, and a NaN matches a NaN of the same bits.
std::string bitsOf(const Vec3 &v) {
    std::ostringstream s;
    s << std::hex << std::bit_cast<std::uint64_t>(v.x) << "," << std::bit_cast<std::uint64_t>(v.y) << ","
      << std::bit_cast<std::uint64_t>(v.z);
    return s.str();
}

// The first field in which two meshes differ, empty when they are the same.
std::string firstDifference(const SourceMesh &a, const SourceMesh &b) {
    // Settles the counts first, because the loop indexes y with x's range. The result names only
    // the first differing entry.
    auto vectors = [](const char *what, const std::vector<Vec3> &x, const std::vector<Vec3> &y) -> std::string {
        if (x.size() != y.size())
            return std::string(what) + " count " + std::to_string(x.size()) + " against " + std::to_string(y.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            if (bitsOf(x[i]) != bitsOf(y[i])) return std::string(what) + " " + std::to_string(i);
        return {};
    };
    if (a.name != b.name) return "name " + a.name + " against " + b.name;
    // The braces build all three results before the loop starts, so their order decides only which
    // difference is reported, not how much is compared.
    for (const std::string &d : {vectors("positions", a.positions, b.positions),
                                 vectors("normals", a.normals, b.normals), vectors("colours", a.colours, b.colours)})
        if (!d.empty()) return d;
    if (a.faces.size() != b.faces.size())
        return "face count " + std::to_string(a.faces.size()) + " against " + std::to_string(b.faces.size());
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
        const SourceFace &f = a.faces[i], &g = b.faces[i];
        // Corners are compared as index lists through each mesh's own cornersOf. The four-iterator
        // std::equal also compares lengths, so a triangle against a quad is a difference and not a
        // read past the shorter list.
        const std::span<const std::uint32_t> fc = a.cornersOf(f), gc = b.cornersOf(g);
        if (!std::equal(fc.begin(), fc.end(), gc.begin(), gc.end()) || f.material != g.material || f.mesh != g.mesh || f.hasColour != g.hasColour ||
            !same(f.colour, g.colour))
            return "face " + std::to_string(i);
    }
    if (a.materials.size() != b.materials.size()) return "material count";
    for (std::size_t i = 0; i < a.materials.size(); ++i)
        if (a.materials[i].name != b.materials[i].name || !same(a.materials[i].colour, b.materials[i].colour))
            return "material " + a.materials[i].name + " " + std::to_string(a.materials[i].colour.r) + " against " +
                   b.materials[i].name + " " + std::to_string(b.materials[i].colour.r) + "," +
                   std::to_string(b.materials[i].colour.g) + "," + std::to_string(b.materials[i].colour.b);
    if (a.texcoords.size() != b.texcoords.size()) return "texture coordinates";
    if (a.meshNames != b.meshNames) return "mesh names";
    if (a.upAxis != b.upAxis) return "up axis";
    if (a.hasMaterialColours != b.hasMaterialColours) return "material colours";
    if (a.shortFaces != b.shortFaces) return "short faces";
    if (a.tellFixUps != b.tellFixUps) return "fix-ups";
    return {};
}

// Whether the reader took the file, and if so, that the importer gives the same mesh.
bool takenAlike(const fs::path &file) {
    // False means only that the reader left the file, and the importer is not run then. A mesh
    // that differs is recorded as a test failure while the result stays true, so callers judge
    // separately whether being left is acceptable.
    SourceMesh fast;
    if (!readCommonPly(file.string(), fast)) return false;
    const LoadResult slow = loadModelByImporter(file.string());
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot stand in a
    // function returning bool. The check below therefore has to keep a failed load out of the
    // comparison.
    EXPECT_TRUE(slow.ok) << file << ": the importer refuses a file the reader takes: " << slow.error;
    if (slow.ok) {
        EXPECT_EQ(firstDifference(fast, slow.mesh), "") << file;
    }
    return true;
}

// A binary PLY file written from parts: the vertex properties as header lines and each
// vertex's bytes, faces as lists of indices.
struct PlyParts {
    // Must be kept in step with vertexBytes by hand: writePly writes both as they stand. The
    // default describes 12 bytes for each vertex.
    std::vector<std::string> vertexProperties = {"float x", "float y", "float z"};
    std::vector<std::string> vertexBytes;
    std::vector<std::vector<std::int64_t>> faces;
    // Changes the header text only. writePly writes one count byte and four bytes for each index
    // whatever this says, so a property of another width makes a header that disagrees with the
    // body.
    std::string faceProperty = "list uchar int vertex_indices";
    // Goes in after the face property, so a property line here without an element line before it
    // would belong to the faces. Each line brings its own newline.
    std::string extraHeader;  // lines before end_header
    std::string tail;         // bytes after the faces
};

// Appends each value's four bytes in the machine's own order, which agrees with the
// binary_little_endian header on a little-endian machine.
std::string floats(std::initializer_list<float> values) {
    std::string s;
    for (float v : values) s.append(reinterpret_cast<const char *>(&v), 4);
    return s;
}

// Checks nothing, so that broken files can be written as easily as good ones. The stream closes on
// return, and only then may a caller read or resize the file.
void writePly(const fs::path &file, const PlyParts &p) {
    std::ofstream out(file, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\ncomment made by a test\nelement vertex " << p.vertexBytes.size()
        << "\n";
    for (const std::string &prop : p.vertexProperties) out << "property " << prop << "\n";
    out << "element face " << p.faces.size() << "\nproperty " << p.faceProperty << "\n" << p.extraHeader
        << "end_header\n";
    for (const std::string &v : p.vertexBytes) out << v;
    for (const auto &f : p.faces) {
        // The count is a single byte, so a face can have at most 255 corners.
        out.put(static_cast<char>(f.size()));
        for (std::int64_t i : f) {
            // Narrowed to the four bytes the file holds: -1 is written as ff ff ff ff.
            const auto v = static_cast<std::int32_t>(i);
            out.write(reinterpret_cast<const char *>(&v), 4);
        }
    }
    out << p.tail;
}

// A unit cube whose corner number spells its position: bit 0 is x, bit 1 is y and bit 2 is z, so
// corner 6 (binary 110) lies at (0, 1, 1). The six quads are wound counter-clockwise seen from
// outside.
PlyParts cube() {
    PlyParts p;
    for (int i = 0; i < 8; ++i)
        p.vertexBytes.push_back(floats({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1)}));
    p.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    return p;
}

// Splits each face into a fan around its first corner: {0, 2, 3, 1} becomes {0, 2, 3} and {0, 3,
// 1}, and the cube's 6 quads become 12 triangles. A face of fewer than three corners yields none.
PlyParts triangulated(PlyParts p) {
    std::vector<std::vector<std::int64_t>> tris;
    for (const auto &f : p.faces)
        for (std::size_t k = 1; k + 1 < f.size(); ++k) tris.push_back({f[0], f[k], f[k + 1]});
    p.faces = tris;
    return p;
}

// Adds the colour at the end of both the header and each vertex's bytes, so it follows normals
// that are already there.
PlyParts withColours(PlyParts p, bool alpha) {
    p.vertexProperties.insert(p.vertexProperties.end(), {"uchar red", "uchar green", "uchar blue"});
    if (alpha) p.vertexProperties.push_back("uchar alpha");
    for (std::size_t i = 0; i < p.vertexBytes.size(); ++i) {
        // Values past a byte wrap: vertex 7 has red 280, stored as 24. The reds of the cube's
        // eight vertices all differ, so a colour given to the wrong vertex shows up.
        const char c[4] = {char(40 * i), char(255 - 30 * i), char(7 * i * i), char(200)};
        p.vertexBytes[i].append(c, alpha ? 4 : 3);
    }
    return p;
}

// Puts the normal straight after the position, third in the property list and at byte 12, so the
// first three properties must be four-byte floats. Colours may already follow them.
PlyParts withNormals(PlyParts p) {
    p.vertexProperties.insert(p.vertexProperties.begin() + 3, {"float nx", "float ny", "float nz"});
    for (std::string &v : p.vertexBytes) {
        float x, y, z;
        std::memcpy(&x, v.data(), 4), std::memcpy(&y, v.data() + 4, 4), std::memcpy(&z, v.data() + 8, 4);
        // The normal points from the cube's centre to the corner: (1, 1, 0) gives (0.5, 0.5,
        // -0.5). It is never zero on the cube, but its length is about 0.87, not 1.
        v.insert(12, floats({x - 0.5f, y - 0.5f, z - 0.5f}));
    }
    return p;
}

// Files the reader takes: each gives the importer's mesh.
TEST(PlyReader, TakesTheCommonLayoutsAsTheImporterReadsThem) {
    test::Scratch scratch;
    PlyParts duplicated = triangulated(cube());  // vertex 8 a twin of vertex 3, vertex 9 unused
    duplicated.vertexBytes.push_back(duplicated.vertexBytes[3]);
    duplicated.vertexBytes.push_back(floats({9, 9, 9}));
    // Only odd-numbered triangles change over: triangle 0 {0, 2, 3} keeps vertex 3 while triangle
    // 1 {0, 3, 1} becomes {0, 8, 1}. Both twins are thus in use by neighbouring faces.
    for (auto &f : duplicated.faces)
        for (auto &c : f)
            if (c == 3 && (&f - duplicated.faces.data()) % 2) c = 8;
    PlyParts reordered = cube();
    // The bytes stay as they were and only their meaning moves: corner 1, stored as 1, 0, 0, now
    // lies at (0, 0, 1). The axes turn in a cycle, so the faces still wind outward.
    reordered.vertexProperties = {"float z", "float x", "float y"};
    PlyParts indexName = triangulated(cube());
    // Other names for the same byte layout, so the body needs no change.
    indexName.faceProperty = "list uint8 uint vertex_index";
    PlyParts negativeZero = triangulated(cube());
    // Equal to the old position by value but not by bits, so the comparison notices if only one
    // path keeps the sign of zero.
    negativeZero.vertexBytes[0] = floats({-0.0f, 0, -0.0f});
    const std::vector<std::pair<const char *, PlyParts>> cases = {
        {"quads", cube()},
        {"triangles", triangulated(cube())},
        {"colours", withColours(triangulated(cube()), false)},
        {"colours_alpha", withColours(cube(), true)},
        {"normals", withNormals(cube())},
        {"normals_colours", withColours(withNormals(triangulated(cube())), false)},
        {"twins_and_unused", duplicated},
        {"reordered", reordered},
        {"vertex_index", indexName},
        {"negative_zero", negativeZero},
    };
    for (const auto &[name, parts] : cases) {
        const fs::path file = scratch.dir / (std::string(name) + ".ply");
        writePly(file, parts);
        EXPECT_TRUE(takenAlike(file)) << name << " is left to the importer";
    }
}

// Files the reader leaves to the importer, each for a reason of its own.
TEST(PlyReader, LeavesOtherLayoutsAndDoubtfulContentToTheImporter) {
    test::Scratch scratch;
    // Works on its own copy, so each case starts from a fresh mesh and carries only its own
    // change.
    auto edited = [](PlyParts p, auto change) {
        change(p);
        return p;
    };
    // Several cases sit right at a limit: corner 8 is the first past the cube's vertices 0 to 7,
    // and the near twins lie 1e-6 apart where exact twins are taken by the test above.
    const std::vector<std::pair<const char *, PlyParts>> cases = {
        {"mixed_kinds", edited(cube(), [](PlyParts &p) { p.faces.push_back({0, 1, 2}); })},
        {"short_face", edited(cube(), [](PlyParts &p) { p.faces.push_back({0, 1}); })},
        {"corner_past_end", edited(cube(), [](PlyParts &p) { p.faces[0][1] = 8; })},
        {"negative_corner", edited(cube(), [](PlyParts &p) { p.faces[0][1] = -1; })},
        {"not_finite", edited(cube(), [](PlyParts &p) { p.vertexBytes[2] = floats({0, NAN, 1}); })},
        {"zero_normal", edited(withNormals(cube()), [](PlyParts &p) { p.vertexBytes[1].replace(12, 12, floats({0, 0, 0})); })},
        {"near_twins", edited(cube(), [](PlyParts &p) { p.vertexBytes[1] = floats({1e-6f, 0, 0}); })},
        {"double", edited(cube(), [](PlyParts &p) { p.vertexProperties[0] = "double x"; p.vertexBytes[0] += "    "; })},
        {"texture_coordinates", edited(cube(), [](PlyParts &p) { p.vertexProperties.push_back("float u"); })},
        {"texture_comment", edited(cube(), [](PlyParts &p) { p.extraHeader = "comment TextureFile a.png\n"; })},
        {"short_indices", edited(cube(), [](PlyParts &p) { p.faceProperty = "list uchar short vertex_indices"; })},
        {"trailing_bytes", edited(cube(), [](PlyParts &p) { p.tail = "x"; })},
        {"cut_short", edited(cube(), [](PlyParts &p) { p.faces.push_back({0, 1, 2, 3}); p.tail = ""; })},
        {"other_element", edited(cube(), [](PlyParts &p) { p.extraHeader = "element edge 0\nproperty int vertex1\n"; })},
        {"flat", edited(cube(), [](PlyParts &p) { for (auto &v : p.vertexBytes) v = floats({1, 1, 1}); })},
        // Whether such twins join differs between the importer's versions.
        {"twins_of_other_colours", edited(withColours(cube(), false), [](PlyParts &p) {
             // Vertex 8 repeats vertex 3 except for the lowest bit of its last byte, blue, which
             // goes from 63 to 62. Face 0 then uses it in place of corner 3.
             p.vertexBytes.push_back(p.vertexBytes[3]);
             p.vertexBytes.back().back() ^= 1;
             p.faces[0][2] = 8;
         })},
    };
    for (const auto &[name, parts] : cases) {
        const fs::path file = scratch.dir / (std::string(name) + ".ply");
        writePly(file, parts);
        // The last quad takes 17 bytes, one for the count and 16 for the indices, so cutting 3
        // leaves its final index with a single byte while the header still promises the whole
        // face.
        if (std::string(name) == "cut_short") fs::resize_file(file, fs::file_size(file) - 3);
        SourceMesh mesh;
        EXPECT_FALSE(readCommonPly(file.string(), mesh)) << name;
    }
}

// Every PLY file of the tests, the fuzz corpora and the importer's samples (and of the
// folder VOXIRA_PLY_FOLDER names): the reader takes it alike or leaves it.
TEST(PlyReader, CorpusFilesAreTakenAlikeOrLeft) {
    std::vector<fs::path> files;
    // Three steps up from this source file, past host and tests, to the root of the tree. A
    // relative __FILE__ makes these folders relative to the working directory.
    const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path();
    std::vector<fs::path> folders = {source / "tests", source / "fuzz", "/usr/share/assimp/models"};
    if (const char *more = std::getenv("VOXIRA_PLY_FOLDER")) folders.push_back(more);  // large models of one's own
    for (const fs::path &folder : folders) {
        // With an error code a folder that is missing is passed over instead of throwing. An error
        // midway ends the walk of that folder but keeps the files already found.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".ply") files.push_back(it->path());
    }
    // With no files the loop below would pass without having compared anything.
    ASSERT_FALSE(files.empty());
    // takenAlike stands first so that the comparison runs whether or not the listing is asked for.
    for (const fs::path &file : files)
        if (takenAlike(file) && std::getenv("VOXIRA_SHOW_TAKEN")) std::printf("taken: %s\n", file.c_str());
}

// Seeded random meshes of every taken layout, with twins, unused vertices and repeated
// coordinates, as large as real models' parts.
TEST(PlyReader, SeededMeshesAreTakenAlike) {
    test::Scratch scratch;
    // The generator's sequence is fixed by the standard, but the distribution's is not, so another
    // standard library may produce other meshes from this seed.
    std::mt19937 random(20261226);
    int taken = 0;
    for (int round = 0; round < 24; ++round) {
        PlyParts p;
        // The low three bits of the round choose the layout, so 24 rounds give each of the eight
        // combinations three times. Round 5 has normals and many-sided faces but no colours.
        const bool normals = round & 1, colours = round & 2, quads = round & 4;
        if (normals) p.vertexProperties.insert(p.vertexProperties.end(), {"float nx", "float ny", "float nz"});
        if (colours) p.vertexProperties.insert(p.vertexProperties.end(), {"uchar red", "uchar green", "uchar blue"});
        const int count = 50 + static_cast<int>(random() % 3000);
        std::uniform_real_distribution<float> coordinate(-100, 100);
        for (int v = 0; v < count; ++v) {
            if (v > 0 && random() % 8 == 0) {  // a twin of an earlier vertex
                // Copies the whole record, normal and colour included, since twins that differ in
                // colour are left to the importer.
                p.vertexBytes.push_back(p.vertexBytes[random() % p.vertexBytes.size()]);
                continue;
            }
            // Coordinates often repeat across vertices, as on a grid.
            auto value = [&] { return random() % 4 == 0 ? std::round(coordinate(random)) : coordinate(random); };
            std::string bytes = floats({value(), value(), value()});
            // Adding 101 keeps the first component at 1 or more, so no normal is zero, which would
            // make the reader leave the file.
            if (normals) bytes += floats({coordinate(random) + 101, coordinate(random), coordinate(random)});
            if (colours) bytes += std::string{char(random()), char(random()), char(random())};
            p.vertexBytes.push_back(bytes);
        }
        const int faces = count + static_cast<int>(random() % static_cast<unsigned>(count));
        for (int f = 0; f < faces; ++f) {
            // Despite the name, `quads` gives faces of 4 to 7 corners. Triangles are not mixed in,
            // because the reader leaves a file that has both kinds.
            std::vector<std::int64_t> face(quads ? 3 + random() % 4 + 1 : 3);
            // With 50 vertices the corners come from 0 to 44. Nothing prevents a face from naming
            // the same vertex twice.
            for (auto &c : face) c = random() % static_cast<unsigned>(count * 9 / 10);  // the last tenth unused
            p.faces.push_back(face);
        }
        const fs::path file = scratch.dir / ("seeded" + std::to_string(round) + ".ply");
        writePly(file, p);
        taken += takenAlike(file);
    }
    // A file that is left raises no failure in takenAlike, so this count is what catches one. It
    // must equal the number of rounds.
    EXPECT_EQ(taken, 24);
}

}  // namespace
}  // namespace voxira::host
