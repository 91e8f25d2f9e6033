// hidden_order.cpp: one hidden-surface pass over depth-sorted lists of generated
// scenes, a sphere and a real model, in pairs examined per second and time per
// pass; each with the pass as exported (pairs found through the depth extents)
// and beside it the plain pass that tries every pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "hidden/hidden.h"
#include "voxira/voxira2.h"

#ifdef VOXIRA_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

// A view as the host hands it over: view vertices, polygons with current extents,
// and the front-facing polygons sorted deepest first.
struct View {
    std::vector<VertexRecord> vertices;
    std::vector<PolygonRecord> polygons;
    std::vector<int16_t> list;
};

int16_t asCoordinate(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32000.0, 32000.0))); }

void measure(View &view, PolygonRecord &p) {
    const VertexRecord &v0 = view.vertices[p.vertex[0]];
    p.minX = p.maxX = v0.x, p.minY = p.maxY = v0.y, p.minZ = p.maxZ = v0.z;
    for (int k = 1; k <= p.last; ++k) {
        const VertexRecord &v = view.vertices[p.vertex[k]];
        p.minX = std::min(p.minX, v.x), p.maxX = std::max(p.maxX, v.x);
        p.minY = std::min(p.minY, v.y), p.maxY = std::max(p.maxY, v.y);
        p.minZ = std::min(p.minZ, v.z), p.maxZ = std::max(p.maxZ, v.z);
    }
}

bool facesViewer(const View &view, const PolygonRecord &p) {
    const VertexRecord &a = view.vertices[p.vertex[0]], &b = view.vertices[p.vertex[1]],
                       &c = view.vertices[p.vertex[2]];
    return (b.x - a.x) * (c.y - b.y) - (c.x - b.x) * (b.y - a.y) < 0;
}

// Extents, culling and the depth key of the host's sort: nearest point first,
// one thirty-second of the farthest as the tie-break, deepest first.
void prepare(View &view, bool cull) {
    view.list.clear();
    for (size_t n = 0; n < view.polygons.size(); ++n) {
        PolygonRecord &p = view.polygons[n];
        measure(view, p);
        if (!cull || facesViewer(view, p)) view.list.push_back(static_cast<int16_t>(n));
    }
    auto key = [&](int16_t n) { return view.polygons[n].minZ + (view.polygons[n].maxZ >> 5); };
    std::stable_sort(view.list.begin(), view.list.end(), [&](int16_t a, int16_t b) { return key(a) > key(b); });
}

// Convex polygons of 3 to 6 vertices, tilted, scattered over a 640 x 480 window
// at depths 200 to 2200: a crowded frame, where many pairs overlap in depth.
View generatedScene(int polygons, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(-320, 320), y(-240, 240), depth(200, 2200), radius(20, 70),
        tilt(-1.5, 1.5), phase(0, 6.283185307179586);
    std::uniform_int_distribution<int> sides(3, 6);
    View view;
    for (int n = 0; n < polygons; ++n) {
        const double cx = x(rng), cy = y(rng), cz = depth(rng), r = radius(rng), ax = tilt(rng), ay = tilt(rng),
                     a0 = phase(rng);
        const int count = sides(rng);
        PolygonRecord p{};
        p.last = static_cast<int16_t>(count - 1);
        for (int k = 0; k < count; ++k) {
            const double a = a0 - 6.283185307179586 * k / count;  // clockwise: facing the viewer
            const double vx = cx + r * std::cos(a), vy = cy + r * std::sin(a);
            p.vertex[k] = static_cast<int16_t>(view.vertices.size());
            view.vertices.push_back({asCoordinate(vx), asCoordinate(vy),
                                     asCoordinate(cz + ax * (vx - cx) + ay * (vy - cy)), 0, 0, 0});
        }
        view.polygons.push_back(p);
    }
    prepare(view, false);
    return view;
}

// A sphere of about `triangles` triangles (slices around, stacks pole to pole),
// 400 units across at depth 1000 as in a 640 x 480 view, its back faces culled.
View sphere(int triangles) {
    const int slices = static_cast<int>(std::lround(std::sqrt(triangles / 1.5))), stacks = triangles / (2 * slices) + 1;
    const double pi = 3.141592653589793, radius = 200;
    View view;
    // The north pole, the rings between, the south pole.
    const int south = 1 + (stacks - 1) * slices;
    auto vertex = [&](int stack, int slice) {
        if (stack == 0 || stack == stacks) return static_cast<int16_t>(stack == 0 ? 0 : south);
        return static_cast<int16_t>(1 + (stack - 1) * slices + slice % slices);
    };
    auto point = [&](double theta, double phi) {
        return VertexRecord{asCoordinate(radius * std::sin(theta) * std::cos(phi)),
                            asCoordinate(radius * std::cos(theta)),
                            asCoordinate(1000 + radius * std::sin(theta) * std::sin(phi)), 0, 0, 0};
    };
    view.vertices.push_back(point(0, 0));
    for (int stack = 1; stack < stacks; ++stack)
        for (int slice = 0; slice < slices; ++slice)
            view.vertices.push_back(point(pi * stack / stacks, 2 * pi * slice / slices));
    view.vertices.push_back(point(pi, 0));
    auto triangle = [&](int16_t a, int16_t b, int16_t c) {
        PolygonRecord p{};
        p.last = 2;
        p.vertex[0] = a, p.vertex[1] = b, p.vertex[2] = c;
        view.polygons.push_back(p);
    };
    for (int stack = 0; stack < stacks; ++stack)
        for (int slice = 0; slice < slices; ++slice) {
            const int16_t a = vertex(stack, slice), b = vertex(stack, slice + 1);
            const int16_t c = vertex(stack + 1, slice), d = vertex(stack + 1, slice + 1);
            if (stack > 0) triangle(a, b, d);
            if (stack < stacks - 1) triangle(a, d, c);
        }
    prepare(view, true);
    return view;
}

using Pass = int16_t (*)(const PolygonRecord *, const VertexRecord *, int16_t *, int16_t, int16_t, int16_t, int16_t,
                         int16_t);

void runPass(benchmark::State &state, const View &view, int16_t perspective, bool swept) {
    const Pass pass = swept ? Pass{CHIDDEN} : Pass{voxira::hidden::orderPass<voxira::hidden::PairSearch::AllPairs>};
    std::vector<int16_t> list(view.list.size());
    const int16_t last = static_cast<int16_t>(view.list.size() - 1);
    for (auto _ : state) {
        std::copy(view.list.begin(), view.list.end(), list.begin());  // each pass starts from the sorted list
        benchmark::DoNotOptimize(
            pass(view.polygons.data(), view.vertices.data(), list.data(), last, perspective, 0, 0, -1500));
        benchmark::ClobberMemory();
    }
    const double pairs = double(last) * (last + 1) / 2;
    // The literal pass's constraints are still in the graph; the mended pass keeps
    // its verdicts elsewhere.
    if (!swept || voxira::hidden::literalOrderDeclared()) {
        const voxira::hidden::GraphTables g = voxira::hidden::graphTables();
        int constraints = 0;
        for (int k = 0; k <= last; ++k)
            for (int e = g.firstEdge[k]; e != -1; e = g.edgeNext[e]) ++constraints;
        state.counters["constraints"] = constraints;
    }
    state.counters["polygons"] = double(last + 1);
    state.counters["pairs/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HiddenGenerated(benchmark::State &state) {
    static const View views[] = {generatedScene(100, 1), generatedScene(1000, 2), generatedScene(2255, 3)};
    const int64_t n = state.range(0);
    const View &view = n == 100 ? views[0] : n == 1000 ? views[1] : views[2];
    runPass(state, view, static_cast<int16_t>(state.range(1)), state.range(2) != 0);
}
BENCHMARK(BM_HiddenGenerated)
    ->ArgNames({"polygons", "perspective", "swept"})
    ->ArgsProduct({{100, 1000, 2255}, {0}, {0, 1}})
    ->Args({2255, -1, 0})
    ->Args({2255, -1, 1})
    ->Unit(benchmark::kMicrosecond);

// The peer comparison's mesh: a sphere of about 1000 triangles filling the view.
void BM_HiddenSphere(benchmark::State &state) {
    static const View view = sphere(1000);
    runPass(state, view, static_cast<int16_t>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_HiddenSphere)
    ->ArgNames({"perspective", "swept"})
    ->ArgsProduct({{0, -1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

#ifdef VOXIRA_BENCH_ASSIMP
// A model's vertices turned a little about y and x, scaled to 3000 units across and
// pushed 3000 units into the view.
class Placement {
public:
    explicit Placement(const aiScene *scene) {
        aiVector3D lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
                const aiVector3D &p = scene->mMeshes[m]->mVertices[v];
                lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
                hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
            }
        scale_ = 3000.0 / std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        mid_ = (lo + hi) * 0.5f;
    }

    VertexRecord operator()(const aiVector3D &q) const {
        constexpr double ya = 0.6, xa = 0.35;
        const aiVector3D p = q - mid_;
        const double x1 = p.x * std::cos(ya) + p.z * std::sin(ya), z1 = -p.x * std::sin(ya) + p.z * std::cos(ya);
        const double y2 = p.y * std::cos(xa) - z1 * std::sin(xa), z2 = p.y * std::sin(xa) + z1 * std::cos(xa);
        return VertexRecord{asCoordinate(x1 * scale_), asCoordinate(y2 * scale_), asCoordinate(3000 + z2 * scale_),
                            0, 0, 0};
    }

private:
    aiVector3D mid_;
    double scale_ = 1;
};

// The model placed as above, its back faces culled.
bool modelView(const char *path, View &view) {
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    if (!scene || scene->mNumMeshes == 0) return false;
    const Placement placed(scene);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        const size_t base = view.vertices.size();
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) view.vertices.push_back(placed(mesh->mVertices[v]));
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            PolygonRecord poly{};
            poly.last = 2;
            for (int k = 0; k < 3; ++k) poly.vertex[k] = static_cast<int16_t>(base + face.mIndices[k]);
            view.polygons.push_back(poly);
        }
    }
    prepare(view, true);
    return !view.list.empty() && view.list.size() <= VOXIRA_ORDER_FIXED_NODES;
}

void BM_HiddenModel(benchmark::State &state) {
    static View view;
    static const bool loaded = modelView("/usr/share/assimp/models/PLY/Wuson.ply", view);
    if (!loaded) {
        state.SkipWithError("model not available");
        return;
    }
    runPass(state, view, static_cast<int16_t>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_HiddenModel)
    ->ArgNames({"perspective", "swept"})
    ->ArgsProduct({{0, -1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The engine of the importer's samples at real sizes: its first 2k to 30k faces
// that face the viewer, whole parts of it in the file's order, over the vertices
// they use, placed as modelView places them. The mended pass (as exported)
// beside the literal one.
View engineView(int polygons) {
    View view;
    Assimp::Importer importer;
    const aiScene *scene =
        importer.ReadFile("/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
                          aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
    if (!scene) return view;
    const Placement placed(scene);
    for (unsigned m = 0; m < scene->mNumMeshes && int(view.polygons.size()) < polygons; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        std::vector<int> renumbered(mesh->mNumVertices, -1);
        for (unsigned f = 0; f < mesh->mNumFaces && int(view.polygons.size()) < polygons; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || view.vertices.size() + 3 > 32767) continue;
            View corners;
            PolygonRecord probe{};
            probe.last = 2;
            for (int k = 0; k < 3; ++k) {
                corners.vertices.push_back(placed(mesh->mVertices[face.mIndices[k]]));
                probe.vertex[k] = static_cast<int16_t>(k);
            }
            if (!facesViewer(corners, probe)) continue;
            PolygonRecord poly{};
            poly.last = 2;
            for (int k = 0; k < 3; ++k) {
                int &to = renumbered[face.mIndices[k]];
                if (to < 0) {
                    to = int(view.vertices.size());
                    view.vertices.push_back(corners.vertices[std::size_t(k)]);
                }
                poly.vertex[k] = static_cast<int16_t>(to);
            }
            view.polygons.push_back(poly);
        }
    }
    prepare(view, false);
    return view;
}

void BM_HiddenEngine(benchmark::State &state) {
    static std::vector<std::pair<int, View>> views;
    const int polygons = static_cast<int>(state.range(0));
    auto found = std::find_if(views.begin(), views.end(), [&](const auto &v) { return v.first == polygons; });
    if (found == views.end()) found = views.insert(views.end(), {polygons, engineView(polygons)});
    const View &view = found->second;
    if (view.list.size() < 2) {
        state.SkipWithError("model not available");
        return;
    }
    const bool literal = state.range(1) != 0;
    CHIDDENLITERAL(literal ? -1 : 0);
    runPass(state, view, 0, true);
    CHIDDENLITERAL(0);
}
BENCHMARK(BM_HiddenEngine)
    ->ArgNames({"polygons", "literal"})
    ->ArgsProduct({{2000, 5000, 10000, 20000, 30000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
#endif

// The extended-precision steps of the pass, with the hardware's x87 format and with
// the software definition other machines use: what the portable arithmetic costs per
// step.

// Operands drawn once, in coordinate range; each iteration walks them all, four at a
// time, through `step`.
template <class Step>
void walkOperands(benchmark::State &state, unsigned seed, Step step) {
    std::mt19937 rng(seed);
    std::vector<int32_t> v(4096);
    for (int32_t &x : v) x = static_cast<int32_t>(rng() % 60001) - 30000;
    for (auto _ : state)
        for (size_t k = 0; k + 4 < v.size(); k += 4) step(&v[k]);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size() / 4));
}

template <class Real>
void BM_CrossingCoordinate(benchmark::State &state) {
    int64_t total = 0;
    walkOperands(state, 1, [&](const int32_t *o) {
        total += voxira::hidden::crossingCoordinate<Real>(o[0], o[1] * 997, o[2], o[3] * 991, o[0] | 1);
        benchmark::DoNotOptimize(total);
    });
}

template <class Real>
void BM_PlaneDepthTerm(benchmark::State &state) {
    float sum = 0;
    walkOperands(state, 2, [&](const int32_t *o) {
        sum = voxira::hidden::withPlaneDepthTerm<Real>(sum * 0.5f, o[0] * 64, o[1] * 64, o[2] | 1, o[3], o[0], o[1],
                                                       o[2], o[3]);
        benchmark::DoNotOptimize(sum);
    });
}

#if LDBL_MANT_DIG == 64
BENCHMARK(BM_CrossingCoordinate<long double>)->Name("BM_CrossingCoordinate/hardware");
BENCHMARK(BM_PlaneDepthTerm<long double>)->Name("BM_PlaneDepthTerm/hardware");
#endif
BENCHMARK(BM_CrossingCoordinate<voxira::SoftExtended>)->Name("BM_CrossingCoordinate/software");
BENCHMARK(BM_PlaneDepthTerm<voxira::SoftExtended>)->Name("BM_PlaneDepthTerm/software");

}  // namespace
