// pass_test.cpp: the shading passes: the four modes of the fill and outline flags,
// outlines drawn after their own fill and under later polygons, the pen's life, the
// Lambert shade with its depth cue, and the outlines the smooth passes share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene_fixture.h"
#include "platform/surface_fixture.h"
#include "render/pass.h"
#include "voxira/voxira1.h"

namespace voxira::test {
namespace {

// Names the four shading calls so that one test body can be held against each of them. A test
// builds a Scene and a TestSurface, starts a CallLog, sends both through runPassOn, and then reads
// back the pixels, the logged drawing calls, the live pen count or the pass's result. The log has
// to exist before the pass runs, or its calls would go unrecorded. The Lambert tests at the end go
// on to set normals, matrix, light and shade table by hand, so that one pixel reveals the level
// chosen.
enum class Pass { None, Lambert, Gouraud, Phong };

// The field order matters, because the cases fill this by position: {500, 4, -5, 16} is viewRight,
// depthCue, ambient, bandLength. The left edge of the view is passed as -viewRight, so the view is
// symmetric.
struct Lighting {
    int16_t viewRight = 500, depthCue = 4, ambient = 0, bandLength = kBandLength;
};

// Hands one scene and surface to the chosen pass and returns that pass's own result. The argument
// orders differ: Lambert takes the matrix right after the light, the smooth passes near the end,
// only Phong takes the intensity buffer, and Gouraud takes no ambient, so l.ambient has no effect
// there. dc is separate from t so that a test can pass a bad device context while the bytes still
// go to a real buffer.
int16_t runPassOn(Pass pass, Scene &s, TestSurface &t, int16_t fill, int16_t outline, int16_t dc,
                  const Lighting &l = {}) {
    const int16_t h = t.height(), w = t.width();
    switch (pass) {
    case Pass::None:
        return CSHADEPOLYGONNONE(s.polygonArray.data(), s.pointArray.data(), s.list.data(), s.listLast, fill,
                                 outline, dc, h, w, t.dibHeight(), t.pitch(), t.bits());
    case Pass::Lambert:
        return CSHADEPOLYGONLAMBERT(s.polygonArray.data(), s.viewArray.data(), s.pointArray.data(), s.list.data(),
                                    s.listLast, fill, outline, dc, &s.light, s.matrix, l.viewRight, -l.viewRight,
                                    l.ambient, l.bandLength, kBandFirst, h, w, t.dibHeight(), t.pitch(), t.bits(),
                                    s.shades.data(), l.depthCue);
    case Pass::Gouraud:
        return CSHADEPOLYGONGOURAUD(s.polygonArray.data(), s.viewArray.data(), s.pointArray.data(), s.list.data(),
                                    s.listLast, fill, outline, dc, &s.light, l.viewRight, -l.viewRight,
                                    l.bandLength, kBandFirst, h, w, t.dibHeight(), t.pitch(), t.bits(),
                                    s.shades.data(), s.matrix, l.depthCue);
    case Pass::Phong:
        return CSHADEPOLYGONPHONG(s.polygonArray.data(), s.viewArray.data(), s.pointArray.data(), s.list.data(),
                                  s.listLast, fill, outline, dc, &s.light, l.viewRight, -l.viewRight, l.ambient,
                                  l.bandLength, kBandFirst, h, w, t.dibHeight(), t.pitch(), t.bits(),
                                  s.shades.data(), s.intensity.data(), s.matrix, l.depthCue);
    }
    // Reached by none of the four enumerators; -99 differs from the 0 and 1 the tests expect, so
    // it can't pass for a result.
    return -99;
}

// These strings become googletest name suffixes, so they must stay unique and alphanumeric.
const char *passName(Pass p) {
    switch (p) {
    case Pass::None: return "None";
    case Pass::Lambert: return "Lambert";
    case Pass::Gouraud: return "Gouraud";
    case Pass::Phong: return "Phong";
    }
    return "?";
}

// The background of each surface here. It must differ from the outline colour, from the polygon
// colours 37 and 53, and from the shaded indices the Lambert cases want (116 and up), or a painted
// pixel would look unpainted.
constexpr uint8_t kUntouched = 1;

// Rectangle A first, then B over its lower right corner.
Scene overlappingRectangles() {
    // A spans columns 1 to 6 and rows 1 to 5, B columns 4 to 10 and rows 3 to 8, so they share
    // columns 4 to 6 of rows 3 to 5. The probe points in PassModes depend on these corners.
    Scene s;
    s.add({{1, 1}, {6, 1}, {6, 5}, {1, 5}}, 37);
    s.add({{4, 3}, {10, 3}, {10, 8}, {4, 8}}, 53);
    s.finish({0, 1});
    return s;
}

// fill and outline are the raw flags passed in; fills and outlines are what the pass should make
// of them.
struct ModeCase {
    int16_t fill, outline;
    bool fills, outlines;
};

class PassModes : public ::testing::TestWithParam<std::tuple<Pass, ModeCase, int32_t>> {};

// fill is on for any non-zero value, outline only for -1. Each outline goes on
// right after its own fill, so the later polygon covers the earlier outline.
TEST_P(PassModes, FlagsChooseFillAndOutlineAndLaterPolygonsCoverEarlierOutlines) {
    const auto [pass, mode, dibHeight] = GetParam();
    Scene s = overlappingRectangles();
    TestSurface t(16, 12, dibHeight, 16, kUntouched);
    CallLog log;
    runPassOn(pass, s, t, mode.fill, mode.outline, t.dc());

    // (3,3) lies in A alone and (7,6) in B alone.
    const uint8_t aInside = t.at(3, 3), bInside = t.at(7, 6);
    // (3,1) is on A's top edge, clear of B. (6,4) is on A's right edge but inside B, so it shows
    // the drawing order. (4,5) is on B's left edge.
    const uint8_t aBorderFree = t.at(3, 1), aBorderUnderB = t.at(6, 4), bBorder = t.at(4, 5);
    if (mode.fills) {
        EXPECT_NE(aInside, kUntouched);
        EXPECT_NE(aInside, kRed);
        EXPECT_NE(bInside, kUntouched);
        EXPECT_NE(bInside, kRed);
        EXPECT_NE(aBorderUnderB, kRed) << "B's fill covers A's outline";
        // Only this pass paints the stored colour unchanged. The others derive the index from the
        // light, so for them the test asks only that a fill happened and that it isn't the outline
        // colour.
        if (pass == Pass::None) {
            EXPECT_EQ(aInside, 37);
            EXPECT_EQ(bInside, 53);
        }
    } else {
        EXPECT_EQ(aInside, kUntouched);
        EXPECT_EQ(bInside, kUntouched);
    }
    if (mode.outlines) {
        EXPECT_EQ(aBorderFree, kRed);
        EXPECT_EQ(bBorder, kRed);
        // With no fill to cover it, A's edge stays visible inside B.
        if (!mode.fills) {
            EXPECT_EQ(aBorderUnderB, kRed);
        }
    } else {
        EXPECT_NE(aBorderFree, kRed);
        EXPECT_NE(bBorder, kRed);
    }
    // One polyline for each of the two polygons, or none at all.
    EXPECT_EQ(log.of(VOXIRA_CALL_POLYLINE).size(), mode.outlines ? 2u : 0u);
    EXPECT_EQ(voxira_live_pens(), 0);
    EXPECT_TRUE(t.intact());
    EXPECT_TRUE(s.intact());
    if (::testing::Test::HasFailure()) t.save(std::string("pass_modes_") + passName(pass), 12);
}

// 4 passes by 7 flag pairs by 2 row orders gives 56 tests. The values 7 and -1 show that fill
// takes any non-zero value; 1 and 0 show that outline ignores everything tried but -1.
INSTANTIATE_TEST_SUITE_P(
    EveryPass, PassModes,
    ::testing::Combine(::testing::Values(Pass::None, Pass::Lambert, Pass::Gouraud, Pass::Phong),
                       ::testing::Values(ModeCase{1, -1, true, true}, ModeCase{7, -1, true, true},
                                         ModeCase{-1, 1, true, false}, ModeCase{1, 0, true, false},
                                         ModeCase{0, -1, false, true}, ModeCase{0, 1, false, false},
                                         ModeCase{0, 0, false, false}),
                       ::testing::Values(-12, 12)));

class PassPen : public ::testing::TestWithParam<Pass> {};

// An empty list still creates, selects, restores and deletes the pen, and the pass
// reports the deletion.
TEST_P(PassPen, EmptyListStillCreatesSelectsRestoresAndDeletesThePen) {
    Scene s;
    s.finish({});
    TestSurface t(16, 12, -12, 16, kUntouched);
    CallLog log;
    EXPECT_EQ(runPassOn(GetParam(), s, t, 1, -1, t.dc()), 1);
    const std::vector<VoxiraCall> &c = log.calls();
    // ASSERT rather than EXPECT, since the lines below index the four entries.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, VOXIRA_CALL_CREATE_PEN);
    EXPECT_EQ(c[0].args[0], VOXIRA_PS_SOLID);
    EXPECT_EQ(c[0].args[1], 1);
    EXPECT_EQ(c[0].value, VOXIRA_RGB(255, 0, 0));
    // The handle is followed through the remaining calls: selected, handed back by the restoring
    // select, then deleted.
    const int16_t pen = c[0].result;
    EXPECT_EQ(c[1].kind, VOXIRA_CALL_SELECT_OBJECT);
    EXPECT_EQ(c[1].args[0], t.dc());
    EXPECT_EQ(c[1].args[1], pen);
    EXPECT_EQ(c[2].kind, VOXIRA_CALL_SELECT_OBJECT);
    EXPECT_EQ(c[2].args[1], c[1].result);  // the earlier pen goes back
    // Selecting an object returns the one it replaces, so getting the pen back shows that it was
    // still selected until then.
    EXPECT_EQ(c[2].result, pen);
    EXPECT_EQ(c[3].kind, VOXIRA_CALL_DELETE_OBJECT);
    EXPECT_EQ(c[3].args[0], pen);
    EXPECT_EQ(voxira_live_pens(), 0);
    for (uint8_t v : t.picture(12)) EXPECT_EQ(v, kUntouched);
}

// A device context that names nothing makes the restore fail: the pass reports 0,
// and the pen is deleted all the same rather than left alive.
TEST_P(PassPen, AFailedRestoreReportsZeroAndLeaksNoPen) {
    Scene s = overlappingRectangles();
    TestSurface t(16, 12, -12, 16, kUntouched);
    CallLog log;
    EXPECT_EQ(runPassOn(GetParam(), s, t, 1, -1, int16_t{999}), 0);
    EXPECT_EQ(voxira_live_pens(), 0);
    const std::vector<VoxiraCall> deletes = log.of(VOXIRA_CALL_DELETE_OBJECT);
    ASSERT_EQ(deletes.size(), 1u);
    // The deletion itself succeeded, so the 0 returned by the pass comes from the failed restore.
    EXPECT_NE(deletes[0].result, 0);
    EXPECT_NE(t.at(3, 3), kUntouched) << "the fills write the bytes directly";
}

INSTANTIATE_TEST_SUITE_P(EveryPass, PassPen, ::testing::Values(Pass::None, Pass::Lambert, Pass::Gouraud, Pass::Phong),
                         [](const auto &row) { return std::string(passName(row.param)); });

// Outlines are last + 2 points with the first repeated, whatever the pass; a record
// claiming more corners than it has slots gets none, and the list goes on.
TEST(PassOutline, PointsCloseOnTheFirstCornerInEveryMode) {
    Scene s;
    s.add({{1, 1}, {5, 1}, {1, 4}}, 37);
    s.add({{8, 1}, {11, 1}, {13, 3}, {12, 6}, {9, 7}, {7, 5}, {7, 3}}, 37);
    s.add({{2, 8}, {2, 8}}, 37);  // last = 1: a degenerate edge
    s.add({{3, 9}}, 37);          // last = 0: two equal points
    s.add({{4, 9}, {5, 9}, {4, 10}}, 37);
    s.finish({0, 1, 2, 3, 4});
    // Changed only after the record was added with three real corners, so the count alone is out
    // of range. It stands last in the list, and the four outlines before it must still appear.
    s.polygon(4).last = 9;  // beyond the seven slots: no outline
    for (Pass pass : {Pass::None, Pass::Lambert, Pass::Gouraud, Pass::Phong})
        for (int16_t fill : {int16_t{0}, int16_t{1}}) {
            SCOPED_TRACE(std::string(passName(pass)) + (fill ? " filled" : " outline only"));
            TestSurface t(16, 12, -12, 16, kUntouched);
            CallLog log;
            runPassOn(pass, s, t, fill, -1, t.dc());
            const std::vector<VoxiraCall> lines = log.of(VOXIRA_CALL_POLYLINE);
            ASSERT_EQ(lines.size(), 4u);
            const std::vector<int16_t> counts = {lines[0].pointCount, lines[1].pointCount, lines[2].pointCount,
                                                 lines[3].pointCount};
            // last + 2 for each record in list order: 2, 6, 1 and 0 give 4, 8, 3 and 2.
            EXPECT_EQ(counts, (std::vector<int16_t>{4, 8, 3, 2}));
            for (const VoxiraCall &c : lines) {
                EXPECT_EQ(c.points[c.pointCount - 1].x, c.points[0].x);
                EXPECT_EQ(c.points[c.pointCount - 1].y, c.points[0].y);
            }
            EXPECT_EQ(lines[0].points[1].x, 5);
            // The seventh corner, (7,3), held in the last of the seven slots; the closing point
            // comes after it.
            EXPECT_EQ(lines[1].points[6].x, 7);
            // Only the single-corner record touches this pixel, so two equal points must still
            // mark it.
            EXPECT_EQ(t.at(3, 9), kRed);
            EXPECT_TRUE(t.intact());
        }
}

// The smooth passes share the skeleton: the same input outlines the same pixels.
TEST(PassOutline, GouraudAndPhongDrawIdenticalOutlines) {
    // One scene serves all four runs, so the comparison also relies on a pass leaving the corners
    // as it found them.
    Scene s = overlappingRectangles();
    for (int16_t fill : {int16_t{0}, int16_t{1}}) {
        TestSurface g(16, 12, -12, 16, kUntouched), p(16, 12, -12, 16, kUntouched);
        CallLog gl;
        runPassOn(Pass::Gouraud, s, g, fill, -1, g.dc());
        const std::vector<VoxiraCall> gouraudLines = gl.of(VOXIRA_CALL_POLYLINE);
        CallLog pl;
        runPassOn(Pass::Phong, s, p, fill, -1, p.dc());
        const std::vector<VoxiraCall> phongLines = pl.of(VOXIRA_CALL_POLYLINE);
        ASSERT_EQ(gouraudLines.size(), phongLines.size());
        for (size_t i = 0; i < gouraudLines.size(); ++i)
            for (int k = 0; k < gouraudLines[i].pointCount; ++k) {
                EXPECT_EQ(gouraudLines[i].points[k].x, phongLines[i].points[k].x);
                EXPECT_EQ(gouraudLines[i].points[k].y, phongLines[i].points[k].y);
            }
        // With fill on, the two passes may shade the interior differently, so only the outline
        // pixels are compared; without fill the whole pictures must agree.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(g.at(x, y) == kRed, p.at(x, y) == kRed) << x << "," << y << " fill " << fill;
        if (fill == 0) {
            EXPECT_EQ(g.picture(12), p.picture(12));
        }
    }
}

// ---- Lambert shade --------------------------------------------------------

struct LambertCase {
    // The normal, minZ, matrix entries, light and lighting are the inputs; want is the final
    // palette index, band base plus shade entry.
    const char *name;
    int16_t colour, nx, ny, nz, minZ;
    int32_t m3, m7;  // rotation entries whose sign the view normal flips
    VertexRecord light;
    Lighting lighting;
    uint8_t want;  // palette index painted
};

class LambertShadeCases : public ::testing::TestWithParam<LambertCase> {};

TEST_P(LambertShadeCases, PaintsTheBandBasePlusTheShadeOfItsLevel) {
    const LambertCase c = GetParam();
    Scene s;
    s.add({{2, 2}, {9, 2}, {9, 8}, {2, 8}}, c.colour, c.minZ);
    s.finish({0});
    PolygonRecord &p = s.polygon(0);
    p.nx = c.nx;
    p.ny = c.ny;
    p.nz = c.nz;
    s.matrix[3] = c.m3;
    s.matrix[7] = c.m7;
    // Entry 3 links the first two axes and entry 7 the last two. Clearing the diagonal entries of
    // the linked axes leaves the off-diagonal entry as the only way for the normal to reach the
    // light's direction.
    if (c.m3 != 0) s.matrix[0] = s.matrix[4] = 0;
    if (c.m7 != 0) s.matrix[4] = s.matrix[8] = 0;
    s.light = c.light;
    // Each entry is 100 plus its own position, so the painted index gives the level away: 32 + 100
    // + 8 = 140 can only mean level 8 in the band at 32.
    for (int i = 0; i < kBandLength; ++i) s.shades[i] = static_cast<int16_t>(100 + i);
    TestSurface t(16, 12, -12, 16, kUntouched);
    // Outline is off, so the probed pixel can only come from the fill.
    runPassOn(Pass::Lambert, s, t, 1, 0, t.dc(), c.lighting);
    EXPECT_EQ(t.at(5, 5), c.want);
    EXPECT_TRUE(s.intact());
    EXPECT_TRUE(t.intact());
}

constexpr VertexRecord kLightAhead{0, 0, 0, 0, 0, 1024};

// For a polygon facing the light, the wanted levels fit bandLength * (cueDepth - minZ) / (cueDepth
// + viewRight). At minZ 750 that is 16 * 1250 / 2500 = 8; at -500 it is 16, capped to 15; at 3000
// it is negative, held at 0. Turned away, ambient takes the place of the 16: 6 * 1250 / 2500 = 3.
// A depthCue of -1 makes cueDepth -500 and the divisor 0.
INSTANTIATE_TEST_SUITE_P(
    Levels, LambertShadeCases,
    ::testing::Values(
        // viewRight 500, depthCue 4: cueDepth 2000. Colour 37 lies in the band based at 32.
        LambertCase{"NearestCappedTo15", 37, 0, 0, 1024, -500, 0, 0, kLightAhead, {}, 32 + 100 + 15},
        LambertCase{"HalfwayIs8", 37, 0, 0, 1024, 750, 0, 0, kLightAhead, {}, 32 + 100 + 8},
        LambertCase{"AtCueDepthIs0", 37, 0, 0, 1024, 2000, 0, 0, kLightAhead, {}, 32 + 100},
        LambertCase{"TurnedAwayGetsAmbientOnly", 37, 0, 0, -1024, 750, 0, 0, kLightAhead, {500, 4, 6, 16},
                    32 + 100 + 3},
        LambertCase{"MinusM3TurnsXIntoY", 20, 1024, 0, 0, -500, -1024, 0, {0, 0, 0, 0, 1024, 0}, {}, 16 + 100 + 15},
        LambertCase{"MinusM7TurnsYIntoZ", 20, 0, 1024, 0, -500, 0, -1024, kLightAhead, {}, 16 + 100 + 15},
        // Beyond the host's limits: the level is held at 0, never read before the table.
        LambertCase{"NegativeAmbientHeldAt0", 37, 0, 0, -1024, 750, 0, 0, kLightAhead, {500, 4, -5, 16}, 32 + 100},
        LambertCase{"BeyondCueDepthHeldAt0", 37, 0, 0, 1024, 3000, 0, 0, kLightAhead, {}, 32 + 100},
        LambertCase{"ZeroDivisorFadesTo0", 37, 0, 0, 1024, 0, 0, 0, kLightAhead, {500, -1, 0, 16}, 32 + 100},
        LambertCase{"NoBandPaintsNoFill", 37, 0, 0, 1024, 0, 0, 0, kLightAhead, {500, 4, 0, 0}, kUntouched}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LambertShade, ShadedIndexKeepsItsLowByte) {
    Scene s;
    s.add({{2, 2}, {9, 2}, {9, 8}, {2, 8}}, 37, -500);
    s.finish({0});
    // Only entry 15 is set, because a polygon at depth -500 gets the top level, as in
    // NearestCappedTo15. The normal and light are the scene's defaults here, so the test depends
    // on those facing each other.
    s.shades[15] = 300;  // 32 + 300 = 332, of which 76 is written
    TestSurface t(16, 12, -12, 16, kUntouched);
    runPassOn(Pass::Lambert, s, t, 1, 0, t.dc());
    EXPECT_EQ(t.at(5, 5), 332 & 0xFF);
}

}  // namespace
}  // namespace voxira::test
