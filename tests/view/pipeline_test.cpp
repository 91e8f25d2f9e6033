// pipeline_test.cpp: a model far past 64 KB of records through every view stage, against
// a plain reference computed here in wide integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/guarded.h"
#include "support/torus.h"
#include "voxira/voxira1.h"

using voxira::test::AngleTables;
using voxira::test::Guarded;
using voxira::test::Torus;
using voxira::test::TorusFaces;

namespace {

// The reference: every product and sum in 64 bits (nothing here comes near 32),
// narrowed only when stored.
int64_t rescale(int64_t v) { return v >> 10; }  // arithmetic: floors

// Works in the order of the calls under test: move, rotate, project, then zoom. Each stage narrows
// to 16 bits before the next reads it, so the rounding of one carries into the next just as it
// does through stored records.
std::vector<VertexRecord> referenceView(const std::vector<VertexRecord> &model, const AngleTables &t,
                                        int ax, int ay, int az, int eyeX, int eyeY, int eyeZ,
                                        int mx, int my, int mz, int scale) {
    // Angles index the tables at half their value with the remainder dropped: 301 reads entry 150
    // and 777 reads entry 388.
    const int64_t cA = t.cos[ax / 2], sA = t.sin[ax / 2], cB = t.cos[ay / 2], sB = t.sin[ay / 2];
    const int64_t cC = t.cos[az / 2], sC = t.sin[az / 2];
    const int64_t t1 = rescale(sA * sB), t2 = rescale(cA * sB);
    // `t1` and `t2` are already floored when they are multiplied again; one shift over the full
    // triple product could differ in the last bit. `sB` is a single table value and needs no
    // shift. Entries 3 and 7 are stored without their minus sign, which the rows below apply.
    const int64_t m[9] = {rescale(cB * cC),           rescale(t1 * cC + cA * sC),
                          rescale(sA * sC - t2 * cC), rescale(cB * sC),
                          rescale(cA * cC - t1 * sC), rescale(sA * cC + t2 * sC),
                          sB,                         rescale(sA * cB),
                          rescale(cA * cB)};
    std::vector<VertexRecord> view;
    for (const VertexRecord &in : model) {
        const int64_t x = in.x + mx, y = in.y + my, z = in.z + mz;
        VertexRecord out{};
        // The three products are summed before the one shift. Shifting each alone would lose more:
        // 600 + 600 gives 1200 >> 10 = 1, but 0 + 0 separately. The offsets move positions only;
        // normals are rotated without them.
        out.x = static_cast<int16_t>(rescale(x * m[0] + y * m[1] + z * m[2]));
        out.y = static_cast<int16_t>(rescale(-x * m[3] + y * m[4] + z * m[5]));
        out.z = static_cast<int16_t>(rescale(x * m[6] - y * m[7] + z * m[8]));
        out.nx = static_cast<int16_t>(rescale(in.nx * m[0] + in.ny * m[1] + in.nz * m[2]));
        out.ny = static_cast<int16_t>(rescale(-in.nx * m[3] + in.ny * m[4] + in.nz * m[5]));
        out.nz = static_cast<int16_t>(rescale(in.nx * m[6] - in.ny * m[7] + in.nz * m[8]));
        // The rotated z must differ from `eyeZ`, or this divides by zero. The reciprocal is
        // rounded to float before it is used, so dividing directly could round differently near a
        // half.
        const float r = 1.0f / static_cast<float>(out.z - eyeZ);
        auto project = [&](int64_t eye, int64_t axis) {
            // A point at z 0 keeps its coordinate. With eye 40, eyeZ -8000, z 2000 and axis 1000
            // the result is (80000 + 8000000) / 10000 = 808.
            const float q = static_cast<float>(static_cast<long double>(eye * out.z - eyeZ * axis) * r);
            // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            return static_cast<int16_t>(q > 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5));
        };
        const int16_t px = project(eyeX, out.x), py = project(eyeY, out.y);
        out.x = static_cast<int16_t>(rescale(int64_t{px} * scale));
        out.y = static_cast<int16_t>(rescale(int64_t{py} * scale));
        view.push_back(out);
    }
    return view;
}

TEST(Pipeline, LargeModelMatchesThePlainReferenceAtEveryStage) {
    // With pairs of triangles among the quads: 7500 polygons (315,000 bytes), record
    // numbers well past what a 16-bit byte offset reaches, where a wrapped offset
    // would read another record.
    const Torus torus(TorusFaces::QuadsAndTriangles);
    const AngleTables tables;
    const int count = static_cast<int>(torus.model.size());
    const int polygonCount = static_cast<int>(torus.polygons.size());
    // These bounds put record numbers past 64 KB: vertex 5462 starts at byte 65544 with 12-byte
    // records, and polygon 1561 at byte 65562 with 42-byte ones.
    ASSERT_GT(count, 5462);
    ASSERT_GT(polygonCount, 1561);

    // Rotate, project, zoom.
    Guarded<VertexRecord> view(count);
    Guarded<int32_t> matrix(9);
    CROTATEZYX(view.data(), torus.model.data(), tables.cos.data(), tables.sin.data(), matrix.data(),
               301, 777, 1203, 40, -30, -8000, static_cast<int16_t>(count), -1, 0, 0, 0);
    CVIEWSCALE(view.data(), static_cast<int16_t>(count), 1500);
    const std::vector<VertexRecord> expected =
        referenceView(torus.model, tables, 301, 777, 1203, 40, -30, -8000, 0, 0, 0, 1500);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(view[i].x, expected[i].x);
        ASSERT_EQ(view[i].y, expected[i].y);
        ASSERT_EQ(view[i].z, expected[i].z);
        ASSERT_EQ(view[i].nx, expected[i].nx);
        ASSERT_EQ(view[i].ny, expected[i].ny);
        ASSERT_EQ(view[i].nz, expected[i].nz);
    }

    // Pixel positions.
    Guarded<ScreenPoint> points(count);
    CCONVERTSCREEN(view.data(), points.data(), static_cast<int16_t>(count), 0.25f, 0.3f, -1200, 900);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(points[i].x, static_cast<int16_t>(std::trunc((view[i].x + 1200) * 0.25)));
        // The y axis flips, so view y 900 lands on row 0. Widening 0.3f keeps the float's own
        // value; a plain 0.3 is a slightly different number.
        ASSERT_EQ(points[i].y, static_cast<int16_t>(std::trunc((900 - view[i].y) * double{0.3f})));
    }

    // Extents of every polygon, listed last to first.
    Guarded<PolygonRecord> polygons(polygonCount);
    std::copy(torus.polygons.begin(), torus.polygons.end(), polygons.data());
    Guarded<int16_t> list(polygonCount);
    // Reversing the list makes position and polygon number differ, so mixing them up cannot pass
    // unnoticed.
    for (int i = 0; i < polygonCount; ++i) list[i] = static_cast<int16_t>(polygonCount - 1 - i);
    CPOLYMAXMIN(polygons.data(), view.data(), list.data(), static_cast<int16_t>(polygonCount - 1));
    struct Box {
        int minX, maxX, minY, maxY, minZ, maxZ;
    };
    std::vector<Box> boxes;
    for (int p = 0; p < polygonCount; ++p) {
        const PolygonRecord &rec = torus.polygons[p];
        // The starting bounds lie outside the 16-bit range, so the first vertex replaces all six.
        Box b{1 << 20, -(1 << 20), 1 << 20, -(1 << 20), 1 << 20, -(1 << 20)};
        for (int s = 0; s <= rec.last; ++s) {
            const VertexRecord &v = view[rec.vertex[s]];
            b = {std::min<int>(b.minX, v.x), std::max<int>(b.maxX, v.x), std::min<int>(b.minY, v.y),
                 std::max<int>(b.maxY, v.y), std::min<int>(b.minZ, v.z), std::max<int>(b.maxZ, v.z)};
        }
        boxes.push_back(b);
        SCOPED_TRACE(p);
        ASSERT_EQ(polygons[p].minX, b.minX);
        ASSERT_EQ(polygons[p].maxX, b.maxX);
        ASSERT_EQ(polygons[p].minY, b.minY);
        ASSERT_EQ(polygons[p].maxY, b.maxY);
        ASSERT_EQ(polygons[p].minZ, b.minZ);
        ASSERT_EQ(polygons[p].maxZ, b.maxZ);
    }

    // Clipping against a window that cuts the model.
    std::vector<int16_t> inWindow;
    // Walking the list instead of the records gives the survivors in the order clipping must leave
    // them.
    for (int i = 0; i < polygonCount; ++i) {
        const Box &b = boxes[list[i]];
        if (b.maxX > -1500 && b.minX < 1300 && b.maxY > -1400 && b.minY < 1100) inWindow.push_back(list[i]);
    }
    int16_t last = static_cast<int16_t>(polygonCount - 1);
    CCLIPPING(polygons.data(), view.data(), list.data(), &last, -1500, 1300, -1400, 1100);
    ASSERT_EQ(last + 1, static_cast<int>(inWindow.size()));
    // Enough entries must survive for the later stages to stay large, and the next check makes
    // sure something was cut.
    ASSERT_GT(last, 1561);
    ASSERT_LT(last + 1, polygonCount);
    ASSERT_TRUE(std::equal(inWindow.begin(), inWindow.end(), list.data()));

    // Back faces.
    std::vector<int16_t> front;
    for (int16_t p : inWindow) {
        const PolygonRecord &rec = torus.polygons[p];
        const VertexRecord &a = view[rec.vertex[0]], &b = view[rec.vertex[1]], &c = view[rec.vertex[2]];
        // Computed without wrapping, unlike CVIEWCHECKBACKFACE, so the two agree only while
        // neighbouring vertices differ by less than 32768 on each axis.
        const int64_t facing = int64_t{b.x - a.x} * (c.y - b.y) - int64_t{c.x - b.x} * (b.y - a.y);
        if (facing < 0) front.push_back(p);
    }
    Guarded<int16_t> out(polygonCount);
    int16_t outLast = 0;
    // The survivors go to `out`, so `list` keeps the whole window's contents for the sort below.
    CBACKFACELOOP(polygons.data(), view.data(), list.data(), out.data(), &outLast, last, -1, 0);
    ASSERT_EQ(outLast + 1, static_cast<int>(front.size()));
    ASSERT_GT(outLast, 100);
    ASSERT_TRUE(std::equal(front.begin(), front.end(), out.data()));

    // Depth sort of everything still in the window: deepest key first, same entries.
    CVIEWPOLYZSORTHEAP(polygons.data(), list.data(), last);
    // This key does not wrap at 16 bits, so it matches the sorted order only while minZ + (maxZ >>
    // 5) fits in an int16_t.
    auto key = [&](int16_t p) { return boxes[p].minZ + (boxes[p].maxZ >> 5); };
    for (int i = 1; i <= last; ++i) ASSERT_GE(key(list[i - 1]), key(list[i])) << i;
    // Equal keys may land in either order, so the entries are compared as sorted copies.
    // `inWindow` loses its list order here, which is why this comes after the clipping and
    // back-face checks.
    std::vector<int16_t> sortedIn(list.data(), list.data() + last + 1);
    std::sort(sortedIn.begin(), sortedIn.end());
    std::sort(inWindow.begin(), inWindow.end());
    ASSERT_EQ(sortedIn, inWindow);

    EXPECT_TRUE(view.intact());
    EXPECT_TRUE(matrix.intact());
    EXPECT_TRUE(points.intact());
    EXPECT_TRUE(polygons.intact());
    EXPECT_TRUE(list.intact());
    EXPECT_TRUE(out.intact());
}

}  // namespace
