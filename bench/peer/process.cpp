// process.cpp: the peer's whole process for a model file: what a small viewer built on
// a general-purpose rasteriser does to show a binary PLY. It reads the file with fread,
// works out vertex normals and the view that fits the model, and draws frames through
// llvmpipe (one, or a turn of several), waiting for each to finish.
//
//     peer_process MODEL.ply [--size WxH] [--frames N]
#include "bench/peer/gl_frame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using voxira::peer::GlFrame;
using voxira::peer::GlScene;

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "peer_process: %s\n", why.c_str());
    std::exit(1);
}

// The binary little-endian PLY the benchmarks generate: float x, y, z per vertex and
// faces as a uchar count and int corners.
void readPly(const char *path, std::vector<float> &xyz, std::vector<std::uint32_t> &triangles) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) fail(std::string(path) + ": cannot be opened");
    char line[256];
    long vertices = -1, faces = -1;
    while (std::fgets(line, sizeof line, f)) {
        std::sscanf(line, "element vertex %ld", &vertices);
        std::sscanf(line, "element face %ld", &faces);
        if (std::strncmp(line, "end_header", 10) == 0) break;
    }
    if (vertices <= 0 || faces <= 0) fail(std::string(path) + ": not a PLY of vertices and faces");
    xyz.resize(static_cast<std::size_t>(vertices) * 3);
    if (std::fread(xyz.data(), sizeof(float), xyz.size(), f) != xyz.size()) fail("short vertex list");
    std::vector<unsigned char> faceBytes(static_cast<std::size_t>(faces) * 13);
    if (std::fread(faceBytes.data(), 1, faceBytes.size(), f) != faceBytes.size()) fail("short face list");
    std::fclose(f);
    triangles.resize(static_cast<std::size_t>(faces) * 3);
    for (long i = 0; i < faces; ++i) {
        if (faceBytes[static_cast<std::size_t>(i) * 13] != 3) fail("only triangles are read");
        std::int32_t corner[3];
        std::memcpy(corner, &faceBytes[static_cast<std::size_t>(i) * 13 + 1], sizeof corner);
        for (int k = 0; k < 3; ++k) {
            if (corner[k] < 0 || corner[k] >= vertices) fail("a corner names no vertex");
            triangles[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(corner[k]);
        }
    }
}

// Area-weighted vertex normals.
std::vector<float> vertexNormals(const std::vector<float> &xyz, const std::vector<std::uint32_t> &triangles) {
    std::vector<float> n(xyz.size(), 0.f);
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        const float *a = &xyz[3 * triangles[t]], *b = &xyz[3 * triangles[t + 1]], *c = &xyz[3 * triangles[t + 2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float k[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int i = 0; i < 3; ++i)
            for (int d = 0; d < 3; ++d) n[3 * triangles[t + static_cast<std::size_t>(i)] + static_cast<std::size_t>(d)] += k[d];
    }
    for (std::size_t v = 0; v < n.size(); v += 3) {
        const float l = std::sqrt(n[v] * n[v] + n[v + 1] * n[v + 1] + n[v + 2] * n[v + 2]);
        if (l > 0)
            for (int d = 0; d < 3; ++d) n[v + static_cast<std::size_t>(d)] /= l;
    }
    return n;
}

// Turned about x by `ax` degrees, then about y by `ay`, around the model's centre.
void turn(float out[16], double ax, double ay, const float centre[3]) {
    const double a = ax * M_PI / 180, b = ay * M_PI / 180;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Rx * Ry, column-major.
    const double m[9] = {cb, sa * sb, -ca * sb, 0, ca, sa, sb, -sa * cb, ca * cb};
    std::memset(out, 0, 16 * sizeof(float));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[4 * c + r] = static_cast<float>(m[3 * c + r]);
    for (int r = 0; r < 3; ++r)
        out[12 + r] = static_cast<float>(-(m[r] * centre[0] + m[3 + r] * centre[1] + m[6 + r] * centre[2]));
    out[15] = 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) fail("usage: peer_process MODEL.ply [--size WxH] [--frames N]");
    int width = 640, height = 480, frames = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) continue;
        if (std::strcmp(argv[i], "--frames") == 0 && (frames = std::atoi(argv[i + 1])) > 0) continue;
        fail(std::string("bad option ") + argv[i]);
    }
    GlScene scene;
    scene.width = width;
    scene.height = height;
    readPly(argv[1], scene.positions, scene.triangles);
    scene.normals = vertexNormals(scene.positions, scene.triangles);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::size_t v = 0; v < scene.positions.size(); v += 3)
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], scene.positions[v + static_cast<std::size_t>(d)]);
            hi[d] = std::max(hi[d], scene.positions[v + static_cast<std::size_t>(d)]);
        }
    const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    double radius = 0;
    for (std::size_t v = 0; v < scene.positions.size(); v += 3) {
        double s = 0;
        for (int d = 0; d < 3; ++d) s += std::pow(scene.positions[v + static_cast<std::size_t>(d)] - centre[d], 2);
        radius = std::max(radius, std::sqrt(s));
    }
    // The model fills the picture's height, as our frame fits it at zoom 1.
    const double half = radius * 1.15, aspect = static_cast<double>(width) / height;
    scene.left = -half * aspect;
    scene.right = half * aspect;
    scene.bottom = -half;
    scene.top = half;
    scene.nearZ = -2 * half;
    scene.farZ = 2 * half;
    scene.clockwiseFront = false;
    turn(scene.modelview, 20, 30, centre);
    GlFrame gl;
    if (std::string why = gl.open(scene); !why.empty()) fail(why);
    for (int i = 0; i < frames; ++i) {
        float m[16];
        turn(m, 20, 30 + 360.0 * i / frames, centre);
        gl.setModelview(m);
        gl.draw();
    }
    return 0;
}
