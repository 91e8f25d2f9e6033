// interpenetration.cpp: objects whose surfaces cross, found edge against polygon over a
// grid of model space.
#include "host/interpenetration.h"

#include "host/file_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

namespace voxira::host {

namespace {

// How far inside a polygon, and how far off its plane on each side, an edge must
// reach to pierce it: rounding to whole model units moves a corner by half a unit.
constexpr double kMargin = 1.0;

Vec3 position(const VertexRecord &v) { return {double(v.x), double(v.y), double(v.z)}; }

struct Face {
    std::array<Vec3, 7> corners;
    int count = 0;
    Vec3 normal;  // unit
    Vec3 lo, hi;
    std::uint32_t mesh = 0;
};

Face faceOf(const PreparedModel &m, std::size_t p) {
    const PolygonRecord &r = m.polygons[p];
    Face f;
    f.count = r.last + 1;
    Vec3 n;
    for (int k = 0; k < f.count; ++k) f.corners[std::size_t(k)] = position(m.vertices[std::size_t(r.vertex[k])]);
    f.lo = f.hi = f.corners[0];
    for (int k = 0; k < f.count; ++k) {
        const Vec3 &a = f.corners[std::size_t(k)], &b = f.corners[std::size_t((k + 1) % f.count)];
        n = n + cross(a, b);
        f.lo = {std::min(f.lo.x, a.x), std::min(f.lo.y, a.y), std::min(f.lo.z, a.z)};
        f.hi = {std::max(f.hi.x, a.x), std::max(f.hi.y, a.y), std::max(f.hi.z, a.z)};
    }
    f.normal = length(n) > 0 ? normalised(n) : Vec3{};
    f.mesh = p < m.polygonMesh.size() ? m.polygonMesh[p] : 0;
    return f;
}

// Whether the segment p-q crosses the plane of the convex face well off it on both
// sides, at a point well inside the face.
bool pierces(const Vec3 &p, const Vec3 &q, const Face &f) {
    if (length(f.normal) == 0) return false;
    const double dp = dot(p - f.corners[0], f.normal), dq = dot(q - f.corners[0], f.normal);
    if (!((dp > kMargin && dq < -kMargin) || (dp < -kMargin && dq > kMargin))) return false;
    const Vec3 x = p + (q - p) * (dp / (dp - dq));
    for (int k = 0; k < f.count; ++k) {
        const Vec3 &a = f.corners[std::size_t(k)], &b = f.corners[std::size_t((k + 1) % f.count)];
        const Vec3 edge = b - a;
        const double len = length(edge);
        if (len == 0) continue;
        // Inside lies to the left of each edge, seen along the normal.
        if (dot(cross(edge, x - a), f.normal) / len < kMargin) return false;
    }
    return true;
}

bool edgesPierce(const Face &a, const Face &b) {
    for (int k = 0; k < a.count; ++k)
        if (pierces(a.corners[std::size_t(k)], a.corners[std::size_t((k + 1) % a.count)], b)) return true;
    return false;
}

bool boxesMeet(const Face &a, const Face &b) {
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
           b.lo.z <= a.hi.z;
}

}  // namespace

std::vector<Interpenetration> interpenetratingObjects(const PreparedModel &model, std::size_t most) {
    std::vector<Face> faces;
    faces.reserve(model.polygons.size());
    double extent = 0;
    for (std::size_t p = 0; p < model.polygons.size(); ++p) {
        faces.push_back(faceOf(model, p));
        const Face &f = faces.back();
        extent += std::max({f.hi.x - f.lo.x, f.hi.y - f.lo.y, f.hi.z - f.lo.z});
    }
    std::set<std::uint32_t> meshes;
    for (const Face &f : faces) meshes.insert(f.mesh);
    if (meshes.size() < 2) return {};

    // Cells about twice the mean face; each face is filed in the cells its box meets.
    const double cell = std::max(1.0, 2 * extent / double(std::max<std::size_t>(faces.size(), 1)));
    auto cellOf = [&](double v) { return static_cast<std::int64_t>(std::floor(v / cell)); };
    auto key = [](std::int64_t x, std::int64_t y, std::int64_t z) {
        return (static_cast<std::uint64_t>(x & 0x1FFFFF) << 42) | (static_cast<std::uint64_t>(y & 0x1FFFFF) << 21) |
               static_cast<std::uint64_t>(z & 0x1FFFFF);
    };
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid;
    constexpr std::int64_t kMostCells = 512;  // a face meeting more cells is filed in its box's corner cells only
    for (std::uint32_t i = 0; i < faces.size(); ++i) {
        const Face &f = faces[i];
        const std::int64_t x0 = cellOf(f.lo.x), x1 = cellOf(f.hi.x), y0 = cellOf(f.lo.y), y1 = cellOf(f.hi.y),
                           z0 = cellOf(f.lo.z), z1 = cellOf(f.hi.z);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > kMostCells) continue;  // checked against all below
        for (std::int64_t x = x0; x <= x1; ++x)
            for (std::int64_t y = y0; y <= y1; ++y)
                for (std::int64_t z = z0; z <= z1; ++z) grid[key(x, y, z)].push_back(i);
    }
    std::set<std::pair<std::uint32_t, std::uint32_t>> found;
    auto judge = [&](const Face &a, const Face &b) {
        if (a.mesh == b.mesh || !boxesMeet(a, b)) return;
        const auto pair = std::minmax(a.mesh, b.mesh);
        if (found.count(pair)) return;
        if (edgesPierce(a, b) || edgesPierce(b, a)) found.insert(pair);
    };
    for (const auto &[k, members] : grid) {
        for (std::size_t i = 0; i < members.size() && found.size() < most; ++i)
            for (std::size_t j = i + 1; j < members.size(); ++j) judge(faces[members[i]], faces[members[j]]);
    }
    // Faces too large for the grid meet every other face's box test directly.
    for (std::uint32_t i = 0; i < faces.size() && found.size() < most; ++i) {
        const Face &f = faces[i];
        const double cells = (std::floor(f.hi.x / cell) - std::floor(f.lo.x / cell) + 1) *
                             (std::floor(f.hi.y / cell) - std::floor(f.lo.y / cell) + 1) *
                             (std::floor(f.hi.z / cell) - std::floor(f.lo.z / cell) + 1);
        if (cells <= double(kMostCells)) continue;
        for (const Face &g : faces) judge(f, g);
    }
    std::vector<Interpenetration> out;
    for (const auto &[a, b] : found) out.push_back({a, b});
    if (out.size() > most) out.resize(most);
    return out;
}

std::string interpenetrationNote(const SourceMesh &mesh, const std::vector<Interpenetration> &pairs) {
    if (pairs.empty()) return {};
    auto name = [&](std::uint32_t m) {
        return quoteFileText(m < mesh.meshNames.size() ? mesh.meshNames[m] : "mesh " + std::to_string(m + 1));
    };
    std::string line = "objects pass through each other (" + name(pairs[0].meshA) + " and " + name(pairs[0].meshB);
    if (pairs.size() > 1)
        line += ", and " + std::to_string(pairs.size() - 1) + (pairs.size() == 2 ? " more pair" : " more pairs");
    return line + "): no order of whole polygons paints them right; only the bsp orderings, which cut polygons, can";
}

}  // namespace voxira::host
