// rotate_avx2.cpp: the turn of positions and normals one record at a time in eight
// 32-bit lanes (AVX2, taken only when the processor has it), the plain loop's bytes.
#include <cstring>

#include "scene/processor.h"
#include "view/view.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>

namespace voxira::view {

bool processorRunsAvx2() {
    static const bool runs = processorUnits().avx2;
    return runs;
}

namespace {

#include "scene/avx2_begin.inc"

// The lanes hold x y z - nx ny nz -: each of x, y, z (nx, ny, nz in the upper half)
// spread over its half times one matrix column, summed, is the three rows at once.
// Products and sums wrap in 32 bits and the shift floors, as in the plain loop.
struct Columns {
    __m256i first, second, third;
};

Columns columnsOf(const int32_t m[9]) {
    const int32_t minusM3 = neg32(m[3]), minusM7 = neg32(m[7]);
    return {_mm256_setr_epi32(m[0], minusM3, m[6], 0, m[0], minusM3, m[6], 0),
            _mm256_setr_epi32(m[1], m[4], minusM7, 0, m[1], m[4], minusM7, 0),
            _mm256_setr_epi32(m[2], m[5], m[8], 0, m[2], m[5], m[8], 0)};
}

// One record's six fields, moved, turned and rescaled, as 32-bit lanes x y z nx | ny nz.
inline __m256i turnedLanes(__m128i fields, __m128i move, const Columns &c) {
    const __m256i v = _mm256_cvtepi16_epi32(_mm_add_epi16(fields, move));  // the move wraps in 16 bits
    const __m256i x = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3));
    const __m256i y = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(1, 1, 1, 1, 4, 4, 4, 4));
    const __m256i z = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(2, 2, 2, 2, 5, 5, 5, 5));
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, c.first), _mm256_mullo_epi32(y, c.second)),
                                         _mm256_mullo_epi32(z, c.third));
    const __m256i rows = _mm256_srai_epi32(sum, kFixedShift);
    return _mm256_permutevar8x32_epi32(rows, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
}

// The low 16 bits of each lane (a wrap, not a saturation): the record's 12 bytes in
// the low 8 bytes of the first half and the low 4 of the second.
inline void storeRecord(VertexRecord *out, __m256i lanes) {
    const __m256i lowHalves = _mm256_shuffle_epi8(
        lanes, _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                0, 1, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    auto *bytes = reinterpret_cast<char *>(out);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(bytes), _mm256_castsi256_si128(lowHalves));
    const int32_t last = _mm_cvtsi128_si32(_mm256_extracti128_si256(lowHalves, 1));
    std::memcpy(bytes + 8, &last, sizeof last);
}

// Each record is read with one 16-byte load, which reaches 4 bytes into the next
// record; the last record is read in two loads that stay inside it.
void turnAll(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move) {
    const Columns c = columnsOf(m);
    const __m128i moved = _mm_setr_epi16(move.x, move.y, move.z, 0, 0, 0, 0, 0);
    for (int k = 0; k + 1 < count; ++k)
        storeRecord(out + k, turnedLanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k)), moved, c));
    if (count <= 0) return;
    const auto *bytes = reinterpret_cast<const char *>(in + count - 1);
    int32_t tail;
    std::memcpy(&tail, bytes + 8, sizeof tail);
    const __m128i last = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes)),
                                            _mm_cvtsi32_si128(tail));
    storeRecord(out + count - 1, turnedLanes(last, moved, c));
}

#include "scene/avx2_end.inc"

}  // namespace

bool turnRecordsAvx2(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move) {
    if (!processorRunsAvx2()) return false;
    turnAll(out, in, count, m, move);
    return true;
}

}  // namespace voxira::view

#else

namespace voxira::view {

bool processorRunsAvx2() { return false; }
bool turnRecordsAvx2(VertexRecord *, const VertexRecord *, int, const int32_t *, Move) { return false; }

}  // namespace voxira::view

#endif
