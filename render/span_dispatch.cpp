// span_dispatch.cpp: which span path the fills take, asked of the processor once.
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "render/span_kernels.h"

namespace voxira {
namespace {

// 0 until the first fill asks; then the chosen path plus one. Constant-initialised, so
// loading the library runs no code, and a relaxed atomic, so two threads asking at
// once both store the same answer.
std::atomic<int32_t> chosenPath{0};

// What the processor offers beyond SSE2, and whether the operating system saves the
// registers the wider paths use.
struct WideUnits {
    bool avx2 = false, avx512 = false;
};

WideUnits processorUnits() {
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

bool processorRunsAvx2() { return processorUnits().avx2; }
bool processorRunsAvx512() { return processorUnits().avx512; }

SpanIsa widestPath() {
#if defined(__SSE2__)
    const WideUnits units = processorUnits();
    return units.avx512 ? SpanIsa::Avx512 : units.avx2 ? SpanIsa::Avx2 : SpanIsa::Sse2;
#else
    return SpanIsa::Plain;
#endif
}

}  // namespace

SpanIsa spanIsa() {
    int32_t path = chosenPath.load(std::memory_order_relaxed);
    if (path == 0) {
        path = static_cast<int32_t>(widestPath()) + 1;
        chosenPath.store(path, std::memory_order_relaxed);
    }
    return static_cast<SpanIsa>(path - 1);
}

bool spanIsaRuns(SpanIsa isa) {
    switch (isa) {
    case SpanIsa::Plain: return true;
#if defined(__SSE2__)
    case SpanIsa::Sse2: return true;
    case SpanIsa::Avx2: return processorRunsAvx2();
    case SpanIsa::Avx512: return processorRunsAvx512();
#endif
    default: return false;
    }
}

bool useSpanIsa(SpanIsa isa) {
    if (!spanIsaRuns(isa)) return false;
    chosenPath.store(static_cast<int32_t>(isa) + 1, std::memory_order_relaxed);
    return true;
}

}  // namespace voxira
