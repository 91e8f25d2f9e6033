// refresh_test.cpp: one frame: the clear, the pass of each shading mode, the grid
// over the polygons, and the copy of the changed rectangle, seen as the window
// pixels that change, with the dirty box carried from frame to frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene_fixture.h"
#include "platform/surface_fixture.h"
#include "voxira/voxira1.h"

namespace voxira::test {
namespace {

constexpr uint8_t kWindowBefore = 9;

// A view box as the host's four variables hold it.
struct Box {
    int16_t right, left, top, bottom;
    bool operator==(const Box &) const = default;
};

struct FrameCall {
    int16_t shading = 0, background = -1, grid = 0, fill = 1, outline = 0;
    int16_t count = 0;
    int16_t offsetX = 0, offsetY = 0;
    float scaleX = 1, scaleY = 1;
};

// The window -160..160 by -100..100 on a 320 x 200 bitmap.
class Frame {
public:
    explicit Frame(int32_t dibHeight = -200)
        : bitmap(320, 200, dibHeight, 320, 1), window(320, 200, -200, 320, kWindowBefore, true) {
        scene.finish({});
    }

    void render(const FrameCall &f, Box &last, const VertexRecord *view) {
        CVIEWREFRESHC(scene.polygonArray.data(), view, scene.pointArray.data(), scene.list.data(), scene.listLast,
                      f.fill, f.outline, bitmap.dc(), &scene.light, 160, -160, 0, kBandLength, kBandFirst,
                      bitmap.height(), bitmap.width(), bitmap.dibHeight(), bitmap.pitch(), bitmap.bits(),
                      scene.shades.data(), f.shading, scene.matrix, f.background, f.count, 100, -100, f.offsetX,
                      f.offsetY, f.scaleX, f.scaleY, window.dc(), &last.right, &last.left, &last.top,
                      &last.bottom, 50, 50, f.grid, 4, scene.intensity.data());
    }

    // The window pixels that differ from what the window held before.
    VoxiraRect changed() const {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (window.at(x, y) != kWindowBefore) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 < 0) return {0, 0, 0, 0};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) EXPECT_NE(window.at(x, y), kWindowBefore) << "hole at " << x << "," << y;
        return {static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1 - x0 + 1),
                static_cast<int16_t>(y1 - y0 + 1)};
    }

    Scene scene;
    TestSurface bitmap, window;
};

Guarded<VertexRecord> viewOf(std::vector<std::pair<int16_t, int16_t>> xy) {
    Guarded<VertexRecord> v(xy.size());
    for (size_t i = 0; i < xy.size(); ++i) v[i] = {xy[i].first, xy[i].second, 0, 0, 0, 1024};
    return v;
}

void expectRect(const VoxiraRect &got, VoxiraRect want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
}

class RefreshWorkedExample : public ::testing::TestWithParam<int32_t> {};

// Vertices over x -10..20 and y -5..15 after a box of right 30, left 0, top 10,
// bottom 0: the copy lands at (148, 83), 46 wide and 26 high, and the variables
// keep this frame's box 21, -11, 16, -6 (not the union).
TEST_P(RefreshWorkedExample, CopiesExactlyTheUnionOfTheTwoBoxes) {
    Frame f(GetParam());
    Guarded<VertexRecord> view = viewOf({{-10, 0}, {20, -5}, {0, 15}});
    Box last{30, 0, 10, 0};
    CallLog log;
    f.render({.count = 3}, last, view.data());
    expectRect(f.changed(), {148, 83, 46, 26});
    VoxiraRect reported{};
    ASSERT_NE(voxira_last_copy_rect(f.window.dc(), &reported), 0);
    expectRect(reported, {148, 83, 46, 26});
    EXPECT_EQ(last, (Box{21, -11, 16, -6}));
    for (int y = 83; y < 83 + 26; ++y)
        for (int x = 148; x < 148 + 46; ++x) EXPECT_EQ(f.window.at(x, y), kBlack);
    const std::vector<VoxiraCallKind> kinds = log.kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), VOXIRA_CALL_PAT_BLT);
    EXPECT_EQ(kinds.back(), VOXIRA_CALL_BIT_BLT);
    const VoxiraCall clear = log.calls().front();
    EXPECT_EQ(clear.args[0], f.bitmap.dc());
    EXPECT_EQ(clear.args[3], 320);
    EXPECT_EQ(clear.args[4], 200);
    const VoxiraCall copy = log.calls().back();
    EXPECT_EQ(copy.args[0], f.window.dc());
    EXPECT_EQ(copy.args[5], f.bitmap.dc());
    EXPECT_TRUE(f.bitmap.intact());
    EXPECT_TRUE(f.window.intact());
    EXPECT_TRUE(view.intact());
    if (HasFailure()) f.window.save("refresh_worked_example_window", 200);
}

INSTANTIATE_TEST_SUITE_P(RowOrders, RefreshWorkedExample, ::testing::Values(-200, 200));

// The box a frame stores is the next frame's "previous" box: a model that moves
// gets its old and its new place copied.
TEST(RefreshDirtyBox, IsCarriedFromFrameToFrame) {
    Frame f;
    Box last{30, 0, 10, 0};
    Guarded<VertexRecord> first = viewOf({{-10, -5}, {20, 15}});
    f.render({.count = 2}, last, first.data());
    Guarded<VertexRecord> moved = viewOf({{50, 30}, {60, 40}});
    CallLog log;
    f.render({.count = 2}, last, moved.data());
    EXPECT_EQ(last, (Box{61, 49, 41, 29}));
    VoxiraRect reported{};
    voxira_last_copy_rect(f.window.dc(), &reported);
    // Union right 61, left -11, top 41, bottom -6.
    expectRect(reported, {148, 58, 77, 51});
}

struct CopyCase {
    const char *name;
    std::vector<std::pair<int16_t, int16_t>> vertices;
    int16_t count;
    Box previous;
    int16_t offsetX, offsetY;
    float scale;
    int16_t dx, dy, w, h, sx, sy;  // the copy as asked of the platform
    Box stored;
};

class RefreshCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(RefreshCopy, AsksForTheRectangleOfTheUnionBox) {
    const CopyCase c = GetParam();
    Frame f;
    Guarded<VertexRecord> view = viewOf(c.vertices);
    Box last = c.previous;
    CallLog log;
    f.render({.count = c.count, .offsetX = c.offsetX, .offsetY = c.offsetY, .scaleX = c.scale, .scaleY = c.scale},
             last, view.data());
    const std::vector<VoxiraCall> copies = log.of(VOXIRA_CALL_BIT_BLT);
    ASSERT_EQ(copies.size(), 1u);
    const int16_t *a = copies[0].args;
    EXPECT_EQ((std::vector<int16_t>{a[1], a[2], a[3], a[4], a[6], a[7]}),
              (std::vector<int16_t>{c.dx, c.dy, c.w, c.h, c.sx, c.sy}));
    EXPECT_EQ(last, c.stored);
    EXPECT_TRUE(f.window.intact());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, RefreshCopy,
    ::testing::Values(
        CopyCase{"WorkedExample", {{-10, -5}, {20, 15}}, 2, {30, 0, 10, 0}, 0, 0, 1, 148, 83, 46, 26, 148, 83,
                 {21, -11, 16, -6}},
        // x = 500 is held to the window's right edge; the copy would pass column 320
        // and is shortened to end on it.
        CopyCase{"ClampedAndShortenedToTheWidth", {{-10, -5}, {500, 15}}, 2, {0, 0, 0, 0}, 0, 0, 1, 148, 83, 172,
                 26, 148, 83, {160, -11, 16, -6}},
        CopyCase{"WidthLimitMovesWithTheOffset", {{-10, -5}, {500, 15}}, 2, {0, 0, 0, 0}, 10, 0, 1, 138, 83, 172,
                 26, 148, 83, {160, -11, 16, -6}},
        CopyCase{"ShortenedToTheHeight", {{-10, -200}, {20, 15}}, 2, {21, -11, 16, -100}, 0, 0, 1, 148, 83, 37,
                 117, 148, 83, {21, -11, 16, -100}},
        CopyCase{"OffsetYMovesTheDestinationOnly", {{-10, -5}, {20, 15}}, 2, {21, -11, 16, -6}, 0, -20, 1, 148, 63,
                 37, 26, 148, 83, {21, -11, 16, -6}},
        CopyCase{"ScaleTwoHeldToBothLimits", {{-10, -5}, {20, 15}}, 2, {21, -11, 16, -6}, 0, 0, 2, 297, 167, 23,
                 33, 297, 167, {21, -11, 16, -6}},
        // Record 0 counts even when count is 0; record 1 is not read.
        CopyCase{"CountZeroReadsRecordZero", {{5, 5}, {100, 100}}, 0, {6, 4, 6, 4}, 0, 0, 1, 163, 93, 7, 6, 163, 93,
                 {6, 4, 6, 4}}),
    [](const auto &row) { return std::string(row.param.name); });

// One polygon over the centre, and a previous box that covers the whole window.
void addCentrePolygon(Frame &f) {
    f.scene = Scene();
    f.scene.add({{100, 60}, {220, 60}, {220, 140}, {100, 140}}, 37);
    f.scene.finish({0});
}

struct ModeCase {
    int16_t shading;
    bool paints;
};

class RefreshModes : public ::testing::TestWithParam<std::tuple<ModeCase, int16_t>> {};

// Modes 1 to 4 paint the polygon; any other mode only clears, and still draws the
// grid when asked (over the polygons) and copies.
TEST_P(RefreshModes, OnlyModesOneToFourPaintAndTheGridGoesOnTop) {
    const auto [mode, grid] = GetParam();
    Frame f;
    addCentrePolygon(f);
    Box last{160, -160, 100, -100};
    CallLog log;
    f.render({.shading = mode.shading, .grid = grid, .count = 4}, last, f.scene.viewArray.data());
    const uint8_t inside = f.window.at(130, 80);
    if (mode.paints) {
        EXPECT_NE(inside, kBlack);
        EXPECT_NE(inside, kWindowBefore);
    } else {
        EXPECT_EQ(inside, kBlack);
    }
    EXPECT_EQ(f.window.at(161, 100) == kGridGrey, grid != 0) << "the cross, over the polygon";
    EXPECT_EQ(f.window.at(11, 50) == kGridGrey, grid != 0) << "a dot";
    EXPECT_EQ(log.of(VOXIRA_CALL_BIT_BLT).size(), 1u);
    EXPECT_EQ(voxira_live_pens(), 0);
    EXPECT_TRUE(f.scene.intact());
    if (mode.shading == 2 && grid) f.window.save("refresh_lambert_grid", 200);
}

INSTANTIATE_TEST_SUITE_P(Modes, RefreshModes,
                         ::testing::Combine(::testing::Values(ModeCase{0, false}, ModeCase{1, true}, ModeCase{2, true},
                                                              ModeCase{3, true}, ModeCase{4, true}, ModeCase{5, false}),
                                            ::testing::Values(int16_t{0}, int16_t{-1}, int16_t{1})));

// Background -1 clears to the entry nearest black; any other value to white.
TEST(RefreshBackground, MinusOneIsBlackAnythingElseWhite) {
    for (auto [background, want] : {std::pair<int16_t, uint8_t>{-1, kBlack}, {1, kWhite}, {0, kWhite}}) {
        Frame f;
        Guarded<VertexRecord> view = viewOf({{0, 0}});
        Box last{160, -160, 100, -100};
        f.render({.background = background, .count = 1}, last, view.data());
        EXPECT_EQ(f.window.at(5, 5), want) << background;
        EXPECT_EQ(f.bitmap.at(300, 190), want) << background;
    }
}

}  // namespace
}  // namespace voxira::test
