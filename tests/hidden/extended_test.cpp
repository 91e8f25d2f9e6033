// extended_test.cpp: the software extended precision against the x87 format, operation
// by operation and for each floating-point step of the ordering, over edge cases and a
// seeded sweep. Where the hardware has no such format only the pinned results run.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "hidden/hidden.h"

namespace {

using voxira::hidden::crossingCoordinate;
using voxira::hidden::planeLength;
using voxira::SoftExtended;
using voxira::hidden::wholeSquareRoot;
using voxira::hidden::withPlaneDepthTerm;

constexpr bool kHardwareExtended = LDBL_MANT_DIG == 64;

// Values where roundings turn: zero, units, the 16-bit and 24-bit edges, powers of two
// and their neighbours, the 32-bit extremes.
std::vector<int64_t> edgeValues() {
    std::vector<int64_t> v = {0, 1, 2, 3, 5, 7, 10, 11, 255, 32767, 32768, 65535, 65536, 16777215,
                              16777216, 16777217, 33554431, 33554433, 2147483647, 2147483648LL};
    for (int shift = 30; shift <= 62; shift += 8) {
        v.push_back((int64_t{1} << shift) - 1);
        v.push_back((int64_t{1} << shift) + 1);
    }
    const size_t positives = v.size();
    for (size_t k = 0; k < positives; ++k) v.push_back(-v[k]);
    v.push_back(std::numeric_limits<int64_t>::min());
    return v;
}

// An int32 drawn so that small, 16-bit and full-width magnitudes all come up often.
int32_t anyInt32(std::mt19937 &rng) {
    const auto bits = static_cast<uint32_t>(rng());
    return static_cast<int32_t>(bits) >> (rng() % 32);
}

float asFloat(long double v) { return static_cast<float>(v); }
float asFloat(SoftExtended v) { return static_cast<float>(v); }

TEST(SoftExtended, OperationsRoundAsTheHardwareFormat) {
    if (!kHardwareExtended) GTEST_SKIP() << "no x87 format on this machine";
    const std::vector<int64_t> edges = edgeValues();
    auto check = [](int64_t a, int64_t b) {
        SCOPED_TRACE(::testing::Message() << a << ", " << b);
        const long double ha = static_cast<long double>(a), hb = static_cast<long double>(b);
        const SoftExtended sa(a), sb(b);
        EXPECT_EQ(asFloat(ha + hb), asFloat(sa + sb));
        EXPECT_EQ(asFloat(ha - hb), asFloat(sa - sb));
        EXPECT_EQ(asFloat(ha * hb), asFloat(sa * sb));
        if (b != 0) {
            EXPECT_EQ(asFloat(ha / hb), asFloat(sa / sb));
            // The quotient's last bits, seen through a cancelling subtraction.
            const long double hq = ha / hb;
            const SoftExtended sq = sa / sb;
            const auto whole = static_cast<int64_t>(hq);
            EXPECT_EQ(static_cast<int64_t>(sq), whole);
            EXPECT_EQ(static_cast<double>(hq), static_cast<double>(sq));
            EXPECT_EQ(asFloat(hq - static_cast<long double>(whole)), asFloat(sq - SoftExtended(whole)));
        }
    };
    for (int64_t a : edges)
        for (int64_t b : edges) check(a, b);
    std::mt19937 rng(21);
    for (int n = 0; n < 100000; ++n) check(anyInt32(rng) * int64_t{anyInt32(rng) >> 8}, anyInt32(rng));
}

TEST(SoftExtended, SingleValuesConvertBothWays) {
    if (!kHardwareExtended) GTEST_SKIP() << "no x87 format on this machine";
    // Every float (and double) comes back as itself; sums land on single-precision ties and
    // subnormals, where the rounding to even and the lost bits decide.
    const float cases[] = {0.0f, -0.0f, 1.0f, 0x1.000002p0f, 0x1p-149f, 0x1p-126f, 0x1.fffffep127f, -3.5f, 16777216.0f};
    for (float f : cases) {
        EXPECT_EQ(static_cast<float>(SoftExtended(f)), f);
        EXPECT_EQ(static_cast<double>(SoftExtended(static_cast<double>(f) / 3)), static_cast<double>(f) / 3);
        for (float g : cases) {
            if (std::isinf(static_cast<double>(f) + g) || std::fabs(f) > 1e30f || std::fabs(g) > 1e30f) continue;
            SCOPED_TRACE(::testing::Message() << f << " + " << g);
            EXPECT_EQ(asFloat(static_cast<long double>(f) + g), asFloat(SoftExtended(f) + SoftExtended(g)));
            EXPECT_EQ(asFloat(static_cast<long double>(f) / 3), asFloat(SoftExtended(f) / SoftExtended(3)));
        }
    }
    // Halfway between two floats, and a 64-bit unit either side of halfway.
    const int64_t tie = (int64_t{1} << 40) + (int64_t{1} << 15);
    for (int64_t v : {tie, tie + 1, tie - 1, tie + (int64_t{1} << 16), -tie})
        EXPECT_EQ(asFloat(static_cast<long double>(v)), asFloat(SoftExtended(v))) << v;
    std::mt19937 rng(7);
    for (int n = 0; n < 100000; ++n) {
        const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()) & 0xbfffffffu);  // below 2^1
        const float g = std::bit_cast<float>(static_cast<uint32_t>(rng()) & 0xbfffffffu);
        EXPECT_EQ(asFloat(static_cast<long double>(f) - g), asFloat(SoftExtended(f) - SoftExtended(g)));
        EXPECT_EQ(asFloat(static_cast<long double>(f) * g), asFloat(SoftExtended(f) * SoftExtended(g)));
    }
}

// The crossing of two edges: numerators up to 2^48 over 32-bit divisors.
TEST(SoftExtended, CrossingCoordinatesMatch) {
    if (!kHardwareExtended) GTEST_SKIP() << "no x87 format on this machine";
    const int32_t deltas[] = {0, 1, -1, 2, 10, -10, 32767, -32768, 65535, -65535};
    const int32_t terms[] = {0, 1, -1, 3, 1 << 24, -(1 << 24) - 1, INT32_MAX, INT32_MIN, 123456789};
    const int32_t divisors[] = {1, -1, 2, 3, 7, -9, 1 << 16, 65537, INT32_MAX, INT32_MIN, 16777217};
    for (int32_t a : deltas)
        for (int32_t ta : terms)
            for (int32_t b : deltas)
                for (int32_t tb : terms)
                    for (int32_t d : divisors)
                        ASSERT_EQ(crossingCoordinate<long double>(a, ta, b, tb, d),
                                  crossingCoordinate<SoftExtended>(a, ta, b, tb, d))
                            << a << " " << ta << " " << b << " " << tb << " " << d;
    std::mt19937 rng(3);
    for (int n = 0; n < 200000; ++n) {
        const int32_t a = static_cast<int16_t>(rng()) - static_cast<int16_t>(rng());
        const int32_t b = static_cast<int16_t>(rng()) - static_cast<int16_t>(rng());
        const int32_t ta = anyInt32(rng), tb = anyInt32(rng), d = anyInt32(rng) | 1;
        ASSERT_EQ(crossingCoordinate<long double>(a, ta, b, tb, d), crossingCoordinate<SoftExtended>(a, ta, b, tb, d))
            << a << " " << ta << " " << b << " " << tb << " " << d;
    }
}

// A plane's depth summed in single precision: the chain of three roundings in extended
// precision, then one to single. Sums chosen to cancel the term leave only its last bits.
struct DepthStep {
    float sum;
    int32_t nx, ny, nz, cx, cy, x, y, z;
    float expected;  // as the x87 format computes it
};

TEST(SoftExtended, PlaneDepthSumsMatch) {
    // Cases where 113-bit arithmetic (another machine's long double) gives another sum.
    const DepthStep pinned[] = {
        {0x1.1f7aap+18f, -211084175, -1774617694, -111135049, 13881, 10383, -27369, -2089, -16876, -0x1.80f18cp-10f},
        {-0x1.1e5f7ep+17f, -2112971616, 746690968, -150981597, -23971, -16896, -13299, -10236, 30207, 0x1.91b118p-17f},
        {-0x1.4e8c78p+33f, 732898118, 220733744, 1797, -10633, 2853, 21445, -12267, -12879, -0x1.74883p+0f},
    };
    for (const DepthStep &s : pinned)
        EXPECT_EQ(withPlaneDepthTerm<SoftExtended>(s.sum, s.nx, s.ny, s.nz, s.cx, s.cy, s.x, s.y, s.z), s.expected);
    if (!kHardwareExtended) GTEST_SKIP() << "no x87 format on this machine";
    for (const DepthStep &s : pinned)
        EXPECT_EQ(withPlaneDepthTerm<long double>(s.sum, s.nx, s.ny, s.nz, s.cx, s.cy, s.x, s.y, s.z), s.expected);

    std::mt19937 rng(11);
    for (int n = 0; n < 300000; ++n) {
        const int32_t nx = anyInt32(rng), ny = anyInt32(rng), nz = anyInt32(rng) | 1;
        const int32_t cx = static_cast<int16_t>(rng()), cy = static_cast<int16_t>(rng());
        const int32_t x = static_cast<int16_t>(rng()), y = static_cast<int16_t>(rng()), z = static_cast<int16_t>(rng());
        // Half the sums cancel the term to its last bits, half are ordinary running sums.
        float sum = -withPlaneDepthTerm<long double>(0, nx, ny, nz, cx, cy, x, y, z);
        if (n % 2) sum = static_cast<float>(static_cast<int16_t>(rng())) * 8;
        if (n % 4 == 1) sum = std::nextafter(sum, 0.0f);
        ASSERT_EQ(withPlaneDepthTerm<long double>(sum, nx, ny, nz, cx, cy, x, y, z),
                  withPlaneDepthTerm<SoftExtended>(sum, nx, ny, nz, cx, cy, x, y, z))
            << sum << " " << nx << " " << ny << " " << nz << " " << cx << " " << cy << " " << x << " " << y << " " << z;
    }
}

// The plane length in integers against the root as extended precision takes it.
TEST(PlaneLength, WholeRootIsTheExtendedRoot) {
    const auto extendedLength = [](int32_t nx, int32_t ny, int32_t nz) {
        const long double squares = static_cast<long double>(nx) * nx + static_cast<long double>(ny) * ny +
                                    static_cast<long double>(nz) * nz;
        return voxira::truncToInt32(std::sqrt(static_cast<long double>(static_cast<float>(squares))));
    };
    // The single-precision loss of the last unit, and the largest normals.
    EXPECT_EQ(planeLength(-951, -1312, -4152), 4456);
    EXPECT_EQ(planeLength(0, 0, -20000), 20000);
    EXPECT_EQ(planeLength(INT32_MIN, INT32_MIN, INT32_MIN), static_cast<int32_t>(3719550786u));  // wraps, as truncation does
    EXPECT_EQ(wholeSquareRoot(UINT64_MAX), 4294967295u);
    EXPECT_EQ(wholeSquareRoot(4294967295u * uint64_t{4294967295u} - 1), 4294967294u);
    if (!kHardwareExtended) GTEST_SKIP() << "no x87 format on this machine";
    std::mt19937 rng(5);
    for (int n = 0; n < 200000; ++n) {
        const int32_t nx = anyInt32(rng), ny = anyInt32(rng), nz = n % 3 ? anyInt32(rng) : INT32_MIN;
        ASSERT_EQ(planeLength(nx, ny, nz), extendedLength(nx, ny, nz)) << nx << " " << ny << " " << nz;
    }
    // Squares of whole numbers and their neighbours, near 2^62 where the units are coarse.
    for (int64_t k = 2147483000; k < 2147483648LL; k += 7)
        for (int32_t offset : {-1, 0, 1})
            ASSERT_EQ(planeLength(static_cast<int32_t>(k), offset, 0), extendedLength(static_cast<int32_t>(k), offset, 0));
}

}  // namespace
