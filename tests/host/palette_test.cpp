// palette_test.cpp: the palette layout and lighting tables the frame relies on.
#include "host/palette.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    EXPECT_GT(l.intensity[1024] - l.intensity[1000], l.intensity[600] - l.intensity[576]);  // the highlight
}

// The light on the dark side lives in the bands: a band's first shade, which every mode
// gives a face turned from the light, keeps the ambient share of the colour.
TEST(Palette, AmbientLightsTheDarkSide) {
    const voxira::image::Rgb colour{220, 90, 90};
    for (double ambient : {0.0, 0.3, 0.6}) {
        const Lighting l = makeLighting({colour}, ambient);
        const voxira::image::Rgb dark = l.palette[kBandFirst];
        EXPECT_NEAR(dark.r, std::max(6.0, 220 * ambient), 1.0) << ambient;
        EXPECT_NEAR(dark.g, std::max(6.0, 90 * ambient), 1.0) << ambient;
        const voxira::image::Rgb top = l.palette[kBandFirst + kBandLength * 4 / 5 - 1];
        EXPECT_GT(top.r, 200) << ambient;  // the lit side keeps the full colour
    }
}

// Bands for many colours: each distinct colour its own band while they fit; past that,
// median cut keeps the colours that cover the picture and merges the specks.
TEST(Palette, BandsFollowTheModelsColoursByArea) {
    using voxira::image::Rgb;
    const BandChoice few = chooseBands({{{255, 0, 0}, 1}, {{0, 0, 255}, 1}, {{255, 0, 0}, 3}});
    ASSERT_EQ(few.colours.size(), 2u);
    EXPECT_EQ(few.bandOf, (std::vector<std::uint32_t>{0, 1, 0}));

    // Forty greys of a speck each and one large green: the green keeps a band of its own.
    std::vector<WeightedColour> many;
    for (int i = 0; i < 40; ++i) many.push_back({{static_cast<std::uint8_t>(i * 6), static_cast<std::uint8_t>(i * 6),
                                                  static_cast<std::uint8_t>(i * 6)}, 0.01});
    many.push_back({{30, 200, 40}, 100});
    const BandChoice cut = chooseBands(many, 4);
    ASSERT_EQ(cut.colours.size(), 4u);
    const Rgb green = cut.colours[cut.bandOf.back()];
    EXPECT_EQ(green.r, 30);
    EXPECT_EQ(green.g, 200);
    EXPECT_EQ(green.b, 40);
    // Every grey lands on a grey band near it.
    for (int i = 0; i < 40; ++i) {
        const Rgb b = cut.colours[cut.bandOf[static_cast<std::size_t>(i)]];
        EXPECT_NE(cut.bandOf[static_cast<std::size_t>(i)], cut.bandOf.back());
        EXPECT_NEAR(b.r, i * 6, 64) << i;
    }
}

TEST(Palette, LinearColoursBecomeDisplayValues) {
    EXPECT_EQ(displayValue(0), 0);
    EXPECT_EQ(displayValue(1), 255);
    EXPECT_EQ(displayValue(0.5), 188);
    EXPECT_NEAR(displayValue(0.013), 29, 1);
    EXPECT_NEAR(displayValue(0.109), 93, 1);
}
