// span_avx2.cpp: the span loops eight 32-bit lanes at a time (AVX2, taken only when
// the processor has it), thirty-two pixels per block, palette bytes by byte shuffles.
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

constexpr int32_t kLanes = 8;
constexpr int32_t kBlock = 4 * kLanes;  // pixels coloured together

__m256i splat(int32_t v) { return _mm256_set1_epi32(v); }

// Lane numbers 0..31 of a block, eight per vector.
__m256i laneNumbers(int i) {
    return _mm256_add_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), splat(kLanes * i));
}

// Colours thirty-two pixels from their intensities, eight per vector. The step is
// ((a >> 20) - threshold) >> 4, floor((v - t) / 16) without a compare; the saturating
// packs hold it at 0 below and 255 above, then the minimum at the band's top. The
// palette byte comes from 16-step pieces of the byte ramp by byte shuffles: a band of
// one piece in one shuffle (OnePiece), a longer band piece by piece, each piece
// answering only for its own steps.
template <bool OnePiece>
struct Colourer {
    __m256i threshold, top, first;
    const uint8_t *bytes;
    int32_t pieces;

    Colourer(const SpanColours &c, int32_t x, int32_t y)
        : threshold(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(kThresholdRuns.run[y & 3][x & 3]))),
          top(_mm256_set1_epi8(static_cast<char>(c.ramp.top))), first(piece(c.bytes)), bytes(c.bytes),
          pieces(c.pieces) {}

    static __m256i piece(const uint8_t *p) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(p)));
    }

    __m256i step(__m256i a) const {
        return _mm256_srai_epi32(_mm256_sub_epi32(_mm256_srai_epi32(a, kFractionShift), threshold), kDitherBits);
    }

    // Sixteen pixels, the same way in half the width.
    __m128i colourHalf(__m256i a0, __m256i a1) const {
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(step(a0), step(a1)), 0xd8);
        const __m128i s = _mm_min_epu8(
            _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)),
            _mm256_castsi256_si128(top));
        if (OnePiece) return _mm_shuffle_epi8(_mm256_castsi256_si128(first), s);
        __m128i out = _mm_setzero_si128(), own = s;
        for (int32_t j = 0; j < pieces; ++j) {
            const __m128i index = _mm_adds_epu8(own, _mm_set1_epi8(0x70));
            out = _mm_or_si128(out, _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(bytes + kRampPiece * j)), index));
            own = _mm_sub_epi8(own, _mm_set1_epi8(kRampPiece));
        }
        return out;
    }

    __m256i colour(__m256i a0, __m256i a1, __m256i a2, __m256i a3) const {
        const __m256i low = _mm256_packs_epi32(step(a0), step(a1)), high = _mm256_packs_epi32(step(a2), step(a3));
        // The packs work within each 128-bit half: put the four-pixel groups back in order.
        const __m256i s = _mm256_min_epu8(
            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)),
            top);
        if (OnePiece) return _mm256_shuffle_epi8(first, s);
        // Step s - 16j lies in 0..15 for piece j only; the saturating add of 0x70 sets
        // the top bit of every other, and the shuffle gives 0 there.
        __m256i out = _mm256_setzero_si256(), own = s;
        for (int32_t j = 0; j < pieces; ++j) {
            const __m256i index = _mm256_adds_epu8(own, _mm256_set1_epi8(0x70));
            out = _mm256_or_si256(out, _mm256_shuffle_epi8(piece(bytes + kRampPiece * j), index));
            own = _mm256_sub_epi8(own, _mm256_set1_epi8(kRampPiece));
        }
        return out;
    }
};

void storeBlock(uint8_t *out, __m256i bytes) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes); }

// The first count (< 32) bytes of a block, straight from the register in pieces of 16,
// 8, 4, 2 and 1 (a round trip through memory would stall on the store's forwarding).
void storeTail(uint8_t *out, __m256i bytes, int32_t count) {
    __m128i part = _mm256_castsi256_si128(bytes);
    if (count & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), part);
        part = _mm256_extracti128_si256(bytes, 1);
        out += 16;
    }
    if (count & 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), part);
        part = _mm_srli_si128(part, 8);
        out += 8;
    }
    uint32_t rest = static_cast<uint32_t>(_mm_cvtsi128_si32(part));
    if (count & 4) {
        std::memcpy(out, &rest, 4);
        rest = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(part, 4)));
        out += 4;
    }
    if (count & 2) {
        const uint16_t pair = static_cast<uint16_t>(rest);
        std::memcpy(out, &pair, 2);
        rest >>= 16;
        out += 2;
    }
    if (count & 1) *out = static_cast<uint8_t>(rest);
}

// Flat spans with the stores in line. Every byte is the same, so a span of any length
// is covered by two overlapping stores of the widest piece that fits, or by whole
// vectors, the last one overlapping its predecessor: every store stays inside the span.
struct Avx2Spans {
    void span(uint8_t *out, int32_t count, uint8_t colour) const {
        const __m256i v = _mm256_set1_epi8(static_cast<char>(colour));
        if (count > 2 * kBlock) {
            // Long spans: the whole vectors between the ends are aligned, so that none
            // of them straddles two cache lines.
            storeBlock(out, v);
            const uintptr_t misalignment = reinterpret_cast<uintptr_t>(out) & (kBlock - 1);
            uint8_t *p = out + (kBlock - misalignment);
            uint8_t *const end = out + count - kBlock;
            for (; p < end; p += kBlock) _mm256_store_si256(reinterpret_cast<__m256i *>(p), v);
            storeBlock(end, v);
        } else if (count >= kBlock) {
            storeBlock(out, v);
            storeBlock(out + count - kBlock, v);
        } else if (count >= 16) {
            const __m128i h = _mm256_castsi256_si128(v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), h);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + count - 16), h);
        } else if (count >= 8) {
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
};

}  // namespace

__attribute__((flatten)) void flatFillAvx2(const Corners &corners, const PixelBuffer &buf, uint8_t colour) {
    FlatPolicy<Avx2Spans> fill{colour, {}};
    scanByRuns(corners, buf, fill);
}

void flatSpanAvx2(uint8_t *out, int32_t count, uint8_t colour) { Avx2Spans{}.span(out, count, colour); }

namespace {

// Kept out of line: the walk takes it only for spans at the buffer's very end.
template <bool OnePiece>
__attribute__((noinline)) void gouraudRun(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                const SpanColours &colours) {
    const Colourer<OnePiece> colourer(colours, x, y);
    __m256i acc = _mm256_add_epi32(splat(a), _mm256_mullo_epi32(laneNumbers(0), splat(step)));
    const __m256i s8 = splat(mul32(step, 8)), s16 = splat(mul32(step, 16)), s24 = splat(mul32(step, 24)),
                  s32 = splat(mul32(step, 32));
    for (;; count -= kBlock, out += kBlock) {
        const __m256i bytes = colourer.colour(acc, _mm256_add_epi32(acc, s8), _mm256_add_epi32(acc, s16),
                                              _mm256_add_epi32(acc, s24));
        if (count <= kBlock) {
            if (count == kBlock) storeBlock(out, bytes);
            else storeTail(out, bytes, count);
            return;
        }
        storeBlock(out, bytes);
        acc = _mm256_add_epi32(acc, s32);
    }
}

// Lane k of vector i holds pixel n = 8i + k: p = p0 + n d1 + n(n - 1)/2 d2, and a block
// on it has moved by e = 32 (d1 + n d2) + 496 d2, which itself grows by 1024 d2. Every
// term wraps in 32 bits, as the single steps do.
struct PhongLanes {
    __m256i p[4], e[4], grow;

    // The first `vectors` of the four vectors of a block, and their steps when `stepped`.
    PhongLanes(const SpanCurve &curve, int vectors, bool stepped) {
        const __m256i d1 = splat(curve.d1), d2 = splat(curve.d2);
        const __m256i blockMove = splat(add32(mul32(kBlock, curve.d1), mul32(kBlock * (kBlock - 1) / 2, curve.d2)));
        grow = splat(mul32(kBlock * kBlock, curve.d2));
        for (int i = 0; i < vectors; ++i) {
            const __m256i n = laneNumbers(i);
            // n(n - 1)/2 is exact: n < 32.
            const __m256i pairs = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_sub_epi32(n, splat(1))), 1);
            p[i] = _mm256_add_epi32(_mm256_add_epi32(splat(curve.p), _mm256_mullo_epi32(n, d1)),
                                    _mm256_mullo_epi32(pairs, d2));
            if (stepped) e[i] = _mm256_add_epi32(blockMove, _mm256_mullo_epi32(_mm256_slli_epi32(n, 5), d2));
        }
    }

    void nextBlock() {
        for (int i = 0; i < 4; ++i) {
            p[i] = _mm256_add_epi32(p[i], e[i]);
            e[i] = _mm256_add_epi32(e[i], grow);
        }
    }
};

template <bool OnePiece>
__attribute__((noinline)) void phongRun(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                                        const SpanColours &colours) {
    const Colourer<OnePiece> colourer(colours, x, y);
    PhongLanes lanes(curve, 4, true);
    for (;; count -= kBlock, out += kBlock) {
        const __m256i bytes = colourer.colour(lanes.p[0], lanes.p[1], lanes.p[2], lanes.p[3]);
        if (count <= kBlock) {
            if (count == kBlock) storeBlock(out, bytes);
            else storeTail(out, bytes, count);
            return;
        }
        storeBlock(out, bytes);
        lanes.nextBlock();
    }
}

// The first count (at most 16, or at most 32) bytes of `bytes` over the buffer's own,
// the rest put back as they were read: the buffer reaches that far past the span.
void blendHalf(uint8_t *out, __m128i bytes, int32_t count) {
    const __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count)),
                                        _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __m128i *const at = reinterpret_cast<__m128i *>(out);
    _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), bytes, keep));
}

void blendBlock(uint8_t *out, __m256i bytes, int32_t count) {
    const __m256i keep = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(static_cast<char>(count)),
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                         26, 27, 28, 29, 30, 31));
    __m256i *const at = reinterpret_cast<__m256i *>(out);
    _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), bytes, keep));
}

// A span with the host's buffer reaching a block past its last pixel. Its last
// block is stored whole, the bytes past the span put back as they were read: no
// partial stores, and only bytes of the buffer are touched. Spans of up to 16 pixels,
// most of a finely cut model's, are coloured in one half block.
template <bool OnePiece>
void gouraudRunRoomy(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y,
                     const SpanColours &colours) {
    const Colourer<OnePiece> colourer(colours, x, y);
    __m256i acc = _mm256_add_epi32(splat(a), _mm256_mullo_epi32(laneNumbers(0), splat(step)));
    const __m256i s8 = splat(mul32(step, 8));
    if (count <= kBlock / 2) {
        blendHalf(out, colourer.colourHalf(acc, _mm256_add_epi32(acc, s8)), count);
        return;
    }
    const __m256i s16 = splat(mul32(step, 16)), s24 = splat(mul32(step, 24)), s32 = splat(mul32(step, 32));
    for (;; count -= kBlock, out += kBlock) {
        const __m256i bytes = colourer.colour(acc, _mm256_add_epi32(acc, s8), _mm256_add_epi32(acc, s16),
                                              _mm256_add_epi32(acc, s24));
        if (count <= kBlock) {
            blendBlock(out, bytes, count);
            return;
        }
        storeBlock(out, bytes);
        acc = _mm256_add_epi32(acc, s32);
    }
}

// The Phong span with room past it, as gouraudRunRoomy: a short span in one half block.
template <bool OnePiece>
void phongRunRoomy(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y,
                   const SpanColours &colours) {
    const Colourer<OnePiece> colourer(colours, x, y);
    if (count <= kBlock / 2) {
        const PhongLanes lanes(curve, 2, false);
        blendHalf(out, colourer.colourHalf(lanes.p[0], lanes.p[1]), count);
        return;
    }
    PhongLanes lanes(curve, 4, true);
    for (;; count -= kBlock, out += kBlock) {
        const __m256i bytes = colourer.colour(lanes.p[0], lanes.p[1], lanes.p[2], lanes.p[3]);
        if (count <= kBlock) {
            blendBlock(out, bytes, count);
            return;
        }
        storeBlock(out, bytes);
        lanes.nextBlock();
    }
}

template <bool OnePiece>
struct Avx2PhongSpans {
    const SpanColours *colours;
    const uint8_t *end;  // one past the host's last byte

    void span(uint8_t *out, int32_t count, const SpanCurve &curve, int32_t x, int32_t y) const {
        if (end - out >= int64_t{count} + (kBlock - 1)) phongRunRoomy<OnePiece>(out, count, curve, x, y, *colours);
        else phongRun<OnePiece>(out, count, curve, x, y, *colours);
    }
};

template <bool OnePiece>
__attribute__((flatten)) void phongFillRuns(const Corners &corners, const PixelBuffer &buf,
                                            const PhongShading &shading, const SpanColours &colours) {
    PhongPolicy<Avx2PhongSpans<OnePiece>> fill{&shading, true, {&colours, buf.bits + buf.sizeBytes()}};
    scanByRuns(corners, buf, fill);
}

// Gouraud spans with the kernel in line; a span whose last block would reach past the
// end of the buffer takes the kernel with the piecewise tail.
template <bool OnePiece>
struct Avx2GouraudSpans {
    const SpanColours *colours;
    const uint8_t *end;  // one past the host's last byte

    void span(uint8_t *out, int32_t count, int32_t a, int32_t step, int32_t x, int32_t y) const {
        if (end - out >= int64_t{count} + (kBlock - 1)) gouraudRunRoomy<OnePiece>(out, count, a, step, x, y, *colours);
        else gouraudRun<OnePiece>(out, count, a, step, x, y, *colours);
    }
};

template <bool OnePiece>
__attribute__((flatten)) void gouraudFillRuns(const Corners &corners, const PixelBuffer &buf,
                                              const int32_t *intensity, const SpanColours &colours) {
    GouraudPolicy<Avx2GouraudSpans<OnePiece>> fill{{}, {&colours, buf.bits + buf.sizeBytes()}};
    std::copy(intensity, intensity + kMaxCorners, fill.intensity);
    scanByRuns(corners, buf, fill);
}

}  // namespace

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
