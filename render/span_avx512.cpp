// span_avx512.cpp: the fills on the AVX-512 path (F, BW and VL, taken only when the
// processor has them): flat spans 64 bytes at a time, a flat span of up to 32 pixels in
// one masked store, and the shaded fills' kernels with their last partial block stored
// through a mask.
#include "render/span_kernels.h"

#include <algorithm>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>

// As in span_avx2.cpp: everything from here on is compiled for AVX-512 and none of it
// is an inline function other files share, so no wide copy can stand in for theirs.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl")
#endif

namespace voxira {
namespace {

constexpr int32_t kWide = 64;  // bytes in one vector
constexpr int32_t kHalf = 32;

// The masks of a span's first 0..32 bytes, loaded by count rather than shifted into
// place: a row of the run's loop then needs no register for the shift.
struct FirstBytes {
    __mmask32 of[kHalf + 1];
};
constexpr FirstBytes makeFirstBytes() {
    FirstBytes t{};
    for (int32_t n = 1; n <= kHalf; ++n) t.of[n] = ~__mmask32{0} >> (kHalf - n);
    return t;
}
constexpr FirstBytes kFirstBytes = makeFirstBytes();

// A masked store writes only the bytes its mask names and never touches, nor faults
// on, the rest, so a span of up to 32 pixels needs no ladder of store widths. A longer
// span is two overlapping vectors, or aligned 64-byte vectors between two unaligned ends.
struct Avx512Spans {
    __m512i v;  // the colour in every byte
    __m256i h;  // and in a half vector

    // The zero-masked broadcast with every lane kept: the plain one starts from an
    // undefined register, which GCC 12 takes for a read of an uninitialised value.
    explicit Avx512Spans(uint8_t colour)
        : v(_mm512_maskz_set1_epi8(~__mmask64{0}, static_cast<char>(colour))),
          h(_mm256_set1_epi8(static_cast<char>(colour))) {}

    // Spans of a polygon are mostly short: those of up to 64 pixels are stored in line,
    // the longer ones out of the way.
    void span(uint8_t *out, int32_t count) const {
        if (__builtin_expect(count > kWide, 0)) return longSpan(out, count);
        if (count <= kHalf) {
            _mm256_mask_storeu_epi8(out, kFirstBytes.of[count], h);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), h);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + count - kHalf), h);
        }
    }
    void longSpan(uint8_t *out, int32_t count) const {
        if (count <= 2 * kWide) {
            _mm512_storeu_si512(out, v);
            _mm512_storeu_si512(out + count - kWide, v);
            return;
        }
        _mm512_storeu_si512(out, v);
        const uintptr_t misalignment = reinterpret_cast<uintptr_t>(out) & (kWide - 1);
        uint8_t *p = out + (kWide - misalignment);
        uint8_t *const end = out + count - kWide;
        for (; p < end; p += kWide) _mm512_store_si512(p, v);
        _mm512_storeu_si512(end, v);
    }

    // A run of rows (paintFlatRun) compiled for this path as a function of its own: its
    // loops have the registers to themselves, and start at the same place in a cache
    // line whatever else the program holds.
    [[gnu::noinline, gnu::flatten, gnu::aligned(64)]] void run(const RowRun &rows, EdgeWalk &left, EdgeWalk &right,
                                                               const PixelBuffer &buf, int64_t size) const {
        paintFlatRun(rows, left, right, buf, size, *this);
    }
};

// A masked store touches no byte past the count, so a span needs no room past it and
// reads nothing back: a neighbouring polygon's bytes just stored on the same row are
// not loaded again.
struct PartialStores {
    static constexpr bool kNeedRoom = false;
    static void half(uint8_t *out, __m128i bytes, int32_t count) {
        _mm_mask_storeu_epi8(out, static_cast<__mmask16>(0xffffu >> (16 - count)), bytes);
    }
    static void block(uint8_t *out, __m256i bytes, int32_t count) {
        _mm256_mask_storeu_epi8(out, static_cast<__mmask32>(0xffffffffu >> (32 - count)), bytes);
    }
};

#include "render/span_wide.inc"

// The double-precision road of phongTableIndexQuick eight lanes at a time, the same
// IEEE operations lane by lane, so that every lane's index is the scalar one's: the
// dot product is exact in double (each product below 2^47, the sum below 2^49), the
// squared length exact in 64-bit integers and rounded to double once, then the
// correctly rounded square root and quotient. A lane whose quotient lies within the
// margin of a whole number, or whose normal has no length, is left to the scalar rule.
struct LightIndices {
    // uint64 to double, rounded to nearest, as span_avx2.cpp does it (the direct
    // conversion needs AVX-512 DQ, which the path does not ask for).
    static __m512d toDouble(__m512i v) {
        const __m512i high = _mm512_or_si512(upperHalves(v), _mm512_set1_epi64(0x4530000000000000));
        const __m512i low = _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi64(0xffffffff)),
                                            _mm512_set1_epi64(0x4330000000000000));
        return _mm512_add_pd(_mm512_sub_pd(_mm512_castsi512_pd(high), _mm512_set1_pd(0x1p84)),
                             _mm512_sub_pd(_mm512_castsi512_pd(low), _mm512_set1_pd(0x1p52)));
    }

    // These operations by their zero-masked forms with every lane kept: the plain ones
    // start from an undefined register, which GCC 12 takes for a read of an
    // uninitialised value.
    static __m512d widened(__m256i v) { return _mm512_maskz_cvtepi32_pd(0xff, v); }
    static __m512i widened64(__m256i v) { return _mm512_maskz_cvtepi32_epi64(0xff, v); }
    static __m512i square(__m512i v) { return _mm512_maskz_mul_epi32(0xff, v, v); }
    static __m512i upperHalves(__m512i v) { return _mm512_maskz_srli_epi64(0xff, v, 32); }
    static __m512d root(__m512d v) { return _mm512_maskz_sqrt_pd(0xff, v); }
    static __m256i truncated(__m512d v) { return _mm512_maskz_cvttpd_epi32(0xff, v); }

    // n div len in eight lanes, truncated toward zero, by double precision: with |n| at
    // most 2^31 and 1 <= len < 2^22 (a span is at most the picture's width), a quotient
    // that is not whole lies at least 1/len from every whole number and is rounded by
    // less than 2^-22, so it truncates as the exact one does.
    static __m512d divisor(__m256i len) { return widened(len); }
    static __m256i quotient(__m256i n, __m512d len) { return truncated(_mm512_div_pd(widened(n), len)); }

    // Indices of eight normals (x, y, z eight lanes each), those of `valid` wanted.
    static __m256i of8(const PhongShading &s, const __m256i n[3], int valid) {
        const __m512d dot = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(widened(n[0]), _mm512_set1_pd(s.lightWhole[0])),
                          _mm512_mul_pd(widened(n[1]), _mm512_set1_pd(s.lightWhole[1]))),
            _mm512_mul_pd(widened(n[2]), _mm512_set1_pd(s.lightWhole[2])));
        const __m512i x = widened64(n[0]), y = widened64(n[1]), z = widened64(n[2]);
        const __m512i squares =
            _mm512_add_epi64(_mm512_add_epi64(square(x), square(y)), square(z));
        const __m512d q = _mm512_div_pd(dot, root(toDouble(squares)));
        // |q| stays below the light's length, well inside 32 bits (a lane of no length
        // is NaN here and is not settled).
        const __m256i whole = truncated(q);
        const __m512d fraction = _mm512_abs_pd(_mm512_sub_pd(q, widened(whole)));
        const __mmask8 clear = _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(kQuotientMargin), _CMP_GT_OQ) &
                               _mm512_cmp_pd_mask(fraction, _mm512_set1_pd(1 - kQuotientMargin), _CMP_LT_OQ);
        // intensityIndex: ((low 16 bits of r) + 1024) >> 1 in 16 bits, held to 0 .. 1024.
        const __m256i wrapped =
            _mm256_srai_epi32(_mm256_slli_epi32(_mm256_add_epi32(whole, splat(kFixedOne)), 16), 17);
        const __m256i index = _mm256_min_epi32(_mm256_max_epi32(wrapped, _mm256_setzero_si256()), splat(kIntensityLast));
        const int settled = clear | (~valid & 0xff);
        return settled == 0xff ? index : settleByScalar(s, n, settled, index);
    }
};

}  // namespace

void gouraudFillAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                       const SpanColours &colours) {
    if (colours.pieces == 1) gouraudFillRuns<true>(corners, buf, intensity, colours);
    else gouraudFillRuns<false>(corners, buf, intensity, colours);
}

void phongFillAvx512(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                     const SpanColours &colours) {
    if (colours.pieces == 1) phongFillRuns<true>(corners, buf, shading, colours);
    else phongFillRuns<false>(corners, buf, shading, colours);
}

__attribute__((flatten)) void flatFillAvx512(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<Avx512Spans> fill{colour};
    scanByRuns(corners, buf, fill);
}

void flatSpanAvx512(uint8_t *out, int32_t count, uint8_t colour) { Avx512Spans(colour).span(out, count); }

}  // namespace voxira

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace voxira {

void flatFillAvx512(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    flatFillAvx2(corners, buf, colour);
}
void flatSpanAvx512(uint8_t *out, int32_t count, uint8_t colour) { flatSpanAvx2(out, count, colour); }
void gouraudFillAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                       const SpanColours &colours) {
    gouraudFillAvx2(corners, buf, intensity, colours);
}
void phongFillAvx512(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                     const SpanColours &colours) {
    phongFillAvx2(corners, buf, shading, colours);
}

}  // namespace voxira

#endif
