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

// A masked store writes only the bytes its mask names and never touches, nor faults
// on, the rest, so a span of up to 32 pixels needs no ladder of store widths. A longer
// span is two overlapping vectors, or aligned 64-byte vectors between two unaligned ends.
struct Avx512Spans {
    void span(uint8_t *out, int32_t count, uint8_t colour) const {
        const __m256i h = _mm256_set1_epi8(static_cast<char>(colour));
        if (count <= kHalf) {
            const __mmask32 mask = ~__mmask32{0} >> (kHalf - count);
            _mm256_mask_storeu_epi8(out, mask, h);
            return;
        }
        if (count <= kWide) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), h);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + count - kHalf), h);
            return;
        }
        const __m512i v = _mm512_set1_epi8(static_cast<char>(colour));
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
    FlatPolicy<Avx512Spans> fill{colour, {}};
    scanByRuns(corners, buf, fill);
}

void flatSpanAvx512(uint8_t *out, int32_t count, uint8_t colour) { Avx512Spans{}.span(out, count, colour); }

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
