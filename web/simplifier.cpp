// simplifier.cpp: the simplifier's entry points as preparation calls them, keeping every
// triangle: a model that needs simplifying then fails to fit, and the page says why.
// The simplifier's WebAssembly build on npm is not the version the native program
// links, so its results would not be the native frame's.
#include "web/simplifier.h"

#include <meshoptimizer.h>

#include <cstring>

namespace voxira::web {
namespace {
bool asked = false;
}  // namespace

bool simplifierAsked() { return asked; }
void resetSimplifierAsked() { asked = false; }
void noteSimplifierAsked() { asked = true; }

}  // namespace voxira::web

namespace {

size_t keepEverything(unsigned int *destination, const unsigned int *indices, size_t indexCount) {
    voxira::web::noteSimplifierAsked();
    std::memcpy(destination, indices, indexCount * sizeof *indices);
    return indexCount;
}

}  // namespace

size_t meshopt_simplify(unsigned int *destination, const unsigned int *indices, size_t index_count, const float *,
                        size_t, size_t, size_t, float, unsigned int, float *) {
    return keepEverything(destination, indices, index_count);
}

size_t meshopt_simplifySloppy(unsigned int *destination, const unsigned int *indices, size_t index_count,
                              const float *, size_t, size_t, size_t, float, float *) {
    return keepEverything(destination, indices, index_count);
}
