// rotate_test.cpp: model to view (turn, projection), the zoom and the pixel conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

#include "support/guarded.h"
#include "view/view.h"
#include "voxira/voxira1.h"

using voxira::test::Guarded;

namespace {

// One entry per two angle units. Entry 1 is a quarter turn; entries 2..4 are
// awkward values (negative, odd) that show where a product loses its low bits.
const int32_t kCos[] = {1024, 0, 886, -724, 1003, 886, 724};
const int32_t kSin[] = {0, 1024, 512, -725, -207, 0, 724};
constexpr int16_t kQuarter = 2;

struct Angles {
    int16_t x = 0, y = 0, z = 0;
};

struct Eye {
    int16_t x = 0, y = 0, z = 0;
    int16_t perspective = 0;
};

struct Move {
    int16_t x = 0, y = 0, z = 0;
};

VertexRecord vertex(int16_t x, int16_t y, int16_t z, int16_t nx = 0, int16_t ny = 0, int16_t nz = 0) {
    return VertexRecord{x, y, z, nx, ny, nz};
}

// Turns one model vertex and returns its view record; the arrays are guarded.
VertexRecord turnOne(VertexRecord model, Angles a, Eye e = {}, Move m = {}) {
    Guarded<VertexRecord> view(1);
    Guarded<int32_t> matrix(9);
    CROTATEZYX(view.data(), &model, kCos, kSin, matrix.data(), a.x, a.y, a.z, e.x, e.y, e.z, 1,
               e.perspective, m.x, m.y, m.z);
    EXPECT_TRUE(view.intact());
    EXPECT_TRUE(matrix.intact());
    return view[0];
}

void expectVertex(const VertexRecord &v, int x, int y, int z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// One model vertex, how it is turned, seen and moved, and the view position it reaches.
struct TurnCase {
    const char *name;
    VertexRecord model;
    Angles angles;
    Eye eye;
    Move move;
    int x, y, z;
};

void expectTurns(std::initializer_list<TurnCase> cases) {
    for (const TurnCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectVertex(turnOne(c.model, c.angles, c.eye, c.move), c.x, c.y, c.z);
    }
}

TEST(Turn, ZeroAnglesGiveIdentityAndTheTranslatedModel) {
    Guarded<VertexRecord> view(2);
    Guarded<int32_t> matrix(9);
    const VertexRecord model[2] = {vertex(1, -2, 3, 0, 0, 1024), vertex(-300, 400, -500, 1024, 0, 0)};
    CROTATEZYX(view.data(), model, kCos, kSin, matrix.data(), 0, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30);
    const int32_t identity[9] = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(matrix[k], identity[k]) << "M" << k;
    expectVertex(view[0], 11, 18, 33);
    expectVertex(view[1], -290, 420, -470);
    // Normals are turned but never translated.
    EXPECT_EQ(view[0].nz, 1024);
    EXPECT_EQ(view[1].nx, 1024);
    EXPECT_TRUE(view.intact());
}

TEST(Turn, EachQuarterTurnGoesTheDocumentedWay) {
    expectTurns({
        // The x turn takes +y toward -z, the y turn +z toward -x, the z turn +x toward -y.
        {"x turn, +y", vertex(0, 100, 0), {kQuarter, 0, 0}, {}, {}, 0, 0, -100},
        {"x turn, +z", vertex(0, 0, 100), {kQuarter, 0, 0}, {}, {}, 0, 100, 0},
        {"y turn, +z", vertex(0, 0, 100), {0, kQuarter, 0}, {}, {}, -100, 0, 0},
        {"y turn, +x", vertex(100, 0, 0), {0, kQuarter, 0}, {}, {}, 0, 0, 100},
        {"z turn, +x", vertex(100, 0, 0), {0, 0, kQuarter}, {}, {}, 0, -100, 0},
        {"z turn, +y", vertex(0, 100, 0), {0, 0, kQuarter}, {}, {}, 100, 0, 0},
        // An odd angle uses the entry of the even angle below it.
        {"odd angle", vertex(0, 100, 0), {kQuarter + 1, 0, 0}, {}, {}, 0, 0, -100},
    });
}

TEST(Turn, MatrixKeepsTheRescaleOfEachIntermediateTerm) {
    // Angles 5, 7, 9 select entries 2, 3, 4. The pinned entries follow from t1 and
    // t2 being rescaled before they multiply, and from the floor of every shift.
    Guarded<int32_t> matrix(9);
    Guarded<VertexRecord> view(1);
    const VertexRecord model = vertex(290, -210, 80, 0, 1024, 0);
    CROTATEZYX(view.data(), &model, kCos, kSin, matrix.data(), 5, 7, 9, 0, 0, 0, 1, 0, 10, 10, -3);
    const int32_t expected[9] = {-710, -535, 511, 146, 794, 628, -725, -362, -627};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(matrix[k], expected[k]) << "M" << k;
    expectVertex(view[0], -66, -151, -331);
    EXPECT_EQ(view[0].nx, -535);
    EXPECT_EQ(view[0].ny, 794);
    EXPECT_EQ(view[0].nz, 362);
    EXPECT_TRUE(matrix.intact());
    EXPECT_TRUE(view.intact());
}

TEST(Turn, ShiftsFloorAndStoredValuesWrap) {
    // Entry 5 (cosine 886, sine 0) scales x and y by 886/1024 through the z turn.
    const Angles z30{0, 0, 10};
    expectTurns({
        // -886 >> 10 is -1, not 0: the shift floors.
        {"floor of a small negative", vertex(-1, 0, 0), z30, {}, {}, -1, 0, 0},
        {"small positive drops to 0", vertex(1, 0, 0), z30, {}, {}, 0, 0, 0},
        // The translation wraps in 16 bits before the turn: 32767 + 1 is -32768.
        {"translation wraps first", vertex(32767, 0, 0), z30, {}, {1, 0, 0}, -28352, 0, 0},
        // 30000 * 886 >> 10 = 25957, fits; 30000 * 1024 >> 10 through the y row too.
        {"large but in range", vertex(30000, 0, 0), z30, {}, {}, 25957, 0, 0},
        // A row whose sum leaves the int16 range keeps its low 16 bits: an eighth turn
        // about z gives x' = (30000 * 724 + 30000 * 724) >> 10 = 42421, stored as -23115.
        {"row sum keeps its low 16 bits", vertex(30000, 30000, 5), {0, 0, 12}, {}, {}, -23115, 0, 5},
    });
}

TEST(Turn, CountZeroStillWritesTheMatrix) {
    Guarded<VertexRecord> view(1, vertex(7, 7, 7, 7, 7, 7));
    Guarded<int32_t> matrix(9, 12345);
    const VertexRecord model = vertex(1, 2, 3);
    CROTATEZYX(view.data(), &model, kCos, kSin, matrix.data(), kQuarter, 0, 0, 0, 0, -100, 0, -1,
               5, 5, 5);
    const int32_t quarterX[9] = {1024, 0, 0, 0, 0, 1024, 0, 1024, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(matrix[k], quarterX[k]) << "M" << k;
    expectVertex(view[0], 7, 7, 7);
    EXPECT_EQ(view[0].nx, 7);
    EXPECT_TRUE(view.intact());
    EXPECT_TRUE(matrix.intact());
}

// The seeded sweeps of the wide twins: records of any 16-bit fields, and the check
// that the wide output has the plain one's bytes and stayed inside its records.
std::vector<VertexRecord> anyRecords(std::mt19937 &random, int count) {
    auto any16 = [&] { return static_cast<int16_t>(random()); };
    std::vector<VertexRecord> records(static_cast<std::size_t>(count));
    for (VertexRecord &v : records) v = vertex(any16(), any16(), any16(), any16(), any16(), any16());
    return records;
}

template <typename T>
void expectSameBytes(const Guarded<T> &plain, const Guarded<T> &wide) {
    ASSERT_EQ(std::memcmp(plain.data(), wide.data(), sizeof(T) * plain.size()), 0);
    ASSERT_TRUE(wide.intact());
}

// Seeded sweep: the AVX2 turn gives the plain loop's bytes for any records, matrix and
// move, wraps and full-range fields included, and writes no byte outside the records
// it is given (its loads reach into the next record, never its stores). Skipped where
// the processor has no AVX2. Rerun one seed with --gtest_filter.
TEST(Turn, WideTurnGivesThePlainBytes) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto any16 = [&] { return static_cast<int16_t>(random()); };
        const int count = static_cast<int>(random() % 40);
        const std::vector<VertexRecord> model = anyRecords(random, count);
        int32_t m[9];
        for (int32_t &e : m) e = seed % 2 ? static_cast<int32_t>(random() % 2049) - 1024 : static_cast<int32_t>(random());
        const voxira::view::Move move{any16(), any16(), any16()};
        Guarded<VertexRecord> plain(static_cast<std::size_t>(count)), wide(static_cast<std::size_t>(count));
        voxira::view::turnRecordsPlain(plain.data(), model.data(), count, m, move);
        if (!voxira::view::turnRecordsAvx2(wide.data(), model.data(), count, m, move))
            GTEST_SKIP() << "no AVX2 on this processor";
        SCOPED_TRACE(seed);
        expectSameBytes(plain, wide);
        if (HasFatalFailure()) return;
    }
}

TEST(Projection, RoundsTheSinglePrecisionQuotientHalfAwayFromZero) {
    expectTurns({
        {"on the plane z = 0 keeps x, y", vertex(3, -7, 0), {}, {0, 0, -100, -1}, {}, 3, -7, 0},
        // 1/200 in single precision times 300 rounds to exactly 1.5 in single precision.
        {"halved, +3 gives 2", vertex(3, 3, 100), {}, {0, 0, -100, -1}, {}, 2, 2, 100},
        {"halved, -3 gives -2", vertex(-3, -3, 100), {}, {0, 0, -100, -1}, {}, -2, -2, 100},
        // 41/82 is exactly one half, but 41 times single-precision 1/82 is just below it.
        {"single reciprocal falls short of a half", vertex(41, 0, 81), {}, {0, 0, -1, -1}, {}, 0, 0, 81},
        {"eye off the axis", vertex(0, 0, 100), {}, {50, -20, -100, -1}, {}, 25, -10, 100},
        {"far point converges on the eye", vertex(0, 0, 10000), {}, {50, -20, -100, -1}, {}, 50, -20, 10000},
        // z - eyeZ = 33000 wraps to -32536 in 16 bits: the point flips side.
        {"depth difference wraps", vertex(100, 0, 32000), {}, {0, 0, -1000, -1}, {}, -3, 0, 32000},
        // 3000000 keeps its low 16 bits.
        {"huge quotient wraps", vertex(30000, 0, -99), {}, {0, 0, -100, -1}, {}, -14656, 0, -99},
        // A numerator of 9e8 needs more than a double to multiply exactly.
        {"wide numerator", vertex(30000, -30000, 100), {}, {0, 0, -30000, -1}, {}, 29900, -29900, 100},
        // No projection at the eye's depth: the vertex is placed on the eye point.
        {"at the eye's depth", vertex(33, 44, -100), {}, {7, -9, -100, -1}, {}, 7, -9, -100},
        // Only exactly -1 turns perspective on.
        {"perspective 1 is off", vertex(3, 3, 100), {}, {0, 0, -100, 1}, {}, 3, 3, 100},
        {"perspective 0 is off", vertex(3, 3, 100), {}, {0, 0, -100, 0}, {}, 3, 3, 100},
    });
}

TEST(ViewScale, RescalesWithTheFlooringShiftAndWraps) {
    struct Case {
        int16_t x;
        int32_t scale;
        int expected;
    };
    const Case cases[] = {
        {-1, 1, -1},     {-1023, 1, -1},      {1023, 1, 0},    {100, 2048, 200},
        {5, -1024, -5},  {20000, 2048, -25536}, {-7, 1536, -11},
    };
    Guarded<VertexRecord> view(std::size(cases) + 1, vertex(99, 99, 99, 99, 99, 99));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        view[i] = vertex(cases[i].x, cases[i].x, 5, 6, 7, 8);
        CVIEWSCALE(&view[i], 1, cases[i].scale);
        SCOPED_TRACE(cases[i].x);
        EXPECT_EQ(view[i].x, cases[i].expected);
        EXPECT_EQ(view[i].y, cases[i].expected);
        EXPECT_EQ(view[i].z, 5);
        EXPECT_EQ(view[i].nx, 6);
        EXPECT_EQ(view[i].nz, 8);
    }
    // Count 0 touches nothing.
    CVIEWSCALE(&view[std::size(cases)], 0, 4096);
    EXPECT_EQ(view[std::size(cases)].x, 99);
    EXPECT_TRUE(view.intact());
}

TEST(ConvertScreen, TruncatesTowardZeroAndKeepsLowBits) {
    struct Case {
        const char *name;
        int16_t x, y;
        float scaleX, scaleY;
        int16_t viewLeft, viewTop;
        int column, row;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"7.5 truncates to 7", 13, 0, 2.5f, 1.0f, 10, 0, 7, 0},
        {"-2.5 truncates to -2", 9, 0, 2.5f, 1.0f, 10, 0, -2, 0},
        {"12.9 gives 12, -0.7 gives 0", 139, 107, 0.1f, 0.1f, 10, 100, 12, 0},
        {"rows grow downward", 0, 90, 1.0f, 2.0f, 0, 100, 0, 20},
        {"above the top is a negative row", 0, 110, 1.0f, 2.0f, 0, 100, 0, -20},
        // The difference is formed in 16 bits before it is widened.
        {"difference wraps", -32768, 32767, 1.0f, 1.0f, 1, -2, 32767, 32767},
        {"beyond int16 keeps low bits", 1000, 0, 100.0f, 1.0f, 0, 0, -31072, 0},
        {"beyond int32 keeps low bits", 1001, -1001, 3.0e6f, -3.0e6f, 0, 0, 9408, -9408},
        {"beyond any integer: low bits are 0", 1000, 0, 1.0e30f, 1.0f, 0, 0, 0, 0},
        {"infinity gives 0", 1, 0, inf, 1.0f, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VertexRecord v = vertex(c.x, c.y, 0);
        Guarded<ScreenPoint> point(1);
        CCONVERTSCREEN(&v, point.data(), 1, c.scaleX, c.scaleY, c.viewLeft, c.viewTop);
        EXPECT_EQ(point[0].x, c.column);
        EXPECT_EQ(point[0].y, c.row);
        EXPECT_TRUE(point.intact());
    }
}

// Seeded sweep: the AVX2 zoom gives the plain loop's records for any records and
// factor, products that wrap in 32 bits included. Skipped where the processor has no AVX2.
TEST(ViewScale, WideZoomGivesThePlainRecords) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const int count = static_cast<int>(random() % 40);
        const std::vector<VertexRecord> model = anyRecords(random, count);
        const int32_t scale = seed % 2 ? static_cast<int32_t>(random() % 4096) : static_cast<int32_t>(random());
        Guarded<VertexRecord> plain(static_cast<std::size_t>(count)), wide(static_cast<std::size_t>(count));
        std::copy(model.begin(), model.end(), plain.data());
        std::copy(model.begin(), model.end(), wide.data());
        voxira::view::zoomRecordsPlain(plain.data(), count, scale);
        if (!voxira::view::zoomRecordsAvx2(wide.data(), count, scale)) GTEST_SKIP() << "no AVX2 on this processor";
        SCOPED_TRACE(seed);
        expectSameBytes(plain, wide);
        if (HasFatalFailure()) return;
    }
}

// Seeded sweep: the AVX2 conversion gives the plain loop's points for any records and
// scales, products past the 32-bit range, infinities and NaN included, and writes no
// point past the last. Skipped where the processor has no AVX2.
TEST(ConvertScreen, WideConversionGivesThePlainPoints) {
    const float odd[] = {2.5f, -0.75f, 1.0f / 3, 1e-30f, 65537.0f, 3e9f, -1e30f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        auto any16 = [&] { return static_cast<int16_t>(random()); };
        const int count = static_cast<int>(random() % 40);
        const std::vector<VertexRecord> view = anyRecords(random, count);
        auto scale = [&] {
            return random() % 3 ? static_cast<float>(static_cast<int>(random() % 8000) - 4000) / 997.0f
                                : odd[random() % std::size(odd)];
        };
        const voxira::view::PixelScale s{scale(), scale(), any16(), any16()};
        Guarded<ScreenPoint> plain(static_cast<std::size_t>(count)), wide(static_cast<std::size_t>(count));
        voxira::view::convertPointsPlain(view.data(), plain.data(), count, s);
        if (!voxira::view::convertPointsAvx2(view.data(), wide.data(), count, s))
            GTEST_SKIP() << "no AVX2 on this processor";
        SCOPED_TRACE(seed);
        expectSameBytes(plain, wide);
        if (HasFatalFailure()) return;
    }
}

TEST(ConvertScreen, CountZeroWritesNothing) {
    const VertexRecord v = vertex(5, 5, 5);
    Guarded<ScreenPoint> point(1, ScreenPoint{-9, -9});
    CCONVERTSCREEN(&v, point.data(), 0, 1.0f, 1.0f, 0, 0);
    EXPECT_EQ(point[0].x, -9);
    EXPECT_EQ(point[0].y, -9);
    EXPECT_TRUE(point.intact());
}

}  // namespace
