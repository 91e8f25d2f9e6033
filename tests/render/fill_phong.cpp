// fill_phong.cpp: the Phong fill's table index, span curve, widening and bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fill_frame.h"
#include "render/scan.h"
#include "render/shade.h"

namespace voxira::test {
namespace {

struct IndexCase {
    const char *name;
    int32_t nx, ny, nz;  // 32-bit normal, 2^20 for unit length
    int16_t lz;          // light (0, 0, lz)
    int32_t index;
};

class PhongIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(PhongIndex, LooksUpTheEntryOfTheCosine) {
    const IndexCase &c = GetParam();
    const Normal n = {c.nx, c.ny, c.nz};
    const long double light[3] = {0, 0, static_cast<long double>(c.lz)};
    EXPECT_EQ(phongTableIndex(n, light), c.index);
}

constexpr int32_t kUnit = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, PhongIndex,
    ::testing::Values(IndexCase{"HeadOn", 0, 0, kUnit, 1024, 1024},
                      IndexCase{"FromBehind", 0, 0, -kUnit, 1024, 0},
                      IndexCase{"AlongTheSurface", kUnit, 0, 0, 1024, 512},
                      // Any length: only the direction counts.
                      IndexCase{"LongNormal", 0, 0, 5 * kUnit, 1024, 1024},
                      IndexCase{"Diagonal", -724 << 10, 0, 724 << 10, 1024, 874},
                      // Reversing a normal maps entry i to 1024 - i for even r ...
                      IndexCase{"EvenCosine", 0, 0, kUnit, 600, 812},
                      IndexCase{"EvenCosineReversed", 0, 0, -kUnit, 600, 212},
                      // ... and to 1023 - i for odd r.
                      IndexCase{"OddCosine", 0, 0, kUnit, 723, 873},
                      IndexCase{"OddCosineReversed", 0, 0, -kUnit, 723, 150},
                      // Outside the host's limits: held to the table.
                      IndexCase{"ZeroNormalLiesAlongTheSurface", 0, 0, 0, 1024, 512},
                      IndexCase{"LongLightHeadOn", 0, 0, kUnit, 2048, 1024},
                      IndexCase{"LongLightFromBehind", 0, 0, -kUnit, 2048, 0}),
    [](const auto &row) { return std::string(row.param.name); });

struct CurveCase {
    const char *name;
    int32_t tl, tm, tr, len;
    std::vector<int32_t> values;  // p at t = 0, 1, ...
};

class PhongCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(PhongCurve, StepsThroughTheValues) {
    const CurveCase &c = GetParam();
    SpanCurve curve(c.tl, c.tm, c.tr, c.len);
    std::vector<int32_t> got;
    int32_t p = curve.p, d1 = curve.d1;
    for (std::size_t t = 0; t < c.values.size(); ++t) {
        got.push_back(p);
        p = add32(p, d1);
        d1 = add32(d1, curve.d2);
    }
    EXPECT_EQ(got, c.values);
    // Skipping ahead lands where single steps do.
    for (int32_t k = 0; k < static_cast<int32_t>(c.values.size()); ++k) {
        SpanCurve ahead(c.tl, c.tm, c.tr, c.len);
        ahead.advance(k);
        EXPECT_EQ(ahead.p, c.values[k]) << "k " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhongCurve,
    ::testing::Values(
        // A bright middle: shade steps 0, 6, 8, 6, 0.
        CurveCase{"BrightMiddle", 0, 8 << 24, 0, 4, {0, 6 << 24, 8 << 24, 6 << 24, 0}},
        CurveCase{"OnePixel", 5 << 20, 99 << 20, 7 << 20, 1, {5 << 20}},
        CurveCase{"TwoPixelsIgnoreTheMiddle", 5 << 20, 99 << 20, 7 << 20, 1, {5 << 20, 7 << 20}},
        // Equal values: constant up to the truncations of the divisions.
        CurveCase{"EqualValues", 1001, 1001, 1001, 3, {1001, 1000, 999, 998}},
        // The sum TL + TR wraps in 32 bits once T reaches 2^30.
        CurveCase{"WrappingSum", 3 << 29, 3 << 29, 3 << 29, 2, {1610612736, -536870912, 1610612736}}),
    [](const auto &row) { return std::string(row.param.name); });

struct WideningCase {
    const char *name;
    int32_t err, adx, q;
    int32_t flat, gouraud, phong;
};

class Widening : public ::testing::TestWithParam<WideningCase> {};

// The three fills widen by different amounts and on different errors; in pixels the
// smooth fills never differ (q is at most 1 whenever err lies in 1..adx), so the rules
// are compared on the edge state itself.
TEST_P(Widening, WidensByTheFillsRule) {
    const WideningCase &c = GetParam();
    EdgeWalk e;
    e.err = c.err;
    e.adx = c.adx;
    e.q = c.q;
    EXPECT_EQ(flatWidening(e), c.flat);
    EXPECT_EQ(gouraudWidening(e), c.gouraud);
    EXPECT_EQ(phongWidening(e), c.phong);
}

INSTANTIATE_TEST_SUITE_P(Cases, Widening,
                         ::testing::Values(WideningCase{"NoError", 0, 20, 4, 0, 0, 0},
                                           WideningCase{"ErrorWithinOneRun", 5, 20, 4, 4, 3, 0},
                                           WideningCase{"ErrorAtOneRun", 20, 20, 4, 4, 3, 0},
                                           WideningCase{"ErrorPastOneRun", 21, 20, 4, 4, 3, 3},
                                           WideningCase{"SteepRun", 21, 20, 1, 1, 0, 0},
                                           WideningCase{"LongRun", 50, 40, 9, 9, 6, 6}),
                         [](const auto &row) { return std::string(row.param.name); });

// A table whose entry i shows step i mod 13 on every pixel (fraction 15 beats every
// threshold, with room for the curve's truncations), so a pixel tells which entry
// lit it.
Lighting markedTable() {
    Lighting l;
    for (int i = 0; i <= 1024; ++i) l.table[i] = ((16 * (i % 13) + 15) << 20) + (1 << 19);
    return l;
}

struct EvenCase {
    const char *name;
    int16_t lz, reverseNormals;
    int index;
};

class PhongEven : public ::testing::TestWithParam<EvenCase> {};

// Equal vertex normals light every pixel from one entry.
TEST_P(PhongEven, ShadesEveryPixelFromOneEntry) {
    const EvenCase &c = GetParam();
    Shape square{{0, 0}, {7, 0}, {7, 5}, {0, 5}};
    square.record.reverseNormals = c.reverseNormals;
    Lighting l = markedTable();
    l.light.nz = c.lz;
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, square, l);
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x <= 7; ++x) ASSERT_EQ(stepAt(frame, x, y), c.index % 13) << x << "," << y;
    EXPECT_TRUE(frame.intact());
}

INSTANTIATE_TEST_SUITE_P(Cases, PhongEven,
                         ::testing::Values(EvenCase{"HeadOn", 1024, 0, 1024},
                                           EvenCase{"HeadOnReversed", 1024, -1, 0},
                                           EvenCase{"ReversedOnlyByMinusOne", 1024, 1, 1024},
                                           EvenCase{"EvenCosineReversed", 600, -1, 212},
                                           EvenCase{"OddCosineReversed", 723, -1, 150}),
                         [](const auto &row) { return std::string(row.param.name); });

// Normals tilted 45 degrees out to either side and a light head-on: the span ends read
// entry 874, the middle (their sum) entry 1024. With 0 and 8 steps there, every row of
// five pixels shows steps 0, 6, 8, 6, 0 before the dither.
TEST(PhongFill, LightsTheMiddleOfTheSpan) {
    const Shape bar{{0, 0, 0, -724, 0, 724}, {4, 0, 0, 724, 0, 724}, {4, 3, 0, 724, 0, 724}, {0, 3, 0, -724, 0, 724}};
    Lighting l;
    l.table[874] = 0;
    l.table[1024] = 8 << 24;
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, bar, l);
    const int before[5] = {0, 6, 8, 6, 0};
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 4; ++x) {
            const int s = before[x] - (ditherThreshold(x, y) > 0);
            ASSERT_EQ(stepAt(frame, x, y), s < 0 ? 0 : s) << x << "," << y;
        }
    EXPECT_EQ(stepAt(frame, 5, 1), -1);
}

// Short spans: one pixel shows the left end's entry, two pixels the left's then the
// right's, whatever the middle reads. Head-on normals read entry 1024 (step 10 of the
// marked table), normals tilted by 45 degrees entry 874 (step 3).
TEST(PhongFill, ShortSpansShowTheirEnds) {
    const Corner headOn{0, 0, 0, 0, 0, 1024}, tilted{0, 0, 0, 724, 0, 724};
    auto at = [](Corner c, int16_t x, int16_t y) {
        c.x = x;
        c.y = y;
        return c;
    };
    const Shape one{at(headOn, 3, 0), at(tilted, 3, 0), at(tilted, 3, 3), at(headOn, 3, 3)};
    const Shape two{at(headOn, 3, 0), at(tilted, 4, 0), at(tilted, 4, 3), at(headOn, 3, 3)};
    for (const Shape *shape : {&one, &two}) {
        Frame frame = Frame::topDown(20, 16);
        paintPhong(frame, *shape, markedTable());
        for (int y = 0; y <= 3; ++y) {
            EXPECT_EQ(stepAt(frame, 2, y), -1);
            EXPECT_EQ(stepAt(frame, 3, y), 1024 % 13);
            EXPECT_EQ(stepAt(frame, 4, y), shape == &two ? 874 % 13 : -1);
            EXPECT_EQ(stepAt(frame, 5, y), -1);
        }
    }
}

// Outside the host's limits the fill stays inside its tables and buffer.
TEST(PhongFill, ZeroNormalsLightAlongTheSurface) {
    const Shape flat{{0, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0}, {6, 4, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}};
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, flat, markedTable());
    EXPECT_EQ(stepAt(frame, 3, 2), 512 % 13);
    EXPECT_TRUE(frame.intact());
}

TEST(PhongFill, OppositeNormalsLightTheMiddleAlongTheSurface) {
    const Shape bar{{0, 0, 0, -1024, 0, 0}, {4, 0, 0, 1024, 0, 0}, {4, 2, 0, 1024, 0, 0}, {0, 2, 0, -1024, 0, 0}};
    Lighting l;
    l.light = {0, 0, 0, 1024, 0, 0};
    l.table[0] = 0;
    l.table[512] = 8 << 24;
    l.table[1024] = 0;
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, bar, l);
    EXPECT_EQ(stepAt(frame, 2, 1), 7);  // 8 << 24 under threshold 11
    EXPECT_TRUE(frame.intact());
}

TEST(PhongFill, LongLightAndBrightTableStayInTheTables) {
    const Shape square{{0, 0}, {6, 0}, {6, 4}, {0, 4}};
    Lighting l;
    l.light.nz = 4096;           // index 2560 before it is held to the table
    l.table[1024] = 100 << 24;   // step 100 in a band of 16
    l.shades[15] = 90;
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, square, l);
    EXPECT_EQ(frame.at(3, 2), Lighting::kColour + 90);
    EXPECT_TRUE(frame.intact());
}

TEST(PhongFill, NoBandPaintsNothing) {
    Lighting l;
    l.bandLength = 0;
    Frame frame = Frame::topDown(20, 16);
    paintPhong(frame, Shape{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, l);
    EXPECT_EQ(frame.picture(10, 16), pictureOf({}, 10, 16));
}

TEST(PhongFill, SkipsTheByteBeyondTheLastStoredRow) {
    Frame frame(8, 8, 0, 8);
    Lighting l;
    l.table.assign(1025, 3 << 24);
    paintPhong(frame, Shape{{0, 0}, {20, 0}, {20, 9}, {0, 9}}, l);
    for (std::size_t i = 0; i < frame.size(); ++i) ASSERT_NE(frame.byte(i), 0) << i;
    EXPECT_TRUE(frame.intact());
}

}  // namespace
}  // namespace voxira::test
