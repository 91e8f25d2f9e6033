// shade.h: the palette and lighting rules of the painters: band base, ordered dither,
// the colour of one shaded pixel, a Gouraud vertex's light, a Phong normal's table entry
// and the Phong span's curve.
#pragma once

#include <cmath>
#include <cstdint>

#include "render/scan.h"
#include "scene/extended.h"
#include "scene/fixed.h"

namespace voxira {

// 4 x 4 ordered-dither thresholds, one per sixteenth of a shade step.
inline constexpr int16_t DitherMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Threshold of pixel (x, y): matrix row x & 3, column y & 3 (x and y are not negative).
constexpr int32_t ditherThreshold(int32_t x, int32_t y) { return DitherMatrix[4 * (x & 3) + (y & 3)]; }

// First palette index of the band that holds `colour`, all in 16 bits, the division
// truncating toward zero. A band length of 0 names no band: bandFirst is returned so
// that the rule stays defined; the smooth fills paint nothing in that case.
constexpr int16_t bandBase(int16_t colour, int16_t bandFirst, int16_t bandLength) {
    if (bandLength == 0) return bandFirst;
    const int16_t band = wrap16(div32(sub16(colour, bandFirst), bandLength));
    return add16(bandFirst, mul32(bandLength, band));
}

// A 32-bit intensity: bits 24 and up are the shade step, bits 20 to 23 the sixteenth
// of a step that the dither compares with its threshold, the rest keep the
// interpolation exact.
inline constexpr int kFractionShift = 20;
inline constexpr int kDitherBits = 4;
inline constexpr int32_t kDitherMask = (int32_t{1} << kDitherBits) - 1;

// The colours a polygon's band offers: the host's shade offsets and the band base.
struct ShadeRamp {
    const int16_t *shades;
    int32_t top;   // highest shade step the table holds (bandLength - 1)
    uint8_t base;  // low byte of the band base
};

// Palette byte of intensity a at pixel (x, y). The step is floor((v - t) / 16) for the
// fraction v = a >> 20 and the pixel's threshold t, never below 0. A step past the
// band's top shows the top step, since the host's table has no entries beyond it.
// Lighting outside the host's limits gets there (a vertex facing away from the light
// and deeper than the cue depth), and so does lighting inside them: in a band longer
// than 64 the difference of a lit and an unlit vertex's intensities wraps in 32 bits,
// and the interpolation with it.
inline uint8_t pixelColour(int32_t a, int32_t x, int32_t y, const ShadeRamp &ramp) {
    const int32_t v = shr(a, kFractionShift);
    int32_t s = shr(v, kDitherBits);
    if (ditherThreshold(x, y) > (v & kDitherMask)) --s;
    s = s < 0 ? 0 : (s > ramp.top ? ramp.top : s);
    return static_cast<uint8_t>(static_cast<uint8_t>(ramp.shades[s]) + ramp.base);
}

// Gouraud intensity of a vertex with normal n and depth z under light l:
// ((d * k) div (cueDepth + viewRight)) * (cueDepth - z) with d the dot product (negated
// when the polygon's normals are reversed) and k = 16 * (bandLength - 1) in 16 bits.
// Every step wraps in 32 bits. `cueSpan` = cueDepth + viewRight must not be 0.
constexpr int32_t vertexIntensity(int32_t nx, int32_t ny, int32_t nz, int32_t lx, int32_t ly,
                                  int32_t lz, bool reversed, int16_t bandLength, int32_t cueDepth,
                                  int32_t cueSpan, int32_t z) {
    int32_t d = add32(add32(mul32(nx, lx), mul32(ny, ly)), mul32(nz, lz));
    if (reversed) d = neg32(d);
    const int16_t k = wrap16(mul32(bandLength - 1, 1 << kDitherBits));
    return mul32(div32(mul32(d, k), cueSpan), sub32(cueDepth, z));
}

// The IntensityTable has an entry per cosine step of 2/1024, 1025 in all: 0 is light
// from straight behind, 1024 light head-on.
inline constexpr int32_t kIntensityLast = kFixedOne;

// Table index of r = 1024 cos(theta): ((low 16 bits of r) + 1024) >> 1 in 16 bits. An r
// beyond +-1024 (a light longer than unit length) would index outside the table: it
// is held to the nearest end.
constexpr int32_t intensityIndex(int32_t r) {
    const int32_t i = shr(add16(wrap16(r), kFixedOne), 1);
    return i < 0 ? 0 : (i > kIntensityLast ? kIntensityLast : i);
}

// A normal of the Phong fill: 32 bits per component, 2^20 for unit length.
using Normal = int32_t[3];

// Index into the IntensityTable for normal n under light l: r = 1024 cos(theta) from
// the dot product over the normal's length, the sums held in extended precision
// (scene/extended.h, the same on every machine), the squared length rounded to double
// for the square root, the quotient truncated toward zero. A normal of zero length has
// no direction; it is given r = 0, light along the surface, instead of the undefined 0 / 0.
// The arithmetic is a parameter so that tests can hold the definitions side by side.
template <class Real = Extended>
inline int32_t phongTableIndex(const Normal n, const Real l[3]) {
    const Real x = n[0], y = n[1], z = n[2];
    const Real dot = x * l[0] + y * l[1] + z * l[2];
    const double lengthSquared = static_cast<double>(x * x + y * y + z * z);
    int32_t r = 0;
    if (lengthSquared > 0) {
        // |dot| / length never exceeds the light's length, so the 64-bit truncation holds it.
        const Real q = dot / static_cast<Real>(std::sqrt(lengthSquared));
        r = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(q)));
    }
    return intensityIndex(r);
}

// How close to a whole number the double-precision quotient must come before its
// truncation could differ from the extended one's (see phongTableIndexQuick).
inline constexpr double kQuotientMargin = 0x1p-36;

// The same index by a quicker road, with the same result for every normal and light.
// The dot product (below 2^48) and the squared length (below 2^64) are exact in 64-bit
// integers, as they are in extended precision, and the square root is the same double.
// Only the quotient differs: double precision is off by at most 2^-37 here (|r| stays
// below 2^16), so its truncation is the extended one's unless the quotient lies that
// close to a whole number k. Then an exact test settles the common case, a quotient of
// exactly k (a normal along an axis, a light along the normal), and anything else is
// left to the extended-precision rule.
inline int32_t phongTableIndexQuick(const Normal n, const int32_t l[3], const Extended lExtended[3]) {
    const int64_t dot = int64_t{n[0]} * l[0] + int64_t{n[1]} * l[1] + int64_t{n[2]} * l[2];
    const uint64_t lengthSquared = static_cast<uint64_t>(int64_t{n[0]} * n[0]) +
                                   static_cast<uint64_t>(int64_t{n[1]} * n[1]) +
                                   static_cast<uint64_t>(int64_t{n[2]} * n[2]);
    if (lengthSquared == 0) return intensityIndex(0);
    const double length = std::sqrt(static_cast<double>(lengthSquared));
    const double q = static_cast<double>(dot) / length;
    const int64_t whole = static_cast<int64_t>(q);
    const double fraction = std::fabs(q - static_cast<double>(whole));
    if (fraction > kQuotientMargin && fraction < 1 - kQuotientMargin) return intensityIndex(static_cast<int32_t>(whole));
    // length = m 2^(e - 53) exactly, so dot = k length exactly when dot 2^(53 - e) = k m;
    // length is at least 1, so 53 - e lies in 20..52 and both sides fit in 128 bits.
    const int64_t k = static_cast<int64_t>(std::round(q));
    int e = 0;
    const int64_t m = static_cast<int64_t>(std::ldexp(std::frexp(length, &e), 53));
    if ((static_cast<__int128>(dot) << (53 - e)) == static_cast<__int128>(k) * m)
        return intensityIndex(static_cast<int32_t>(k));
    return phongTableIndex(n, lExtended);
}

// The span's quadratic, stepped by forward differences: p(t) = TL + B t + A t^2 through
// TL at t = 0, TM at len / 2 and TR at len, up to the truncations of its four divisions
// (each by the span's reciprocal, which truncates exactly as the division does).
struct SpanCurve {
    int32_t p, d1, d2;

    SpanCurve(int32_t tl, int32_t tm, int32_t tr, int32_t len) {
        const int32_t a1 = divideBySpan(add32(tl, tr), len), a2 = divideBySpan(tl, len),
                      a3 = divideBySpan(tm, len);
        const int32_t b = sub32(sub32(mul32(4, a3), a1), mul32(2, a2));
        const int32_t a = divideBySpan(mul32(2, sub32(a1, mul32(2, a3))), len);
        p = tl;
        d1 = add32(a, b);
        d2 = mul32(2, a);
    }
    // A curve already taken (the fast paths take a queue's together).
    constexpr SpanCurve(int32_t first, int32_t step, int32_t stepOfStep) : p(first), d1(step), d2(stepOfStep) {}

    // Moves on k pixels at once (every term wraps in 32 bits, as k single steps would).
    void advance(int32_t k) {
        const int64_t pairs = int64_t{k} * (k - 1) / 2;
        p = add32(add32(p, mul32(k, d1)), mul32(static_cast<int32_t>(static_cast<uint32_t>(pairs)), d2));
        d1 = add32(d1, mul32(k, d2));
    }
};

}  // namespace voxira
