// extended.h: extended-precision arithmetic with one definition on every machine, for
// the steps the libraries take in it (the ordering's crossings and plane depths, the
// Phong light's quotient): binary values with a 64-bit significand, every operation rounded to
// nearest with ties to even, as the x87 format computes with its precision set to
// extended. WebAssembly and most other targets have no such format in hardware (their
// long double has a 113-bit or a 53-bit significand), and a quotient rounded to a
// different width can round to a different single-precision value afterwards.
#pragma once

#include <bit>  // countl_zero
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace voxira {

__extension__ typedef unsigned __int128 Wide;

// (-1)^negative * significand * 2^exponent, the significand's top bit set (or 0 for
// zero). Only what the ordering needs: finite values far from the format's exponent
// limits, no infinities and no NaN; a divisor of zero is the caller's to rule out.
class SoftExtended {
public:
    constexpr SoftExtended() = default;
    constexpr SoftExtended(int32_t v) : SoftExtended(int64_t{v}) {}
    constexpr SoftExtended(int64_t v) : negative_(v < 0) {
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        if (magnitude == 0) return;
        const int shift = std::countl_zero(magnitude);
        significand_ = magnitude << shift;
        exponent_ = -shift;
    }
    // Exactly, as the hardware widens a single-precision value.
    constexpr SoftExtended(float v) {
        const uint32_t bits = __builtin_bit_cast(uint32_t, v);
        const uint32_t fraction = bits & 0x7fffffu;
        const int32_t biased = static_cast<int32_t>((bits >> 23) & 0xffu);
        negative_ = (bits >> 31) != 0;
        const uint64_t magnitude = biased == 0 ? fraction : (fraction | 0x800000u);
        if (magnitude == 0) return;
        const int shift = std::countl_zero(magnitude);
        significand_ = magnitude << shift;
        exponent_ = (biased == 0 ? -149 : biased - 150) - shift;
    }

    // Exactly, as the hardware widens a double (finite values only).
    SoftExtended(double v) : negative_(std::signbit(v)) {
        if (v == 0) return;
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(v), &exponent);  // in [0.5, 1)
        significand_ = static_cast<uint64_t>(std::ldexp(fraction, 64));
        exponent_ = exponent - 64;
    }

    // Rounded to nearest single or double precision, ties to even (subnormals included).
    explicit operator float() const { return narrowed<float>(); }
    explicit operator double() const { return narrowed<double>(); }

    // Truncated toward zero. A value beyond the 64-bit range gives the most negative
    // value, the hardware's indefinite integer.
    explicit operator int64_t() const {
        if (significand_ == 0 || exponent_ <= -64) return 0;
        if (exponent_ >= 0) return std::numeric_limits<int64_t>::min();  // 2^63 or more
        const uint64_t magnitude = significand_ >> -exponent_;
        return negative_ ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    }

    constexpr bool isZero() const { return significand_ == 0; }

    friend SoftExtended operator-(SoftExtended v) {
        v.negative_ = !v.negative_;
        return v;
    }

    friend SoftExtended operator+(SoftExtended a, SoftExtended b) {
        if (b.significand_ == 0) return a;
        if (a.significand_ == 0) return b;
        if (a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_))
            std::swap(a, b);  // now |a| >= |b|
        // Both aligned to the larger's exponent with 62 bits below it; what falls off the
        // smaller one is kept as a sticky bit.
        const int64_t apart = int64_t{a.exponent_} - b.exponent_;
        const Wide big = Wide{a.significand_} << kGuard;
        Wide small = Wide{b.significand_} << kGuard;
        bool sticky = false;
        if (apart >= 126) {
            small = 0;
            sticky = true;
        } else if (apart > 0) {
            sticky = (small & ((Wide{1} << apart) - 1)) != 0;
            small >>= apart;
        }
        const int32_t exponent = a.exponent_ - kGuard;
        if (a.negative_ == b.negative_) return rounded(a.negative_, big + small, exponent, sticky);
        if (big == small && !sticky) return SoftExtended{};  // an exact zero is positive
        // Dropped bits of the subtrahend put the exact difference strictly between
        // big - small - 1 and big - small.
        return rounded(a.negative_, big - small - (sticky ? 1 : 0), exponent, sticky);
    }

    friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }

    friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
        if (a.significand_ == 0 || b.significand_ == 0) return SoftExtended{};
        return rounded(a.negative_ != b.negative_, Wide{a.significand_} * b.significand_,
                       a.exponent_ + b.exponent_, false);
    }

    // b must not be zero.
    friend SoftExtended operator/(SoftExtended a, SoftExtended b) {
        if (a.significand_ == 0) return SoftExtended{};
        // 64 quotient bits or more from the first division (both significands have
        // their top bit set), 8 more from the remainder, and whatever is left sticky.
        const Wide numerator = Wide{a.significand_} << 64;
        const Wide head = numerator / b.significand_;
        const Wide rest = (numerator % b.significand_) << 8;
        const Wide tail = rest / b.significand_;
        const bool sticky = rest % b.significand_ != 0;
        return rounded(a.negative_ != b.negative_, (head << 8) | tail,
                       a.exponent_ - b.exponent_ - 72, sticky);
    }

private:
    static constexpr int kBits = 64;

    template <class Real>
    Real narrowed() const {
        if (significand_ == 0) return negative_ ? -Real(0) : Real(0);
        constexpr int kDigits = std::numeric_limits<Real>::digits;
        constexpr int kLeastExponent = std::numeric_limits<Real>::min_exponent - kDigits;  // of the least subnormal
        // Keep the format's digits, or fewer where the last one would fall below the
        // least subnormal.
        const int32_t top = exponent_ + 63;
        int32_t drop = top >= std::numeric_limits<Real>::min_exponent - 1 ? kBits - kDigits : kLeastExponent - exponent_;
        if (drop > kBits + 2) drop = kBits + 2;  // below half the least subnormal: rounds to zero
        const Wide kept = roundedDropping(significand_, drop, false);
        const Real magnitude = std::ldexp(static_cast<Real>(kept), exponent_ + drop);
        return negative_ ? -magnitude : magnitude;
    }
    static constexpr int kGuard = 62;

    static constexpr int bitWidth(Wide v) {
        const auto high = static_cast<uint64_t>(v >> 64);
        return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<uint64_t>(v));
    }

    // magnitude >> drop, rounded to nearest with ties to even; `sticky` stands for a
    // non-zero fraction below the magnitude's last bit.
    static constexpr Wide roundedDropping(Wide magnitude, int drop, bool sticky) {
        if (drop <= 0) return magnitude << -drop;
        if (drop >= 128) return 0;  // callers keep the magnitude below half the result's unit
        const Wide kept = magnitude >> drop;
        const Wide rest = magnitude & ((Wide{1} << drop) - 1);
        const Wide half = Wide{1} << (drop - 1);
        const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
        return kept + (up ? 1 : 0);
    }

    // The exact value (magnitude, plus a fraction of its last unit when sticky) times
    // 2^exponent, rounded to 64 significant bits. Callers hand over more than 64 bits
    // whenever `sticky` is set, so the rounding position lies above the sticky bit.
    static constexpr SoftExtended rounded(bool negative, Wide magnitude, int32_t exponent, bool sticky) {
        SoftExtended r;
        if (magnitude == 0) return r;
        const int drop = bitWidth(magnitude) - kBits;
        Wide kept = roundedDropping(magnitude, drop, sticky);
        exponent += drop;
        if ((kept >> kBits) != 0) {  // rounded up to the next power of two
            kept >>= 1;
            ++exponent;
        }
        r.significand_ = static_cast<uint64_t>(kept);
        r.exponent_ = exponent;
        r.negative_ = negative;
        return r;
    }

    uint64_t significand_ = 0;
    int32_t exponent_ = 0;
    bool negative_ = false;
};

// The hardware's own extended format where it is the one above (x87), otherwise the
// software definition. VOXIRA_PORTABLE_EXTENDED chooses the software one everywhere,
// so tests can run it on the machine that has both.
#if LDBL_MANT_DIG == 64 && !defined(VOXIRA_PORTABLE_EXTENDED)
using Extended = long double;
#else
using Extended = SoftExtended;
#endif

}  // namespace voxira
