// mesh.h: a polygon mesh as a model file describes it, in floating point, before it is
// prepared for the libraries.
#pragma once

#include "host/image/png.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace voxira::host {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// `a` scaled by a power of two, which changes no bit of a length or a direction taken
// from it, so that its largest part lies in [0.5, 1): no part is then squared past the
// range of a double, nor to nothing. Zero and parts that are not finite stay as they are.
inline Vec3 withUnitSizedParts(Vec3 a, int &exponent) {
    const double largest = std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z)});
    exponent = 0;
    if (!(largest > 0) || !std::isfinite(largest)) return a;
    std::frexp(largest, &exponent);
    return {std::ldexp(a.x, -exponent), std::ldexp(a.y, -exponent), std::ldexp(a.z, -exponent)};
}
inline double length(Vec3 a) {
    int exponent = 0;
    const Vec3 s = withUnitSizedParts(a, exponent);
    return std::ldexp(std::sqrt(dot(s, s)), exponent);
}
inline Vec3 normalised(Vec3 a) {
    int exponent = 0;
    const Vec3 s = withUnitSizedParts(a, exponent);
    const double l = std::sqrt(dot(s, s));
    return l > 0 ? s * (1.0 / l) : Vec3{};
}

// A face's corners are a run of SourceMesh::corners: position numbers in boundary order.
struct SourceFace {
    std::uint32_t firstCorner = 0;
    std::uint32_t cornerCount = 0;
    std::uint32_t material = 0;
    std::uint32_t mesh = 0;  // which of the file's meshes (objects) the face belongs to
    // A colour of the face's own (from vertex colours or a texture), as a display colour;
    // when absent the material's colour holds.
    bool hasColour = false;
    image::Rgb colour{};
};

struct Vec2 {
    double u = 0, v = 0;
};

// Which model axis points up, as the file says it (+Y unless it says otherwise).
enum class UpAxis : std::uint8_t { PlusX, PlusY, PlusZ, MinusX, MinusY, MinusZ };

struct SourceMaterial {
    std::string name;
    image::Rgb colour{200, 200, 200};
};

// Positions and faces as read; `normals` is empty or holds one normal per position.
// Faces may be of any size, concave, non-planar or wound either way.
struct SourceMesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<SourceFace> faces;
    // Every face's corners, face after face, in one array: a large model's faces then
    // cost no allocation each, to read, to send or to prepare.
    std::vector<std::uint32_t> corners;
    std::vector<SourceMaterial> materials;
    // Empty, or one per position: colours as the file holds them (0..1, not yet display
    // values) and texture coordinates.
    std::vector<Vec3> colours;
    std::vector<Vec2> texcoords;
    std::vector<std::string> meshNames;  // one per mesh number a face may carry
    UpAxis upAxis = UpAxis::PlusY;
    bool hasMaterialColours = false;  // false: the file named no colours worth keeping
    // Faces of fewer than three corners the file held, left out on reading.
    std::size_t shortFaces = 0;
    // A file's mesh: what preparing it changes is worth a line to the person who made it.
    bool tellFixUps = false;

    std::span<const std::uint32_t> cornersOf(const SourceFace &f) const {
        return {corners.data() + f.firstCorner, f.cornerCount};
    }
    std::span<std::uint32_t> cornersOf(const SourceFace &f) { return {corners.data() + f.firstCorner, f.cornerCount}; }

    // A face of these corners after the others; the caller fills in the rest of it.
    SourceFace &addFace(std::span<const std::uint32_t> faceCorners, std::uint32_t material = 0) {
        SourceFace &f = faces.emplace_back();
        f.firstCorner = static_cast<std::uint32_t>(corners.size());
        f.cornerCount = static_cast<std::uint32_t>(faceCorners.size());
        f.material = material;
        corners.insert(corners.end(), faceCorners.begin(), faceCorners.end());
        return f;
    }
    SourceFace &addFace(std::initializer_list<std::uint32_t> faceCorners, std::uint32_t material = 0) {
        return addFace(std::span<const std::uint32_t>(faceCorners.begin(), faceCorners.size()), material);
    }

    // Every face's run lies within `corners` and names positions the mesh has.
    bool cornersInRange() const {
        for (const SourceFace &f : faces) {
            if (f.firstCorner > corners.size() || f.cornerCount > corners.size() - f.firstCorner) return false;
            for (std::uint32_t c : cornersOf(f))
                if (c >= positions.size()) return false;
        }
        return true;
    }
};

}  // namespace voxira::host
