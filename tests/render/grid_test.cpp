// grid_test.cpp: the grid overlay: frame, centre cross and dots, in either row order,
// written only inside the host's buffer whatever the window, scales and steps.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/surface_fixture.h"
#include "voxira/voxira1.h"

namespace voxira::test {
namespace {

constexpr uint8_t kUntouched = 3;
using Pixel = std::pair<int, int>;

struct GridCall {
    int16_t viewLeft = -160, viewRight = 160, viewBottom = -100, viewTop = 100;
    int16_t stepX = 50, stepY = 50;
    float scaleX = 1.0f, scaleY = 1.0f;
};

void drawGrid(TestSurface &t, const GridCall &g) {
    CDRAWGRID(t.dc(), t.height(), t.width(), t.dibHeight(), t.pitch(), t.bits(), g.viewLeft, g.viewRight,
              g.viewBottom, g.viewTop, g.stepX, g.stepY, g.scaleX, g.scaleY);
}

// Frame columns 1 and 321, rows 0 and 201; cross at row 100 and column 161.
std::set<Pixel> frameAndCross() {
    std::set<Pixel> s;
    for (int x = 1; x <= 321; ++x)
        for (int y : {0, 201, 100}) s.insert({x, y});
    for (int y = 0; y <= 201; ++y)
        for (int x : {1, 321, 161}) s.insert({x, y});
    return s;
}

// The pixels set to the grid colour, over the whole stored width of each row.
std::set<Pixel> gridPixels(const TestSurface &t, int rows) {
    std::set<Pixel> s;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < t.pitch(); ++x) {
            const uint8_t v = t.at(x, y);
            if (v == kGridGrey) s.insert({x, y});
            else EXPECT_EQ(v, kUntouched) << x << "," << y;
        }
    return s;
}

class GridWorkedExample : public ::testing::TestWithParam<int32_t> {};

// The 320 x 200 window at scale 1 with steps of 50: 24 dots at columns 11, 61,
// 111, 211, 261 and 311 in rows 0, 50, 150 and 200 (the centre row is 100.5, so
// the upper dots reach 0.5 and land on the frame's top row). Columns 320 and 321
// lie past the picture but inside these rows' bytes, and are drawn.
TEST_P(GridWorkedExample, FrameCrossAndTwentyFourDotsInEitherRowOrder) {
    TestSurface t(320, 200, GetParam(), 324, kUntouched);
    drawGrid(t, {});
    std::set<Pixel> want = frameAndCross();
    std::set<Pixel> dots;
    for (int x : {11, 61, 111, 211, 261, 311})
        for (int y : {0, 50, 150, 200}) dots.insert({x, y});
    want.insert(dots.begin(), dots.end());
    EXPECT_EQ(gridPixels(t, 202), want);
    int onTopRow = 0;
    for (const Pixel &d : dots) onTopRow += d.second == 0;
    EXPECT_EQ(onTopRow, 6);
    EXPECT_TRUE(t.intact());
    t.save(GetParam() < 0 ? "grid_top_down" : "grid_bottom_up", 202);
}

INSTANTIATE_TEST_SUITE_P(RowOrders, GridWorkedExample, ::testing::Values(-202, 202));

struct NoDotCase {
    const char *name;
    int16_t stepX, stepY;
    float scaleX, scaleY;
};

class GridWithoutDots : public ::testing::TestWithParam<NoDotCase> {};

// Steps wider than the window draw no dots, and so do steps of zero or less; a
// step too fine for the single-precision accumulator to move ends too.
TEST_P(GridWithoutDots, DrawsTheFrameAndCrossOnly) {
    const NoDotCase c = GetParam();
    TestSurface t(320, 200, -202, 324, kUntouched);
    GridCall g;
    g.stepX = c.stepX;
    g.stepY = c.stepY;
    drawGrid(t, g);
    EXPECT_EQ(gridPixels(t, 202), frameAndCross());
    EXPECT_TRUE(t.intact());
}

INSTANTIATE_TEST_SUITE_P(Steps, GridWithoutDots,
                         ::testing::Values(NoDotCase{"Wide", 1000, 1000, 1, 1}, NoDotCase{"ZeroX", 0, 50, 1, 1},
                                           NoDotCase{"ZeroY", 50, 0, 1, 1}, NoDotCase{"Negative", -50, -50, 1, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

// Dots a fifth of a pixel apart set every pixel of the four quadrants; dots a
// hundredth of a pixel apart would take a hundred million visits per quadrant, and
// the loop stops at its budget instead, inside the buffer.
TEST(GridSteps, DotsFinerThanAPixel) {
    TestSurface t(320, 200, -202, 324, kUntouched);
    GridCall g;
    g.viewLeft = -800, g.viewRight = 800, g.viewBottom = -500, g.viewTop = 500;
    g.stepX = g.stepY = 1;
    g.scaleX = g.scaleY = 0.2f;
    drawGrid(t, g);
    std::set<Pixel> want;
    for (int y = 0; y <= 201; ++y)
        for (int x = 1; x <= 321; ++x) want.insert({x, y});
    EXPECT_EQ(gridPixels(t, 202), want);

    TestSurface fine(320, 200, -202, 324, kUntouched);
    g.viewLeft = -16000, g.viewRight = 16000, g.viewBottom = -10000, g.viewTop = 10000;
    g.scaleX = g.scaleY = 0.01f;
    drawGrid(fine, g);
    EXPECT_TRUE(fine.intact());
}

struct BufferCase {
    const char *name;
    int16_t width, height;
    int32_t dibHeight, pitch;
    float scale;
};

class GridInsideTheBuffer : public ::testing::TestWithParam<BufferCase> {};

// Buffers that hold less than the grid reaches (pitch equal to the width, fewer
// stored rows, scales that put the frame far outside): every byte the grid writes
// is a grid pixel inside the buffer, and the guards hold.
TEST_P(GridInsideTheBuffer, WritesOnlyInsideTheHostsBytes) {
    const BufferCase c = GetParam();
    TestSurface t(c.width, c.height, c.dibHeight, c.pitch, kUntouched);
    GridCall g;
    g.scaleX = g.scaleY = c.scale;
    drawGrid(t, g);
    EXPECT_TRUE(t.intact());
    size_t written = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t.bits()[i] == kGridGrey) ++written;
        else EXPECT_EQ(t.bits()[i], kUntouched) << i;
    }
    EXPECT_GT(written, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, GridInsideTheBuffer,
    ::testing::Values(BufferCase{"PitchEqualsWidthTopDown", 320, 200, -200, 320, 1},
                      BufferCase{"PitchEqualsWidthBottomUp", 320, 200, 200, 320, 1},
                      BufferCase{"ZeroDibHeight", 320, 200, 0, 320, 1},
                      BufferCase{"SmallBufferLargeScale", 64, 40, -40, 64, 1000},
                      BufferCase{"BottomUpLargeScale", 64, 40, 40, 64, 30000}),
    [](const auto &row) { return std::string(row.param.name); });

// With pitch equal to the width, columns 320 and 321 of a row are bytes 0 and 1 of
// the next row down the buffer (top down): the grid is not clipped to the picture.
TEST(GridInsideTheBuffer, ColumnsPastTheWidthRunIntoTheNextRow) {
    TestSurface t(320, 200, -202, 320, kUntouched);
    drawGrid(t, {});
    for (int y = 0; y < 202; ++y) {
        // Rows 0 and 100 run on; row 201's run-on lies past the last stored row.
        const bool lineEnds = y == 1 || y == 101;
        EXPECT_EQ(t.at(0, y) == kGridGrey, lineEnds) << y;
    }
    EXPECT_TRUE(t.intact());
}

}  // namespace
}  // namespace voxira::test
