// screen_avx2.cpp: the zoom and the pixel positions of four view records at a time in
// AVX2 lanes (taken only when the processor has them), the plain loops' values.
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

// The zoom of whole groups; returns how many records were zoomed. Products wrap in 32
// bits, the shift floors and the low 16 bits are stored, as in the plain loop.
int zoomGroups(VertexRecord *view, int count, int32_t scale) {
    const __m256i factor = _mm256_set1_epi32(scale);
    const __m128i lowHalves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    int k = 0;
    for (; k + kGroup <= count; k += kGroup) {
        const __m256i product = _mm256_mullo_epi32(_mm256_cvtepi16_epi32(positions(view + k)), factor);
        const __m256i zoomed = _mm256_srai_epi32(product, kFixedShift);
        const __m128i xy = _mm_unpacklo_epi64(_mm_shuffle_epi8(_mm256_castsi256_si128(zoomed), lowHalves),
                                              _mm_shuffle_epi8(_mm256_extracti128_si256(zoomed, 1), lowHalves));
        int32_t out[kGroup];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), xy);
        for (int g = 0; g < kGroup; ++g) std::memcpy(&view[k + g].x, &out[g], sizeof out[g]);
    }
    return k;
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

bool zoomRecordsAvx2(VertexRecord *view, int count, int32_t scale) {
    if (!processorRunsAvx2()) return false;
    const int done = zoomGroups(view, count, scale);
    zoomRecordsPlain(view + done, count - done, scale);
    return true;
}

bool convertPointsAvx2(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s) {
    if (!processorRunsAvx2()) return false;
    const int done = convertGroups(view, points, count, s);
    convertPointsPlain(view + done, points + done, count - done, s);
    return true;
}

}  // namespace voxira::view

#else

namespace voxira::view {

bool zoomRecordsAvx2(VertexRecord *, int, int32_t) { return false; }
bool convertPointsAvx2(const VertexRecord *, ScreenPoint *, int, PixelScale) { return false; }

}  // namespace voxira::view

#endif
