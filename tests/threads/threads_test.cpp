// threads_test.cpp: every export that touches only its arguments, run from eight
// threads at once on arrays and bitmaps of each thread's own, gives what one thread
// gives alone. Under ThreadSanitizer it also shows that no such export shares
// anything unguarded, the fills' one choice of span path included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/guarded.h"
#include "support/torus.h"
#include "voxira/voxira1.h"
#include "voxira/voxira2.h"

namespace voxira::test {
namespace {

constexpr int kThreads = 8;

// The picture and the bitmap under it, laid out as a host does: three spare rows for
// the fills' last rows and two spare columns for the grid's right frame.
constexpr int16_t kWidth = 320, kPictureRows = 240;
constexpr int16_t kRows = kPictureRows + 3;
constexpr int32_t kPitch = (kWidth + 2 + 3) & ~3;

// The view window and the scale that maps it onto the picture.
constexpr int16_t kViewLeft = -2400, kViewRight = 2400, kViewBottom = -1800, kViewTop = 1800;
constexpr float kScale = 318.0f / 4800.0f;
constexpr int16_t kEyeZ = -8000;

constexpr int16_t kBandFirst = 8, kBandLength = 16, kBands = 15;

// What every thread reads and nobody writes: the model, the angle tables, the lighting
// tables and a BSP tree built before the threads start.
struct Shared {
    Torus torus{TorusFaces::QuadsAndTriangles};
    AngleTables tables;
    std::vector<int16_t> shades;
    std::vector<int32_t> intensity;
    VertexRecord light{0, 0, 0, -400, 500, -790};

    std::vector<VertexRecord> bspVertices;
    std::vector<PolygonRecord> bspPolygons;
    std::vector<BspNodeRecord> bspNodes;
    int16_t bspRoot = NoNode;
    int16_t bspPolygonLast = -1;

    Shared() {
        for (std::size_t p = 0; p < torus.polygons.size(); ++p)
            torus.polygons[p].colour = static_cast<int16_t>(kBandFirst + kBandLength * (p % kBands) + 3);
        // Padded with the top shade, as a host pads it for the smooth fills' overshoot.
        for (int s = 0; s < 4 * kBandLength; ++s) shades.push_back(static_cast<int16_t>(std::min(s, kBandLength - 1)));
        // Shade step 0 for light from behind to 15 head-on, with the dither fraction.
        for (int i = 0; i <= 1024; ++i) intensity.push_back(static_cast<int32_t>(i / 1024.0 * 15 * 16 * (1 << 20)));
        buildTree();
    }

    // Three squares through the centre, one across each axis, inside the six faces of a
    // box: every square cuts the others.
    void buildTree() {
        bspVertices.resize(256);
        bspPolygons.resize(64);
        bspNodes.assign(VOXIRA_NODE_TABLE, BspNodeRecord{NoNode, NoNode, NoNode});
        int16_t vertex = 0, polygon = 0;
        auto square = [&](int axis, int16_t at, int16_t half, int16_t normalSign) {
            PolygonRecord &r = bspPolygons[polygon];
            r = PolygonRecord{};
            r.last = 3;
            const int16_t u[4] = {static_cast<int16_t>(-half), half, half, static_cast<int16_t>(-half)};
            const int16_t w[4] = {static_cast<int16_t>(-half), static_cast<int16_t>(-half), half, half};
            int16_t normal[3] = {0, 0, 0};
            normal[axis] = static_cast<int16_t>(1024 * normalSign);
            for (int k = 0; k < 4; ++k) {
                int16_t c[3];
                c[axis] = at;
                c[(axis + 1) % 3] = normalSign > 0 ? u[k] : w[k];
                c[(axis + 2) % 3] = normalSign > 0 ? w[k] : u[k];
                bspVertices[vertex] = VertexRecord{c[0], c[1], c[2], normal[0], normal[1], normal[2]};
                r.vertex[k] = vertex++;
            }
            r.nx = normal[0];
            r.ny = normal[1];
            r.nz = normal[2];
            r.colour = static_cast<int16_t>(kBandFirst + polygon);
            ++polygon;
        };
        for (int axis = 0; axis < 3; ++axis) square(axis, 0, 1000, 1);
        for (int axis = 0; axis < 3; ++axis) {
            square(axis, 1500, 1500, 1);
            square(axis, -1500, 1500, -1);
        }
        std::vector<int16_t> list(VOXIRA_INSERT_LIST, NoNode);
        for (int16_t p = 0; p < polygon; ++p) list[p] = p;
        int16_t current = NoNode, polygonCounter = static_cast<int16_t>(polygon - 1), vertexCounter = vertex, status = 0;
        CBSPROOM(static_cast<int32_t>(bspPolygons.size()), static_cast<int32_t>(bspVertices.size()));
        CMAKEBSPTREE(bspNodes.data(), bspPolygons.data(), bspVertices.data(), list.data(),
                     static_cast<int16_t>(polygon - 1), &current, &polygonCounter, &vertexCounter, &status);
        CBSPROOM(1561, 5462);
        EXPECT_EQ(status, 0);
        EXPECT_GT(polygonCounter, polygon - 1) << "the squares should cut each other";
        bspRoot = 0;
        bspPolygonLast = polygonCounter;
    }
};

// Everything one run produced, stage by stage, as bytes.
using Output = std::map<std::string, std::vector<std::uint8_t>>;

template <class T>
void keep(Output &out, const std::string &stage, const T *data, std::size_t count) {
    std::vector<std::uint8_t> &bytes = out[stage];
    const auto *p = reinterpret_cast<const std::uint8_t *>(data);
    bytes.insert(bytes.end(), p, p + count * sizeof(T));
}
template <class T>
void keep(Output &out, const std::string &stage, const T &value) {
    keep(out, stage, &value, 1);
}

// Newell's normal of a polygon in view space, in 32 bits as the ordering forms it.
void newell(const PolygonRecord &p, const VertexRecord *view, int32_t n[3]) {
    int64_t x = 0, y = 0, z = 0;
    for (int k = 0; k <= p.last; ++k) {
        const VertexRecord &a = view[p.vertex[k]], &b = view[p.vertex[k == p.last ? 0 : k + 1]];
        x += int64_t{a.y - b.y} * (a.z + b.z);
        y += int64_t{a.z - b.z} * (a.x + b.x);
        z += int64_t{a.x - b.x} * (a.y + b.y);
    }
    n[0] = static_cast<int32_t>(x);
    n[1] = static_cast<int32_t>(y);
    n[2] = static_cast<int32_t>(z);
}

// One view of the model through every re-entrant export, on arrays of its own. `job`
// picks the angles, the zoom and the projection, so that the threads' work differs.
// The first library call is a fill, so that the threads' first fills race for the
// choice of span path.
Output run(const Shared &shared, int job) {
    Output out;
    const Torus &torus = shared.torus;
    const int16_t count = torus.vertexCount();
    const std::size_t polygonCount = torus.polygons.size();
    const int16_t perspective = job % 2 == 1 ? VOXIRA_TRUE : VOXIRA_FALSE;
    const int16_t eyeZ = perspective ? kEyeZ : 0;

    Guarded<std::uint8_t> bitmap(static_cast<std::size_t>(kRows) * kPitch, 0);
    std::vector<ScreenPoint> triangle{{10, 10}, {200, 40}, {60, 220}};
    PolygonRecord first{};
    first.last = 2;
    first.vertex[0] = 0, first.vertex[1] = 1, first.vertex[2] = 2;
    CPAINTPOLYGON(&first, triangle.data(), 77, kRows, kWidth, -kRows, kPitch, bitmap.data());

    // Turn, zoom and map to pixels.
    Guarded<VertexRecord> view(count);
    Guarded<int32_t> matrix(9);
    CROTATEZYX(view.data(), torus.model.data(), shared.tables.cos.data(), shared.tables.sin.data(), matrix.data(),
               static_cast<int16_t>((150 + 173 * job) % 1440), static_cast<int16_t>((40 + 311 * job) % 1440),
               static_cast<int16_t>((7 * job) % 1440), 0, 0, eyeZ, count, perspective, 0, 0, 0);
    CVIEWSCALE(view.data(), count, 900 + 40 * job);
    Guarded<ScreenPoint> points(count);
    CCONVERTSCREEN(view.data(), points.data(), count, kScale, kScale, kViewLeft, kViewTop);
    keep(out, "view", view.data(), view.size());
    keep(out, "matrix", matrix.data(), 9);
    keep(out, "screen", points.data(), points.size());

    // Extents, the window and back faces, and both names of the depth sort.
    Guarded<PolygonRecord> polygons(polygonCount);
    std::copy(torus.polygons.begin(), torus.polygons.end(), polygons.data());
    for (std::size_t p = 0; p < polygonCount; p += 97) {
        const int16_t extents[6] = {CVIEWPOLYFINDMINX(&polygons[p], view.data()), CVIEWPOLYFINDMAXX(&polygons[p], view.data()),
                                    CVIEWPOLYFINDMINY(&polygons[p], view.data()), CVIEWPOLYFINDMAXY(&polygons[p], view.data()),
                                    CVIEWPOLYFINDMINZ(&polygons[p], view.data()), CVIEWPOLYFINDMAXZ(&polygons[p], view.data())};
        keep(out, "extents", extents, 6);
        keep(out, "facing", CVIEWCHECKBACKFACE(&polygons[p], view.data()));
    }
    Guarded<int16_t> list(polygonCount), visible(polygonCount);
    for (std::size_t p = 0; p < polygonCount; ++p) list[p] = static_cast<int16_t>(p);
    int16_t listLast = static_cast<int16_t>(polygonCount - 1), visibleLast = -1;
    CPOLYMAXMIN(polygons.data(), view.data(), list.data(), listLast);
    keep(out, "clipped last", CCLIPPING(polygons.data(), view.data(), list.data(), &listLast, kViewLeft, kViewRight,
                                        kViewBottom, kViewTop));
    CBACKFACELOOP(polygons.data(), view.data(), list.data(), visible.data(), &visibleLast, listLast, VOXIRA_TRUE, 0);
    std::vector<int16_t> sortedAgain(visible.data(), visible.data() + visibleLast + 1);
    CVIEWPOLYZSORTHEAP(polygons.data(), visible.data(), visibleLast);
    CCVIEWPOLYZSORTHEAP(polygons.data(), sortedAgain.data(), visibleLast);
    keep(out, "polygons", polygons.data(), polygons.size());
    keep(out, "clipped", list.data(), static_cast<std::size_t>(listLast + 1));
    keep(out, "sorted", visible.data(), static_cast<std::size_t>(visibleLast + 1));
    keep(out, "sorted again", sortedAgain.data(), sortedAgain.size());

    // The painting order through the three fills in turn, then the grid over them.
    const int32_t cueDepth = kViewRight * 4;
    for (int i = 0; i <= visibleLast; ++i) {
        const PolygonRecord &p = polygons[visible[i]];
        switch (i % 3) {
        case 0:
            CPAINTPOLYGON(&p, points.data(), p.colour, kRows, kWidth, -kRows, kPitch, bitmap.data());
            break;
        case 1:
            CPAINTPOLYGONGOURAUD(&p, view.data(), points.data(), kRows, kWidth, -kRows, kPitch, bitmap.data(),
                                 kBandLength, kBandFirst, &shared.light, kViewLeft, kViewRight, shared.shades.data(),
                                 cueDepth);
            break;
        default:
            CPAINTPOLYGONPHONG(&p, view.data(), points.data(), kRows, kWidth, -kRows, kPitch, bitmap.data(),
                               kBandLength, kBandFirst, 2, &shared.light, kViewLeft, kViewRight,
                               shared.shades.data(), shared.intensity.data(), cueDepth);
        }
    }
    CDRAWGRID(0, kRows, kWidth, -kRows, kPitch, bitmap.data(), kViewLeft, kViewRight, kViewBottom, kViewTop, 500, 500,
              kScale, kScale);
    EXPECT_TRUE(bitmap.intact());
    keep(out, "bitmap", bitmap.data(), bitmap.size());

    // Neighbours in the painting order as the ordering compares them: their first
    // edges' crossing and its depths, and the whole pairwise comparison.
    for (int i = 0; i + 1 <= visibleLast; i += 5) {
        const int16_t P = visible[i], Q = visible[i + 1];
        const PolygonRecord &p = polygons[P], &q = polygons[Q];
        const VertexRecord &a = view[p.vertex[0]], &b = view[p.vertex[1]], &c = view[q.vertex[0]],
                           &d = view[q.vertex[1]];
        int16_t crosses = 0;
        int32_t crossX = 0, crossY = 0;
        COVERLAP(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, std::max(a.x, b.x), std::min(a.x, b.x), std::max(c.x, d.x),
                 std::min(c.x, d.x), &crosses, &crossX, &crossY);
        keep(out, "overlap", crosses);
        keep(out, "overlap", crossX);
        keep(out, "overlap", crossY);
        if (crosses == VOXIRA_TRUE) {
            int16_t qFirst = 0, undecided = 0;
            CZINTER(polygons.data(), view.data(), perspective, 0, 0, eyeZ, P, Q, 0, 1, 0, 1, a.x, b.x, c.x, d.x, a.y,
                    b.y, c.y, d.y, crossX, crossY, &qFirst, &undecided);
            keep(out, "depths", qFirst);
            keep(out, "depths", undecided);
        }
        int32_t pn[3], qn[3];
        newell(p, view.data(), pn);
        newell(q, view.data(), qn);
        int16_t qFirst = 0;
        CCOMPARESIDES(polygons.data(), view.data(), P, Q, &qFirst, p.maxX, p.minX, p.maxY, p.minY, q.maxX, q.minX,
                      q.maxY, q.minY, pn[0], pn[1], pn[2], qn[0], qn[1], qn[2], perspective, 0, 0, eyeZ);
        keep(out, "compare", qFirst);
    }

    // The side test over the tree's polygons and walks of it: every thread reads the same tree.
    for (int16_t plane = 0; plane <= shared.bspPolygonLast; ++plane)
        for (int16_t test = 0; test <= shared.bspPolygonLast; ++test)
            keep(out, "sides", CBSPSIDE(plane, test, shared.bspPolygons.data(), shared.bspVertices.data()));
    Guarded<int16_t> walked(4 * VOXIRA_NODE_TABLE);
    int16_t walkedCount = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t viewer[3] = {(job + 1) * 3000 * (k % 2 ? 1 : -1), 2500 - 1700 * k, 4000 - 900 * job};
        CBSPPOLY(&shared.bspNodes[shared.bspRoot], shared.bspNodes.data(), shared.bspPolygons.data(),
                 shared.bspVertices.data(), walked.data(), viewer[0], viewer[1], viewer[2], &walkedCount);
    }
    EXPECT_TRUE(walked.intact());
    keep(out, "walk", walked.data(), static_cast<std::size_t>(walkedCount));
    return out;
}

TEST(Reentrant, ExportsOnSeparateDataFromEightThreadsGiveWhatOneThreadGives) {
    const Shared shared;
    ASSERT_FALSE(HasFailure());

    // All eight start together, so that their first fills, the first of the program,
    // ask for the span path at the same moment.
    std::vector<Output> together(kThreads);
    {
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int job = 0; job < kThreads; ++job)
            threads.emplace_back([&, job] {
                start.arrive_and_wait();
                together[job] = run(shared, job);
            });
        for (std::thread &t : threads) t.join();
    }

    for (int job = 0; job < kThreads; ++job) {
        SCOPED_TRACE(testing::Message() << "job " << job);
        const Output alone = run(shared, job);
        ASSERT_EQ(together[job].size(), alone.size());
        for (const auto &[stage, bytes] : alone) {
            EXPECT_FALSE(bytes.empty()) << stage;
            EXPECT_TRUE(together[job].at(stage) == bytes) << stage << " differs";
        }
    }
    // The jobs differ, so that each thread's own data is what it was compared on.
    EXPECT_NE(together[0].at("bitmap"), together[1].at("bitmap"));
}

}  // namespace
}  // namespace voxira::test
