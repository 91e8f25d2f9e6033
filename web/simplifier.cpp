// simplifier.cpp: the simplifier's entry points as preparation calls them. The careful
// pass goes to the page's script, which runs the library's own WebAssembly (the version
// the native program links, proved to give the same triangles); the rough pass goes to
// the later version that builds it for the page (proved the same on preparation's calls).
// Where either is missing, every triangle is kept and the failure noted, so the page
// refuses the model rather than draw another frame.
#include "web/simplifier.h"

#include <emscripten.h>
#include <meshoptimizer.h>

#include <cstring>

namespace {
bool failed = false;
}  // namespace

namespace voxira::web {

bool simplifierFailed() { return failed; }
void resetSimplifierFailed() { failed = false; }

}  // namespace voxira::web

namespace {

// The script's simplifier (Module.simplifyTriangles): the number of corners written to
// `destination`, or -1 when the page has none.
EM_JS(int, simplifyInScript,
      (unsigned int *destination, const unsigned int *indices, size_t indexCount, const float *positions,
       size_t vertexCount, size_t stride, size_t targetCount, float targetError, unsigned int options,
       float *resultError), {
          const simplify = Module['simplifyTriangles'];
          return simplify ? simplify(HEAPU8, destination, indices, indexCount, positions, vertexCount, stride,
                                     targetCount, targetError, options, resultError)
                          : -1;
      });

// The script's clustering (Module.clusterTriangles), likewise.
EM_JS(int, clusterInScript,
      (unsigned int *destination, const unsigned int *indices, size_t indexCount, const float *positions,
       size_t vertexCount, size_t stride, size_t targetCount, float targetError, float *resultError), {
          const cluster = Module['clusterTriangles'];
          return cluster ? cluster(HEAPU8, destination, indices, indexCount, positions, vertexCount, stride,
                                   targetCount, targetError, resultError)
                         : -1;
      });

size_t keepEverything(unsigned int *destination, const unsigned int *indices, size_t indexCount) {
    failed = true;
    std::memcpy(destination, indices, indexCount * sizeof *indices);
    return indexCount;
}

}  // namespace

size_t meshopt_simplify(unsigned int *destination, const unsigned int *indices, size_t index_count,
                        const float *vertex_positions, size_t vertex_count, size_t vertex_positions_stride,
                        size_t target_index_count, float target_error, unsigned int options, float *result_error) {
    const int kept = simplifyInScript(destination, indices, index_count, vertex_positions, vertex_count,
                                      vertex_positions_stride, target_index_count, target_error, options, result_error);
    return kept < 0 ? keepEverything(destination, indices, index_count) : static_cast<size_t>(kept);
}

size_t meshopt_simplifySloppy(unsigned int *destination, const unsigned int *indices, size_t index_count,
                              const float *vertex_positions, size_t vertex_count, size_t vertex_positions_stride,
                              size_t target_index_count, float target_error, float *result_error) {
    const int kept = clusterInScript(destination, indices, index_count, vertex_positions, vertex_count,
                                     vertex_positions_stride, target_index_count, target_error, result_error);
    return kept < 0 ? keepEverything(destination, indices, index_count) : static_cast<size_t>(kept);
}
