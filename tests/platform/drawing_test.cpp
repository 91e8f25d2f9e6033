// drawing_test.cpp: the clear, the polyline and the copy, pixel for pixel, clipped
// to the picture and to the host's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/surface_fixture.h"

namespace voxira::test {
namespace {

// The picture as text: '.' for `background`, 'R' for red, '?' for anything else.
std::vector<std::string> drawn(const TestSurface &s, int rows, uint8_t background) {
    std::vector<std::string> out;
    for (int y = 0; y < rows; ++y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) {
            const uint8_t v = s.at(x, y);
            row += v == background ? '.' : v == kRed ? 'R' : '?';
        }
        out.push_back(row);
    }
    return out;
}

// A pen in pure red selected into `dc`, deselected and deleted at the end.
class RedPen {
public:
    explicit RedPen(int16_t dc) : dc_(dc), pen_(voxira_create_pen(VOXIRA_PS_SOLID, 1, VOXIRA_RGB(255, 0, 0))) {
        previous_ = voxira_select_object(dc_, pen_);
    }
    ~RedPen() {
        voxira_select_object(dc_, previous_);
        voxira_delete_object(pen_);
    }

private:
    int16_t dc_, pen_, previous_;
};

class PolylineOrientation : public ::testing::TestWithParam<int32_t> {};

// Bresenham from each point to the next, both ends drawn: the closed triangle has
// every pixel of its outline, the same in either row order.
TEST_P(PolylineOrientation, ClosedTriangleInTheNearestRed) {
    TestSurface s(8, 6, GetParam(), 8, 1);
    RedPen pen(s.dc());
    const VoxiraPoint outline[] = {{1, 1}, {6, 1}, {1, 4}, {1, 1}};
    ASSERT_NE(voxira_polyline(s.dc(), outline, 4), 0);
    const std::vector<std::string> want = {
        "........",
        ".RRRRRR.",
        ".R..RR..",
        ".RRR....",
        ".R......",
        "........",
    };
    EXPECT_EQ(drawn(s, 6, 1), want);
    EXPECT_TRUE(s.intact());
}

INSTANTIATE_TEST_SUITE_P(BothRowOrders, PolylineOrientation, ::testing::Values(6, -6));

TEST(Polyline, TwoEqualPointsDrawOnePixelAndFewerPointsNothing) {
    TestSurface s(8, 6, -6, 8, 1);
    RedPen pen(s.dc());
    const VoxiraPoint dot[] = {{3, 2}, {3, 2}};
    EXPECT_EQ(voxira_polyline(s.dc(), dot, 1), 0);
    EXPECT_EQ(s.at(3, 2), 1);
    EXPECT_NE(voxira_polyline(s.dc(), dot, 2), 0);
    EXPECT_EQ(s.at(3, 2), kRed);
    EXPECT_EQ(voxira_polyline(s.dc(), nullptr, 2), 0);
}

TEST(Polyline, FollowsThePaletteAndTheSelectedPen) {
    TestSurface s(8, 6, -6, 8, 1);
    const VoxiraPoint dot[] = {{0, 0}, {0, 0}};
    voxira_polyline(s.dc(), dot, 2);
    EXPECT_EQ(s.at(0, 0), kBlack);  // the stock pen is black
    RedPen pen(s.dc());
    auto palette = testPalette();
    palette[3 * kRed] = 96;  // red moves from entry 77 to entry 9
    palette[3 * 9] = 255;
    palette[3 * 9 + 1] = 0;
    palette[3 * 9 + 2] = 0;
    ASSERT_NE(voxira_set_palette(s.dc(), palette.data()), 0);
    voxira_polyline(s.dc(), dot, 2);
    EXPECT_EQ(s.at(0, 0), 9);
}

// A picture and the shape of the host's buffer behind it.
struct ShapeCase {
    const char *name;
    int16_t width, height;
    int32_t dibHeight, pitch;
};

class PolylineClip : public ::testing::TestWithParam<ShapeCase> {};

// Lines running far outside the picture write only its pixels, and only those
// the host's buffer holds.
TEST_P(PolylineClip, WritesOnlyInsideThePictureAndTheBuffer) {
    const ShapeCase c = GetParam();
    TestSurface s(c.width, c.height, c.dibHeight, c.pitch, 1);
    RedPen pen(s.dc());
    const VoxiraPoint lines[] = {{-30, -20}, {40, 30}, {c.width, 0}, {-1, c.height}, {-32768, 32767}, {32767, -32768}};
    EXPECT_NE(voxira_polyline(s.dc(), lines, 6), 0);
    EXPECT_TRUE(s.intact());
    // Bytes of a row past the picture's columns stay as they were.
    for (int64_t y = 0; y < s.rows(); ++y)
        for (int x = c.width; x < c.pitch; ++x) EXPECT_EQ(s.bits()[y * c.pitch + x], 1);
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, PolylineClip,
    ::testing::Values(ShapeCase{"TopDownExact", 8, 6, -6, 8}, ShapeCase{"BottomUpExact", 8, 6, 6, 8},
                      ShapeCase{"RowSlack", 8, 6, -6, 11}, ShapeCase{"ZeroDibHeightStoresHeightLess3", 8, 6, 0, 8},
                      ShapeCase{"BottomUpShort", 8, 6, 3, 8}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Clear, BlackAndWhiteAreTheNearestEntriesAndOnlyThePictureIsCleared) {
    TestSurface s(8, 6, 6, 10, 1);
    ASSERT_NE(voxira_pat_blt(s.dc(), 0, 0, 8, 6, VOXIRA_BLACKNESS), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(s.at(x, y), x < 8 ? kBlack : 1) << x << "," << y;
    ASSERT_NE(voxira_pat_blt(s.dc(), -2, -3, 5, 5, VOXIRA_WHITENESS), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s.at(x, y), x < 3 && y < 2 ? kWhite : kBlack) << x << "," << y;
    EXPECT_TRUE(s.intact());
}

TEST(Clear, APictureTallerThanItsStoredRowsClearsOnlyThoseRows) {
    TestSurface topDown(8, 6, 0, 8, 1);  // 3 rows stored
    TestSurface bottomUp(8, 6, 4, 8, 1);
    EXPECT_NE(voxira_pat_blt(topDown.dc(), 0, 0, 8, 6, VOXIRA_WHITENESS), 0);
    EXPECT_NE(voxira_pat_blt(bottomUp.dc(), 0, 0, 8, 6, VOXIRA_WHITENESS), 0);
    EXPECT_EQ(topDown.size(), 24u);
    for (size_t i = 0; i < topDown.size(); ++i) EXPECT_EQ(topDown.bits()[i], kWhite);
    for (size_t i = 0; i < bottomUp.size(); ++i) EXPECT_EQ(bottomUp.bits()[i], kWhite);
    EXPECT_TRUE(topDown.intact());
    EXPECT_TRUE(bottomUp.intact());
}

// Source pixel (x, y) holds 10 * y + x + 1.
void numberPixels(TestSurface &s) {
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) s.set(x, y, static_cast<uint8_t>(10 * y + x + 1));
}

struct CopyCase {
    const char *name;
    int16_t dx, dy, w, h, sx, sy;
    VoxiraRect written;
};

class Copy : public ::testing::TestWithParam<CopyCase> {};

// The copy is clipped to both pictures; the rectangle written is what the
// destination reports, and nothing else of it changes.
TEST_P(Copy, ClipsToBothSurfacesAndReportsTheRectangleWritten) {
    const CopyCase c = GetParam();
    TestSurface src(8, 6, 6, 8, 0);  // bottom-up source
    TestSurface dst(10, 8, -8, 12, 0, true);
    numberPixels(src);
    ASSERT_NE(voxira_bit_blt(dst.dc(), c.dx, c.dy, c.w, c.h, src.dc(), c.sx, c.sy), 0);
    VoxiraRect got{};
    ASSERT_NE(voxira_last_copy_rect(dst.dc(), &got), 0);
    EXPECT_EQ(got.x, c.written.x);
    EXPECT_EQ(got.y, c.written.y);
    EXPECT_EQ(got.w, c.written.w);
    EXPECT_EQ(got.h, c.written.h);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= got.x && x < got.x + got.w && y >= got.y && y < got.y + got.h;
            const int want = inside ? 10 * (y - c.dy + c.sy) + (x - c.dx + c.sx) + 1 : 0;
            EXPECT_EQ(dst.at(x, y), want) << x << "," << y;
        }
    EXPECT_TRUE(src.intact());
    EXPECT_TRUE(dst.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Copy,
    ::testing::Values(CopyCase{"Inside", 1, 2, 4, 3, 2, 1, {1, 2, 4, 3}},
                      CopyCase{"PastTheDestination", 3, 4, 8, 6, 0, 0, {3, 4, 7, 4}},
                      CopyCase{"BeforeTheSource", 0, 0, 4, 4, -2, -1, {2, 1, 2, 3}},
                      CopyCase{"BeforeTheDestination", -3, -1, 6, 6, 0, 0, {0, 0, 3, 5}},
                      CopyCase{"PastTheSource", 0, 0, 20, 20, 5, 4, {0, 0, 3, 2}},
                      CopyCase{"ClippedAway", 20, 0, 4, 4, 0, 0, {0, 0, 0, 0}},
                      CopyCase{"NegativeSize", 1, 1, -4, 3, 0, 0, {0, 0, 0, 0}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CopyWithinOneSurface, RowsMovingDownAreReadBeforeTheyAreOverwritten) {
    TestSurface s(8, 6, -6, 8, 0);
    numberPixels(s);
    ASSERT_NE(voxira_bit_blt(s.dc(), 1, 1, 7, 5, s.dc(), 0, 0), 0);
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 8; ++x) EXPECT_EQ(s.at(x, y), 10 * (y - 1) + (x - 1) + 1) << x << "," << y;
}

TEST(CopyBuffers, SurfacesShorterThanTheirPictureCopyOnlyStoredBytes) {
    TestSurface src(8, 6, 0, 8, 7);   // 3 rows stored
    TestSurface dst(8, 6, 3, 8, 0, true);  // 3 rows, bottom-up
    ASSERT_NE(voxira_bit_blt(dst.dc(), 0, 0, 8, 6, src.dc(), 0, 0), 0);
    for (size_t i = 0; i < dst.size(); ++i) EXPECT_EQ(dst.bits()[i], 7);
    EXPECT_TRUE(src.intact());
    EXPECT_TRUE(dst.intact());
}

// A pitch below the width overlaps each picture row with the next and runs the
// last ones past the buffer's end; a bottom-up picture taller than its stored rows
// starts its lower rows before the buffer. The clear and the copy write each row's
// bytes that lie inside the buffer, in row order, and no others.
class RunsAcrossTheBuffer : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RunsAcrossTheBuffer, ClearAndCopyWriteOnlyTheBytesInside) {
    const ShapeCase c = GetParam();
    TestSurface cleared(c.width, c.height, c.dibHeight, c.pitch, 1);
    TestSurface src(c.width, c.height, -c.height, c.width, 0);
    TestSurface copied(c.width, c.height, c.dibHeight, c.pitch, 0);
    numberPixels(src);
    std::vector<uint8_t> clearWant(cleared.size(), 1), copyWant(copied.size(), 0);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int64_t off = cleared.offset(x, y);
            if (off < 0 || off >= static_cast<int64_t>(cleared.size())) continue;
            clearWant[static_cast<size_t>(off)] = kWhite;
            copyWant[static_cast<size_t>(off)] = src.at(x, y);
        }
    ASSERT_NE(voxira_pat_blt(cleared.dc(), 0, 0, c.width, c.height, VOXIRA_WHITENESS), 0);
    ASSERT_NE(voxira_bit_blt(copied.dc(), 0, 0, c.width, c.height, src.dc(), 0, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(cleared.bits(), cleared.bits() + cleared.size()), clearWant);
    EXPECT_EQ(std::vector<uint8_t>(copied.bits(), copied.bits() + copied.size()), copyWant);
    EXPECT_TRUE(cleared.intact());
    EXPECT_TRUE(copied.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RunsAcrossTheBuffer,
    ::testing::Values(ShapeCase{"TopDownPitchBelowWidth", 8, 6, 0, 5},
                      ShapeCase{"TopDownFewRows", 8, 6, -3, 3},
                      ShapeCase{"BottomUpRowsBeforeTheBuffer", 8, 6, 2, 5},
                      // Rows as wide as the pitch: the clear is one run over rows end to end.
                      ShapeCase{"TopDownExactPitch", 8, 6, -6, 8}, ShapeCase{"BottomUpExactPitch", 8, 6, 6, 8},
                      ShapeCase{"BottomUpExactPitchFewRows", 8, 6, 3, 8},
                      ShapeCase{"TopDownExactPitchFewRows", 8, 6, -4, 8}),
    [](const auto &row) { return std::string(row.param.name); });

}  // namespace
}  // namespace voxira::test
