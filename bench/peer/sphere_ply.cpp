// sphere_ply.cpp: writes a binary PLY sphere of about N triangles, for measuring whole
// runs of the program on large models without keeping such files in the repository.
//
//     sphere_ply TRIANGLES OUT.ply
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds a unit sphere in memory as a flat coordinate list and a triangle index list, then writes
// both out behind a PLY header. The indices rely on the vertex order: south pole first, then the
// rings from bottom to top, north pole last. Bad arguments end with status 2, a file that can't be
// opened or closed with 1.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sphere_ply TRIANGLES OUT.ply\n");
        return 2;
    }
    const long want = std::strtol(argv[1], nullptr, 10);
    // Text that isn't a number parses as 0 and is refused here too.
    if (want < 8 || want > 50000000) {
        std::fprintf(stderr, "sphere_ply: TRIANGLES must be 8 to 50000000\n");
        return 2;
    }
    // slices = 2 * stacks; triangles = 2 * slices * (stacks - 1).
    const int stacks = std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(want) / 4.0))));
    // For 1000 wanted, sqrt(250) rounds to 16 stacks, so 32 slices and 2 * 32 * 15 = 960
    // triangles. For 8 the root rounds to 1, and the minimum of 2 stacks gives exactly 8.
    const int slices = 2 * stacks;
    std::vector<float> xyz;
    xyz.insert(xyz.end(), {0.f, -1.f, 0.f});
    for (int s = 1; s < stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            const double phi = M_PI * s / stacks - M_PI / 2, th = 2 * M_PI * k / slices;
            xyz.insert(xyz.end(), {static_cast<float>(std::cos(phi) * std::cos(th)), static_cast<float>(std::sin(phi)),
                                   static_cast<float>(std::cos(phi) * std::sin(th))});
        }
    xyz.insert(xyz.end(), {0.f, 1.f, 0.f});
    // The 1 skips the south pole, and the modulo closes the ring: with 4 slices, ring(2, 4) is 5,
    // the same vertex as ring(2, 0).
    const auto ring = [&](int s, int k) { return static_cast<std::int32_t>(1 + (s - 1) * slices + k % slices); };
    const std::int32_t top = static_cast<std::int32_t>(xyz.size() / 3 - 1);
    std::vector<std::int32_t> tri;
    for (int k = 0; k < slices; ++k) tri.insert(tri.end(), {0, ring(1, k), ring(1, k + 1)});
    // With 2 stacks there is a single ring, so this loop adds nothing and the two caps meet.
    for (int s = 1; s + 1 < stacks; ++s)
        for (int k = 0; k < slices; ++k) {
            tri.insert(tri.end(), {ring(s, k), ring(s + 1, k), ring(s + 1, k + 1)});
            tri.insert(tri.end(), {ring(s, k), ring(s + 1, k + 1), ring(s, k + 1)});
        }
    // The ring corners run k + 1, then k, the reverse of the bottom cap, so that these triangles
    // also face outward.
    for (int k = 0; k < slices; ++k) tri.insert(tri.end(), {top, ring(stacks - 1, k + 1), ring(stacks - 1, k)});
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %zu\nproperty list uchar int vertex_indices\nend_header\n",
                 xyz.size() / 3, tri.size() / 3);
    std::fwrite(xyz.data(), sizeof(float), xyz.size(), f);
    for (std::size_t i = 0; i < tri.size(); i += 3) {
        const unsigned char three = 3;
        std::fwrite(&three, 1, 1, f);
        std::fwrite(&tri[i], sizeof(std::int32_t), 3, f);
    }
    // Closing flushes what is still buffered, so a full disk may show up only here.
    return std::fclose(f) == 0 ? 0 : 1;
}
