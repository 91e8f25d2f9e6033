// fill_frames.cpp: a smooth-shaded ball drawn by the Gouraud and the Phong fill and
// saved as PNG under $VOXIRA_TEST_OUT, for a reader to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fill_frame.h"
#include "host/image/png.h"

namespace voxira::test {
namespace {

// Builds one lattice of vertices and one set of lighting values, paints them through each smooth
// fill into a new frame, and hands the result to the PNG writer. Both fills read the same
// polygons, view records and shade offsets. The Phong call also takes the intensity table, so the
// highlight stored there shows in its picture alone. The checks on the frame run whether or not a
// picture is saved.
constexpr int kSize = 120, kRadius = 50, kCell = 10;

// A ball seen from the front: a lattice of quads inside a disc, each vertex carrying
// the sphere's normal there and a depth growing toward the rim.
struct Ball {
    // Filled in step with `view`, so one index in a quad's vertex list names the same corner in
    // both.
    std::vector<ScreenPoint> points;
    std::vector<VertexRecord> view;
    std::vector<PolygonRecord> quads;

    Ball() {
        const int n = 2 * kRadius / kCell + 1;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double x = -kRadius + i * kCell, y = -kRadius + j * kCell;
                // Lattice corners lie outside the disc: at (-50, -50) the difference is -2500,
                // which the clamp turns into 0 before the root. Their nz is then 0, the mark by
                // which the quad loop drops them. At (30, 0) h is 40, giving z = -80 and nz = 818.
                const double h = std::sqrt(std::max(0.0, double(kRadius) * kRadius - x * x - y * y));
                points.push_back({static_cast<int16_t>(kSize / 2 + x), static_cast<int16_t>(kSize / 2 + y)});
                view.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                                static_cast<int16_t>(-h * 2),  // nearest at -100
                                static_cast<int16_t>(1024 * x / kRadius * 0.999),
                                static_cast<int16_t>(1024 * y / kRadius * 0.999),
                                static_cast<int16_t>(1024 * h / kRadius * 0.999)});
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i) {
                const int16_t a = static_cast<int16_t>(j * n + i);
                // Clockwise on the screen, where y grows downward: the first cell is 0, 1, 12, 11.
                // Wound the other way, the edge chains would cross.
                const int16_t corners[4] = {a, int16_t(a + 1), int16_t(a + n + 1), int16_t(a + n)};
                bool inside = true;
                for (int16_t c : corners) inside = inside && view[c].nz > 0;
                if (!inside) continue;
                PolygonRecord q{};
                q.last = 3;
                for (int k = 0; k < 4; ++k) q.vertex[k] = corners[k];
                q.colour = Lighting::kColour;
                quads.push_back(q);
            }
    }
};

Lighting ballLight() {
    Lighting l;
    l.light = {0, 0, 0, -420, -480, 790};
    l.cueDepth = 400;
    // Diffuse light plus a highlight, kept below the top step so the curve's
    // overshoot stays within the band.
    for (int i = 0; i <= 1024; ++i) {
        // Maps entries 0..1024 to -1..1, so entries up to 512 stay dark. The last one holds 11 + 3
        // = 14 steps, and 14 * 2^24 still fits in 32 bits.
        const double c = (2.0 * i - 1024) / 1024;
        const double lit = std::max(0.0, c) * 11 + std::pow(std::max(0.0, c), 40) * 3;
        l.table[i] = static_cast<int32_t>(lit * (1 << 24));
    }
    return l;
}

void save(const Frame &frame, const char *name) {
    const char *dir = std::getenv("VOXIRA_TEST_OUT");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    image::Palette palette{};
    for (int s = 0; s < 16; ++s)
        palette[Lighting::kColour + s] = {static_cast<uint8_t>(20 + 14 * s), static_cast<uint8_t>(30 + 13 * s),
                                          static_cast<uint8_t>(60 + 12 * s)};
    const PixelBuffer &b = frame.buffer();
    // The frame stores height - 3 = 120 rows of 121 bytes; passing the pitch lets the picture
    // leave out the extra column.
    const image::PaletteImage picture{b.width, b.height - 3, b.pitch, frame.bytes(), &palette};
    const image::WriteResult written = image::writePng(std::string(dir) + "/" + name, picture);
    EXPECT_TRUE(written.ok) << written.error;
}

TEST(FillFrames, SavesGouraudAndPhongBalls) {
    const Ball ball;
    const Lighting light = ballLight();
    for (const bool phong : {false, true}) {
        Frame frame = Frame::topDown(kSize + 3, kSize);
        const PixelBuffer &b = frame.buffer();
        for (const PolygonRecord &q : ball.quads) {
            if (phong)
                CPAINTPOLYGONPHONG(&q, ball.view.data(), ball.points.data(), b.height, b.width, b.dibHeight, b.pitch,
                                   frame.bits(), light.bandLength, light.bandFirst, 0, &light.light, 0,
                                   light.viewRight, light.shades.data(), light.table.data(), light.cueDepth);
            else
                CPAINTPOLYGONGOURAUD(&q, ball.view.data(), ball.points.data(), b.height, b.width, b.dibHeight,
                                     b.pitch, frame.bits(), light.bandLength, light.bandFirst, &light.light, 0,
                                     light.viewRight, light.shades.data(), light.cueDepth);
        }
        EXPECT_TRUE(frame.intact());
        // A failed EXPECT does not end the test, so the picture is still saved for inspection.
        EXPECT_NE(stepAt(frame, kSize / 2, kSize / 2), -1);  // the ball's middle is painted
        save(frame, phong ? "phong.png" : "gouraud.png");
    }
}

}  // namespace
}  // namespace voxira::test
