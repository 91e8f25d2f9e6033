// fill_fast_test.cpp: the vector span paths against their plain twins, byte for byte:
// single spans with intensities over the whole 32-bit range, and whole polygons with
// wrapping light, long bands, clipping and buffers whose last stored row is cut. Every
// path this processor runs is tried. Rerun one case alone with VOXIRA_FAST_CASE=<n>.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fill_frame.h"
#include "platform/surface_fixture.h"
#include "reference_walk.h"
#include "render/span_kernels.h"

namespace voxira::test {
namespace {

const SpanIsa kVectorPaths[] = {SpanIsa::Sse2, SpanIsa::Avx2, SpanIsa::Avx512};

// Cases c of a sweep: all of them, or the one named by VOXIRA_FAST_CASE.
struct CaseRange {
    int first, last;
    explicit CaseRange(int count) : first(0), last(count - 1) {
        if (const char *one = std::getenv("VOXIRA_FAST_CASE")) first = last = std::atoi(one);
    }
};

struct Random {
    std::mt19937 rng;
    explicit Random(uint32_t seed) : rng(seed) {}
    int32_t in(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    int32_t any32() { return static_cast<int32_t>(rng()); }
    bool oneIn(int n) { return in(0, n - 1) == 0; }
    // A step of any size from 1 to 2^31: small ones walk the band, large ones wrap.
    int32_t step() {
        const int bits = in(0, 31);
        const uint32_t mask = bits == 31 ? 0xffffffffu : (2u << bits) - 1;
        return static_cast<int32_t>(rng() & mask) * (oneIn(2) ? -1 : 1);
    }
    // Band lengths 1..128 mostly, and a few longer ones, to the longest a 16-bit band holds.
    int16_t bandLength() {
        static const int16_t kLong[] = {129, 200, 255, 256, 257, 1000, 32767};
        return oneIn(8) ? kLong[in(0, 6)] : static_cast<int16_t>(in(1, 128));
    }
};

int16_t any16(Random &r) { return static_cast<int16_t>(r.in(-32768, 32767)); }

// A band's shade table with offsets over the whole 16-bit range.
std::vector<int16_t> shadeTable(Random &r, int16_t bandLength) {
    std::vector<int16_t> shades(static_cast<size_t>(bandLength));
    for (int16_t &s : shades) s = static_cast<int16_t>(r.in(-32768, 32767));
    return shades;
}

// The processor's AVX2 and AVX-512 are found as the compiler's own run-time check finds
// them: the instructions, and an operating system that saves the wide registers.
TEST(SpanPaths, WidePathsOnlyWhereTheProcessorRunsThem) {
    EXPECT_EQ(spanIsaRuns(SpanIsa::Avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(spanIsaRuns(SpanIsa::Avx512),
              __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                  __builtin_cpu_supports("avx512vl") != 0);
    EXPECT_TRUE(spanIsaRuns(SpanIsa::Sse2));
    EXPECT_TRUE(spanIsaRuns(SpanIsa::Plain));
}

// --- single spans -------------------------------------------------------------------

struct SpanCase {
    int32_t count, x, y;
    std::vector<int16_t> shades;
    ShadeRamp ramp;
};

SpanCase spanCase(Random &r) {
    SpanCase c;
    c.count = r.oneIn(4) ? r.in(1, 700) : r.in(1, 70);
    c.x = r.in(0, 1000);
    c.y = r.in(0, 1000);
    c.shades = shadeTable(r, r.bandLength());
    c.ramp = {c.shades.data(), static_cast<int32_t>(c.shades.size()) - 1, static_cast<uint8_t>(r.in(0, 255))};
    return c;
}

// Paints one span by `paint(out, isa)` on the plain path and on `isa` and compares.
template <class Paint>
void compareSpan(const SpanCase &c, SpanIsa isa, int caseNumber, Paint &&paint) {
    Guarded<uint8_t> plain(static_cast<size_t>(c.count), 0x3c), fast(static_cast<size_t>(c.count), 0x3c);
    paint(plain.data(), SpanIsa::Plain);
    paint(fast.data(), isa);
    for (int32_t k = 0; k < c.count; ++k)
        ASSERT_EQ(fast[k], plain[k]) << pathName(isa) << " pixel " << k << " of " << c.count
                                     << "; rerun alone with VOXIRA_FAST_CASE=" << caseNumber;
    ASSERT_TRUE(fast.intact()) << pathName(isa) << "; rerun alone with VOXIRA_FAST_CASE=" << caseNumber;
}

class VectorSpans : public ::testing::TestWithParam<SpanIsa> {
protected:
    void SetUp() override {
        if (!spanIsaRuns(GetParam())) GTEST_SKIP() << "this processor has no " << pathName(GetParam());
    }
};

TEST_P(VectorSpans, GouraudMatchesPlain) {
    const CaseRange cases(6000);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa570000u + static_cast<uint32_t>(n));
        const SpanCase c = spanCase(r);
        const int32_t a = r.any32(), step = r.step();
        SpanColours colours;
        compareSpan(c, GetParam(), n, [&](uint8_t *out, SpanIsa isa) {
            prepareColours(colours, c.ramp, isa);
            gouraudSpan(isa, out, c.count, a, step, c.x, c.y, colours);
        });
    }
}

TEST_P(VectorSpans, PhongMatchesPlain) {
    const CaseRange cases(6000);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa571000u + static_cast<uint32_t>(n));
        const SpanCase c = spanCase(r);
        // Either a curve through three values, as the fill makes them, or any differences.
        SpanCurve curve(r.any32(), r.any32(), r.any32(), r.in(1, 700));
        if (r.oneIn(2)) {
            curve.p = r.any32();
            curve.d1 = r.step();
            curve.d2 = r.step();
        }
        SpanColours colours;
        compareSpan(c, GetParam(), n, [&](uint8_t *out, SpanIsa isa) {
            prepareColours(colours, c.ramp, isa);
            phongSpan(isa, out, c.count, curve, c.x, c.y, colours);
        });
    }
}

TEST_P(VectorSpans, FlatMatchesPlain) {
    const CaseRange cases(2000);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa572000u + static_cast<uint32_t>(n));
        const SpanCase c = spanCase(r);
        const uint8_t colour = static_cast<uint8_t>(r.in(0, 255));
        compareSpan(c, GetParam(), n, [&](uint8_t *out, SpanIsa isa) { flatSpan(isa, out, c.count, colour); });
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorSpans, ::testing::ValuesIn(kVectorPaths),
                         [](const auto &row) { return pathName(row.param); });

// --- the Phong light's table index ----------------------------------------------------

// The double-precision index against the extended-precision rule. Besides random
// normals, the quotient is made a whole number (normals along an axis or along the
// light, lights whose length is whole) or a hair off one (such normals nudged by one).
TEST(PhongTableIndex, QuickMatchesExtended) {
    const CaseRange cases(20000);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa574000u + static_cast<uint32_t>(n));
        static const int16_t kWholeLights[][3] = {{0, 0, 1024}, {0, -1024, 0}, {600, 800, 0}, {-384, 0, 512},
                                                  {192, 256, 960}, {1, 0, 0}};
        int32_t l[3];
        const int16_t *whole = kWholeLights[r.in(0, 5)];
        for (int i = 0; i < 3; ++i) l[i] = r.oneIn(2) ? whole[i] : (r.oneIn(8) ? any16(r) : r.in(-1024, 1024));
        int32_t normal[3];
        switch (r.in(0, 3)) {
        case 0:  // any direction, unit length or any length
            for (int32_t &c : normal) c = r.oneIn(4) ? r.any32() : r.in(-1 << 20, 1 << 20);
            break;
        case 1:  // along an axis
            for (int32_t &c : normal) c = 0;
            normal[r.in(0, 2)] = r.oneIn(2) ? r.in(-1 << 20, 1 << 20) : (r.oneIn(2) ? 1 << 20 : -(1 << 20));
            break;
        default: {  // along the light, nudged or not
            const int32_t scale = r.in(-1 << 16, 1 << 16);
            for (int i = 0; i < 3; ++i) normal[i] = l[i] * scale + (n % 2 ? r.in(-1, 1) : 0);
        }
        }
        const long double extended[3] = {static_cast<long double>(l[0]), static_cast<long double>(l[1]),
                                          static_cast<long double>(l[2])};
        ASSERT_EQ(phongTableIndexQuick(normal, l, extended), phongTableIndex(normal, extended))
            << "normal " << normal[0] << " " << normal[1] << " " << normal[2] << ", light " << l[0] << " " << l[1]
            << " " << l[2] << "; rerun alone with VOXIRA_FAST_CASE=" << n;
    }
}

// --- whole polygons -----------------------------------------------------------------

// One call of a fill, with inputs that need not respect the host's limits: long
// normals and far depths make the intensities wrap, and the light may be long too.
FillCall polygonCase(Random &r) {
    FillCall c;
    c.height = static_cast<int16_t>(r.in(4, 64));
    c.width = static_cast<int16_t>(r.in(1, 300));
    // Rows exactly `width` bytes long put column `width` on the next row, or past the
    // buffer's end on the last stored row.
    const int32_t pitches[4] = {c.width, c.width + 1, c.width + 3, c.width + 37};
    c.pitch = pitches[r.in(0, 3)];
    const int32_t rows = c.height - 3;
    const int32_t dibHeights[6] = {0, -rows, rows, -(rows + 2), rows + 2, r.in(1, rows)};
    c.dibHeight = dibHeights[r.in(0, 5)];

    const int corners = r.in(1, 7);
    c.polygon.last = static_cast<int16_t>(corners - 1);
    c.points.resize(static_cast<size_t>(corners));
    c.view.resize(static_cast<size_t>(corners));
    const bool wild = r.oneIn(3);
    const int32_t cx = r.in(-40, c.width + 40), cy = r.in(-20, c.height + 20), radius = r.in(1, 320);
    std::vector<double> angles;
    for (int k = 0; k < corners; ++k) angles.push_back(r.in(0, 3599) * 3.14159265358979 / 1800);
    if (!r.oneIn(4)) std::sort(angles.begin(), angles.end());  // clockwise on screen
    c.viewRight = static_cast<int16_t>(r.in(1, 500));
    c.cueDepth = wild ? r.any32() : c.viewRight * r.in(1, 4);
    for (int k = 0; k < corners; ++k) {
        c.polygon.vertex[k] = static_cast<int16_t>(k);
        c.points[k] = {static_cast<int16_t>(cx + radius * std::cos(angles[k])),
                       static_cast<int16_t>(cy + radius * std::sin(angles[k]) / 3)};
        VertexRecord &v = c.view[k];
        if (wild) v = {0, 0, any16(r), any16(r), any16(r), any16(r)};
        else v = {0, 0, static_cast<int16_t>(r.in(-c.viewRight, c.cueDepth)), static_cast<int16_t>(r.in(-600, 600)),
                  static_cast<int16_t>(r.in(-600, 600)), static_cast<int16_t>(r.in(100, 800))};
    }
    c.light = {0, 0, 0, static_cast<int16_t>(r.in(-700, 700)), static_cast<int16_t>(r.in(-700, 700)),
               static_cast<int16_t>(r.in(-700, 700))};
    if (wild && r.oneIn(2)) c.light = {0, 0, 0, any16(r), any16(r), any16(r)};
    const int16_t reverse[3] = {0, -1, 1};
    c.polygon.reverseNormals = reverse[r.in(0, 2)];
    c.paletteIndex = any16(r);
    c.bandLength = r.bandLength();
    c.bandFirst = static_cast<int16_t>(r.in(0, 60));
    c.polygon.colour = static_cast<int16_t>(r.in(c.bandFirst, 255));
    c.shades = shadeTable(r, c.bandLength);
    const int32_t top = c.bandLength > 64 ? INT32_MAX : c.bandLength << 24;
    for (int i = 0; i <= 1024; ++i) c.table.push_back(wild ? r.any32() : r.in(-(2 << 24), top));
    return c;
}

// The fill as written: walked one row at a time with the plain span loops.
void paintReference(FillKind kind, const FillCall &c, uint8_t *bits) {
    const PixelBuffer buf = c.buffer(bits);
    const ScreenPolygon polygon{c.polygon, c.view.data(), c.points.data()};
    const SmoothShading shading{c.bandLength, c.bandFirst, c.shades.data(), &c.light,
                                c.viewRight,  c.cueDepth,  c.table.data()};
    switch (kind) {
    case FillKind::Flat: referenceFlat(c.polygon, c.points.data(), static_cast<uint8_t>(c.paletteIndex), buf); break;
    case FillKind::Gouraud: referenceGouraud(polygon, shading, buf); break;
    case FillKind::Phong: referencePhong(polygon, shading, buf); break;
    }
}

// Paints case n with the walk by rows and then on every path, the plain one too, and
// checks that every byte agrees and nothing is written outside the buffer.
void expectEveryPathMatches(FillKind kind, const FillCall &c, int n) {
    const size_t size = static_cast<size_t>(c.sizeBytes());
    Guarded<uint8_t> reference(size, 0x3c);
    paintReference(kind, c, reference.data());
    ASSERT_TRUE(reference.intact()) << "walk by rows; rerun alone with VOXIRA_FAST_CASE=" << n;
    for (SpanIsa isa : kEveryPath) {
        PathScope path(isa);
        if (!path.taken()) continue;
        Guarded<uint8_t> fast(size, 0x3c);
        paintFill(kind, c, fast.data());
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(fast[i], reference[i]) << pathName(isa) << " byte " << i
                                             << "; rerun alone with VOXIRA_FAST_CASE=" << n;
        ASSERT_TRUE(fast.intact()) << pathName(isa) << "; rerun alone with VOXIRA_FAST_CASE=" << n;
    }
}

class VectorFills : public ::testing::TestWithParam<FillKind> {};

// The library walks by runs of rows, chooses its span loops once per polygon and, for
// Phong, looks a polygon's light up span by span or all together.
TEST_P(VectorFills, MatchTheWalkByRowsOnEveryPath) {
    const FillKind kind = GetParam();
    const CaseRange cases(1500);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa573000u + static_cast<uint32_t>(n) * 3 + static_cast<uint32_t>(kind));
        expectEveryPathMatches(kind, polygonCase(r), n);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Fills, VectorFills, ::testing::Values(FillKind::Flat, FillKind::Gouraud, FillKind::Phong),
                         [](const auto &row) { return std::string(fillName(row.param)); });

// The polygons of one pass, painted in list order.
struct PassPolygons {
    std::vector<PolygonRecord> polygons;
    std::vector<ScreenPoint> points;
    std::vector<VertexRecord> view;
    std::vector<int16_t> list;

    // A polygon with these corners, each lit by its own view vertex.
    void add(PolygonRecord polygon, const std::vector<ScreenPoint> &corners, const std::vector<VertexRecord> &light) {
        polygon.last = static_cast<int16_t>(corners.size() - 1);
        for (size_t k = 0; k < corners.size(); ++k) {
            polygon.vertex[k] = static_cast<int16_t>(points.size());
            points.push_back(corners[k]);
            view.push_back(light[k]);
        }
        list.push_back(static_cast<int16_t>(polygons.size()));
        polygons.push_back(polygon);
    }
};

// Runs `pass` into a fresh surface of the reference's shape on every path and checks
// every byte against the reference, and that nothing is written outside the buffer.
template <class Pass>
void expectEveryPathPaints(const uint8_t *reference, const PixelBuffer &shape, const std::string &what, int n,
                           Pass pass) {
    for (SpanIsa isa : kEveryPath) {
        PathScope path(isa);
        if (!path.taken()) continue;
        TestSurface painted(shape.width, shape.height, shape.dibHeight, shape.pitch, 0x3c);
        pass(painted);
        for (size_t i = 0; i < painted.size(); ++i)
            ASSERT_EQ(painted.bits()[i], reference[i])
                << pathName(isa) << what << " byte " << i << "; rerun alone with VOXIRA_FAST_CASE=" << n;
        ASSERT_TRUE(painted.intact()) << pathName(isa) << "; rerun alone with VOXIRA_FAST_CASE=" << n;
    }
}

// The pass on every path against each polygon walked by rows in list order, on the
// buffer, light and band of `c`, with each polygon's outline after it when `outline` is on.
void expectPassMatchesTheWalkByRows(const FillCall &c, const PassPolygons &p, int16_t depthCue, int n,
                                    int16_t outline = 0) {
    const int32_t cueDepth = c.viewRight * depthCue;
    const PixelBuffer shape = c.buffer();
    auto pass = [&](const int16_t *list, int16_t listLast, int16_t fill, TestSurface &surface) {
        CSHADEPOLYGONGOURAUD(p.polygons.data(), p.view.data(), p.points.data(), list, listLast, fill, outline,
                             surface.dc(), &c.light, c.viewRight, static_cast<int16_t>(-c.viewRight), c.bandLength,
                             c.bandFirst, shape.height, shape.width, shape.dibHeight, shape.pitch, surface.bits(),
                             c.shades.data(), nullptr, depthCue);
    };
    TestSurface reference(shape.width, shape.height, shape.dibHeight, shape.pitch, 0x3c);
    const SmoothShading shading{c.bandLength, c.bandFirst, c.shades.data(), &c.light, c.viewRight, cueDepth, nullptr};
    for (const int16_t &i : p.list) {
        referenceGouraud({p.polygons[i], p.view.data(), p.points.data()}, shading, c.buffer(reference.bits()));
        if (outline == VOXIRA_TRUE) pass(&i, 0, 0, reference);
    }
    expectEveryPathPaints(reference.bits(), shape, outline ? " with outlines" : "", n, [&](TestSurface &painted) {
        pass(p.list.data(), static_cast<int16_t>(p.list.size() - 1), 1, painted);
    });
}

VertexRecord cornerLight(Random &r, int16_t viewRight) {
    return {0, 0, static_cast<int16_t>(r.in(-viewRight, viewRight * 3)), static_cast<int16_t>(r.in(-700, 700)),
            static_cast<int16_t>(r.in(-700, 700)), static_cast<int16_t>(r.in(-200, 900))};
}

// Many small polygons of several bands, for a whole pass: they lie inside the picture,
// across its edges and the buffer's end, and outside it.
struct PassScene {
    FillCall c;  // the buffer, light, band and table
    PassPolygons polygons;
    int16_t depthCue = 1;
};

PassScene passScene(Random &r) {
    PassScene s;
    FillCall &c = s.c;
    c = polygonCase(r);
    if (c.bandLength > kByteRampSteps && !r.oneIn(4)) c.bandLength = static_cast<int16_t>(r.in(1, 64));
    c.shades = shadeTable(r, c.bandLength);
    for (int p = 0; p < 40; ++p) {
        PolygonRecord polygon{};
        const int corners = r.oneIn(4) ? r.in(4, 7) : 3;
        // A third of them by the picture's corners, where the buffer may end.
        const int32_t rows = static_cast<int32_t>(c.buffer().storedRows());
        const int32_t hotX[] = {0, c.width}, hotY[] = {0, c.height - 4, rows - 1};
        const bool hot = r.oneIn(3);
        const int32_t cx = hot ? hotX[r.in(0, 1)] + r.in(-2, 0) : r.in(-6, c.width + 6);
        const int32_t cy = hot ? hotY[r.in(0, 2)] + r.in(-2, 1) : r.in(-6, c.height);
        const int32_t radius = hot ? r.in(0, 3) : r.in(0, 16);
        std::vector<double> angles;
        for (int k = 0; k < corners; ++k) angles.push_back(r.in(0, 3599) * 3.14159265358979 / 1800);
        if (!r.oneIn(6)) std::sort(angles.begin(), angles.end());
        std::vector<ScreenPoint> points;
        std::vector<VertexRecord> light;
        for (int k = 0; k < corners; ++k) {
            points.push_back({static_cast<int16_t>(cx + std::lround(radius * std::cos(angles[k]))),
                              static_cast<int16_t>(cy + std::lround(radius * std::sin(angles[k])))});
            light.push_back(cornerLight(r, c.viewRight));
        }
        // Now and then any colour: band bases below 0 (-1 among them) too.
        polygon.colour = r.oneIn(4) ? any16(r)
                                    : static_cast<int16_t>(c.bandFirst + r.in(0, 5) * c.bandLength +
                                                           r.in(0, c.bandLength - 1));
        polygon.reverseNormals = r.oneIn(3) ? VOXIRA_TRUE : 0;
        s.polygons.add(polygon, points, light);
    }
    s.depthCue = static_cast<int16_t>(r.in(1, 4));
    return s;
}

// A flat polygon wholly inside a large picture, mostly too tall for the small walk, so
// that whole runs of rows are painted with no clamp: edges steep and shallow either
// way, straight down, one row high, spans of a pixel to the picture's width, slivers
// whose ends cross, and the runs that reach the columns 0 and `width` exactly.
FillCall insideFlatCase(Random &r) {
    FillCall c;
    c.height = 243;
    c.width = 400;
    c.pitch = r.oneIn(2) ? 401 : 467;
    c.dibHeight = r.oneIn(2) ? -240 : 240;
    c.paletteIndex = static_cast<int16_t>(r.in(1, 255));
    const int corners = r.in(3, 7);
    c.polygon.last = static_cast<int16_t>(corners - 1);
    const int32_t rows = r.oneIn(4) ? r.in(1, 40) : r.in(33, 239);
    const int32_t top = r.in(0, 239 - rows + 1), across = r.oneIn(3) ? r.in(0, 400) : r.in(0, 80);
    const int32_t left = r.in(0, 400 - across);
    for (int k = 0; k < corners; ++k) {
        c.polygon.vertex[k] = static_cast<int16_t>(k);
        // Corners on the box's sides in clockwise order, some of them shared rows or columns.
        const int32_t side = k * 4 / corners;
        const int32_t t = r.oneIn(3) ? 0 : r.in(0, 1000);
        int32_t x = 0, y = 0;
        switch (side) {
        case 0: x = left + across * t / 1000, y = top; break;
        case 1: x = left + across, y = top + (rows - 1) * t / 1000; break;
        case 2: x = left + across - across * t / 1000, y = top + rows - 1; break;
        default: x = left, y = top + rows - 1 - (rows - 1) * t / 1000; break;
        }
        if (r.oneIn(5)) y = r.in(top, top + rows - 1);  // a corner anywhere in the rows: crossed ends
        c.points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        c.view.push_back({});
    }
    return c;
}

TEST(FlatFill, RunsInsideThePictureMatchTheWalkByRowsOnEveryPath) {
    const CaseRange cases(600);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0x1251de00u + static_cast<uint32_t>(n));
        expectEveryPathMatches(FillKind::Flat, insideFlatCase(r), n);
        if (HasFatalFailure()) return;
    }
}

// A Gouraud pass over many small polygons of several bands, against each polygon walked
// by rows in list order, with and without outlines: what the pass sets up once (the
// cue's division, each band's byte ramp, the walk of polygons of a few rows that need no
// clipping) must paint what each polygon alone does, and rows that wait to be painted
// must still go in order, each polygon's before its outline, before a polygon of another
// band or one not walked as small, and all of them by the end of the pass. The polygons
// lie inside the picture, across its edges and the buffer's end, and outside it.
TEST(GouraudPass, SmallPolygonsMatchTheWalkByRowsOnEveryPath) {
    const CaseRange cases(300);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0x5a1100u + static_cast<uint32_t>(n));
        const PassScene s = passScene(r);
        expectPassMatchesTheWalkByRows(s.c, s.polygons, s.depthCue, n, r.oneIn(3) ? VOXIRA_TRUE : 0);
        if (HasFatalFailure()) return;
    }
}

// Small polygons where the walk of a whole polygon at once could part from the walk by
// rows: heights around the limits of its vectors (16 rows a vector, 32 at most), all
// corners on one row, corners in any order (rising and flat edges, chains that pass
// the same corner twice), spans longer than one short store, corners on the picture's
// last columns and rows, light that wraps, and bands at the ends of the byte ramp's
// pieces.
TEST(GouraudPass, SmallPolygonsAtTheLimitsMatchTheWalkByRowsOnEveryPath) {
    enum Shape { Tall, TallAnyOrder, OneRow, AnyOrder, Wide, Tiny, kShapes };
    static const int16_t kBands[] = {1, 2, 15, 16, 17, 31, 32, 33, 255, 256, 257};
    const CaseRange cases(400);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0x5a1200u + static_cast<uint32_t>(n));
        FillCall c = polygonCase(r);
        c.height = static_cast<int16_t>(r.in(40, 72));
        c.width = static_cast<int16_t>(r.in(36, 240));
        const int32_t pitches[3] = {c.width, c.width + 1, c.width + 29};
        c.pitch = pitches[r.in(0, 2)];
        const int32_t stored = c.height - 3;
        const int32_t dibHeights[4] = {0, -stored, stored, -(stored + 1)};
        c.dibHeight = dibHeights[r.in(0, 3)];
        c.bandLength = kBands[r.in(0, 10)];
        c.shades = shadeTable(r, c.bandLength);
        const bool wild = r.oneIn(3);  // long normals and far depths: the intensities wrap
        const int32_t lastRow = c.height - 4;
        PassPolygons pass;
        for (int p = 0; p < 24; ++p) {
            const Shape shape = static_cast<Shape>(r.in(0, kShapes - 1));
            const bool tall = shape == Tall || shape == TallAnyOrder;
            const int corners = shape == Tiny ? r.in(3, 4) : r.in(3, 7);
            const int32_t rows = tall ? r.in(14, 34) : shape == OneRow ? 1 : r.in(1, shape == Wide ? 6 : 12);
            const int32_t across = shape == Wide ? r.in(17, c.width) : shape == Tiny ? r.in(0, 2) : r.in(0, 36);
            // The top row and left column, now and then right at the picture's edges
            // or one past them.
            int32_t top = r.in(-1, lastRow - rows + 2), left = r.in(-1, c.width - across + 1);
            if (r.oneIn(4)) top = r.oneIn(2) ? r.in(-1, 0) : lastRow - rows + 1 + r.in(0, 1);
            if (r.oneIn(4)) left = r.oneIn(2) ? r.in(-1, 0) : c.width - across + r.in(0, 1);
            std::vector<ScreenPoint> points;
            std::vector<VertexRecord> light;
            for (int k = 0; k < corners; ++k) {
                // The first corner on the top row and one on the bottom row, so that the
                // polygon has exactly `rows` rows; the rest anywhere between.
                const int32_t y = k == 0 ? top : k == 1 ? top + rows - 1 : top + r.in(0, rows - 1);
                points.push_back({static_cast<int16_t>(left + r.in(0, across)), static_cast<int16_t>(y)});
                VertexRecord v = cornerLight(r, c.viewRight);
                if (wild) v = {0, 0, any16(r), any16(r), any16(r), any16(r)};
                light.push_back(v);
            }
            if (shape != AnyOrder && shape != TallAnyOrder) {
                // Clockwise about the middle, as a front face lies on screen.
                const int32_t mx = left + across / 2, my = top + rows / 2;
                std::vector<size_t> order(points.size());
                for (size_t k = 0; k < order.size(); ++k) order[k] = k;
                std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                    return std::atan2(points[a].y - my, points[a].x - mx) < std::atan2(points[b].y - my, points[b].x - mx);
                });
                std::vector<ScreenPoint> sorted;
                for (size_t k : order) sorted.push_back(points[k]);
                points = sorted;
            }
            PolygonRecord polygon{};
            polygon.colour = static_cast<int16_t>(c.bandFirst + r.in(0, 3) * c.bandLength + r.in(0, c.bandLength - 1));
            polygon.reverseNormals = r.oneIn(3) ? VOXIRA_TRUE : 0;
            pass.add(polygon, points, light);
        }
        expectPassMatchesTheWalkByRows(c, pass, static_cast<int16_t>(r.in(1, 4)), n);
        if (HasFatalFailure()) return;
    }
}

// A Phong pass against each polygon walked by rows in list order, with and without
// outlines: the spans of one polygon after another wait together for their light, and
// must still be painted in order, each polygon's before its outline and before a
// polygon of another band, and all of them by the end of the pass.
TEST(PhongPass, SmallPolygonsMatchTheWalkByRowsOnEveryPath) {
    const CaseRange cases(300);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0x9a1100u + static_cast<uint32_t>(n));
        const PassScene s = passScene(r);
        const FillCall &c = s.c;
        const PassPolygons &p = s.polygons;
        const int16_t outline = r.oneIn(3) ? VOXIRA_TRUE : 0;
        const PixelBuffer shape = c.buffer();
        auto pass = [&](const int16_t *list, int16_t listLast, int16_t fill, TestSurface &surface) {
            CSHADEPOLYGONPHONG(p.polygons.data(), p.view.data(), p.points.data(), list, listLast, fill, outline,
                               surface.dc(), &c.light, c.viewRight, static_cast<int16_t>(-c.viewRight), 0,
                               c.bandLength, c.bandFirst, shape.height, shape.width, shape.dibHeight, shape.pitch,
                               surface.bits(), c.shades.data(), c.table.data(), nullptr, s.depthCue);
        };
        TestSurface reference(shape.width, shape.height, shape.dibHeight, shape.pitch, 0x3c);
        const SmoothShading shading{c.bandLength,  c.bandFirst, c.shades.data(), &c.light, c.viewRight,
                                    c.viewRight * s.depthCue, c.table.data()};
        for (const int16_t &i : p.list) {
            referencePhong({p.polygons[i], p.view.data(), p.points.data()}, shading, c.buffer(reference.bits()));
            if (outline == VOXIRA_TRUE) pass(&i, 0, 0, reference);
        }
        expectEveryPathPaints(reference.bits(), shape, outline ? " with outlines" : "", n, [&](TestSurface &painted) {
            pass(p.list.data(), static_cast<int16_t>(p.list.size() - 1), 1, painted);
        });
        if (HasFatalFailure()) return;
    }
}

// Phong polygons whose light quotients are whole numbers or a hair off them, or have
// no direction at all: corners whose normals lie along an axis or along the light (the
// spans' ends and middles then too, wherever two such corners meet), opposite corners
// (a middle of no length) and corners of no length. The vector lanes hand exactly these
// to the scalar rule.
TEST(VectorFills, PhongLightOfWholeQuotientsOnEveryPath) {
    static const int16_t kLights[][3] = {{0, 0, 1024}, {0, -1024, 0}, {600, 800, 0}, {-384, 0, 512}, {192, 256, 960}};
    const CaseRange cases(600);
    for (int n = cases.first; n <= cases.last; ++n) {
        Random r(0xfa576000u + static_cast<uint32_t>(n));
        FillCall c = polygonCase(r);
        const int16_t *l = kLights[r.in(0, 4)];
        c.light = {0, 0, 0, l[0], l[1], l[2]};
        for (VertexRecord &v : c.view) {
            int16_t normal[3] = {0, 0, 0};
            switch (r.in(0, 4)) {
            case 0: normal[r.in(0, 2)] = static_cast<int16_t>(r.oneIn(2) ? 1024 : -1024); break;
            case 1:
            case 2: {  // along the light or against it, at some length, maybe nudged
                const int scale = r.in(-3, 3);
                for (int i = 0; i < 3; ++i) normal[i] = static_cast<int16_t>(l[i] * scale / 2 + (r.oneIn(3) ? r.in(-1, 1) : 0));
                break;
            }
            case 3: break;  // no length
            default:        // the opposite of the first corner's
                normal[0] = static_cast<int16_t>(-c.view[0].nx);
                normal[1] = static_cast<int16_t>(-c.view[0].ny);
                normal[2] = static_cast<int16_t>(-c.view[0].nz);
            }
            v.nx = normal[0];
            v.ny = normal[1];
            v.nz = normal[2];
        }
        expectEveryPathMatches(FillKind::Phong, c, n);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace voxira::test
