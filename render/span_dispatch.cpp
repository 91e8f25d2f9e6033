// span_dispatch.cpp: which span path the fills take, asked of the processor once.
#include <atomic>

#include "render/span_kernels.h"
#include "scene/processor.h"

namespace voxira {
namespace {

// 0 until the first fill asks; then the chosen path plus one. Constant-initialised, so
// loading the library runs no code, and a relaxed atomic, so two threads asking at
// once both store the same answer.
std::atomic<int32_t> chosenPath{0};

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
