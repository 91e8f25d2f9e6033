// screen_avx2.cpp: pixel positions of four view records at a time in AVX2 lanes (taken
// only when the processor has them), the plain loop's points.
#include <cstring>

#include "view/view.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>

namespace voxira::view {
namespace {

#include "scene/avx2_begin.inc"

constexpr int kGroup = 4;

// The x and y of four records as 16-bit lanes x0 y0 x1 y1 ...
inline __m128i positions(const VertexRecord *v) {
    int32_t xy[kGroup];
    for (int k = 0; k < kGroup; ++k) std::memcpy(&xy[k], &v[k].x, sizeof xy[k]);
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(xy));
}

// Whether every product truncates inside the 32-bit range, where truncation toward zero
// and the conversion instruction agree; NaN compares false.
inline bool inRange(__m256d product) {
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), product);
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(2147483648.0), _CMP_LT_OQ)) == 0xF;
}

// Columns and rows of whole groups; returns how many records were converted. The
// differences are formed in 16 bits as the plain rule forms them (x - left, top - y),
// widened exactly to double, multiplied by the scales in double and truncated.
int convertGroups(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s) {
    const __m128i minuend = _mm_setr_epi16(0, s.top, 0, s.top, 0, s.top, 0, s.top);
    const __m128i subtrahend = _mm_setr_epi16(s.left, 0, s.left, 0, s.left, 0, s.left, 0);
    const __m256d scale = _mm256_setr_pd(s.x, s.y, s.x, s.y);
    const __m128i lowHalves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    int k = 0;
    for (; k + kGroup <= count; k += kGroup) {
        const __m128i xy = positions(view + k);
        // x lanes: x - left; y lanes: top - y.
        const __m128i from = _mm_blend_epi16(xy, minuend, 0xAA), to = _mm_blend_epi16(subtrahend, xy, 0xAA);
        const __m256i difference = _mm256_cvtepi16_epi32(_mm_sub_epi16(from, to));
        const __m256d first = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(difference)), scale);
        const __m256d second = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(difference, 1)), scale);
        if (!inRange(first) || !inRange(second)) {
            convertPointsPlain(view + k, points + k, kGroup, s);
            continue;
        }
        const __m128i a = _mm_shuffle_epi8(_mm256_cvttpd_epi32(first), lowHalves);
        const __m128i b = _mm_shuffle_epi8(_mm256_cvttpd_epi32(second), lowHalves);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(points + k), _mm_unpacklo_epi64(a, b));
    }
    return k;
}

#include "scene/avx2_end.inc"

}  // namespace

bool convertPointsAvx2(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s) {
    if (!processorRunsAvx2()) return false;
    const int done = convertGroups(view, points, count, s);
    convertPointsPlain(view + done, points + done, count - done, s);
    return true;
}

}  // namespace voxira::view

#else

namespace voxira::view {

bool convertPointsAvx2(const VertexRecord *, ScreenPoint *, int, PixelScale) { return false; }

}  // namespace voxira::view

#endif
