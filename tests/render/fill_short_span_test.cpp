// fill_short_span_test.cpp: the Gouraud fill's short spans and its division of a span's
// light by the span's length, against the plain path and the plain division.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fill_frame.h"
#include "render/scan.h"
#include "render/span_kernels.h"
#include "support/guarded.h"
#include "voxira/voxira1.h"

namespace voxira::test {
namespace {

// Dividends that show a wrong reciprocal for divisor d: the ends of the range, the
// multiples of d next to them, and a seeded spread in between, each quotient's change
// between a multiple and its neighbour.
std::vector<int32_t> dividendsFor(int32_t d, std::mt19937 &rng) {
    const int64_t magnitude = d < 0 ? -int64_t{d} : int64_t{d};
    std::vector<int32_t> dividends = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    for (const int64_t edge : {int64_t{INT32_MAX} / magnitude * magnitude, int64_t{INT32_MIN} / magnitude * magnitude,
                               magnitude, -magnitude})
        for (int64_t k = -2; k <= 2; ++k) {
            const int64_t n = edge + k;
            if (n >= INT32_MIN && n <= INT32_MAX) dividends.push_back(static_cast<int32_t>(n));
        }
    for (int k = 0; k < 200; ++k) {
        dividends.push_back(static_cast<int32_t>(rng()));
        const int64_t q = static_cast<int32_t>(rng()) / magnitude;
        for (const int64_t n : {q * magnitude, q * magnitude + (q < 0 ? 1 : -1)})
            if (n >= INT32_MIN && n <= INT32_MAX) dividends.push_back(static_cast<int32_t>(n));
    }
    return dividends;
}

// Every 32-bit dividend a span can have (the difference of two intensities wraps) by
// every length the multiply serves, and lengths beyond it.
TEST(SpanDivision, MatchesTruncatingDivision) {
    std::mt19937 rng(0x5ba7d1u);
    std::vector<int32_t> lengths;
    for (int32_t len = 1; len <= kReciprocalSpans; ++len) lengths.push_back(len);
    for (int32_t len : {kReciprocalSpans + 1, 2048, 4097, 32767}) lengths.push_back(len);
    for (int32_t len : lengths)
        for (int32_t n : dividendsFor(len, rng)) ASSERT_EQ(divideBySpan(n, len), div32(n, len)) << n << " div " << len;
}

// A divisor set up once (the depth cue's span, which wraps to any 32-bit value) divides
// as div32 does, negative divisors, -1 and INT32_MIN among them.
TEST(SpanDivision, FixedDivisorMatchesTruncatingDivision) {
    std::mt19937 rng(0x5ba7d2u);
    std::vector<int32_t> divisors = {1, -1, 2, -2, 3, 7, -7, 1000, 65535, -65536, 1 << 30, (1 << 30) + 1,
                                     INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1};
    for (int k = 0; k < 200; ++k) {
        const int32_t d = static_cast<int32_t>(rng()) >> (rng() % 31);
        if (d != 0) divisors.push_back(d);
    }
    for (int32_t d : divisors) {
        const Divisor divisor(d);
        for (int32_t n : dividendsFor(d, rng)) ASSERT_EQ(divisor.divide(n), div32(n, d)) << n << " div " << d;
    }
}

// Where a four-row rectangle lies in its buffer. The short vector spans store a whole
// block and put back the bytes past the span, unless the buffer ends too soon after it.
enum class Placement {
    Middle,         // room after every span
    LastRowsRight,  // rows exactly `width` long: the bottom right spans end at the buffer's end
    BottomUpTop,    // bottom-up rows: the top rows are the buffer's last bytes
    ClippedLeft,    // the span starts left of column 0: its first pixels are skipped
    ClippedRight,   // the span runs past column `width`
};

const Placement kPlacements[] = {Placement::Middle, Placement::LastRowsRight, Placement::BottomUpTop,
                                 Placement::ClippedLeft, Placement::ClippedRight};

struct ShortSpan {
    int32_t length, phase;  // pixels written per row, and the first written column's x & 3
    Placement placement;
    int16_t bandLength;
};

// A rectangle whose every row writes `length` pixels, with light that differs at each
// corner (and wraps now and then), in a buffer of bytes that all differ from their
// neighbours, so a byte put back wrong shows.
struct RectangleCall {
    int16_t height = 12, width = 72;
    int32_t dibHeight = -9, pitch = 73;
    PolygonRecord polygon{};
    ScreenPoint points[4] = {};
    VertexRecord view[4] = {};
    VertexRecord light{0, 0, 0, 300, -200, 900};
    std::vector<int16_t> shades;

    RectangleCall(const ShortSpan &s, std::mt19937 &rng) {
        int32_t x0 = 20 + s.phase, y0 = 3;
        int32_t x1 = x0 + s.length - 1;
        switch (s.placement) {
        case Placement::Middle: break;
        case Placement::LastRowsRight:
            pitch = width;
            y0 = height - 7;  // rows height - 7 .. height - 4, the last painted
            x1 = width;
            x0 = x1 - s.length + 1;
            break;
        case Placement::BottomUpTop:
            dibHeight = height - 3;
            y0 = 0;
            x1 = width - 4 + s.phase;
            x0 = x1 - s.length + 1;
            break;
        case Placement::ClippedLeft:
            x0 = -1 - 5 * s.phase;
            x1 = s.length - 1;
            break;
        case Placement::ClippedRight:
            x0 = width - s.length + 1;
            x1 = width + 1 + 7 * s.phase;
            break;
        }
        const int32_t y1 = y0 + 3;
        const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};  // clockwise on screen
        polygon.last = 3;
        polygon.colour = 40;
        auto any16 = [&] { return static_cast<int16_t>(rng()); };
        const bool wild = rng() % 4 == 0;
        for (int k = 0; k < 4; ++k) {
            polygon.vertex[k] = static_cast<int16_t>(k);
            points[k] = {static_cast<int16_t>(xs[k]), static_cast<int16_t>(ys[k])};
            view[k] = wild ? VertexRecord{0, 0, any16(), any16(), any16(), any16()}
                           : VertexRecord{0, 0, static_cast<int16_t>(rng() % 200 - 100),
                                          static_cast<int16_t>(rng() % 1200 - 600),
                                          static_cast<int16_t>(rng() % 1200 - 600),
                                          static_cast<int16_t>(rng() % 700 + 100)};
        }
        for (int16_t k = 0; k < s.bandLength; ++k) shades.push_back(static_cast<int16_t>(rng()));
    }

    size_t sizeBytes() const { return static_cast<size_t>(PixelBuffer{height, width, dibHeight, pitch, nullptr}.sizeBytes()); }

    void paint(uint8_t *bits, int16_t bandLength) const {
        CPAINTPOLYGONGOURAUD(&polygon, view, points, height, width, dibHeight, pitch, bits, bandLength, 8, &light, 0,
                             100, shades.data(), 300);
    }
};

std::string describe(const ShortSpan &s, SpanIsa isa) {
    return pathName(isa) + ", length " + std::to_string(s.length) +
           ", phase " + std::to_string(s.phase) + ", placement " + std::to_string(static_cast<int>(s.placement)) +
           ", band " + std::to_string(s.bandLength);
}

// Spans of every length up to a block, at every column phase, on all four row phases,
// in bands of one, three and sixteen pieces and one step; whole buffers compared.
TEST(ShortSpans, MatchPlainOnEveryPath) {
    for (const Placement placement : kPlacements)
        for (const int16_t bandLength : {int16_t{16}, int16_t{1}, int16_t{40}, int16_t{256}})
            for (int32_t length = 1; length <= 32; ++length)
                for (int32_t phase = 0; phase < 4; ++phase) {
                    const ShortSpan s{length, phase, placement, bandLength};
                    std::mt19937 rng(0x5401u + static_cast<uint32_t>(length * 4 + phase) * 977u +
                                     static_cast<uint32_t>(placement) * 31u + static_cast<uint32_t>(bandLength));
                    const RectangleCall call(s, rng);
                    const size_t size = call.sizeBytes();
                    Guarded<uint8_t> plain(size, 0);
                    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
                    Guarded<uint8_t> before(size, 0);
                    for (size_t i = 0; i < size; ++i) before[i] = plain[i];
                    {
                        PathScope path(SpanIsa::Plain);
                        call.paint(plain.data(), bandLength);
                    }
                    size_t painted = 0;
                    for (size_t i = 0; i < size; ++i) painted += plain[i] != before[i];
                    ASSERT_GT(painted, 0u) << describe(s, SpanIsa::Plain) << ": the rectangle shows nothing";
                    for (SpanIsa isa : {SpanIsa::Sse2, SpanIsa::Avx2, SpanIsa::Avx512}) {
                        PathScope path(isa);
                        if (!path.taken()) continue;
                        Guarded<uint8_t> fast(size, 0);
                        for (size_t i = 0; i < size; ++i) fast[i] = before[i];
                        call.paint(fast.data(), bandLength);
                        for (size_t i = 0; i < size; ++i)
                            ASSERT_EQ(fast[i], plain[i]) << describe(s, isa) << ": byte " << i;
                        ASSERT_TRUE(fast.intact()) << describe(s, isa);
                    }
                }
}

}  // namespace
}  // namespace voxira::test
