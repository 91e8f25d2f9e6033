// palette_test.cpp: the palette layout and lighting tables the frame relies on.
#include "host/palette.h"

#include <gtest/gtest.h>

using namespace voxira::host;

namespace {
int distance(voxira::image::Rgb a, int r, int g, int b) {
    return (a.r - r) * (a.r - r) + (a.g - g) * (a.g - g) + (a.b - b) * (a.b - b);
}
}  // namespace

// The clear and the outline pen take the entry nearest to pure black, white and red
// (the lowest on a tie): those must be entries 0, 255 and the outline entry, never a
// shade of a band, whatever the material colours.
TEST(Palette, FixedEntriesAreTheNearestToTheirColours) {
    const std::vector<std::vector<voxira::image::Rgb>> materials = {
        {}, {{255, 0, 0}}, {{255, 255, 255}, {0, 0, 0}}, {{250, 10, 10}, {5, 5, 5}, {128, 128, 128}}};
    for (const auto &colours : materials) {
        const Lighting l = makeLighting(colours);
        EXPECT_EQ(distance(l.palette[kBlack], 0, 0, 0), 0);
        EXPECT_EQ(distance(l.palette[kWhite], 255, 255, 255), 0);
        EXPECT_EQ(distance(l.palette[kOutline], 255, 0, 0), 0);
        for (int i = kBandFirst; i < kBandFirst + kMaxBands * kBandLength; ++i) {
            EXPECT_GT(distance(l.palette[i], 0, 0, 0), 0) << i;
            EXPECT_GT(distance(l.palette[i], 255, 255, 255), 0) << i;
            EXPECT_GT(distance(l.palette[i], 255, 0, 0), 0) << i;
        }
    }
}

// Every shade step the fills can reach stays inside the ShadeTable and inside the band.
TEST(Palette, LightingTablesStayWithinTheBand) {
    const Lighting l = makeLighting({});
    for (int s = 0; s < kShadeTableLength; ++s) {
        EXPECT_GE(l.shades[s], 0);
        EXPECT_LT(l.shades[s], kBandLength);
    }
    // Brighter towards head-on light; the top step below the band length, with room for
    // the eighth that a Phong span can overshoot by.
    for (int i = 1; i <= 1024; ++i) EXPECT_GE(l.intensity[i], l.intensity[i - 1]) << i;
    const std::int64_t top = l.intensity[1024];
    EXPECT_LT(top >> 24, kBandLength);
    EXPECT_LT((top * 9 / 8) >> 24, kShadeTableLength);
    EXPECT_GT(l.intensity[0], 0);  // an ambient floor: faces away from the light still show
    EXPECT_GT(l.intensity[1024] - l.intensity[1000], l.intensity[600] - l.intensity[576]);  // the highlight
}
