// span_avx512.cpp: the fills on the AVX-512 path (F, BW and VL, taken only when the
// processor has them): flat spans 64 bytes at a time, a flat span of up to 32 pixels in
// one masked store, the shaded fills' kernels with their last partial block stored
// through a mask, and small Gouraud polygons walked sixteen rows a vector.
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

    // n div len in eight lanes, truncated toward zero, as n times len's reciprocal
    // rounded up (upwardReciprocal in span_wide.inc says why that truncates exactly).
    static __m512d divisor(__m256i len) {
        return _mm512_maskz_div_round_pd(0xff, _mm512_set1_pd(1), widened(len), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    }
    static __m256i quotient(__m256i n, __m512d reciprocal) { return truncated(_mm512_mul_pd(widened(n), reciprocal)); }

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

// --- the Gouraud fill of small polygons, sixteen rows a vector -------------------------
// A polygon that the small walk takes (scan.h's smallAndInside) has each chain's column
// and intensity on all its rows worked out at once, a row a lane: every edge of the
// chain fills the lanes of its own rows from its start by EdgeWalk::after's rule.
// Then each row's step across its span, and the rows are painted, a span of up to 16
// pixels by one masked store.
constexpr int32_t kRowLanes = 16;
constexpr int32_t kRowVectors = kSmallRows / kRowLanes;
static_assert(kRowVectors * kRowLanes == kSmallRows);

__m512i rowNumbers() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
__m512i splat16(int32_t v) { return _mm512_set1_epi32(v); }

// Sixteen-lane forms by their zero-masked twins with every lane kept, as LightIndices'
// (GCC 12 takes the plain ones' undefined start for a read of an uninitialised value).
constexpr __mmask16 kAllRows = 0xffff;
__m512i shiftDown(__m512i v, unsigned n) { return _mm512_maskz_srai_epi32(kAllRows, v, n); }
__m512i atLeast(__m512i v, __m512i floor) { return _mm512_maskz_max_epi32(kAllRows, v, floor); }
template <int Half>
__m256i rowsOfHalf(__m512i v) { return _mm512_maskz_extracti64x4_epi64(0xff, v, Half); }

// The dither thresholds of sixteen pixels in a row, by phase: 4 (row phase) + first
// pixel's phase.
struct ThresholdRows {
    int32_t run[16][kRowLanes];
};

constexpr ThresholdRows makeThresholdRows() {
    ThresholdRows t{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < kRowLanes; ++k) t.run[4 * y + x][k] = ditherThreshold(x + k, y);
    return t;
}

alignas(64) constexpr ThresholdRows kThresholdRows = makeThresholdRows();

// A chain's columns (widened as the walk widens them) and intensities, by row.
template <int Vectors>
struct ChainRows {
    __m512i x[Vectors], acc[Vectors];
};

// The walk takes floor((2 adx k + dy) / (2 dy)) steps by row k of an edge. In a small
// polygon the numerator stays below 2^21 (adx <= width < 2^15, k < 32) and the divisor
// below 64, so single precision gives that floor exactly: a quotient that is not whole
// lies at least 1 / (2 dy) from the next whole number, farther than its rounding of
// at most (numerator / (2 dy)) 2^-24.
__m512i edgeSteps(__m512i k, int32_t adx, int32_t dy) {
    const __m512i n = _mm512_add_epi32(_mm512_mullo_epi32(k, splat16(2 * adx)), splat16(dy));
    const __m512 quotient =
        _mm512_div_ps(_mm512_maskz_cvtepi32_ps(kAllRows, n), _mm512_set1_ps(static_cast<float>(2 * dy)));
    return _mm512_maskz_cvttps_epi32(kAllRows, quotient);
}

// One edge of a chain, from corner u to corner w, on the rows of `lanes` (bit 16 v + i:
// row 16 v + i) from `first` on: its column by EdgeWalk::after's rule and its intensity
// from `start`. At its first row an edge stands at its start corner, which no step or
// widening moves. The end moves outward by the widening on every row but the last.
template <int Outward, int Vectors>
__attribute__((always_inline)) inline void edgeRows(ChainRows<Vectors> &out, const Corners &c, const int32_t *intensity,
                                                    int u, int w, int32_t first, int32_t start, uint64_t lanes,
                                                    uint64_t lastRow) {
    const int32_t height = c.y[w] - c.y[u], dy = height > 0 ? height : 1;
    const int32_t run = c.x[w] - c.x[u], sx = (run > 0) - (run < 0), adx = run < 0 ? -run : run;
    const int32_t step = divideBySpan(sub32(intensity[w], intensity[u]), dy);
    const int32_t widening = sx == Outward ? Outward * threeQuarters(divideBySpan(adx, dy)) : 0;
    for (int v = 0; v < Vectors; ++v) {
        const __mmask16 mine = static_cast<__mmask16>(lanes >> (kRowLanes * v));
        if (mine == 0) continue;
        const __m512i k = _mm512_add_epi32(rowNumbers(), splat16(kRowLanes * v - first));
        const __m512i steps = edgeSteps(k, adx, dy);
        __m512i x = _mm512_add_epi32(splat16(c.x[u]), _mm512_mullo_epi32(steps, splat16(sx)));
        if (widening != 0) {
            // gouraudWidening: where what the steps left of 2 adx (k + 1) - dy is above 0.
            const __m512i err =
                _mm512_sub_epi32(_mm512_mullo_epi32(_mm512_add_epi32(k, splat16(1)), splat16(2 * adx)),
                                 _mm512_add_epi32(splat16(dy), _mm512_mullo_epi32(steps, splat16(2 * dy))));
            const __mmask16 widens = _mm512_cmpgt_epi32_mask(err, _mm512_setzero_si512()) &
                                     static_cast<__mmask16>(~(lastRow >> (kRowLanes * v)));
            x = _mm512_mask_add_epi32(x, widens, x, splat16(widening));
        }
        out.x[v] = _mm512_mask_mov_epi32(out.x[v], mine, x);
        out.acc[v] = _mm512_mask_mov_epi32(out.acc[v], mine,
                                           _mm512_add_epi32(splat16(start), _mm512_mullo_epi32(k, splat16(step))));
    }
}

// As walkChain in scan.h: an edge has max(dy, 1) rows, the next edge starts at its end
// corner, and a chain's first edge one row high starts from the mean of its ends.
template <int Outward, int Vectors>
__attribute__((always_inline)) inline ChainRows<Vectors> chainRows(const Corners &c, int slot, const int32_t *intensity,
                                                                   int32_t rows) {
    ChainRows<Vectors> out;
    for (int v = 0; v < Vectors; ++v) out.x[v] = out.acc[v] = _mm512_setzero_si512();
    auto next = [&c](int k) { return Outward < 0 ? leftAfter(k, c.last) : rightAfter(k, c.last); };
    const uint64_t lastRow = uint64_t{1} << (rows - 1), chain = (lastRow << 1) - 1;
    const int a = next(slot), b = next(a);
    const int32_t height = c.y[a] - c.y[slot], dy = height > 0 ? height : 1;
    const int32_t start = dy == 1 ? shr(add32(intensity[slot], intensity[a]), 1) : intensity[slot];
    if (c.last == 2 && rows > 1) {
        // A triangle of two rows or more reaches its last row within two edges (the first
        // ends above it), the second taking every row from the first's end on: how many
        // rows each edge has, and so how many edges the chain walks, is a coin toss a
        // branch would guess badly. Only where both edges end short of the last row does
        // the third corner stand there.
        edgeRows<Outward>(out, c, intensity, slot, a, 0, start, (uint64_t{1} << dy) - 1, lastRow);
        edgeRows<Outward>(out, c, intensity, a, b, dy, intensity[a], chain >> dy << dy, lastRow);
        const int32_t second = c.y[b] - c.y[a], reach = dy + (second > 0 ? second : 1);
        const uint64_t corner = reach == rows - 1 ? lastRow : 0;
        for (int v = 0; v < Vectors; ++v) {
            const __mmask16 mine = static_cast<__mmask16>(corner >> (kRowLanes * v));
            out.x[v] = _mm512_mask_mov_epi32(out.x[v], mine, splat16(c.x[b]));
            out.acc[v] = _mm512_mask_mov_epi32(out.acc[v], mine, splat16(intensity[b]));
        }
        return out;
    }
    for (int32_t first = 0, u = slot, w = a, from = start;;) {
        if (first == rows - 1) {
            // Only the last row is left: the edge's first row.
            for (int v = 0; v < Vectors; ++v) {
                const __mmask16 mine = static_cast<__mmask16>(lastRow >> (kRowLanes * v));
                out.x[v] = _mm512_mask_mov_epi32(out.x[v], mine, splat16(c.x[u]));
                out.acc[v] = _mm512_mask_mov_epi32(out.acc[v], mine, splat16(from));
            }
            return out;
        }
        const int32_t rise = c.y[w] - c.y[u], edgeDy = rise > 0 ? rise : 1;
        edgeRows<Outward>(out, c, intensity, u, w, first, from, ((uint64_t{1} << edgeDy) - 1) << first, lastRow);
        first += edgeDy;
        if (first >= rows) return out;
        u = w;
        w = next(u);
        from = intensity[u];
    }
}

// n div len in sixteen lanes, truncated toward zero, by double precision as
// LightIndices::quotient: |n| <= 2^31 and 1 <= len < 2^22.
template <int Half>
__m256i quotient8(__m512i n, __m512i len) {
    return LightIndices::quotient(rowsOfHalf<Half>(n), LightIndices::divisor(rowsOfHalf<Half>(len)));
}

__m512i quotient16(__m512i n, __m512i len) {
    return _mm512_maskz_inserti64x4(0xff, _mm512_castsi256_si512(quotient8<0>(n, len)), quotient8<1>(n, len), 1);
}

// A span of 1 to 16 pixels, coloured in sixteen lanes as Colourer does it (the step held
// to 0 .. 255 by an unsigned saturating narrowing, then to the band's top) and stored
// through a mask.
template <bool OnePiece>
void paintShortSpan(uint8_t *out, __mmask16 pixels, __m512i a, __m512i step, const int32_t *thresholds,
                    const SpanColours &colours, __m128i top, __m128i firstPiece) {
    const __m512i acc = _mm512_add_epi32(a, _mm512_mullo_epi32(rowNumbers(), step));
    const __m512i threshold = _mm512_load_si512(thresholds);
    const __m512i s = shiftDown(_mm512_sub_epi32(shiftDown(acc, kFractionShift), threshold), kDitherBits);
    const __m128i steps =
        _mm_min_epu8(_mm512_maskz_cvtusepi32_epi8(kAllRows, atLeast(s, _mm512_setzero_si512())), top);
    __m128i bytes;
    if (OnePiece) {
        bytes = _mm_shuffle_epi8(firstPiece, steps);
    } else {
        bytes = _mm_setzero_si128();
        __m128i own = steps;
        for (int32_t j = 0; j < colours.pieces; ++j) {
            const __m128i index = _mm_adds_epu8(own, _mm_set1_epi8(0x70));
            bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(
                                                             colours.bytes + kRampPiece * j)),
                                                         index));
            own = _mm_sub_epi8(own, _mm_set1_epi8(kRampPiece));
        }
    }
    _mm_mask_storeu_epi8(out, pixels, bytes);
}

// A small polygon's rows into the queue: both chains' columns and intensities, then by row the
// first pixel's offset, the pixels and their store mask, the dither phase and the step.
template <int Vectors>
void queueSmall(const Corners &c, const TopCorners &top, const PixelBuffer &buf, const int32_t *intensity,
                GouraudRowQueue &queue) {
    const int32_t rows = top.yBottom - top.yTop + 1;
    const ChainRows<Vectors> left = chainRows<-1, Vectors>(c, top.left, intensity, rows);
    const ChainRows<Vectors> right = chainRows<1, Vectors>(c, top.right, intensity, rows);
    const int32_t at = queue.used;
    const __m512i rowStep = splat16(buf.rowStep());
    for (int v = 0; v < Vectors; ++v) {
        const __m512i run = _mm512_sub_epi32(right.x[v], left.x[v]);
        // A span of one pixel divides by 1; a row with no span has no pixels to store.
        const __m512i len = atLeast(run, splat16(1));
        const __m512i n = _mm512_add_epi32(run, splat16(1));
        const __m512i row = _mm512_add_epi32(rowNumbers(), splat16(kRowLanes * v));
        const __m512i y = _mm512_add_epi32(row, splat16(top.yTop));
        const __mmask16 painted = _mm512_cmpgt_epi32_mask(n, _mm512_setzero_si512());
        const __m512i mask =
            _mm512_maskz_sub_epi32(painted, _mm512_maskz_sllv_epi32(kAllRows, splat16(1), n), splat16(1));
        const __m512i offset = _mm512_add_epi32(_mm512_add_epi32(splat16(buf.rowOffset(top.yTop)),
                                                                 _mm512_mullo_epi32(row, rowStep)),
                                                left.x[v]);
        const __m512i phase = _mm512_add_epi32(_mm512_maskz_slli_epi32(kAllRows, _mm512_and_si512(y, splat16(3)), 2),
                                               _mm512_and_si512(left.x[v], splat16(3)));
        const int32_t k = at + kRowLanes * v;
        _mm512_storeu_si512(queue.at + k, offset);
        _mm512_storeu_si512(queue.count + k, n);
        _mm512_storeu_si512(queue.mask + k, mask);
        _mm512_storeu_si512(queue.phase + k, phase);
        _mm512_storeu_si512(queue.a + k, left.acc[v]);
        _mm512_storeu_si512(queue.step + k, quotient16(_mm512_sub_epi32(right.acc[v], left.acc[v]), len));
    }
    queue.used = at + rows;
}

template <bool OnePiece>
void paintQueued(const PixelBuffer &buf, const SpanColours &colours, GouraudRowQueue &queue) {
    const __m128i topStep = _mm_set1_epi8(static_cast<char>(colours.ramp.top));
    const __m128i firstPiece = _mm_load_si128(reinterpret_cast<const __m128i *>(colours.bytes));
    uint8_t *const bits = buf.bits;
    for (int32_t k = 0; k < queue.used; ++k) {
        uint8_t *const out = bits + queue.at[k];
        const int32_t n = queue.count[k], phase = queue.phase[k];
        if (__builtin_expect(n > kRowLanes, 0))
            gouraudRunRoomy<OnePiece>(out, n, queue.a[k], queue.step[k], phase & 3, phase >> 2, colours);
        else
            paintShortSpan<OnePiece>(out, static_cast<__mmask16>(queue.mask[k]), splat16(queue.a[k]),
                                     splat16(queue.step[k]), kThresholdRows.run[phase], colours, topStep, firstPiece);
    }
    queue.used = 0;
}

}  // namespace

void gouraudPaintQueuedAvx512(const PixelBuffer &buf, const SpanColours &colours, GouraudRowQueue &queue) {
    if (colours.pieces == 1) paintQueued<true>(buf, colours, queue);
    else paintQueued<false>(buf, colours, queue);
}

bool gouraudQueueSmallAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                             const SpanColours &colours, GouraudRowQueue &queue) {
    if (corners.last < 0) return true;
    const TopCorners top = findTop(corners);
    if (!smallAndInside(corners, top, buf, buf.sizeBytes())) return false;
    const int32_t rows = top.yBottom - top.yTop + 1;
    if (queue.used + rows > GouraudRowQueue::kRows) gouraudPaintQueuedAvx512(buf, colours, queue);
    if (rows <= kRowLanes) queueSmall<1>(corners, top, buf, intensity, queue);
    else queueSmall<kRowVectors>(corners, top, buf, intensity, queue);
    return true;
}

void gouraudFillAvx512(const Corners &corners, const PixelBuffer &buf, const int32_t *intensity,
                       const SpanColours &colours) {
    GouraudRowQueue rows;
    if (gouraudQueueSmallAvx512(corners, buf, intensity, colours, rows))
        return gouraudPaintQueuedAvx512(buf, colours, rows);
    if (colours.pieces == 1) gouraudFillRuns<true>(corners, buf, intensity, colours);
    else gouraudFillRuns<false>(corners, buf, intensity, colours);
}

void phongFillAvx512(const Corners &corners, const PixelBuffer &buf, const PhongShading &shading,
                     const SpanColours &colours, PhongQueue &queue) {
    if (colours.pieces == 1) phongFillRuns<true>(corners, buf, shading, colours, queue);
    else phongFillRuns<false>(corners, buf, shading, colours, queue);
}

void phongPaintQueuedAvx512(const PixelBuffer &buf, const PhongShading &shading, const SpanColours &colours,
                            PhongQueue &queue) {
    if (colours.pieces == 1) phongPaintQueued<true>(buf, shading, colours, queue);
    else phongPaintQueued<false>(buf, shading, colours, queue);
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
                     const SpanColours &colours, PhongQueue &queue) {
    phongFillAvx2(corners, buf, shading, colours, queue);
}
bool gouraudQueueSmallAvx512(const Corners &, const PixelBuffer &, const int32_t *, const SpanColours &,
                             GouraudRowQueue &) {
    return false;
}
void gouraudPaintQueuedAvx512(const PixelBuffer &, const SpanColours &, GouraudRowQueue &queue) { queue.used = 0; }
void phongPaintQueuedAvx512(const PixelBuffer &buf, const PhongShading &shading, const SpanColours &colours,
                            PhongQueue &queue) {
    phongPaintQueuedAvx2(buf, shading, colours, queue);
}

}  // namespace voxira

#endif
