// fill_gouraud.cpp: the Gouraud fill's lighting, dither, chains, clipping and bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_frame.h"
#include "render/scan.h"
#include "render/shade.h"

namespace voxira::test {
namespace {

// The dithered step of a constant fraction v at pixel (x, y).
int ditheredStep(int v, int x, int y) {
    int s = v >> 4;
    if (ditherThreshold(x, y) > (v & 15)) --s;
    return s < 0 ? 0 : s;
}

struct ConstantCase {
    const char *name;
    int16_t nz, z, reverseNormals;
    int v;  // intensity >> 20 that every pixel shares
};

class GouraudConstant : public ::testing::TestWithParam<ConstantCase> {};

// A square whose corners share one normal and depth is lit evenly: every pixel shows
// the dither of the same fraction. Light (0, 0, 1024), band of 16, viewRight and
// cueDepth 100, so one step is trunc(240 * 2^20 / 200) * (100 - z) / 2^24.
TEST_P(GouraudConstant, DithersOneFraction) {
    const ConstantCase &c = GetParam();
    Shape square{{0, 0, c.z, 0, 0, c.nz}, {8, 0, c.z, 0, 0, c.nz}, {8, 8, c.z, 0, 0, c.nz}, {0, 8, c.z, 0, 0, c.nz}};
    square.record.reverseNormals = c.reverseNormals;
    Frame frame = Frame::topDown(20, 16);
    paintGouraud(frame, square, Lighting{});
    for (int y = 0; y <= 8; ++y)
        for (int x = 0; x <= 8; ++x) ASSERT_EQ(stepAt(frame, x, y), ditheredStep(c.v, x, y)) << x << "," << y;
    EXPECT_TRUE(frame.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GouraudConstant,
    ::testing::Values(
        // v = 16 * 3 + 8: nine pixels of each 4 x 4 block show 3, seven show 2.
        ConstantCase{"NineOfSixteen", 241, -100, 0, 56},
        // Half depth: v = 119, thresholds up to 7 show 7, the rest 6.
        ConstantCase{"HalfDepth", 1024, 0, 0, 119},
        // Full light at z = -viewRight: the division's truncation costs the top step.
        ConstantCase{"FullLightShowsFourteen", 1024, -100, 0, 239},
        ConstantCase{"AtCueDepth", 1024, 100, 0, 0},
        ConstantCase{"FacingAway", -1024, 0, 0, -120},
        ConstantCase{"FacingAwayReversed", -1024, 0, -1, 119},
        ConstantCase{"ReversedOnlyByMinusOne", -1024, 0, 1, -120}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(GouraudFill, NineOfSixteenSplitPerBlock) {
    int shown = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) shown += ditheredStep(56, x, y) == 3;
    EXPECT_EQ(shown, 9);
}

// All corners on one row: the row runs from slot 0's x to slot 1's, and each end
// holds the mean of its chain's first two corners: left (I0 + I2) / 2 at half light,
// right (I1 + I2) / 2 at full light.
TEST(GouraudFill, OneRowPolygonAveragesEachChainsFirstEdge) {
    const Shape row{{2, 5, 100}, {9, 5, -100}, {6, 5, -100}};
    Frame frame = Frame::topDown(20, 16);
    paintGouraud(frame, row, Lighting{});
    EXPECT_EQ(stepAt(frame, 2, 5), ditheredStep(119, 2, 5));
    EXPECT_EQ(stepAt(frame, 9, 5), 14);
    EXPECT_EQ(stepAt(frame, 1, 5), -1);
    EXPECT_EQ(stepAt(frame, 10, 5), -1);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(stepAt(frame, x, 4), -1);
        EXPECT_EQ(stepAt(frame, x, 6), -1);
    }
}

struct ShapeCase {
    const char *name;
    Shape shape;
    std::vector<std::string> expected;  // painted pixels of rows 0..7, columns 0..9
};

class GouraudChains : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GouraudChains, PaintsExactlyThesePixels) {
    const ShapeCase &c = GetParam();
    Frame frame = Frame::topDown(20, 16);
    paintGouraud(frame, c.shape, Lighting{});
    EXPECT_EQ(frame.picture(8, 10), c.expected);
    EXPECT_TRUE(frame.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GouraudChains,
    ::testing::Values(
        // The two top corners start one chain each, the smaller x on the left.
        ShapeCase{"FlatTopFromTheRight", Shape{{6, 0}, {6, 6}, {0, 6}, {0, 0}},
                  pictureOf({{0, 0, 6}, {1, 0, 6}, {2, 0, 6}, {3, 0, 6}, {4, 0, 6}, {5, 0, 6}, {6, 0, 6}}, 8, 10)},
        // Two top corners on one point: the earlier slot starts the left chain.
        ShapeCase{"SharedTopCorner", Shape{{3, 0}, {3, 0}, {6, 4}, {0, 4}},
                  pictureOf({{0, 3, 3}, {1, 2, 4}, {2, 1, 5}, {3, 1, 5}, {4, 0, 6}}, 8, 10)},
        // Wound the other way, the chains cross after the top corner.
        ShapeCase{"CounterClockwise", Shape{{0, 0}, {0, 4}, {4, 4}}, pictureOf({{0, 0, 0}}, 8, 10)}),
    [](const auto &row) { return std::string(row.param.name); });

// A pentagon with five different lights, to compare rows of differently clipped
// paintings. Moving it by four rows keeps every pixel's dither threshold.
Shape pentagon(int16_t dy) {
    return Shape{{9, int16_t(0 + dy), 0, 0, 0, 1024},      {17, int16_t(6 + dy), 50, 300, 0, 980},
                 {14, int16_t(15 + dy), -80, 0, 700, 700}, {3, int16_t(14 + dy), 20, -500, 0, 890},
                 {1, int16_t(5 + dy), -100, 0, -200, 1000}};
}

TEST(GouraudFill, RowsOutsideThePaintAreaStillAdvanceTheEdges) {
    Frame whole = Frame::topDown(40, 24);
    paintGouraud(whole, pentagon(0), Lighting{});
    Frame raised = Frame::topDown(40, 24);
    paintGouraud(raised, pentagon(-4), Lighting{});
    Frame cut(12, 24, -16, 25);  // 16 stored rows, of which it paints 0..8
    paintGouraud(cut, pentagon(0), Lighting{});
    const auto all = whole.picture(16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= 24; ++x) {
            if (y + 4 < 16) {
                ASSERT_EQ(raised.at(x, y), whole.at(x, y + 4)) << x << "," << y;
            }
            if (y <= 8) {
                ASSERT_EQ(cut.at(x, y), whole.at(x, y)) << x << "," << y;
            } else {
                ASSERT_EQ(cut.at(x, y), 0) << x << "," << y;
            }
        }
    EXPECT_NE(all[8], std::string(24, '.'));  // the compared rows are painted
    EXPECT_TRUE(whole.intact() && raised.intact() && cut.intact());
}

// A span cut at both sides keeps its unclipped ends' intensities: full light at
// column 0 (not the three fifths an exact cut would give), darkness at column width.
TEST(GouraudFill, ClippedSpanKeepsTheEdgesIntensities) {
    const Shape wide{{-20, 0, -100}, {30, 0, 0, 0, 0, -1024}, {30, 6, 0, 0, 0, -1024}, {-20, 6, -100}};
    Frame frame(20, 10, -17, 16);
    paintGouraud(frame, wide, Lighting{});
    for (int y = 0; y <= 6; ++y) {
        EXPECT_EQ(stepAt(frame, 0, y), 14) << y;
        EXPECT_EQ(stepAt(frame, 10, y), 0) << y;
        EXPECT_EQ(stepAt(frame, 11, y), -1) << y;
    }
    EXPECT_TRUE(frame.intact());
}

// Outside the host's limits the fill stays inside its tables and buffer.
TEST(GouraudFill, ShadeStepPastTheTableShowsTheTopStep) {
    // Facing away from the light and deeper than cueDepth: both factors negative, a
    // step of 67 in a band of 16.
    const Shape deep{{0, 0, 1000, 0, 0, -1024}, {6, 0, 1000, 0, 0, -1024}, {6, 4, 1000, 0, 0, -1024}};
    Lighting lighting;
    lighting.shades[15] = 90;
    Frame frame = Frame::topDown(20, 16);
    paintGouraud(frame, deep, lighting);
    EXPECT_EQ(frame.at(3, 1), Lighting::kColour + 90);
    EXPECT_TRUE(frame.intact());
}

// Within the host's limits too: in a band of 100, a lit and an unlit vertex are
// +-99 * 2^24 apart from 0, their difference wraps in 32 bits and the span climbs past
// the top step (113 at column 5) before it wraps to 0 (from column 11).
TEST(GouraudFill, WrappedSpanInALongBandShowsTheTopStep) {
    const Shape span{{0, 0, -100}, {20, 0, -100, 0, 0, -1024}, {20, 4, -100, 0, 0, -1024}, {0, 4, -100}};
    Lighting lighting;
    lighting.bandLength = 100;
    lighting.bandFirst = Lighting::kColour;
    lighting.shades.assign(100, 0);
    lighting.shades[99] = 90;
    Frame frame = Frame::topDown(20, 24);
    paintGouraud(frame, span, lighting);
    EXPECT_EQ(frame.at(5, 1), Lighting::kColour + 90);
    EXPECT_EQ(frame.at(15, 1), Lighting::kColour);
    EXPECT_TRUE(frame.intact());
}

TEST(GouraudFill, NoBandOrNoCueSpanPaintsNothing) {
    const Shape square{{0, 0}, {6, 0}, {6, 6}, {0, 6}};
    Lighting noBand;
    noBand.bandLength = 0;
    Lighting noSpan;
    noSpan.cueDepth = -100;  // cueDepth + viewRight = 0
    for (const Lighting *l : {&noBand, &noSpan}) {
        Frame frame = Frame::topDown(20, 16);
        paintGouraud(frame, square, *l);
        EXPECT_EQ(frame.picture(10, 16), pictureOf({}, 10, 16));
        EXPECT_TRUE(frame.intact());
    }
}

TEST(GouraudFill, SkipsTheByteBeyondTheLastStoredRow) {
    Frame frame(8, 8, 0, 8);  // 5 stored rows of exactly width bytes
    paintGouraud(frame, Shape{{0, 0}, {20, 0}, {20, 9}, {0, 9}}, Lighting{});
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_NE(frame.byte(i), 0) << i;
    EXPECT_TRUE(frame.intact());
}

}  // namespace
}  // namespace voxira::test
