// mesh_wire.cpp: the reader's answer as bytes and back. The answer comes from a process
// that read a hostile file, so nothing in it is trusted: counts are bounded by the bytes
// left before anything is allocated, and indices are checked before the mesh is used.
//
// Each struct is taken apart by a structured binding, which names every member: a member
// added to a struct without a place here stops the build. Points and texture coordinates
// cross as arrays of doubles, held to their size.
#include "host/mesh_wire.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace voxira::host {

namespace {

constexpr char kMagic[8] = {'V', 'X', 'M', 'E', 'S', 'H', '1', '\0'};
constexpr std::uint8_t kEnd = 0xE5;  // after the last field: an answer cut short has none

static_assert(std::endian::native == std::endian::little, "the wire is written in the machine's order");

class Writer {
public:
    void bytes(const void *p, std::size_t n) {
        if (n) out_.append(static_cast<const char *>(p), n);  // an empty array may have no address
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u32(std::uint32_t v) { bytes(&v, sizeof v); }
    void u64(std::uint64_t v) { bytes(&v, sizeof v); }
    void text(const std::string &s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    void rgb(const image::Rgb &c) {
        const auto &[r, g, b] = c;
        u8(r), u8(g), u8(b);
    }
    void reserve(std::size_t n) { out_.reserve(n); }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    bool atEnd() const { return at_ == in_.size(); }

    bool bytes(void *p, std::size_t n) {
        if (failed_ || in_.size() - at_ < n) return failed_ = true, false;
        if (n) std::memcpy(p, in_.data() + at_, n);
        at_ += n;
        return true;
    }
    std::uint8_t u8() {
        std::uint8_t v = 0;
        bytes(&v, 1);
        return v;
    }
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1) failed_ = true;
        return v == 1;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        bytes(&v, sizeof v);
        return v;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        bytes(&v, sizeof v);
        return v;
    }
    // A count of items of at least `least` bytes each: one the bytes left cannot hold
    // fails here, so that no count sizes an array past the answer itself.
    std::size_t count(std::size_t least) {
        const std::uint64_t n = u64();
        if (failed_ || n > (in_.size() - at_) / least) return failed_ = true, 0;
        return static_cast<std::size_t>(n);
    }
    std::string text() {
        const std::size_t n = count(1);
        std::string s(n, '\0');
        bytes(s.data(), n);
        return s;
    }
    image::Rgb rgb() {
        image::Rgb c;
        auto &[r, g, b] = c;
        r = u8(), g = u8(), b = u8();
        return c;
    }

private:
    std::string_view in_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// Arrays of plain numbers cross as they lie in memory, a copy each way.
template <typename T>
constexpr bool kPlainNumbers = std::is_same_v<T, Vec3> || std::is_same_v<T, Vec2> || std::is_same_v<T, std::uint32_t>;
static_assert(sizeof(Vec3) == 3 * sizeof(double) && sizeof(Vec2) == 2 * sizeof(double) &&
              std::is_trivially_copyable_v<Vec3> && std::is_trivially_copyable_v<Vec2>);

template <typename T>
void putPlain(Writer &w, const std::vector<T> &items) {
    static_assert(kPlainNumbers<T>);
    w.u64(items.size());
    w.bytes(items.data(), items.size() * sizeof(T));
}

template <typename T>
void getPlain(Reader &r, std::vector<T> &items) {
    static_assert(kPlainNumbers<T>);
    const std::size_t n = r.count(sizeof(T));
    items.resize(n);
    r.bytes(items.data(), n * sizeof(T));
}

// Sizes of the smallest item of each kind on the wire, for the bounds of their counts.
constexpr std::size_t kFaceBytes = 4 + 4 + 4 + 4 + 1 + 3, kMaterialBytes = 8 + 3;

template <typename T, typename Put>
void putAll(Writer &w, const std::vector<T> &items, Put put) {
    w.u64(items.size());
    for (const T &item : items) put(item);
}

template <typename T, typename Get>
void getAll(Reader &r, std::size_t leastBytes, std::vector<T> &items, Get get) {
    const std::size_t n = r.count(leastBytes);
    items.reserve(n);
    for (std::size_t i = 0; i < n && !r.failed(); ++i) items.push_back(get());
}

void putMesh(Writer &w, const SourceMesh &mesh) {
    const auto &[name, positions, normals, faces, corners, materials, colours, texcoords, meshNames, upAxis,
                 hasMaterialColours, shortFaces, tellFixUps] = mesh;
    w.reserve(64 + name.size() + (positions.size() + normals.size() + colours.size()) * sizeof(Vec3) +
              texcoords.size() * sizeof(Vec2) + faces.size() * kFaceBytes + corners.size() * 4);
    w.text(name);
    putPlain(w, positions);
    putPlain(w, normals);
    putAll(w, faces, [&](const SourceFace &f) {
        const auto &[firstCorner, cornerCount, material, meshNumber, hasColour, colour] = f;
        w.u32(firstCorner);
        w.u32(cornerCount);
        w.u32(material);
        w.u32(meshNumber);
        w.u8(hasColour ? 1 : 0);
        w.rgb(colour);
    });
    putPlain(w, corners);
    putAll(w, materials, [&](const SourceMaterial &m) {
        const auto &[materialName, colour] = m;
        w.text(materialName);
        w.rgb(colour);
    });
    putPlain(w, colours);
    putPlain(w, texcoords);
    putAll(w, meshNames, [&](const std::string &s) { w.text(s); });
    w.u8(static_cast<std::uint8_t>(upAxis));
    w.u8(hasMaterialColours ? 1 : 0);
    w.u64(shortFaces);
    w.u8(tellFixUps ? 1 : 0);
}

void getMesh(Reader &r, SourceMesh &mesh) {
    auto &[name, positions, normals, faces, corners, materials, colours, texcoords, meshNames, upAxis,
           hasMaterialColours, shortFaces, tellFixUps] = mesh;
    name = r.text();
    getPlain(r, positions);
    getPlain(r, normals);
    getAll(r, kFaceBytes, faces, [&] {
        SourceFace f;
        auto &[firstCorner, cornerCount, material, meshNumber, hasColour, colour] = f;
        firstCorner = r.u32();
        cornerCount = r.u32();
        material = r.u32();
        meshNumber = r.u32();
        hasColour = r.flag();
        colour = r.rgb();
        return f;
    });
    getPlain(r, corners);
    getAll(r, kMaterialBytes, materials, [&] {
        SourceMaterial m;
        auto &[materialName, colour] = m;
        materialName = r.text();
        colour = r.rgb();
        return m;
    });
    getPlain(r, colours);
    getPlain(r, texcoords);
    getAll(r, 8, meshNames, [&] { return r.text(); });
    const std::uint8_t axis = r.u8();
    if (axis > static_cast<std::uint8_t>(UpAxis::MinusZ)) r.fail();
    upAxis = static_cast<UpAxis>(axis);
    hasMaterialColours = r.flag();
    shortFaces = static_cast<std::size_t>(r.u64());
    tellFixUps = r.flag();
}

// What the program relies on in a mesh: per-position arrays as long as the positions,
// and every corner, material and mesh number naming one that is there.
std::string inconsistency(const SourceMesh &mesh) {
    const std::size_t n = mesh.positions.size();
    if (!mesh.normals.empty() && mesh.normals.size() != n) return "normals do not match the positions";
    if (!mesh.colours.empty() && mesh.colours.size() != n) return "colours do not match the positions";
    if (!mesh.texcoords.empty() && mesh.texcoords.size() != n)
        return "texture coordinates do not match the positions";
    if (!mesh.faces.empty() && mesh.materials.empty()) return "faces without materials";
    if (!mesh.cornersInRange()) return "a corner past the positions";
    for (const SourceFace &f : mesh.faces) {
        if (f.material >= mesh.materials.size()) return "a material past the materials";
        if (f.mesh >= mesh.meshNames.size()) return "a mesh number past the meshes";
    }
    return {};
}

}  // namespace

std::string encodeLoadResult(const LoadResult &result) {
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    const auto &[ok, error, mesh] = result;
    w.u8(ok ? 1 : 0);
    if (ok)
        putMesh(w, mesh);
    else
        w.text(error);
    w.u8(kEnd);
    return w.take();
}

bool decodeLoadResult(std::string_view bytes, LoadResult &result, std::string &why) {
    result = {};
    Reader r(bytes);
    char magic[sizeof kMagic] = {};
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) {
        why = "not an answer of the reader";
        return false;
    }
    auto &[ok, error, mesh] = result;
    ok = r.flag();
    if (ok)
        getMesh(r, mesh);
    else
        error = r.text();
    if (r.u8() != kEnd || r.failed() || !r.atEnd()) {
        why = "the answer is cut short or overlong";
        result = {};
        return false;
    }
    if (ok) {
        if (std::string bad = inconsistency(mesh); !bad.empty()) {
            why = "the answer is inconsistent: " + bad;
            result = {};
            return false;
        }
    } else if (error.empty()) {
        why = "the answer is a failure without a reason";
        return false;
    }
    return true;
}

}  // namespace voxira::host
