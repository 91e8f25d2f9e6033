// same_view.cpp: fitting the peer's view to the one our frame used.
#include "bench/peer/same_view.h"

#include <array>
#include <cmath>
#include <utility>

namespace voxira::peer {

namespace {

using Row4 = std::array<double, 4>;

// Solves the 4 x 4 system a·x = b by elimination with partial pivoting; false when
// it is singular (all points on one plane, say).
bool solve4(std::array<Row4, 4> a, Row4 b, Row4 &x) {
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        if (std::abs(a[pivot][c]) < 1e-9) return false;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < 4; ++r) {
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = 3; c >= 0; --c) {
        double s = b[c];
        for (int k = c + 1; k < 4; ++k) s -= a[c][k] * x[k];
        x[c] = s / a[c][c];
    }
    return true;
}

// Line of best fit v ≈ slope·u + offset.
struct Line {
    double slope = 0, offset = 0;
};

bool fitLine(const std::vector<std::pair<double, double>> &uv, Line &line) {
    double su = 0, sv = 0, suu = 0, suv = 0;
    for (auto [u, v] : uv) {
        su += u;
        sv += v;
        suu += u * u;
        suv += u * v;
    }
    const double n = static_cast<double>(uv.size());
    const double det = n * suu - su * su;
    if (uv.size() < 2 || std::abs(det) < 1e-9) return false;
    line.slope = (n * suv - su * sv) / det;
    line.offset = (sv - line.slope * su) / n;
    return true;
}

}  // namespace

SceneResult sceneFromFrame(const host::Renderer &renderer, const host::ViewOptions &view) {
    SceneResult result;
    GlScene &s = result.scene;
    const host::PreparedModel &model = renderer.model();
    const std::vector<VertexRecord> &turned = renderer.viewVertices();
    const std::vector<ScreenPoint> &pixels = renderer.screenPoints();
    const std::size_t count = model.vertices.size();
    if (count < 4 || turned.size() < count || pixels.size() < count) {
        result.error = "the frame has too few vertices to fit a view to";
        return result;
    }

    s.width = view.width;
    s.height = view.height;
    for (const VertexRecord &v : model.vertices) {
        s.positions.insert(s.positions.end(), {float(v.x), float(v.y), float(v.z)});
        s.normals.insert(s.normals.end(), {v.nx / 1024.0f, v.ny / 1024.0f, v.nz / 1024.0f});
    }
    for (const PolygonRecord &p : model.polygons)
        for (int k = 1; k < p.last; ++k)
            s.triangles.insert(s.triangles.end(), {std::uint32_t(p.vertex[0]), std::uint32_t(p.vertex[k]),
                                                   std::uint32_t(p.vertex[k + 1])});

    // The turn: view = M·(x, y, z, 1), fitted over every vertex. Our turn floors each
    // coordinate, which the fitted translation absorbs on average.
    std::array<Row4, 4> normal{};
    std::array<Row4, 3> rhs{};
    for (std::size_t i = 0; i < count; ++i) {
        const Row4 p{double(model.vertices[i].x), double(model.vertices[i].y), double(model.vertices[i].z), 1.0};
        const double q[3] = {double(turned[i].x), double(turned[i].y), double(turned[i].z)};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) normal[r][c] += p[r] * p[c];
            for (int o = 0; o < 3; ++o) rhs[o][r] += p[r] * q[o];
        }
    }
    for (int o = 0; o < 3; ++o) {
        Row4 m{};
        if (!solve4(normal, rhs[o], m)) {
            result.error = "the model is too flat to fit its turn";
            return result;
        }
        for (int c = 0; c < 4; ++c) s.modelview[c * 4 + o] = static_cast<float>(m[c]);
    }
    s.modelview[15] = 1;

    // The pixels: a pixel's centre lies half a pixel past the truncated position, and
    // only on-screen points were truncated the same way (toward zero is floor there).
    std::vector<std::pair<double, double>> across, down;
    for (std::size_t i = 0; i < count; ++i) {
        if (pixels[i].x < 0 || pixels[i].y < 0) continue;
        across.emplace_back(turned[i].x, pixels[i].x + 0.5);
        down.emplace_back(turned[i].y, pixels[i].y + 0.5);
    }
    Line col, row;
    if (!fitLine(across, col) || !fitLine(down, row) || !(col.slope > 0) || !(row.slope < 0)) {
        result.error = "the frame's pixel positions do not follow its view array";
        return result;
    }
    // GL counts rows from the bottom: window y = height - row.
    s.left = -col.offset / col.slope;
    s.right = s.left + view.width / col.slope;
    s.bottom = (view.height - row.offset) / row.slope;
    s.top = s.bottom + view.height / -row.slope;
    // Larger view z lies deeper; the volume holds the whole model with room to spare.
    const double depth = 4.0 * std::max(1, model.radius);
    s.nearZ = depth;
    s.farZ = -depth;

    const host::Vec3 l = host::normalised(view.light);
    s.light[0] = static_cast<float>(l.x);
    s.light[1] = static_cast<float>(l.y);
    s.light[2] = static_cast<float>(l.z);
    s.light[3] = 0;
    if (!model.bandColours.empty()) {
        const image::Rgb c = model.bandColours.front();
        s.colour[0] = c.r / 255.0f;
        s.colour[1] = c.g / 255.0f;
        s.colour[2] = c.b / 255.0f;
    }
    // Our front faces turn clockwise with view y up, and the window keeps y up.
    s.clockwiseFront = true;
    return result;
}

}  // namespace voxira::peer
