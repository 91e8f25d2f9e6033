// no_allocation_test.cpp: a whole frame through the exports asks the heap for nothing.
//
// The program replaces the global allocation functions, so any allocation a library
// makes on the host's frame path (shared objects included) is counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "voxira/platform.h"
#include "voxira/voxira1.h"
#include "voxira/voxira2.h"

namespace {
// Raised by the replacement operator new below. Only the difference between two readings matters,
// so what the test framework and the scene setup allocate earlier does no harm.
long allocations = 0;
}

// Memory comes from malloc, because a new expression in here would call this function again. A
// request for 0 bytes becomes 1, since malloc(0) may return null and would then be mistaken for
// exhaustion.
void *operator new(std::size_t n) {
    ++allocations;
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once.
void *operator new[](std::size_t n) { return operator new(n); }
// Each replaced delete must end in free, because the memory came from malloc; the sized forms
// ignore their size.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr int kRings = 12, kSegments = 24;

// A closed sphere of quads wound to face outward, with room for the cuts of a tree.
struct Sphere {
    std::vector<VertexRecord> model, view;
    std::vector<ScreenPoint> points;
    std::vector<PolygonRecord> polygons;
    int vertexCount = 0, polygonCount = 0;

    Sphere() {
        const double pi = std::acos(-1.0);
        for (int r = 0; r <= kRings; ++r)
            for (int s = 0; s < kSegments; ++s) {
                // a runs from pole to pole and b once round the axis. Ring 6, segment 0 gives x =
                // 1, y and z = 0: position (80, 0, 0) and normal (1024, 0, 0), where 1024 stands
                // for 1.0.
                const double a = pi * r / kRings, b = 2 * pi * s / kSegments;
                const double x = std::sin(a) * std::cos(b), y = std::cos(a), z = std::sin(a) * std::sin(b);
                model.push_back({int16_t(std::lround(80 * x)), int16_t(std::lround(80 * y)),
                                 int16_t(std::lround(80 * z)), int16_t(std::lround(1024 * x)),
                                 int16_t(std::lround(1024 * y)), int16_t(std::lround(1024 * z))});
            }
        // The remainder closes each ring: at(1, 24) is 24, the same vertex as at(1, 0), so the
        // last segment shares the first one's edge.
        auto at = [](int r, int s) { return int16_t(r * kSegments + s % kSegments); };
        // Rings 1 to 10 give 10 * 24 = 240 quads. The bands touching the poles are left out,
        // because the 24 vertices of a pole ring coincide.
        for (int r = 1; r < kRings - 1; ++r)
            for (int s = 0; s < kSegments; ++s) {
                PolygonRecord p{};
                p.last = 3;
                const int16_t v[4] = {at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)};
                for (int k = 0; k < 4; ++k) p.vertex[k] = v[k];
                const VertexRecord &c = model[v[0]];
                p.nx = c.nx, p.ny = c.ny, p.nz = c.nz;
                p.colour = int16_t(16 + 16 * (s % 4));
                polygons.push_back(p);
            }
        // Counts are taken before the arrays grow, so they cover only real records: 312 vertices
        // and 240 polygons. The records added after them are zeroed spares for the cuts.
        vertexCount = int(model.size());
        polygonCount = int(polygons.size());
        model.resize(model.size() + 4096);
        polygons.resize(polygons.size() + 2048);
        view.resize(model.size());
        points.resize(model.size());
    }
};

TEST(FramePath, AsksTheHeapForNothing) {
    Sphere sphere;
    std::vector<int32_t> cosTable(1800), sinTable(1800);
    // The 1800 entries span one full turn, so entry 450 is a quarter turn: cosine 0, sine 1024.
    for (int i = 0; i < 1800; ++i) {
        cosTable[i] = int32_t(std::lround(1024 * std::cos(i * std::acos(-1.0) / 900)));
        sinTable[i] = int32_t(std::lround(1024 * std::sin(i * std::acos(-1.0) / 900)));
    }
    std::vector<uint8_t> palette(768, 0), bitmap(kWidth * kHeight), window(kWidth * kHeight);
    palette[3 * 255] = palette[3 * 255 + 1] = palette[3 * 255 + 2] = 255;
    palette[3 * 249] = 255;  // the outline red
    const int16_t dc = voxira_create_bitmap_dc(kHeight, kWidth, -kHeight, kWidth, bitmap.data(), palette.data());
    const int16_t windowDc = voxira_create_window_dc(kHeight, kWidth, -kHeight, kWidth, window.data(), palette.data());
    ASSERT_NE(dc, 0);
    ASSERT_NE(windowDc, 0);

    // The tree is built once per model, before any frame.
    std::vector<BspNodeRecord> nodes(VOXIRA_NODE_TABLE);
    std::vector<int16_t> treeList(2258);
    int16_t treeLast = int16_t(sphere.polygonCount - 1);
    for (int p = 0; p < sphere.polygonCount; ++p) treeList[p] = int16_t(p);
    // The two counters differ in meaning: polygonCounter is the highest number in use (239),
    // vertexCounter the next free one (312). A first cut would therefore add polygons 240 and 241
    // and vertices 312 and 313.
    int16_t current = 0, polygonCounter = int16_t(sphere.polygonCount - 1), vertexCounter = int16_t(sphere.vertexCount), status = 0;
    // Must precede the build. Undeclared, the vertex room would be taken as 5462 records, more
    // than the 4408 held here, and cuts could write past the end.
    CBSPROOM(int32_t(sphere.polygons.size()), int32_t(sphere.model.size()));
    CNMAKEBSPTREE(nodes.data(), sphere.polygons.data(), sphere.model.data(), treeList.data(), &treeLast, &current,
                  &polygonCounter, &vertexCounter, &status);
    ASSERT_NE(status, -1);

    std::vector<int16_t> shades(16), list(VOXIRA_NODE_TABLE), visible(VOXIRA_NODE_TABLE), walk(VOXIRA_NODE_TABLE);
    for (int i = 0; i < 16; ++i) shades[i] = int16_t(i);
    std::vector<int32_t> intensity(1025);
    // Zero up to entry 512, then a linear rise to 512 * 122880 = 62914560 at entry 1024, which
    // still fits in 32 bits.
    for (int i = 0; i <= 1024; ++i) intensity[i] = (i > 512 ? (i - 512) : 0) * (15 << 13);
    const VertexRecord light{0, 0, 0, -500, 500, -700};
    int32_t matrix[9];
    // Declared outside the loop and passed by address, so whatever one refresh stores here reaches
    // the next.
    int16_t lastRight = 160, lastLeft = -160, lastTop = 120, lastBottom = -120;
    // Read after the build so that vertices and polygons added by cuts are included; the polygon
    // counter is a last index, hence the + 1.
    const int16_t vertices = vertexCounter, polygonsInUse = int16_t(polygonCounter + 1);

    // Taken once all vectors have their final size. There is no warm-up frame, so a buffer first
    // allocated during frame 0 would be counted too.
    const long before = allocations;
    for (int frame = 0; frame < 8; ++frame) {
        // Alternates 0 and -1, so each perspective setting gets four of the eight frames.
        const int16_t perspective = frame % 2 ? -1 : 0;
        CROTATEZYX(sphere.view.data(), sphere.model.data(), cosTable.data(), sinTable.data(), matrix,
                   int16_t(100 * frame), int16_t(230 * frame), 0, 0, 0, -600, vertices, perspective, 0, 0, 0);
        CVIEWSCALE(sphere.view.data(), vertices, 1100);
        // Refilled every frame, because clipping receives both the list and the address of its
        // last index.
        for (int p = 0; p < polygonsInUse; ++p) list[p] = int16_t(p);
        int16_t last = int16_t(polygonsInUse - 1), visibleLast = -1;
        CPOLYMAXMIN(sphere.polygons.data(), sphere.view.data(), list.data(), last);
        CCLIPPING(sphere.polygons.data(), sphere.view.data(), list.data(), &last, -160, 160, -120, 120);
        CBACKFACELOOP(sphere.polygons.data(), sphere.view.data(), list.data(), visible.data(), &visibleLast, last, -1, 0);
        CVIEWPOLYZSORTHEAP(sphere.polygons.data(), visible.data(), visibleLast);
        CHIDDEN(sphere.polygons.data(), sphere.view.data(), visible.data(), visibleLast, perspective, 0, 0, -600);
        // The walk's output is not used for painting; the call is here so that its allocations are
        // counted.
        int16_t walked = 0;
        CBSPPOLY(&nodes[treeList[0]], nodes.data(), sphere.polygons.data(), sphere.model.data(), walk.data(), 0, 0,
                 -2000, &walked);
        CCONVERTSCREEN(sphere.view.data(), sphere.points.data(), vertices, 1.0f, 1.0f, -160, 120);
        // Four shading values in each of eight frames make 32 refreshes under the count.
        for (int16_t shading = 1; shading <= 4; ++shading)
            CVIEWREFRESHC(sphere.polygons.data(), sphere.view.data(), sphere.points.data(), visible.data(),
                          visibleLast, -1, -1, dc, &light, 160, -160, 2, 16, 16, kHeight, kWidth, -kHeight, kWidth,
                          bitmap.data(), shades.data(), shading, matrix, -1, vertices, 120, -120, 0, 0, 1.0f, 1.0f,
                          windowDc, &lastRight, &lastLeft, &lastTop, &lastBottom, 40, 40, -1, 4, intensity.data());
    }
    EXPECT_EQ(allocations - before, 0);
    voxira_destroy_dc(windowDc);
    voxira_destroy_dc(dc);
}

}  // namespace
