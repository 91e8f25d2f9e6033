// span_sse2.cpp: the span loops four 32-bit lanes at a time (SSE2, on every x86-64);
// the shade steps are found in the vector, the palette bytes looked up one by one.
#include "render/span_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace voxira {
namespace {

constexpr int32_t kLanes = 4;
constexpr int32_t kBlock = 4 * kLanes;  // pixels coloured together

// The shade steps of sixteen pixels from their intensities, four per vector: the
// step is ((a >> 20) - threshold) >> 4, floor((v - t) / 16) without a compare; the
// saturating packs hold it at 0 below and 255 above, then the minimum at the top.
struct StepFinder {
    __m128i threshold, top;

    StepFinder(const SpanColours &c, int32_t x, int32_t y)
        : threshold(_mm_loadu_si128(reinterpret_cast<const __m128i *>(kThresholdRuns.run[y & 3][x & 3]))),
          top(_mm_set1_epi8(static_cast<char>(c.ramp.top))) {}

    __m128i step(__m128i a) const {
        return _mm_srai_epi32(_mm_sub_epi32(_mm_srai_epi32(a, kFractionShift), threshold), kDitherBits);
    }
    __m128i steps(__m128i a0, __m128i a1, __m128i a2, __m128i a3) const {
        const __m128i low = _mm_packs_epi32(step(a0), step(a1)), high = _mm_packs_epi32(step(a2), step(a3));
        return _mm_min_epu8(_mm_packus_epi16(low, high), top);
    }
};

// Palette bytes of the first `count` (at most 16) of the block's steps, read out of the
// register eight at a time (a round trip through memory would stall on the store's
// forwarding).
inline void lookUp(uint8_t *out, __m128i steps, int32_t count, const uint8_t *bytes) {
    uint64_t eight = static_cast<uint64_t>(_mm_cvtsi128_si64(steps));
    for (int32_t k = 0; k < count; ++k) {
        if (k == 8) eight = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(steps, steps)));
        out[k] = bytes[eight & 0xff];
        eight >>= 8;
    }
}

}  // namespace

void gouraudSpanSse2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours) {
    const StepFinder finder(colours, x, y);
    __m128i acc = _mm_setr_epi32(a, add32(a, step), add32(a, mul32(2, step)), add32(a, mul32(3, step)));
    const __m128i s4 = _mm_set1_epi32(mul32(step, 4)), s8 = _mm_set1_epi32(mul32(step, 8)),
                  s12 = _mm_set1_epi32(mul32(step, 12)), s16 = _mm_set1_epi32(mul32(step, 16));
    for (; count > 0; count -= kBlock, out += kBlock) {
        const __m128i s = finder.steps(acc, _mm_add_epi32(acc, s4), _mm_add_epi32(acc, s8), _mm_add_epi32(acc, s12));
        lookUp(out, s, count < kBlock ? count : kBlock, colours.bytes);
        acc = _mm_add_epi32(acc, s16);
    }
}

// Lane k of vector i holds pixel 4i + k: p = p0 + n d1 + n(n - 1)/2 d2 for pixel n, and
// sixteen pixels on it has moved by e = 16 (d1 + n d2) + 120 d2, which itself grows by
// 256 d2. Every term wraps in 32 bits, as the single steps do.
void phongSpanSse2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours) {
    const StepFinder finder(colours, x, y);
    int32_t p[kBlock], e[kBlock];
    SpanCurve c = curve;
    for (int32_t n = 0; n < kBlock; ++n) {
        p[n] = c.p;
        e[n] = add32(mul32(kBlock, c.d1), mul32(kBlock * (kBlock - 1) / 2, c.d2));
        c.p = add32(c.p, c.d1);
        c.d1 = add32(c.d1, c.d2);
    }
    // Built from the values, not loaded: a load spanning four narrow stores would stall.
    __m128i pv[4], ev[4];
    for (int i = 0; i < 4; ++i) {
        const int32_t *pi = p + kLanes * i, *ei = e + kLanes * i;
        pv[i] = _mm_setr_epi32(pi[0], pi[1], pi[2], pi[3]);
        ev[i] = _mm_setr_epi32(ei[0], ei[1], ei[2], ei[3]);
    }
    const __m128i grow = _mm_set1_epi32(mul32(kBlock * kBlock, curve.d2));
    for (; count > 0; count -= kBlock, out += kBlock) {
        lookUp(out, finder.steps(pv[0], pv[1], pv[2], pv[3]), count < kBlock ? count : kBlock, colours.bytes);
        for (int i = 0; i < 4; ++i) {
            pv[i] = _mm_add_epi32(pv[i], ev[i]);
            ev[i] = _mm_add_epi32(ev[i], grow);
        }
    }
}

}  // namespace voxira

#else

namespace voxira {

void gouraudSpanSse2(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours) {
    plainGouraudSpan(out, count, a, step, x, y, colours.ramp);
}
void phongSpanSse2(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours) {
    plainPhongSpan(out, count, curve, x, y, colours.ramp);
}

}  // namespace voxira

#endif
