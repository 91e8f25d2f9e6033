// ply_reader.cpp: binary PLY files of the common layout, read in one pass over the
// file's bytes. The importer's path builds a tree of every value and joins identical
// vertices through a hash map; here the file's arrays are read as they lie, and the
// joining is done the importer's way: used vertices only, in file order, each the first
// of its kind. Anything this reader cannot vouch for is left to the importer.
#include "host/ply_reader.h"

#include "host/model_load.h"
#include "host/palette.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace voxira::host {

namespace {

static_assert(std::endian::native == std::endian::little, "the vertices are read as they lie");

constexpr std::size_t kHeaderRoom = 4096;                 // a longer header is the importer's
constexpr std::uint64_t kMostRecords = 0x7fffffff;        // the importer's own bound
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 32;  // corners counted in 32 bits

enum Field : std::size_t { X, Y, Z, NX, NY, NZ, Red, Green, Blue, Alpha, kFields };
constexpr std::array<std::string_view, kFields> kFieldNames = {"x",   "y",     "z",    "nx",   "ny",
                                                               "nz",  "red",   "green", "blue", "alpha"};

struct Layout {
    std::uint64_t vertices = 0, faces = 0;
    std::size_t stride = 0;            // bytes of one vertex
    std::array<int, kFields> at{};     // byte of each field within a vertex; -1 absent
    std::size_t body = 0;              // bytes of the header
    bool normals = false, colours = false;
};

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool recordCount(std::string_view word, std::uint64_t &count) {
    if (word.empty() || word.size() > 10) return false;
    count = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    return count >= 1 && count <= kMostRecords;
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (word == n) return true;
    return false;
}

// The header, if it is the common layout: "ply", the little-endian format, comments,
// a vertex element of known fields and a face element of one list of 32-bit indices.
bool readLayout(std::string_view head, Layout &layout) {
    const std::size_t end = head.find("\nend_header\n");
    if (end == std::string_view::npos) return false;
    layout.body = end + std::strlen("\nend_header\n");
    layout.at.fill(-1);
    enum class In { Nothing, Vertex, Face, Done } in = In::Nothing;
    bool faceList = false;
    std::size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart < layout.body) {
        const std::size_t lineEnd = head.find('\n', lineStart);
        const std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        for (char c : line)
            if (c < 0x20 || c > 0x7e) return false;
        const std::vector<std::string_view> w = wordsOf(line);
        if (lineNumber++ == 0) {
            if (line != "ply") return false;
            continue;
        }
        if (lineNumber == 2) {
            if (w.size() != 3 || w[0] != "format" || w[1] != "binary_little_endian" || w[2] != "1.0") return false;
            continue;
        }
        if (w.empty()) return false;
        if (w[0] == "comment") {
            // The importer takes a texture's name from a comment.
            if (line.find("exture") != std::string_view::npos) return false;
            continue;
        }
        if (w[0] == "element" && w.size() == 3) {
            if (in == In::Nothing && w[1] == "vertex" && recordCount(w[2], layout.vertices)) {
                in = In::Vertex;
            } else if (in == In::Vertex && w[1] == "face" && recordCount(w[2], layout.faces)) {
                in = In::Face;
            } else {
                return false;
            }
            continue;
        }
        if (w[0] == "property" && in == In::Vertex && w.size() == 3) {
            std::size_t field = 0;
            while (field < kFields && kFieldNames[field] != w[2]) ++field;
            if (field == kFields || layout.at[field] >= 0) return false;
            const bool byte = field >= Red;
            if (byte ? !oneOf(w[1], {"uchar", "uint8"}) : !oneOf(w[1], {"float", "float32"})) return false;
            layout.at[field] = static_cast<int>(layout.stride);
            layout.stride += byte ? 1 : 4;
            continue;
        }
        if (w[0] == "property" && in == In::Face && !faceList && w.size() == 5 && w[1] == "list" &&
            oneOf(w[2], {"uchar", "uint8"}) && oneOf(w[3], {"int", "uint", "int32", "uint32"}) &&
            oneOf(w[4], {"vertex_indices", "vertex_index"})) {
            faceList = true;
            continue;
        }
        if (w[0] == "end_header" && w.size() == 1 && in == In::Face) {
            in = In::Done;
            continue;
        }
        return false;
    }
    auto all = [&](std::initializer_list<Field> fields) {
        for (Field f : fields)
            if (layout.at[f] < 0) return false;
        return true;
    };
    auto none = [&](std::initializer_list<Field> fields) {
        for (Field f : fields)
            if (layout.at[f] >= 0) return false;
        return true;
    };
    layout.normals = all({NX, NY, NZ});
    layout.colours = all({Red, Green, Blue});
    return in == In::Done && faceList && all({X, Y, Z}) && (layout.normals || none({NX, NY, NZ})) &&
           (layout.colours || none({Red, Green, Blue, Alpha}));
}

// The whole file mapped, when it is a regular one of a size worth reading here.
class MappedFile {
public:
    explicit MappedFile(const std::string &path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<std::uint64_t>(info.st_size) <= kLargestFile) {
            size_ = static_cast<std::size_t>(info.st_size);
            void *p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p != MAP_FAILED) bytes_ = static_cast<const unsigned char *>(p);
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (bytes_) ::munmap(const_cast<unsigned char *>(bytes_), size_);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    const unsigned char *bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    const unsigned char *bytes_ = nullptr;
    std::size_t size_ = 0;
};

float floatAt(const unsigned char *p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t indexAt(const unsigned char *p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One vertex as the importer compares it: position, normal and colour bytes.
struct Vertex {
    std::array<float, 3> position{}, normal{};
    std::array<unsigned char, 4> colour{0, 0, 0, 255};
};

Vertex vertexAt(const unsigned char *p, const Layout &l) {
    Vertex v;
    for (std::size_t k = 0; k < 3; ++k) v.position[k] = floatAt(p + l.at[X + k]);
    if (l.normals)
        for (std::size_t k = 0; k < 3; ++k) v.normal[k] = floatAt(p + l.at[NX + k]);
    if (l.colours) {
        for (std::size_t k = 0; k < 3; ++k) v.colour[k] = p[l.at[Red + k]];
        if (l.at[Alpha] >= 0) v.colour[3] = p[l.at[Alpha]];
    }
    return v;
}

bool sameBits(const Vertex &a, const Vertex &b) {
    return std::memcmp(a.position.data(), b.position.data(), sizeof a.position) == 0 &&
           std::memcmp(a.normal.data(), b.normal.data(), sizeof a.normal) == 0 && a.colour == b.colour;
}

double squaredDistance(const std::array<float, 3> &a, const std::array<float, 3> &b) {
    double s = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
        s += d * d;
    }
    return s;
}

// The importer joins vertices whose positions and normals lie within 1e-5 of each other
// when its hash map happens to compare them, bit-identical ones always; whether colours
// must match as well differs between its versions. So here twins are vertices alike in
// every bit, and vertices that come that close without being twins are the importer's.
// The reach has room for single-precision rounding.
constexpr double kJoinReach = 2e-5;
constexpr double kJoinReachSquared = 4e-10;

// Sortable bits of a float: the order of the values, -0 just below +0.
std::uint32_t orderBits(float f) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(f);
    return b & 0x80000000u ? ~b : b | 0x80000000u;
}

// The used vertices' positions in the order of x, each with its vertex: a stable sort
// by 16-bit digits of x's order bits.
struct Placed {
    std::array<float, 3> position;
    std::uint32_t vertex;
};

std::vector<Placed> byX(const std::vector<Vertex> &vertices, const std::vector<std::uint32_t> &used) {
    std::vector<std::uint64_t> keys(used.size()), spare(used.size());
    for (std::size_t i = 0; i < used.size(); ++i)
        keys[i] = std::uint64_t{orderBits(vertices[used[i]].position[0])} << 32 | used[i];
    std::vector<std::uint32_t> counts(65537);
    for (int shift : {32, 48}) {
        std::fill(counts.begin(), counts.end(), 0);
        for (std::uint64_t k : keys) ++counts[((k >> shift) & 0xffff) + 1];
        for (std::size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
        for (std::uint64_t k : keys) spare[counts[(k >> shift) & 0xffff]++] = k;
        keys.swap(spare);
    }
    std::vector<Placed> placed(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(keys[i]);
        placed[i] = {vertices[v].position, v};
    }
    return placed;
}

// Each used vertex's first twin (itself when it has none), or false when two vertices the
// importer might join are not twins, or telling them apart costs more than reading.
bool firstTwins(const std::vector<Vertex> &vertices, const std::vector<std::uint32_t> &used,
                std::vector<std::uint32_t> &twin) {
    const std::vector<Placed> placed = byX(vertices, used);
    std::uint64_t budget = 32 * static_cast<std::uint64_t>(placed.size()) + 1024;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed &a = placed[i];
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const Placed &b = placed[j];
            if (static_cast<double>(b.position[0]) - static_cast<double>(a.position[0]) > kJoinReach) break;
            if (budget-- == 0) return false;
            if (squaredDistance(a.position, b.position) > kJoinReachSquared) continue;
            const Vertex &va = vertices[a.vertex], &vb = vertices[b.vertex];
            if (squaredDistance(va.normal, vb.normal) > kJoinReachSquared) continue;
            if (!sameBits(va, vb)) return false;
            const std::uint32_t first = std::min({twin[a.vertex], twin[b.vertex], a.vertex, b.vertex});
            twin[a.vertex] = twin[b.vertex] = first;
        }
    }
    return true;
}

// The importer gives a PLY file that names no material one of no name, in white.
const SourceMaterial kStandInMaterial{"", {255, 255, 255}};

bool finite(const std::array<float, 3> &v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

bool readCommonPly(const std::string &path, SourceMesh &mesh) {
    {
        // The first bytes decide before the whole file is read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char head[32] = {};
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        ::close(fd);
        constexpr std::string_view kStart = "ply\nformat binary_little_endian";
        if (n < static_cast<ssize_t>(kStart.size()) || std::string_view(head, kStart.size()) != kStart) return false;
    }
    // A file cut short while it is mapped ends the reading process by a signal: in the
    // program, that is the caged reader, whose answer is then "crashed".
    const MappedFile file(path);
    if (!file.bytes()) return false;
    const unsigned char *bytes = file.bytes();
    const std::size_t size = file.size();
    Layout layout;
    if (!readLayout(std::string_view(reinterpret_cast<const char *>(bytes), std::min(size, kHeaderRoom)), layout))
        return false;

    // Every count against the bytes that are there, before anything is sized by it.
    std::size_t at = layout.body;
    if (layout.vertices > (size - at) / layout.stride) return false;
    const std::size_t vertexCount = static_cast<std::size_t>(layout.vertices);
    std::vector<Vertex> vertices(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v, at += layout.stride) {
        vertices[v] = vertexAt(bytes + at, layout);
        if (!finite(vertices[v].position)) return false;
        // The importer drops every normal for one that is not finite or has no length.
        if (layout.normals && (!finite(vertices[v].normal) ||
                               (vertices[v].normal[0] == 0 && vertices[v].normal[1] == 0 && vertices[v].normal[2] == 0)))
            return false;
    }
    constexpr std::size_t kLeastFace = 1 + 3 * 4;
    if (layout.faces > (size - at) / kLeastFace) return false;
    const std::size_t faceCount = static_cast<std::size_t>(layout.faces);
    std::vector<std::uint32_t> cornerStart(faceCount + 1);
    std::vector<std::uint32_t> corners;
    corners.reserve(3 * faceCount);
    std::vector<char> isUsed(vertexCount, 0);
    // Triangles and larger polygons in one file are sorted by the importer into two meshes.
    const bool triangles = bytes[at] == 3;
    for (std::size_t f = 0; f < faceCount; ++f) {
        if (size - at < 1) return false;
        const unsigned n = bytes[at++];
        if (n < 3 || (n == 3) != triangles || (size - at) / 4 < n) return false;
        for (unsigned k = 0; k < n; ++k, at += 4) {
            const std::uint32_t c = indexAt(bytes + at);
            if (c >= vertexCount) return false;
            isUsed[c] = 1;
            corners.push_back(c);
        }
        cornerStart[f + 1] = static_cast<std::uint32_t>(corners.size());
    }
    if (at != size) return false;

    std::vector<std::uint32_t> used;
    for (std::uint32_t v = 0; v < vertexCount; ++v)
        if (isUsed[v]) used.push_back(v);
    bool extent = false;
    for (std::uint32_t v : used) extent = extent || vertices[v].position != vertices[used[0]].position;
    if (!extent) return false;
    std::vector<std::uint32_t> twin(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v) twin[v] = v;
    if (!firstTwins(vertices, used, twin)) return false;

    SourceMesh out;
    out.name = std::filesystem::path(path).stem().string();
    std::vector<std::uint32_t> number(vertexCount);
    out.positions.reserve(used.size());
    if (layout.normals) out.normals.reserve(used.size());
    if (layout.colours) out.colours.reserve(used.size());
    for (std::uint32_t v : used) {
        if (twin[v] != v) {
            number[v] = number[twin[v]];
            continue;
        }
        number[v] = static_cast<std::uint32_t>(out.positions.size());
        const Vertex &p = vertices[v];
        out.positions.push_back({p.position[0], p.position[1], p.position[2]});
        if (layout.normals) out.normals.push_back({p.normal[0], p.normal[1], p.normal[2]});
        if (layout.colours)
            out.colours.push_back({static_cast<float>(p.colour[0]) / 255.0f, static_cast<float>(p.colour[1]) / 255.0f,
                                   static_cast<float>(p.colour[2]) / 255.0f});
    }
    for (std::uint32_t &c : corners) c = number[c];
    out.corners = std::move(corners);
    out.faces.resize(faceCount);
    for (std::size_t f = 0; f < faceCount; ++f) {
        SourceFace &face = out.faces[f];
        face.firstCorner = cornerStart[f];
        face.cornerCount = cornerStart[f + 1] - cornerStart[f];
        if (layout.colours) {
            face.colour = meanCornerColour(out.colours, out.cornersOf(face), false);
            face.hasColour = true;
        }
    }
    out.materials = {kStandInMaterial};
    out.hasMaterialColours = namesColours({out.materials[0].colour});
    out.meshNames = {"mesh 1"};
    out.tellFixUps = true;
    mesh = std::move(out);
    return true;
}

}  // namespace voxira::host
