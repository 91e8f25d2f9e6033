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
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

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

// Flat spans with the stores in line. Every byte is the same, so a span of any length
// is covered by two overlapping stores of the widest piece that fits, or by whole
// vectors, the last one overlapping its predecessor: every store stays inside the span.
// The lengths are told apart short ones first, in halves, so that a span of a few
// pixels takes two tests.
struct Avx2Spans {
    static void storeLine(uint8_t *out, __m256i v) {
        storeBlock(out, v);
        storeBlock(out + kBlock, v);
    }
    static void shortSpan(uint8_t *out, int32_t count, uint8_t colour) {
        if (count >= 8) {
            const uint64_t w = 0x0101010101010101ull * colour;
            std::memcpy(out, &w, 8);
            std::memcpy(out + count - 8, &w, 8);
        } else if (count >= 4) {
            const uint32_t w = 0x01010101u * colour;
            std::memcpy(out, &w, 4);
            std::memcpy(out + count - 4, &w, 4);
        } else if (count >= 2) {
            const uint16_t w = static_cast<uint16_t>(0x0101u * colour);
            std::memcpy(out, &w, 2);
            std::memcpy(out + count - 2, &w, 2);
        } else if (count == 1) {
            *out = colour;
        }
    }
    void span(uint8_t *out, int32_t count, uint8_t colour) const {
        if (count < 16) {
            shortSpan(out, count, colour);
            return;
        }
        const __m256i v = _mm256_set1_epi8(static_cast<char>(colour));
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
};

}  // namespace

__attribute__((flatten)) void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<Avx2Spans> fill{colour, {}};
    scanByRuns(corners, buf, fill);
}

void flatSpanAvx2(uint8_t *out, int32_t count, uint8_t colour) { Avx2Spans{}.span(out, count, colour); }

void gouraudFillAvx2(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                     const SpanColours &colours) {
    if (colours.pieces == 1) gouraudFillRuns<true>(corners, buf, intensity, colours);
    else gouraudFillRuns<false>(corners, buf, intensity, colours);
}

void phongFillAvx2(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                   const SpanColours &colours) {
    if (colours.pieces == 1) phongFillRuns<true>(corners, buf, shading, colours);
    else phongFillRuns<false>(corners, buf, shading, colours);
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

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace voxira {

namespace {
struct PlainSpans {
    void span(uint8_t *out, int32_t count, uint8_t colour) const { plainFlatSpan(out, count, colour); }
};
}  // namespace

void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<PlainSpans> fill{colour, {}};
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
void phongFillAvx2(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                   const SpanColours &colours) {
    struct PlainPhongSpans {
        const SpanColours *colours;
        void span(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
            plainPhongSpan(out, count, curve, x, y, colours->ramp);
        }
    };
    PhongPolicy<PlainPhongSpans> fill{&shading, true, {&colours}};
    scanByRuns(corners, buf, fill);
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