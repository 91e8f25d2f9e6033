// processor.h: what the processor offers beyond SSE2 for the wider vector paths, and
// whether the operating system saves the registers they use. Asked once by each
// subsystem that chooses a path at run time.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#include <cpuid.h>
#endif

namespace voxira {

struct WideUnits {
    bool avx2 = false, avx512 = false;
};

inline WideUnits processorUnits() {
    WideUnits units;
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return units;
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return units;
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6u) != 6u) return units;  // SSE and AVX register state both enabled
    if (__get_cpuid_max(0, nullptr) < 7) return units;
    __cpuid_count(7, 0, a, b, c, d);
    units.avx2 = (b & bit_AVX2) != 0;
    // AVX-512 also needs the mask registers and both halves of the 32 wide registers saved.
    constexpr unsigned kAvx512State = 0xe0u;
    units.avx512 = units.avx2 && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 &&
                   (low & kAvx512State) == kAvx512State;
#endif
    return units;
}

}  // namespace voxira
