// span_avx2.cpp: the span loops eight 32-bit lanes at a time (AVX2, taken only when
// the processor has it); a span's last partial block is stored whole over the bytes it
// read, where the buffer has room past the span.
#include "render/span_kernels.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Everything defined from here on is compiled for AVX2, and none of it is an inline
// function that other files share (the walk instantiated here takes a policy of this
// file), so the linker can never pick an AVX2 copy for a processor without it. The
// headers above keep their plain code.
#include "scene/avx2_begin.inc"

namespace voxira {
namespace {

// The bytes past the span are put back as they were read: no partial stores, and only
// bytes of the buffer are touched, which needs the buffer to reach a block past the span.
struct PartialStores {
    static constexpr bool kNeedRoom = true;
    static void half(uint8_t *out, __m128i bytes, int32_t count) {
        const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)),
                                            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        __m128i *const at = reinterpret_cast<__m128i *>(out);
        _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), bytes, keep));
    }
    static void block(uint8_t *out, __m256i bytes, int32_t count) {
        const __m256i keep = _mm256_cmpgt_epi8(
            _mm256_set1_epi8(static_cast<char>(count)),
            _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                             25, 26, 27, 28, 29, 30, 31));
        __m256i *const at = reinterpret_cast<__m256i *>(out);
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), bytes, keep));
    }
};

#include "render/span_wide.inc"

// The double-precision road of phongTableIndexQuick four lanes at a time, the same IEEE
// operations lane by lane, so that every lane's index is the scalar one's: the dot
// product is exact in double (each product below 2^47, the sum below 2^49), the
// squared length exact in 64-bit integers and rounded to double once, then the
// correctly rounded square root and quotient. A lane whose quotient lies within the
// margin of a whole number, or whose normal has no length, is left to the scalar rule.
struct LightIndices {
    // uint64 to double, rounded to nearest: both 32-bit halves are exact in double
    // (put under the exponent of 2^84 and of 2^52, which are then taken off), so the
    // one rounding is that of their sum.
    static __m256d toDouble(__m256i v) {
        const __m256i high = _mm256_or_si256(_mm256_srli_epi64(v, 32), _mm256_set1_epi64x(0x4530000000000000));
        const __m256i low = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi64x(0xffffffff)),
                                            _mm256_set1_epi64x(0x4330000000000000));
        return _mm256_add_pd(_mm256_sub_pd(_mm256_castsi256_pd(high), _mm256_set1_pd(0x1p84)),
                             _mm256_sub_pd(_mm256_castsi256_pd(low), _mm256_set1_pd(0x1p52)));
    }

    // Indices of four normals; a bit per lane the vector settled.
    static __m128i of4(const PhongShading &s, __m128i x, __m128i y, __m128i z, int &settled) {
        const __m256d dot = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x), _mm256_set1_pd(s.lightWhole[0])),
                          _mm256_mul_pd(_mm256_cvtepi32_pd(y), _mm256_set1_pd(s.lightWhole[1]))),
            _mm256_mul_pd(_mm256_cvtepi32_pd(z), _mm256_set1_pd(s.lightWhole[2])));
        const __m256i x64 = _mm256_cvtepi32_epi64(x), y64 = _mm256_cvtepi32_epi64(y), z64 = _mm256_cvtepi32_epi64(z);
        const __m256i squares = _mm256_add_epi64(
            _mm256_add_epi64(_mm256_mul_epi32(x64, x64), _mm256_mul_epi32(y64, y64)), _mm256_mul_epi32(z64, z64));
        const __m256d q = _mm256_div_pd(dot, _mm256_sqrt_pd(toDouble(squares)));
        // |q| stays below the light's length, well inside 32 bits (a lane of no length
        // is NaN here and is not settled).
        const __m128i whole = _mm256_cvttpd_epi32(q);
        const __m256d fraction = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(q, _mm256_cvtepi32_pd(whole)));
        const __m256d clear = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(kQuotientMargin), _CMP_GT_OQ),
                                            _mm256_cmp_pd(fraction, _mm256_set1_pd(1 - kQuotientMargin), _CMP_LT_OQ));
        // intensityIndex: ((low 16 bits of r) + 1024) >> 1 in 16 bits, held to 0 .. 1024.
        const __m128i wrapped = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi32(whole, _mm_set1_epi32(kFixedOne)), 16), 17);
        settled = _mm256_movemask_pd(clear);
        return _mm_min_epi32(_mm_max_epi32(wrapped, _mm_setzero_si128()), _mm_set1_epi32(kIntensityLast));
    }

    // n div len in eight lanes, truncated toward zero, as n times len's reciprocal
    // rounded up (upwardReciprocal in span_wide.inc says why that truncates exactly):
    // the nearest double to 1 / len, then the next one up.
    struct Divisor {
        __m256d low, high;
    };
    static __m256d upward(__m128i len) {
        const __m256d nearest = _mm256_div_pd(_mm256_set1_pd(1), _mm256_cvtepi32_pd(len));
        return _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(nearest), _mm256_set1_epi64x(1)));
    }
    static Divisor divisor(__m256i len) {
        return {upward(_mm256_castsi256_si128(len)), upward(_mm256_extracti128_si256(len, 1))};
    }
    static __m256i quotient(__m256i n, const Divisor &reciprocal) {
        const __m128i low =
            _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)), reciprocal.low));
        const __m128i high =
            _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)), reciprocal.high));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    // Indices of eight normals (x, y, z eight lanes each), those of `valid` wanted.
    static __m256i of8(const PhongShading &s, const __m256i n[3], int valid) {
        int low = 0, high = 0;
        const __m128i first = of4(s, _mm256_castsi256_si128(n[0]), _mm256_castsi256_si128(n[1]),
                                  _mm256_castsi256_si128(n[2]), low);
        const __m128i second = of4(s, _mm256_extracti128_si256(n[0], 1), _mm256_extracti128_si256(n[1], 1),
                                   _mm256_extracti128_si256(n[2], 1), high);
        const __m256i index = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        const int settled = low | high << 4 | (~valid & 0xff);
        return settled == 0xff ? index : settleByScalar(s, n, settled, index);
    }
};

// Flat spans with the stores in line. Every byte is the same, so a span of any length
// is covered by two overlapping stores of the widest piece that fits, or by whole
// vectors, the last one overlapping its predecessor: every store stays inside the span.
// The lengths are told apart short ones first, in halves, so that a span of a few
// pixels takes two tests.
struct Avx2Spans {
    __m256i v;   // the colour in every byte
    uint64_t w;  // and in every byte of a word, for short spans

    explicit Avx2Spans(uint8_t colour)
        : v(_mm256_set1_epi8(static_cast<char>(colour))), w(0x0101010101010101ull * colour) {}

    static void storeLine(uint8_t *out, __m256i v) {
        storeBlock(out, v);
        storeBlock(out + kBlock, v);
    }
    void shortSpan(uint8_t *out, int32_t count) const {
        if (count >= 8) {
            std::memcpy(out, &w, 8);
            std::memcpy(out + count - 8, &w, 8);
        } else if (count >= 4) {
            const uint32_t w4 = static_cast<uint32_t>(w);
            std::memcpy(out, &w4, 4);
            std::memcpy(out + count - 4, &w4, 4);
        } else if (count >= 2) {
            const uint16_t w2 = static_cast<uint16_t>(w);
            std::memcpy(out, &w2, 2);
            std::memcpy(out + count - 2, &w2, 2);
        } else if (count == 1) {
            *out = static_cast<uint8_t>(w);
        }
    }
    void span(uint8_t *out, int32_t count) const {
        if (count < 16) {
            shortSpan(out, count);
            return;
        }
        if (count < kBlock) {
            const __m128i h = _mm256_castsi256_si128(v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), h);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count - 16), h);
        } else if (count <= 2 * kBlock) {
            storeBlock(out, v);
            storeBlock(out + count - kBlock, v);
        } else if (count <= 4 * kBlock) {
            storeLine(out, v);
            storeLine(out + count - 2 * kBlock, v);
        } else {
            // Long spans: whole cache lines between the ends, each written by two
            // aligned stores in turn, so that no store straddles two lines and each line
            // the stores wait for is finished at once.
            constexpr int32_t kLine = 2 * kBlock;
            storeLine(out, v);
            const uintptr_t misalignment = reinterpret_cast<uintptr_t>(out) & (kLine - 1);
            uint8_t *p = out + (kLine - misalignment);
            uint8_t *const end = out + count - kLine;
            for (; p < end; p += kLine) {
                _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
                _mm256_store_si256(reinterpret_cast<__m256i *>(p + kBlock), v);
            }
            storeLine(end, v);
        }
    }

    // A run of rows (paintFlatRun) compiled for this path as a function of its own: its
    // loops have the registers to themselves, and start at the same place in a cache
    // line whatever else the program holds.
    [[gnu::noinline, gnu::flatten, gnu::aligned(64)]] void run(const RowRun &rows, EdgeWalk &left, EdgeWalk &right,
                                                               const PixelBuffer &buf, int64_t size) const {
        paintFlatRun(rows, left, right, buf, size, *this);
    }
};

}  // namespace

__attribute__((flatten)) void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<Avx2Spans> fill{colour};
    scanByRuns(corners, buf, fill);
}

void flatSpanAvx2(uint8_t *out, int32_t count, uint8_t colour) { Avx2Spans(colour).span(out, count); }

void gouraudFillAvx2(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                     const SpanColours &colours) {
    if (colours.pieces == 1) gouraudFillRuns<true>(corners, buf, intensity, colours);
    else gouraudFillRuns<false>(corners, buf, intensity, colours);
}

void phongFillAvx2(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                   const SpanColours &colours, PhongQueue &queue) {
    if (colours.pieces == 1) phongFillRuns<true>(corners, buf, shading, colours, queue);
    else phongFillRuns<false>(corners, buf, shading, colours, queue);
}

void phongPaintQueuedAvx2(const PixelBuffer &buf, const PhongShading &shading, const SpanColours &colours,
                          PhongQueue &queue) {
    if (colours.pieces == 1) phongPaintQueued<true>(buf, shading, colours, queue);
    else phongPaintQueued<false>(buf, shading, colours, queue);
}

void gouraudSpanAvx2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours) {
    if (colours.pieces == 1) gouraudRun<true>(out, count, a, step, x, y, colours);
    else gouraudRun<false>(out, count, a, step, x, y, colours);
}

void phongSpanAvx2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours) {
    if (colours.pieces == 1) phongRun<true>(out, count, curve, x, y, colours);
    else phongRun<false>(out, count, curve, x, y, colours);
}

}  // namespace voxira

#include "scene/avx2_end.inc"

#else

namespace voxira {

namespace {
struct PlainSpans {
    uint8_t colour;
    explicit PlainSpans(uint8_t c) : colour(c) {}
    void span(uint8_t *out, int32_t count) const { plainFlatSpan(out, count, colour); }
};
}  // namespace

void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<PlainSpans> fill{colour};
    scanByRuns(corners, buf, fill);
}
void flatSpanAvx2(uint8_t *out, int32_t count, uint8_t colour) { plainFlatSpan(out, count, colour); }
void gouraudFillAvx2(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                     const SpanColours &colours) {
    struct PlainGouraudSpans {
        const SpanColours *colours;
        void span(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
            plainGouraudSpan(out, count, a, step, x, y, colours->ramp);
        }
    };
    GouraudPolicy<PlainGouraudSpans> fill{{}, {&colours}};
    std::copy(intensity, intensity + kMaxCorners, fill.intensity);
    scanByRuns(corners, buf, fill);
}
namespace {
struct PlainPhongSpans {
    const SpanColours *colours;
    void span(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        plainPhongSpan(out, count, curve, x, y, colours->ramp);
    }
};
}  // namespace

void phongFillAvx2(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                   const SpanColours &colours, PhongQueue &queue) {
    PhongPolicy<PlainPhongSpans, QuickLightLanes> fill{&shading, {&colours}, &queue};
    scanByRuns(corners, buf, fill);
}
void phongPaintQueuedAvx2(const PixelBuffer &, const PhongShading &shading, const SpanColours &colours,
                          PhongQueue &queue) {
    paintQueued<QuickLightLanes>(shading, PlainPhongSpans{&colours}, queue);
}
void gouraudSpanAvx2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours) {
    plainGouraudSpan(out, count, a, step, x, y, colours.ramp);
}
void phongSpanAvx2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours) {
    plainPhongSpan(out, count, curve, x, y, colours.ramp);
}

}  // namespace voxira

#endif