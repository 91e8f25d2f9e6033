// default_scene.cpp: the built-in scene of solids.
#include "host/default_scene.h"

#include <cmath>

namespace voxira::host {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Adds faces wound counter-clockwise seen from outside (the file convention).
struct Builder {
    SourceMesh &mesh;
    std::uint32_t material;

    std::uint32_t vertex(Vec3 p) {
        mesh.positions.push_back(p);
        return static_cast<std::uint32_t>(mesh.positions.size() - 1);
    }
    void face(std::vector<std::uint32_t> corners) { mesh.faces.push_back({std::move(corners), material}); }
};

void cube(Builder b, Vec3 c, double h) {
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = b.vertex(c + Vec3{(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    b.face({v[0], v[2], v[3], v[1]});  // -z
    b.face({v[4], v[5], v[7], v[6]});  // +z
    b.face({v[0], v[4], v[6], v[2]});  // -x
    b.face({v[1], v[3], v[7], v[5]});  // +x
    b.face({v[0], v[1], v[5], v[4]});  // -y
    b.face({v[2], v[6], v[7], v[3]});  // +y
}

void sphere(Builder b, Vec3 c, double r, int slices, int stacks) {
    const std::uint32_t bottom = b.vertex(c + Vec3{0, -r, 0});
    std::vector<std::uint32_t> ring;
    for (int s = 1; s < stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = kPi * s / stacks - kPi / 2, theta = 2 * kPi * k / slices;
            ring.push_back(b.vertex(c + Vec3{r * std::cos(phi) * std::cos(theta), r * std::sin(phi),
                                             -r * std::cos(phi) * std::sin(theta)}));
        }
    const std::uint32_t top = b.vertex(c + Vec3{0, r, 0});
    auto at = [&](int s, int k) { return ring[(s - 1) * slices + (k % slices)]; };
    for (int k = 0; k < slices; ++k) {
        b.face({bottom, at(1, k + 1), at(1, k)});
        b.face({top, at(stacks - 1, k), at(stacks - 1, k + 1)});
        for (int s = 1; s + 1 < stacks; ++s) b.face({at(s, k), at(s, k + 1), at(s + 1, k + 1), at(s + 1, k)});
    }
}

void torus(Builder b, Vec3 c, double major, double minor, int around, int tube) {
    std::vector<std::uint32_t> v;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * kPi * i / around, w = 2 * kPi * j / tube;
            const double rr = major + minor * std::cos(w);
            // Lies tilted towards the viewer: the ring's axis is between y and z.
            Vec3 p{rr * std::cos(u), minor * std::sin(w), rr * std::sin(u)};
            const double tilt = 0.9;
            v.push_back(b.vertex(c + Vec3{p.x, p.y * std::cos(tilt) - p.z * std::sin(tilt),
                                          p.y * std::sin(tilt) + p.z * std::cos(tilt)}));
        }
    auto at = [&](int i, int j) { return v[(i % around) * tube + (j % tube)]; };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) b.face({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
}

void pyramid(Builder b, Vec3 c, double h) {
    const std::uint32_t apex = b.vertex(c + Vec3{0, h, 0});
    const std::uint32_t q[4] = {b.vertex(c + Vec3{-h, -h, -h}), b.vertex(c + Vec3{h, -h, -h}),
                                b.vertex(c + Vec3{h, -h, h}), b.vertex(c + Vec3{-h, -h, h})};
    b.face({q[0], q[1], q[2], q[3]});
    for (int k = 0; k < 4; ++k) b.face({apex, q[(k + 1) % 4], q[k]});
}

void cylinder(Builder b, Vec3 c, double r, double h, int sides) {
    std::vector<std::uint32_t> lo, hi;
    for (int k = 0; k < sides; ++k) {
        const double a = 2 * kPi * k / sides;
        lo.push_back(b.vertex(c + Vec3{r * std::cos(a), -h, -r * std::sin(a)}));
        hi.push_back(b.vertex(c + Vec3{r * std::cos(a), h, -r * std::sin(a)}));
    }
    for (int k = 0; k < sides; ++k) b.face({lo[k], lo[(k + 1) % sides], hi[(k + 1) % sides], hi[k]});
    b.face(std::vector<std::uint32_t>(hi.begin(), hi.end()));      // top, seen from above
    b.face(std::vector<std::uint32_t>(lo.rbegin(), lo.rend()));    // bottom, seen from below
}

// A chequered floor of square tiles facing up, under everything else: a large flat
// spread whose near tiles reach nearer than the solids standing on its far side.
void floor(SourceMesh &mesh, std::uint32_t light, std::uint32_t dark, double y, double x0, double z0, double step,
           int n) {
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            Builder b{mesh, (i + k) % 2 ? dark : light};
            const double x = x0 + i * step, z = z0 + k * step;
            const std::uint32_t a = b.vertex({x, y, z}), c = b.vertex({x + step, y, z}),
                                d = b.vertex({x + step, y, z + step}), e = b.vertex({x, y, z + step});
            b.face({a, e, d, c});
        }
}

}  // namespace

SourceMesh defaultScene() {
    SourceMesh mesh;
    mesh.name = "default scene";
    mesh.hasMaterialColours = true;
    mesh.materials = {{"cube", {220, 90, 80}},    {"sphere", {90, 150, 230}}, {"torus", {230, 180, 60}},
                      {"pyramid", {110, 200, 120}}, {"cylinder", {190, 130, 220}},
                      {"tile", {200, 200, 190}},    {"dark tile", {90, 90, 100}}};
    // The file convention: y up, z towards the viewer. Nearer solids overlap farther ones.
    cube({mesh, 0}, {-2.2, 0.9, -1.5}, 0.9);
    sphere({mesh, 1}, {0.3, 0.2, -3.2}, 1.5, 18, 10);
    torus({mesh, 2}, {1.6, -1.2, 1.1}, 1.2, 0.38, 24, 10);
    pyramid({mesh, 3}, {-1.0, -1.6, 1.2}, 0.8);
    cylinder({mesh, 4}, {2.6, 1.7, -0.6}, 0.6, 0.9, 16);
    floor(mesh, 5, 6, -2.7, -3.4, -4.9, 0.85, 8);
    return mesh;
}

}  // namespace voxira::host
