// frame_models.h: the models the whole-frame benchmarks and the peer comparison draw
// (spheres of a chosen number of triangles, the built-in scene, a real model file), and
// where their frames' large buffers come from.
#pragma once

#include "host/default_scene.h"
#include "host/mesh.h"
#include "host/model_load.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <malloc.h>

namespace voxira::bench {

// Large buffers (the bitmap, the window surface, the frame's copy of it) come straight
// from the system, page-aligned, as in the host's own process, where they are among its
// first large allocations. Otherwise the allocator raises its threshold once the first
// session's buffers are freed and serves later sessions from its heap, where copying
// the window into the frame costs several times as much; the figures would then depend
// on which benchmarks ran before.
inline void keepLargeBuffersMapped() {
    static const bool once = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)once;
}

// A scanned figure of a few thousand faces, from the importer's sample models.
inline constexpr const char *kRealModel = "/usr/share/assimp/models/PLY/Wuson.ply";

// A smooth unit sphere made of triangles only, so that every renderer draws exactly
// the same faces. A sphere of `slices` around and `stacks` from pole to pole has
// 2 * slices * (stacks - 1) triangles; stacks are chosen so that the faces are about
// as tall as they are wide, then slices so that the count comes closest to `triangles`.
inline host::SourceMesh sphereMesh(int triangles) {
    constexpr double kPi = 3.14159265358979323846;
    const int stacks = std::max(3, static_cast<int>(std::lround((1 + std::sqrt(1.0 + triangles)) / 2)));
    const int slices = std::max(3, static_cast<int>(std::lround(triangles / (2.0 * (stacks - 1)))));

    host::SourceMesh mesh;
    mesh.name = "sphere";
    mesh.materials = {{"sphere", {90, 150, 230}}};
    mesh.hasMaterialColours = true;
    auto vertex = [&](host::Vec3 p) {
        mesh.positions.push_back(p);
        mesh.normals.push_back(p);
        return static_cast<std::uint32_t>(mesh.positions.size() - 1);
    };
    const std::uint32_t bottom = vertex({0, -1, 0});
    for (int s = 1; s < stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = kPi * s / stacks - kPi / 2, theta = 2 * kPi * k / slices;
            vertex({std::cos(phi) * std::cos(theta), std::sin(phi), -std::cos(phi) * std::sin(theta)});
        }
    const std::uint32_t top = vertex({0, 1, 0});
    auto at = [&](int s, int k) { return static_cast<std::uint32_t>(1 + (s - 1) * slices + k % slices); };
    // Counter-clockwise seen from outside, the file convention.
    auto face = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { mesh.addFace({a, b, c}); };
    for (int k = 0; k < slices; ++k) {
        face(bottom, at(1, k + 1), at(1, k));
        face(top, at(stacks - 1, k), at(stacks - 1, k + 1));
        for (int s = 1; s + 1 < stacks; ++s) {
            face(at(s, k), at(s, k + 1), at(s + 1, k + 1));
            face(at(s, k), at(s + 1, k + 1), at(s + 1, k));
        }
    }
    return mesh;
}

}  // namespace voxira::bench
