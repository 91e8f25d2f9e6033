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
    void face(std::span<const std::uint32_t> corners) { mesh.addFace(corners, material); }
    void face(std::initializer_list<std::uint32_t> corners) { mesh.addFace(corners, material); }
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

// A thin board from a to b, `width` across in the direction w and `thickness` deep,
// as a closed box whose faces are wound outward.
void board(Builder b, Vec3 from, Vec3 to, Vec3 across, double width, double thickness) {
    const Vec3 u = normalised(to - from);
    const Vec3 w = normalised(across - u * dot(across, u)) * (width / 2);
    const Vec3 n = normalised(cross(u, w)) * (thickness / 2);
    std::uint32_t v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = b.vertex(((i & 1) ? to : from) + w * ((i & 2) ? 1 : -1) + n * ((i & 4) ? 1 : -1));
    const Vec3 centre = (from + to) * 0.5;
    auto side = [&](std::uint32_t a, std::uint32_t c, std::uint32_t d, std::uint32_t e) {
        const Vec3 &pa = b.mesh.positions[a], &pc = b.mesh.positions[c], &pd = b.mesh.positions[d];
        if (dot(cross(pc - pa, pd - pa), pa - centre) > 0) b.face({a, c, d, e});
        else b.face({e, d, c, a});
    };
    side(v[0], v[1], v[3], v[2]);
    side(v[4], v[6], v[7], v[5]);
    side(v[0], v[4], v[5], v[1]);
    side(v[2], v[3], v[7], v[6]);
    side(v[0], v[2], v[6], v[4]);
    side(v[1], v[5], v[7], v[3]);
}

// Three boards woven into a triangle, each lying over the next at one crossing and under
// it at the other. No polygon in the cycle may be painted wholly before another, so
// the depth sort paints some crossing wrongly; only orderings that cut polygons (the
// BSP tree) get every crossing right. The boards never touch.
void weave(Builder b, Vec3 centre, double radius, double lift) {
    Vec3 corner[3];
    for (int k = 0; k < 3; ++k) {
        const double a = kPi / 2 + 2 * kPi * k / 3;
        corner[k] = centre + Vec3{radius * std::cos(a), radius * std::sin(a), 0};
    }
    for (int k = 0; k < 3; ++k) {
        const Vec3 p = corner[k], q = corner[(k + 1) % 3], along = q - p;
        // Each board rises towards the viewer at its start and sinks at its end, and
        // reaches a little past both corners so that it crosses both neighbours.
        const Vec3 from = p - along * 0.22 + Vec3{0, 0, lift}, to = q + along * 0.22 - Vec3{0, 0, lift};
        board(b, from, to, cross(Vec3{0, 0, 1}, along), radius * 0.28, radius * 0.08);
    }
}

}  // namespace

SourceMesh defaultScene() {
    SourceMesh mesh;
    mesh.name = "default scene";
    mesh.hasMaterialColours = true;
    mesh.materials = {{"cube", {220, 90, 80}},    {"sphere", {90, 150, 230}}, {"torus", {230, 180, 60}},
                      {"pyramid", {110, 200, 120}}, {"cylinder", {190, 130, 220}},
                      {"tile", {200, 200, 190}},    {"dark tile", {90, 90, 100}}, {"boards", {230, 120, 170}}};
    // The file convention: y up, z towards the viewer. Nearer solids overlap farther ones.
    cube({mesh, 0}, {-2.2, 0.9, -1.5}, 0.9);
    sphere({mesh, 1}, {0.3, 0.2, -3.2}, 1.5, 18, 10);
    torus({mesh, 2}, {1.6, -1.2, 1.1}, 1.2, 0.38, 24, 10);
    pyramid({mesh, 3}, {-1.0, -1.6, 1.2}, 0.8);
    cylinder({mesh, 4}, {2.6, 1.7, -0.6}, 0.6, 0.9, 16);
    floor(mesh, 5, 6, -2.7, -3.4, -4.9, 0.85, 8);
    weave({mesh, 7}, {-0.9, 1.8, 1.3}, 0.8, 0.3);
    return mesh;
}

}  // namespace voxira::host
