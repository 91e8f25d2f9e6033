// audit_test.cpp: the ordering audit: its verdict on known right and wrong painting
// orders, the orderings compared on a woven scene that no single order can paint, and
// the audit command as a person runs it.
#include "host/audit.h"
#include "host/default_scene.h"
#include "host/palette.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace voxira::host;
using namespace voxira::test;
namespace fs = std::filesystem;

namespace {

// A square card of half-size h at centre c, facing the viewer at angles 0 (towards -z).
void addCard(PreparedModel &m, int cx, int cy, int cz, int h) {
    PolygonRecord p{};
    p.last = 3;
    const int corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
    for (int k = 0; k < 4; ++k) {
        p.vertex[k] = static_cast<std::int16_t>(m.vertices.size());
        m.vertices.push_back({static_cast<std::int16_t>(cx + corners[k][0]), static_cast<std::int16_t>(cy + corners[k][1]),
                              static_cast<std::int16_t>(cz), 0, 0, -1024});
    }
    p.colour = static_cast<std::int16_t>(kBandFirst + (m.polygons.size() % kMaxBands) * kBandLength);
    p.nz = -1024;
    m.polygons.push_back(p);
}

// A large plate far back and a stack of equal cards in front of it, each nearer than
// the last, none touching.
PreparedModel cardsBeforeAPlate(int cards) {
    PreparedModel m;
    m.radius = 3000;
    addCard(m, 0, 0, 1500, 2000);
    for (int i = 0; i < cards; ++i) addCard(m, 0, 0, 1000 - 8 * i, 1350);
    return m;
}

}  // namespace

// The verdict itself, on painting orders whose rightness is known: the depth sort of
// cards parallel to the screen is right, the same list reversed paints the plate over
// the cards. In a stack of 300 cards the nearest is at list position 300, which needs
// both bytes of the id picture to be told from the farther card at position 44.
TEST(Audit, KnownOrdersScoredRightAndWrong) {
    // The cards cover (1350 / 2000)^2 of the plate, less a rim of a pixel that is not
    // judged; under perspective the nearest card looks larger and the plate smaller.
    struct Case {
        int cards;
        bool perspective;
        double least, most;  // share of the covered pixels counted wrong when reversed
    } cases[] = {{1, false, 0.35, 0.46}, {1, true, 0.38, 0.52}, {300, false, 0.35, 0.46}, {300, true, 0.5, 0.67}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cards) + " cards" + (c.perspective ? ", perspective" : ""));
        ViewOptions view;
        view.width = 200;
        view.height = 160;
        view.shading = Shading::None;
        view.perspective = c.perspective;
        view.anglesDegrees = {0, 0, 0};
        Renderer r(cardsBeforeAPlate(c.cards), view);
        ASSERT_EQ(r.setUp(), "");
        Frame f;
        r.render(view, f);
        ASSERT_EQ(r.paintList().size(), static_cast<std::size_t>(c.cards + 1));

        const FrameScore right = scoreFrame(r, f.width, f.height);
        EXPECT_GT(right.covered, 200 * 160 / 5);
        EXPECT_EQ(right.wrong, 0);

        std::vector<std::int16_t> reversed(r.paintList().rbegin(), r.paintList().rend());
        const FrameScore wrong = scoreOrder(r, reversed, f.width, f.height);
        EXPECT_EQ(wrong.covered, right.covered);
        long marked = 0;
        for (std::uint8_t w : wrong.wrongMask) marked += w;
        EXPECT_EQ(marked, wrong.wrong);
        EXPECT_GT(wrong.wrong, 0);
        const double share = static_cast<double>(wrong.wrong) / static_cast<double>(wrong.covered);
        EXPECT_GT(share, c.least) << wrong.wrong << " of " << wrong.covered;
        EXPECT_LT(share, c.most) << wrong.wrong << " of " << wrong.covered;
    }
}

namespace {

// Three flat sticks round a triangle, each passing over the next at one corner and
// under it at the other: a cycle that no list of whole polygons paints right, though
// no two sticks meet. A second, smaller weave sits beside the first, turned.
SourceMesh wovenSticks() {
    SourceMesh mesh;
    mesh.name = "woven sticks";
    mesh.materials = {{"a", {220, 60, 60}}, {"b", {60, 200, 60}}, {"c", {70, 90, 230}}};
    mesh.hasMaterialColours = true;
    auto weave = [&](double ox, double oz, double radius, double turn) {
        constexpr double kPi = 3.14159265358979323846;
        Vec3 corner[3];
        for (int i = 0; i < 3; ++i) {
            const double a = turn + 2 * kPi * i / 3;
            corner[i] = {ox + radius * std::cos(a), 0, oz + radius * std::sin(a)};
        }
        for (int i = 0; i < 3; ++i) {
            const Vec3 from = corner[i], to = corner[(i + 1) % 3];
            const Vec3 along = normalised(to - from), across{-along.z, 0, along.x};
            const double reach = 0.35 * radius, half = 0.12 * radius, rise = 0.25 * radius;
            Vec3 start = from - along * reach, end = to + along * reach;
            start.y = rise;
            end.y = -rise;
            const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size());
            for (const Vec3 &p : {start - across * half, start + across * half, end + across * half, end - across * half})
                mesh.positions.push_back(p);
            mesh.addFace({first, first + 1, first + 2, first + 3}, static_cast<std::uint32_t>(i));
        }
    };
    weave(-1.2, 0, 1.0, 0.3);
    weave(1.3, 0.4, 0.7, 1.1);
    return mesh;
}

}  // namespace

// The walk of a BSP tree cuts the cycle apart and paints it right; the depth sort and
// the pairwise correction of it cannot.
TEST(Audit, BspWalkIsBestOnAWeaveWithoutIntersections) {
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "parallel");
        AuditOptions options;
        options.view.width = 240;
        options.view.height = 180;
        options.view.perspective = perspective;
        options.orders = {Order::Depth, Order::Hidden, Order::Bsp, Order::BspInsert};
        const AuditResult r = runAudit(wovenSticks(), options);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.orderings.size(), 4u);
        const OrderingAudit &depth = r.orderings[0], &hidden = r.orderings[1], &bsp = r.orderings[2],
                            &insert = r.orderings[3];
        ASSERT_EQ(depth.frames.size(), auditViews().size());
        EXPECT_GT(depth.wrong(), 0) << "the weave must defeat the depth sort";
        EXPECT_GT(bsp.treePolygons, static_cast<int>(bsp.polygons)) << "the tree cuts the sticks";
        for (const OrderingAudit *tree : {&bsp, &insert}) {
            SCOPED_TRACE(orderName(tree->order));
            EXPECT_LT(tree->percent(), depth.percent());
            EXPECT_LE(tree->percent(), hidden.percent());
            EXPECT_LT(tree->percent(), 0.05);
        }
        RecordProperty(perspective ? "perspective" : "parallel", auditTable(r));
    }
}

// ---- The audit command ---------------------------------------------------------------

namespace {

const char *kWuson = "/usr/share/assimp/models/PLY/Wuson.ply";

}  // namespace

TEST(Audit, CommandPrintsTheTableAndTheHeatmap) {
    const Scratch s;
    const fs::path map = s.dir / "map.png";
    struct Case {
        std::string model;
        bool heatmap;
    } cases[] = {{"", true}, {kWuson, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model.empty() ? "default scene" : c.model);
        if (!c.model.empty() && !fs::exists(c.model)) GTEST_SKIP() << c.model << " is not installed";
        const ProgramRun r = runVoxira("audit " + c.model + " --size 160x120" +
                                       (c.heatmap ? " --heatmap " + map.string() : std::string()));
        ASSERT_EQ(r.status, 0) << r.err;
        // The heading, the column names, ten views, all views and the polygon counts,
        // then the same views for what preparation lost.
        for (const char *text : {"view", "depth", "hidden", "bsp", "90,0,0 top", "-90,0,0 bottom", "all views", "polygons",
                                 "lost in preparation"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '%'), 2 * 3 * 11) << r.out;
        if (c.heatmap) {
            int w = 0, h = 0;
            ASSERT_TRUE(pngSize(map, w, h));
            EXPECT_EQ(w, 3 * 160 + 2 * 2);
            EXPECT_EQ(h, 10 * 120 + 9 * 2);
            fs::remove(map);
        }
    }
}

TEST(Audit, BadInputIsOneLineAndAFailure) {
    const Scratch s;
    const fs::path &dir = s.dir;
    const fs::path kept = dir / "kept.png";
    std::ofstream(kept) << "earlier";
    const fs::path broken = dir / "broken.obj";
    std::ofstream(broken) << "v 0 0 0\nf 1 2 3\n";
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"audit /no/such/model.obj", 1},
        {"audit " + broken.string(), 1},
        {"audit --orders depth,sideways", 2},
        {"audit --size 10x10", 2},
        {"audit --zoom 0", 2},
        {"audit --size 64x48 --heatmap " + (dir / "missing" / "map.png").string(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = runVoxira(c.args);
        expectRefused(r, c.status);
    }
    EXPECT_EQ(slurp(kept), "earlier");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
