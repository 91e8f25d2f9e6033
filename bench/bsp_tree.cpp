// bsp_tree.cpp: build time of both BSP builds and walk time per viewer position, on
// a generated scene of separate polygons and on closed models of about 1000 and
// 2000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "voxira/voxira1.h"

namespace {

// Room for every part a build can number before the node table stops it.
constexpr int kPolygonRoom = 2400;
// Together with kPolygonRoom this sizes the arrays in emptyModel and is what CBSPROOM is told, so
// the limits the builds work to are the real lengths of the vectors. Change both uses together.
constexpr int kVertexRoom = 12000;

// The vectors have their full length from the start and the counts say how many slots are filled,
// so loop to vertexCount or polygonCount, not to size(). The free slots behind the counts are
// where a build puts its cut parts.
struct Model {
    std::vector<VertexRecord> vertices;
    std::vector<PolygonRecord> polygons;
    int16_t vertexCount = 0;
    int16_t polygonCount = 0;
};

struct Vec {
    double x, y, z;
};

// Rounds to the nearest integer and returns the index of the new vertex. Coordinates must fit 16
// bits: the lobed spheres reach at most 12000 * 1.025 = 12300.
int16_t addVertex(Model &m, Vec p) {
    m.vertices[m.vertexCount] = VertexRecord{int16_t(std::lround(p.x)), int16_t(std::lround(p.y)),
                                             int16_t(std::lround(p.z)), 0, 0, 1024};
    return m.vertexCount++;
}

// Face normal of unit length 1024 from the first three corners.
void addPolygon(Model &m, std::initializer_list<int16_t> corners) {
    PolygonRecord r{};
    // Index of the last corner, not their number: 2 for a triangle, 3 for a quadrilateral.
    r.last = static_cast<int16_t>(corners.size() - 1);
    int slot = 0;
    for (int16_t v : corners) r.vertex[slot++] = v;
    const VertexRecord &a = m.vertices[r.vertex[0]], &b = m.vertices[r.vertex[1]],
                       &c = m.vertices[r.vertex[2]];
    const Vec u{double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)};
    const Vec w{double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)};
    // Cross product of two edges, so the order of the corners decides which way the normal points.
    // Corners (0,0,0), (10,0,0), (0,10,0) give (0,0,100), length 100 and a stored nz of 1024. The
    // first three corners must not lie on one line, or the length is zero and the division below
    // has no meaning.
    Vec n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    r.nx = int16_t(std::lround(1024 * n.x / len));
    r.ny = int16_t(std::lround(1024 * n.y / len));
    r.nz = int16_t(std::lround(1024 * n.z / len));
    m.polygons[m.polygonCount++] = r;
}

Model emptyModel() {
    Model m;
    m.vertices.resize(kVertexRoom);
    m.polygons.resize(kPolygonRoom);
    return m;
}

// A closed sphere of triangles whose radius swells and dips in lobes by `bump`
// of itself: slightly non-convex, so some planes cut the far side, yet both builds
// finish within the node table. Rings of triangles between two polar fans.
Model lobedSphere(int around, int rings, double bump) {
    Model m = emptyModel();
    const double radius = 12000;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i < around; ++i) {
            // There are rings + 1 circles of vertices, each half a step in from the ends, so none
            // collapses onto a pole, where sin(v) is 0. With 16 rings the first lies at pi / 34.
            const double v = M_PI * (j + 0.5) / (rings + 1), u = 2 * M_PI * i / around;
            const double r = radius * (1 + bump * std::sin(2 * u) * std::sin(2 * v));
            addVertex(m, {r * std::sin(v) * std::cos(u), r * std::sin(v) * std::sin(u), r * std::cos(v)});
        }
    const int16_t north = addVertex(m, {0, 0, radius}), south = addVertex(m, {0, 0, -radius});
    // The column wraps, so the last strip closes onto the first without doubled vertices: with 30
    // around, at(30, j) is at(0, j).
    auto at = [&](int i, int j) { return int16_t(j * around + (i % around)); };
    // The strips give 2 * around * rings triangles and the fans 2 * around more: 30 around and 16
    // rings make 960 + 60 = 1020. The corner orders here and in the fans make every normal point
    // outwards; the southern fan runs the other way round for that reason.
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < around; ++i) {
            addPolygon(m, {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            addPolygon(m, {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
    for (int i = 0; i < around; ++i) {
        addPolygon(m, {north, at(i, 0), at(i + 1, 0)});
        addPolygon(m, {south, at(i + 1, rings), at(i, rings)});
    }
    return m;
}

// One random convex polygon per cell of a cube grid: nothing touches, but the
// planes of each span many others.
Model cellScene(int perAxis, unsigned seed) {
    Model m = emptyModel();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    const double cell = 20000.0 / perAxis;
    for (int i = 0; i < perAxis; ++i)
        for (int j = 0; j < perAxis; ++j)
            for (int k = 0; k < perAxis; ++k) {
                const Vec c{cell * (i + 0.5) - 10000, cell * (j + 0.5) - 10000, cell * (k + 0.5) - 10000};
                Vec n{u(rng), u(rng), u(rng)};
                const double ln = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                n = {n.x / ln, n.y / ln, n.z / ln};
                // Both choices are perpendicular to n. The first shrinks to nothing as n nears the
                // x axis, so from 0.9 on the second is taken; either way the length stays above
                // 0.4 and the division is well conditioned.
                Vec a = std::fabs(n.x) < 0.9 ? Vec{0, n.z, -n.y} : Vec{-n.z, 0, n.x};
                const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
                a = {a.x / la, a.y / la, a.z / la};
                // n x a is already of unit length, since n and a are unit vectors at right angles.
                const Vec b{n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x};
                // A radius of 0.35 cell keeps the polygon inside its cell however it is turned:
                // 875 against a half cell of 1250 with 8 cells per axis.
                const double r = 0.35 * cell;
                int16_t v[4];
                for (int q = 0; q < 4; ++q) {
                    // Quarter turns shifted by at most 0.3 radian: neighbouring corners stay
                    // between about 0.97 and 2.17 radians apart, so they keep their order on the
                    // circle and the polygon is convex.
                    const double phi = M_PI / 2 * q + 0.3 * u(rng);
                    v[q] = addVertex(m, {c.x + r * (std::cos(phi) * a.x + std::sin(phi) * b.x),
                                         c.y + r * (std::cos(phi) * a.y + std::sin(phi) * b.y),
                                         c.z + r * (std::cos(phi) * a.z + std::sin(phi) * b.z)});
                }
                addPolygon(m, {v[0], v[1], v[2], v[3]});
            }
    return m;
}

// A host's arrays for one build, fresh from the model.
struct Host {
    // The two counters differ in kind: vertexCounter is a number of vertices, polygonCounter the
    // index of the last polygon. The list starts as all polygons in model order, closed by NoNode,
    // so it needs one entry more than there are polygons.
    explicit Host(const Model &m)
        : vertices(m.vertices), polygons(m.polygons), nodes(VOXIRA_NODE_TABLE), list(VOXIRA_INSERT_LIST),
          vertexCounter(m.vertexCount), polygonCounter(int16_t(m.polygonCount - 1)) {
        for (int16_t p = 0; p < m.polygonCount; ++p) list[p] = p;
        list[m.polygonCount] = NoNode;
        listLast = polygonCounter;
    }
    // Call once per Host. The counters go in by address and move on as parts are added, so a
    // second build would not start from the model's own polygons.
    void build(bool incremental) {
        int16_t current = 0;
        if (incremental)
            CNMAKEBSPTREE(nodes.data(), polygons.data(), vertices.data(), list.data(), &listLast,
                          &current, &polygonCounter, &vertexCounter, &status);
        else
            CMAKEBSPTREE(nodes.data(), polygons.data(), vertices.data(), list.data(), listLast,
                         &current, &polygonCounter, &vertexCounter, &status);
    }
    std::vector<VertexRecord> vertices;
    std::vector<PolygonRecord> polygons;
    std::vector<BspNodeRecord> nodes;
    std::vector<int16_t> list;
    int16_t vertexCounter, polygonCounter, listLast;
    int16_t status = 0;
};

// All three models are made on the first call and kept, so callers may hold the reference. The
// order must match kModelNames and the ranges registered below.
const Model &model(int which) {
    static const Model models[] = {lobedSphere(30, 16, 0.02), lobedSphere(40, 24, 0.025),
                                   cellScene(8, 7)};
    return models[which];
}
const char *const kModelNames[] = {"lobed1020", "lobed2000", "cells512"};

void BM_Build(benchmark::State &state, bool incremental) {
    const Model &m = model(int(state.range(0)));
    CBSPROOM(kPolygonRoom, kVertexRoom);
    int16_t cutParts = 0, status = 0;
    for (auto _ : state) {
        // The copy of the model is left out of the timing; each iteration needs a new one because
        // a build changes its arrays.
        state.PauseTiming();
        Host host(m);
        state.ResumeTiming();
        host.build(incremental);
        benchmark::DoNotOptimize(host.nodes.data());
        // Parts appended behind the model's polygons. If 1020 polygons end with a last index of
        // 1039, that is 20 parts, hence 10 cuts in the counter below.
        cutParts = int16_t(host.polygonCounter + 1 - m.polygonCount);
        status = host.status;
    }
    state.SetLabel(kModelNames[state.range(0)]);
    state.counters["polygons"] = m.polygonCount;
    state.counters["cut"] = cutParts / 2;
    state.counters["stopped"] = status == -1;
}

void BM_RecursiveBuild(benchmark::State &state) { BM_Build(state, false); }
void BM_IncrementalBuild(benchmark::State &state) { BM_Build(state, true); }
BENCHMARK(BM_RecursiveBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One walk per iteration, cycling through viewers around and inside the model.
void BM_Walk(benchmark::State &state) {
    const Model &m = model(int(state.range(0)));
    CBSPROOM(kPolygonRoom, kVertexRoom);
    Host host(m);
    host.build(false);
    // Outside, at the centre and close to the surface of the lobed spheres, whose radius is about
    // 12000.
    const int32_t viewers[][3] = {{30000, 0, 0},    {0, -30000, 5000}, {20000, 20000, 20000},
                                  {0, 0, 0},        {-12000, 3000, -100}, {0, 0, -30000}};
    std::vector<int16_t> output(VOXIRA_NODE_TABLE);
    std::size_t next = 0;
    int16_t listed = 0;
    for (auto _ : state) {
        const int32_t *v = viewers[next];
        next = (next + 1) % std::size(viewers);
        int16_t count = 0;
        CBSPPOLY(&host.nodes[0], host.nodes.data(), host.polygons.data(), host.vertices.data(),
                 output.data(), v[0], v[1], v[2], &count);
        listed = count;
        benchmark::DoNotOptimize(output.data());
    }
    state.SetLabel(kModelNames[state.range(0)]);
    // Each cut puts two parts in the place of one polygon.
    state.counters["nodes"] = m.polygonCount + (host.polygonCounter + 1 - m.polygonCount) / 2;
    // Taken from the last walk alone, so it belongs to whichever viewer the iteration count ended
    // on, while the time is averaged over the viewers.
    state.counters["listed"] = listed;
    state.counters["stopped"] = host.status == -1;
}
BENCHMARK(BM_Walk)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
