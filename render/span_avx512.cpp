// span_avx512.cpp: the flat fill 64 bytes at a time (AVX-512 F, BW and VL, taken only when
// the processor has them): a span of up to 32 pixels is one masked store.
#include "render/span_kernels.h"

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

}  // namespace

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

}  // namespace voxira

#endif
