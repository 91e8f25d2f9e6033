// fixed.h: the fixed-point and rounding rules shared by every stage, each defined once.
//
// Stored results wrap to their field's width and products keep their low 32 bits,
// exactly as the 16-bit machine did. Wrapping is done on unsigned values, so none
// of these helpers has undefined behaviour, whatever the input.
#pragma once

#include <cmath>
#include <cstdint>

namespace voxira {

// 1024 stands for 1.0 in directions, trigonometric values and matrix entries.
inline constexpr int kFixedShift = 10;
inline constexpr int32_t kFixedOne = int32_t{1} << kFixedShift;

// The low 16 bits of a value, read as int16: the wrap of every stored int16 result.
constexpr int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Sum and difference of two int16 values formed in 16 bits (they wrap).
constexpr int16_t add16(int32_t a, int32_t b) { return wrap16(static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b))); }
constexpr int16_t sub16(int32_t a, int32_t b) { return wrap16(static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b))); }

// 32-bit sum, difference and product keeping the low 32 bits.
constexpr int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
constexpr int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
constexpr int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
constexpr int32_t neg32(int32_t a) { return sub32(0, a); }

// Shift left in 32 bits, keeping the low 32 bits (never undefined for negatives).
constexpr int32_t shl32(int32_t v, int n) { return static_cast<int32_t>(static_cast<uint32_t>(v) << n); }

// Arithmetic shift right: rounds toward minus infinity (-1 stays -1, -1023 gives -1).
constexpr int32_t shr(int32_t v, int n) { return v >> n; }

// The rescale of a fixed-point product: shift right by 10, toward minus infinity.
constexpr int32_t fixedRescale(int32_t v) { return shr(v, kFixedShift); }

// Signed 32-bit division truncating toward zero. The one overflowing quotient,
// INT32_MIN / -1, wraps to INT32_MIN as two's complement would. The divisor must
// not be zero; callers that can meet one decide what it means before calling.
constexpr int32_t div32(int32_t a, int32_t b) {
    if (b == -1) return neg32(a);
    return a / b;
}

// A floating-point value truncated toward zero through a wide integer, keeping the
// low 32 bits: a result beyond the 32-bit range wraps instead of trapping. NaN and
// infinities give 0, as the hardware's indefinite integer's low bits do. Taken in the
// value's own precision (double or long double), so a value just below a whole
// number is never rounded up to it on the way.
template <typename Real>
inline uint32_t truncLow32(Real v) {
    if (!std::isfinite(v)) return 0;
    const Real t = std::trunc(v);
    if (std::fabs(t) < Real(9.0e18)) return static_cast<uint32_t>(static_cast<int64_t>(t));
    Real m = std::fmod(t, Real(4294967296.0));  // exact: values this large are whole
    if (m < 0) m += Real(4294967296.0);
    return static_cast<uint32_t>(m);
}

// Truncation toward zero to int32, keeping the low 32 bits of the wide integer.
template <typename Real>
inline int32_t truncToInt32(Real v) { return static_cast<int32_t>(truncLow32(v)); }

// Truncation toward zero to int16, keeping the low 16 bits.
inline int16_t truncToInt16(double v) { return wrap16(truncToInt32(v)); }

// Rounding half away from zero: add 0.5 to a positive value and subtract 0.5 from
// any other, then truncate (2.5 gives 3, -2.5 gives -3). The half is added in
// double precision, so the sum itself is exact for any single-precision input.
inline int32_t roundHalfAwayFromZero(double v) { return truncToInt32(v > 0 ? v + 0.5 : v - 0.5); }

// Adding 0.5 and truncating: halves go upward only for non-negative values
// (-2.5 + 0.5 = -2.0, so -2.5 gives -2, not -3).
inline int32_t roundAddHalf(double v) { return truncToInt32(v + 0.5); }

// A value held in single precision at this point (rounded to nearest).
inline float toSingle(double v) { return static_cast<float>(v); }

}  // namespace voxira
