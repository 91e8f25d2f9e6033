// render_test.cpp: whole frames through the libraries: the built-in scene in every
// shading mode and ordering, and the orderings checked pixel by pixel against a depth
// reference on a scene of polygons that do not intersect.
#include "host/default_scene.h"
#include "host/frame.h"
#include "host/palette.h"
#include "host/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace voxira::host;

namespace {

struct Census {
    int background = 0, band = 0, outline = 0, grid = 0, other = 0;
};

Census census(const Frame &f, int background) {
    Census c;
    for (std::uint8_t p : f.pixels) {
        if (p == background) ++c.background;
        else if (p >= kBandFirst && p < kBandFirst + kMaxBands * kBandLength) ++c.band;
        else if (p == kOutline) ++c.outline;
        else if (p == kGrid) ++c.grid;
        else ++c.other;
    }
    return c;
}

}  // namespace

TEST(Frame, DefaultSceneRendersInEveryShadingAndOrdering) {
    const SourceMesh scene = defaultScene();
    for (Order order : {Order::Depth, Order::Hidden, Order::Bsp, Order::BspInsert})
        for (bool perspective : {false, true}) {
            ViewOptions view;
            view.width = 200;
            view.height = 150;
            view.order = order;
            view.perspective = perspective;
            Session s = openSession(scene, view);
            ASSERT_TRUE(s.renderer) << orderName(order) << ": " << s.error;
            for (Shading shading : {Shading::None, Shading::Lambert, Shading::Gouraud, Shading::Phong}) {
                SCOPED_TRACE(std::string(orderName(order)) + (perspective ? " perspective" : "") + " shading " +
                             std::to_string(static_cast<int>(shading)));
                view.shading = shading;
                view.outline = view.grid = shading == Shading::Phong;
                view.blackBackground = shading != Shading::Lambert;
                Frame f;
                s.renderer->render(view, f);
                ASSERT_EQ(f.pixels.size(), 200u * 150u);
                const Census c = census(f, view.blackBackground ? kBlack : kWhite);
                // The solids cover a good part of the picture, in their bands only.
                EXPECT_GT(c.band, 200 * 150 / 16);
                EXPECT_GT(c.background, 200 * 150 / 3);
                EXPECT_EQ(c.other, 0);
                EXPECT_EQ(c.outline > 0, view.outline);
                EXPECT_EQ(c.grid > 0, view.grid);
            }
        }
}

// ---- Orderings against a per-pixel depth reference ---------------------------------

namespace {

// Adds a rectangle of half-sizes hx, hy facing -z (the viewer at angles 0), turned by
// `a` about x and then `b` about y, centred at c, in its own palette index.
void addRectangle(PreparedModel &m, Vec3 c, double hx, double hy, double a, double b) {
    auto place = [&](double x, double y) {
        const double y1 = y * std::cos(a), z1 = y * std::sin(a);
        return Vec3{c.x + x * std::cos(b) + z1 * std::sin(b), c.y + y1, c.z - x * std::sin(b) + z1 * std::cos(b)};
    };
    const Vec3 corners[4] = {place(-hx, -hy), place(-hx, hy), place(hx, hy), place(hx, -hy)};
    const Vec3 n = normalised(cross(corners[1] - corners[0], corners[2] - corners[1]));
    auto unit = [](double v) { return static_cast<std::int16_t>(v * 1023); };
    PolygonRecord p{};
    p.last = 3;
    for (int k = 0; k < 4; ++k) {
        p.vertex[k] = static_cast<std::int16_t>(m.vertices.size());
        m.vertices.push_back({static_cast<std::int16_t>(std::lround(corners[k].x)),
                              static_cast<std::int16_t>(std::lround(corners[k].y)),
                              static_cast<std::int16_t>(std::lround(corners[k].z)), unit(n.x), unit(n.y), unit(n.z)});
    }
    p.colour = static_cast<std::int16_t>(kBandFirst + m.polygons.size());
    p.nx = unit(n.x);
    p.ny = unit(n.y);
    p.nz = unit(n.z);
    m.polygons.push_back(p);
}

// In each cell of a 3 x 3 grid, a steep slab and a small card in front of its deep end:
// the card's nearest point is deeper than the slab's, so a sort on one depth key per
// polygon paints the slab over it. Cells are apart and the card clears the slab, so no
// two polygons meet.
PreparedModel slopedPairs(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> slope(0.7, 0.9), shift(-150, 150), lean(-0.3, 0.3);
    PreparedModel m;
    m.radius = 2600;  // the grid's corners reach out of the window, its middle fills it
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const Vec3 c{(i - 1) * 2100.0 + shift(rng), (j - 1) * 2100.0 + shift(rng), shift(rng) * 4};
            const double a = slope(rng);
            addRectangle(m, c, 700, 700, a, lean(rng) * 0.5);
            // The slab lies at depth y * tan(a) behind its centre; the card sits over its
            // upper part, well in front of it there.
            const double cardY = 700 * std::cos(a) * 0.6;
            addRectangle(m, c + Vec3{shift(rng) * 0.5, cardY, 60}, 350, 700 * std::cos(a) * 0.3, 0, 0);
        }
    return m;
}

struct Agreement {
    int judged = 0, wrong = 0;
};

// Per pixel, the colour of the nearest polygon whose outline holds it, from the frame's
// own view array and screen points, in floating point. Pixels within 1.5 pixels of any
// outline are not judged: there the fill's edge rule decides, not the order.
Agreement againstDepthReference(const Renderer &r, const Frame &f) {
    const auto &view = r.viewVertices();
    const auto &pts = r.screenPoints();
    struct Face {
        double x[4], y[4], z[4];
        int colour;
    };
    std::vector<Face> faces;
    for (int p = 0; p < static_cast<int>(r.model().polygons.size()); ++p) {
        const PolygonRecord &rec = r.model().polygons[p];
        const VertexRecord &a = view[rec.vertex[0]], &b = view[rec.vertex[1]], &c = view[rec.vertex[2]];
        const double facing = double(b.x - a.x) * (c.y - b.y) - double(c.x - b.x) * (b.y - a.y);
        if (facing >= 0) continue;
        Face face;
        for (int k = 0; k < 4; ++k) {
            face.x[k] = pts[rec.vertex[k]].x;
            face.y[k] = pts[rec.vertex[k]].y;
            face.z[k] = view[rec.vertex[k]].z;
        }
        face.colour = rec.colour;
        faces.push_back(face);
    }
    Agreement out;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            bool clear = true;
            double nearest = 1e30;
            int expected = kBlack;
            for (const Face &face : faces) {
                // Signed distance to each edge; on screen, front faces run clockwise.
                double inside = 1e30;
                for (int k = 0; k < 4; ++k) {
                    const int n = (k + 1) % 4;
                    const double ex = face.x[n] - face.x[k], ey = face.y[n] - face.y[k];
                    const double d = (ex * (y - face.y[k]) - ey * (x - face.x[k])) / std::hypot(ex, ey);
                    inside = std::min(inside, d);
                }
                if (std::abs(inside) < 1.5) clear = false;
                if (inside <= 0) continue;
                // Depth on the plane through the first three corners, linear in screen x, y.
                const double ux = face.x[1] - face.x[0], uy = face.y[1] - face.y[0], uz = face.z[1] - face.z[0];
                const double vx = face.x[2] - face.x[0], vy = face.y[2] - face.y[0], vz = face.z[2] - face.z[0];
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                const double z = face.z[0] - (nx * (x - face.x[0]) + ny * (y - face.y[0])) / nz;
                if (z < nearest) nearest = z, expected = face.colour;
            }
            if (!clear) continue;
            ++out.judged;
            out.wrong += f.pixels[y * f.width + x] != expected;
        }
    return out;
}

}  // namespace

TEST(Frame, OrderingsAgreeWithADepthReference) {
    const Vec3 views[] = {{0, 0, 0}, {15, 20, 0}, {-10, -25, 8}, {25, -10, -5}};
    int depthWrong = 0, hiddenWrong = 0;
    for (unsigned seed : {1u, 2u, 3u})
        for (const Vec3 &angles : views) {
            Agreement got[4];
            for (Order order : {Order::Depth, Order::Hidden, Order::Bsp, Order::BspInsert}) {
                SCOPED_TRACE(std::string(orderName(order)) + " seed " + std::to_string(seed));
                ViewOptions view;
                view.width = 240;
                view.height = 180;
                view.shading = Shading::None;
                view.order = order;
                view.anglesDegrees = angles;
                Renderer r(slopedPairs(seed), view);
                ASSERT_EQ(r.setUp(), "");
                Frame f;
                r.render(view, f);
                got[static_cast<int>(order)] = againstDepthReference(r, f);
                ASSERT_GT(got[static_cast<int>(order)].judged, 240 * 180 / 3);
            }
            const Agreement &depth = got[0], &hidden = got[1], &bsp = got[2], &insert = got[3];
            EXPECT_LE(bsp.wrong, bsp.judged / 200) << "bsp, seed " << seed;
            EXPECT_LE(insert.wrong, insert.judged / 200) << "bsp-insert, seed " << seed;
            EXPECT_LE(hidden.wrong, depth.wrong) << "hidden, seed " << seed;
            depthWrong += depth.wrong;
            hiddenWrong += hidden.wrong;
        }
    // The scene is chosen so the plain depth sort does go wrong somewhere.
    EXPECT_GT(depthWrong, 0);
    RecordProperty("depth_wrong", depthWrong);
    RecordProperty("hidden_wrong", hiddenWrong);
}

// A turntable repaints only the box around the model's old and new place; every frame
// must still equal the same view rendered afresh, with nothing left of earlier frames.
TEST(Frame, PartialRefreshMatchesAFreshFrame) {
    const SourceMesh scene = defaultScene();
    for (bool grid : {false, true}) {
        ViewOptions view;
        view.width = 160;
        view.height = 120;
        view.grid = grid;
        view.zoom = 1.6;  // the model leaves the picture and comes back
        Session spin = openSession(scene, view);
        ASSERT_TRUE(spin.renderer) << spin.error;
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE("grid " + std::to_string(grid) + " step " + std::to_string(step));
            view.anglesDegrees = {20.0 + 15 * step, 30.0 + 50 * step, 10.0 * step};
            Frame turned, fresh;
            spin.renderer->render(view, turned);
            Session once = openSession(scene, view);
            once.renderer->render(view, fresh);
            EXPECT_EQ(turned.pixels, fresh.pixels);
        }
    }
}
