// bsp_fuzz.cpp: the side test, both tree builds and the walk, over host arrays of
// exactly the room declared to them, with the tree checked after every build.
//
// Kept inside the host's contract, since a read outside it proves nothing:
//  - every polygon number handed to the side test or listed for a build names a
//    record of the polygon array, and every vertex slot 0..6 of every record names
//    a vertex of the vertex array;
//  - listed polygons are distinct; the recursive build's list holds its last index
//    + 1 entries (at least one), the insertion build's the node table's size + 2 its
//    header asks (2258 for the default table);
//  - the walk's output counter starts at 0 or above, with room behind it for one
//    entry per node of the tree.
// Deliberately outside it, where the library promises to stay inside the memory:
//  - the declared room: exactly the arrays, smaller than them, 0, negative, and
//    beyond anything a 16-bit record number can name (the arrays then hold 32768
//    records, every number there is);
//  - counters that do not describe the arrays: beyond the room, negative, or below
//    the records in use (mode "lying counters");
//  - polygon numbers at and past the node table's end (2256, or the size an input
//    declares), listed or made by cuts;
//  - last indexes below -1, and for the insertion build outside -1..the table's size;
//  - status -1 at entry, any current node, a node table full of stale records;
//  - scratch lists refused at any level of the recursive build;
//  - polygons of one or two vertices, normals that are not their face's,
//    coordinates whose differences wrap.
//
// A finding is a sanitizer report, or one of these broken: records in use outside
// the cut parts changed; counters apart or outside the room; a node written that is
// neither listed nor a cut part; a tree that is not walkable (a link out of the
// table, to an unwritten node, or to a node reached before) after any build, stopped
// or not; after a build that reports success, a node count other than one per listed
// polygon plus one per cut, and (insertion build) a list other than the tree's
// polygons; a walk whose output is not exactly the tree's polygons facing the viewer,
// each once.
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <random>
#include <vector>

#include "bsp/bsp.h"
#include "fuzz/support/harness.h"
#include "voxira/voxira1.h"

namespace {

using voxira::fuzz::clamp16;
using voxira::fuzz::Exact;
using voxira::fuzz::Input;
using voxira::fuzz::Snapshot;

// The node table of this input: the default one, or now and then one the host
// declares larger (CBSPNODEROOM), the limits of both builds moving with it.
int32_t kNodes = voxira::bsp::kNodeTableSize;
int32_t kInsertListRoom = kNodes + 2;
// Every record a 16-bit number can name.
constexpr int32_t kMostRecords = 32768;
constexpr BspNodeRecord kStale{-1, -1, -1};

// ---- Scratch lists that run out -----------------------------------------------

// Lists still to be given before the source refuses; -1 never refuses.
int scratchLeft = -1;

int16_t *obtainCounted(std::size_t entries) {
    if (scratchLeft == 0) return nullptr;
    if (scratchLeft > 0) --scratchLeft;
    return new (std::nothrow) int16_t[entries];
}

void giveBackCounted(int16_t *list) { delete[] list; }

// ---- The host's arrays ------------------------------------------------------------

struct Scene {
    Exact<PolygonRecord> polygons;
    Exact<VertexRecord> vertices;
    Exact<BspNodeRecord> nodes{static_cast<std::size_t>(kNodes)};  // the input's table, exactly
    std::vector<int16_t> listed;  // the polygons a build is handed, distinct
    int16_t polygonCounter = 0;
    int16_t vertexCounter = 0;
    int32_t declaredPolygons = 0;
    int32_t declaredVertices = 0;
    bool honestCounters = true;
};

// A unit normal (length 1024) along a x b, or a fuzzed one when the face has none.
void faceNormal(const int32_t a[3], const int32_t b[3], int16_t out[3]) {
    const double c[3] = {double(a[1]) * b[2] - double(a[2]) * b[1], double(a[2]) * b[0] - double(a[0]) * b[2],
                         double(a[0]) * b[1] - double(a[1]) * b[0]};
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int i = 0; i < 3; ++i) out[i] = len > 0 ? static_cast<int16_t>(c[i] * 1024.0 / len) : 0;
}

// One planar convex polygon of 3..7 corners on an ellipse around a centre, with its
// own vertices in `corners`; its face normal is that of the ellipse's plane.
struct BasePolygon {
    PolygonRecord record{};
    std::vector<VertexRecord> corners;
    bool ownCorners = true;
};

BasePolygon planarPolygon(Input &in) {
    BasePolygon b;
    const int16_t last = in.rarely(16) ? in.in<int16_t>(0, 1) : in.in<int16_t>(2, 6);
    const int corners = std::max<int>(last + 1, 1);
    int32_t centre[3], u[3], v[3];
    for (int i = 0; i < 3; ++i) centre[i] = in.near(400);
    for (int i = 0; i < 3; ++i) u[i] = in.in<int16_t>(-300, 300);
    for (int i = 0; i < 3; ++i) v[i] = in.in<int16_t>(-300, 300);
    int16_t n[3];
    faceNormal(u, v, n);
    if (in.rarely(8))
        for (int16_t &c : n) c = in.any<int16_t>();
    b.record.last = last;
    b.record.nx = n[0];
    b.record.ny = n[1];
    b.record.nz = n[2];
    b.record.colour = in.any<int16_t>();
    b.record.reverseNormals = in.hostFlag();
    for (uint8_t &h : b.record.hostData) h = in.any<uint8_t>();
    const bool wrapped = in.rarely(16);  // corners far enough apart to wrap
    for (int k = 0; k < corners; ++k) {
        const double a = 2 * std::numbers::pi * k / corners;
        VertexRecord c{};
        int16_t *pos[3] = {&c.x, &c.y, &c.z};
        for (int i = 0; i < 3; ++i) {
            const double p = centre[i] + std::cos(a) * u[i] + std::sin(a) * v[i];
            *pos[i] = wrapped ? in.any<int16_t>() : clamp16(static_cast<int32_t>(std::lround(p)));
        }
        c.nx = in.rarely(4) ? in.any<int16_t>() : n[0];
        c.ny = n[1];
        c.nz = n[2];
        b.corners.push_back(c);
    }
    return b;
}

// A polygon that names vertices of the ones before it: not planar, possibly with
// repeated corners, its normal whatever the input says.
BasePolygon namingPolygon(Input &in) {
    BasePolygon b;
    b.ownCorners = false;
    b.record.last = in.in<int16_t>(0, 6);
    b.record.nx = in.near(1024);
    b.record.ny = in.near(1024);
    b.record.nz = in.near(1024);
    return b;
}

// The kinds of scene the leading byte can insist on; Free leaves it to the input.
enum class SceneKind { Free, Long, NearTableEnd, EveryRecord };

// The base polygons, then `copies` copies of them, each shifted by the same step
// again: parallel families long enough to reach the node table's end.
void buildScene(Input &in, Scene &s, SceneKind kind) {
    const int bases = in.in<int>(1, 12);
    std::vector<BasePolygon> base;
    for (int i = 0; i < bases; ++i) base.push_back(i > 0 && in.rarely(6) ? namingPolygon(in) : planarPolygon(in));
    int copies = in.rarely(16) ? in.in<int>(1, 600 / bases + 2) : in.in<int>(1, 3);
    if (kind == SceneKind::Long) copies = in.in<int>((kNodes - 16) / bases, (kNodes + 40) / bases + 1);
    int32_t step[3];
    for (int32_t &c : step) c = in.in<int16_t>(-60, 60);

    // Polygon numbers start at `first`: 0 mostly, or just below the node table's end.
    const int32_t polygonsUsed = bases * copies;
    const bool nearEnd = kind == SceneKind::NearTableEnd || (kind == SceneKind::Free && in.rarely(6));
    const int32_t first = nearEnd ? in.in<int32_t>(kNodes - 40, kNodes + 4) : 0;
    std::vector<PolygonRecord> polys(static_cast<std::size_t>(first + polygonsUsed), PolygonRecord{});
    std::vector<VertexRecord> verts;
    for (int c = 0; c < copies; ++c) {
        const int16_t shift[3] = {clamp16(step[0] * c), clamp16(step[1] * c), clamp16(step[2] * c)};
        for (int i = 0; i < bases; ++i) {
            PolygonRecord r = base[i].record;
            if (base[i].ownCorners) {
                for (int k = 0; k < 7; ++k) {
                    const std::size_t corner = static_cast<std::size_t>(k) % base[i].corners.size();
                    r.vertex[k] = static_cast<int16_t>(verts.size() + corner);
                }
                for (VertexRecord v : base[i].corners) {
                    v.x = static_cast<int16_t>(v.x + shift[0]);
                    v.y = static_cast<int16_t>(v.y + shift[1]);
                    v.z = static_cast<int16_t>(v.z + shift[2]);
                    verts.push_back(v);
                }
            }
            polys[static_cast<std::size_t>(first + c * bases + i)] = r;
        }
    }
    if (verts.empty()) verts.push_back(VertexRecord{});
    // Polygons that name others' corners pick them now that all exist.
    for (int c = 0; c < copies; ++c)
        for (int i = 0; i < bases; ++i)
            if (!base[i].ownCorners)
                for (int16_t &v : polys[static_cast<std::size_t>(first + c * bases + i)].vertex)
                    v = in.in<int16_t>(0, static_cast<int16_t>(verts.size() - 1));

    // Records in use, then the room behind them for cut parts.
    s.honestCounters = !in.rarely(8);
    const int32_t usedPolygons = first + polygonsUsed;
    const int32_t usedVertices = static_cast<int32_t>(verts.size());
    int32_t pc = usedPolygons - 1 + (in.rarely(4) ? in.in<int>(0, 8) : 0);
    int32_t vc = usedVertices + (in.rarely(4) ? in.in<int>(0, 8) : 0);
    if (!s.honestCounters) {
        pc = in.any<int16_t>();
        vc = in.any<int16_t>();
    }
    int32_t polygonRecords = std::max(usedPolygons, pc + 1) + in.in<int>(0, 80);
    int32_t vertexRecords = std::max(usedVertices, vc) + in.in<int>(0, 160);
    switch (kind == SceneKind::EveryRecord ? 5 : in.in<int>(0, 5)) {
    case 0:
    case 1:  // the room is the arrays
        s.declaredPolygons = polygonRecords;
        s.declaredVertices = vertexRecords;
        break;
    case 2:  // less room declared than the arrays hold
        s.declaredPolygons = in.in<int32_t>(0, polygonRecords);
        s.declaredVertices = in.in<int32_t>(0, vertexRecords);
        break;
    case 3:  // none, or a negative count
        s.declaredPolygons = in.flag() ? 0 : in.in<int32_t>(INT32_MIN, -1);
        s.declaredVertices = in.flag() ? 0 : in.in<int32_t>(INT32_MIN, -1);
        break;
    default:  // more than any record number names: the arrays hold every number
        polygonRecords = vertexRecords = kMostRecords;
        s.declaredPolygons = in.in<int32_t>(kMostRecords, INT32_MAX);
        s.declaredVertices = in.in<int32_t>(kMostRecords, INT32_MAX);
        break;
    }
    s.polygonCounter = static_cast<int16_t>(pc);
    s.vertexCounter = static_cast<int16_t>(vc);

    s.polygons.resize(static_cast<std::size_t>(polygonRecords));
    s.vertices.resize(static_cast<std::size_t>(vertexRecords));
    std::copy(polys.begin(), polys.end(), s.polygons.data());
    std::copy(verts.begin(), verts.end(), s.vertices.data());

    // Stale node records, never equal to their index, or whatever the input holds.
    if (in.rarely(4)) s.nodes.fillFrom(in.raw());
    else std::fill(s.nodes.data(), s.nodes.data() + kNodes, kStale);

    // The list: a shuffled choice of the polygons in use.
    std::vector<int16_t> all;
    for (int32_t p = first; p < usedPolygons; ++p) all.push_back(static_cast<int16_t>(p));
    // Shuffled by a generator the input seeds: an order that runs out of input
    // bytes would come out nearly sorted, and a sorted family of parallel planes
    // builds a chain, a quadratic number of side tests.
    std::minstd_rand order(in.any<uint32_t>());
    std::shuffle(all.begin(), all.end(), order);
    const std::size_t take = in.rarely(4) ? in.in<std::size_t>(1, all.size()) : all.size();
    s.listed.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(take));
}

// ---- The tree ---------------------------------------------------------------------

// The nodes reached from `root`, each once, in no particular order; false when a
// link leaves the table, reaches a node not written for its polygon (or one whose
// polygon the arrays cannot show), or reaches a node a second time.
bool reachTree(const Scene &s, int16_t root, std::vector<int16_t> &reached) {
    reached.clear();
    std::vector<bool> seen(static_cast<std::size_t>(kNodes), false);
    std::vector<int16_t> todo{root};
    while (!todo.empty()) {
        const int16_t p = todo.back();
        todo.pop_back();
        if (p < 0 || p >= kNodes || seen[p]) return false;
        const BspNodeRecord &n = s.nodes[p];
        if (n.polygon != p || static_cast<std::size_t>(p) >= s.polygons.size()) return false;
        const PolygonRecord &poly = s.polygons[p];
        if (poly.last > 6) return false;
        for (int k = 0; k <= std::max<int>(poly.last, 0); ++k)
            if (poly.vertex[k] < 0 || static_cast<std::size_t>(poly.vertex[k]) >= s.vertices.size()) return false;
        seen[p] = true;
        reached.push_back(p);
        if (n.front != NoNode) todo.push_back(n.front);
        if (n.back != NoNode) todo.push_back(n.back);
    }
    return true;
}

// The viewer's side of p's plane with the walk's 32-bit arithmetic.
bool viewerInFront(const Scene &s, int16_t p, const int32_t viewer[3]) {
    const PolygonRecord &poly = s.polygons[p];
    const VertexRecord &ref = s.vertices[poly.vertex[0]];
    const uint32_t d = uint32_t(poly.nx) * (uint32_t(viewer[0]) - uint32_t(int32_t{ref.x})) +
                       uint32_t(poly.ny) * (uint32_t(viewer[1]) - uint32_t(int32_t{ref.y})) +
                       uint32_t(poly.nz) * (uint32_t(viewer[2]) - uint32_t(int32_t{ref.z}));
    return static_cast<int32_t>(d) > 0;
}

// Walks a checked tree from a few viewers into an output of exactly the room the
// tree needs behind the counter's start.
void walkFromViewers(Input &in, Scene &s, int16_t root, const std::vector<int16_t> &tree) {
    const int viewers = in.in<int>(1, 3);
    // Taken once: a walk that wrote nothing leaves them for the next.
    const Snapshot polygons(s.polygons), vertices(s.vertices), nodes(s.nodes);
    for (int v = 0; v < viewers; ++v) {
        int32_t viewer[3];
        for (int32_t &c : viewer) c = in.rarely(6) ? in.any<int32_t>() : in.near(2000);
        const int16_t start = in.rarely(4) ? in.in<int16_t>(0, 40) : 0;
        Exact<int16_t> output(static_cast<std::size_t>(start) + tree.size());
        int16_t counter = start;
        CBSPPOLY(&s.nodes[root], s.nodes.data(), s.polygons.data(), s.vertices.data(), output.data(), viewer[0],
                 viewer[1], viewer[2], &counter);
        FUZZ_UNTOUCHED(polygons, "the polygon array");
        FUZZ_UNTOUCHED(vertices, "the vertex array");
        FUZZ_UNTOUCHED(nodes, "the node table");

        std::vector<int16_t> facing;
        for (int16_t p : tree)
            if (viewerInFront(s, p, viewer)) facing.push_back(p);
        FUZZ_CHECK(counter - start == static_cast<int>(facing.size()), "the walk's count is not the facing nodes'");
        std::vector<int16_t> got(output.data() + start, output.data() + counter);
        std::sort(got.begin(), got.end());
        std::sort(facing.begin(), facing.end());
        FUZZ_CHECK(got == facing, "the walk did not list each facing polygon of the tree once");
    }
}

// ---- The builds ------------------------------------------------------------------

enum class BuildKind { Recursive, Insertion };

// What a build was handed, kept to judge what it did.
struct Before {
    Snapshot polygons, vertices, nodes;
    int16_t polygonCounter, vertexCounter, status;
};

// Records changed only among the cut parts the counters now cover.
void checkArrays(const Scene &s, const Before &b) {
    const int16_t pc = s.polygonCounter, vc = s.vertexCounter;
    const int cuts = (pc - b.polygonCounter) / 2;
    FUZZ_CHECK(pc - b.polygonCounter == vc - b.vertexCounter && pc >= b.polygonCounter &&
                   (pc - b.polygonCounter) % 2 == 0,
               "the counters did not move together by two per cut");
    if (cuts > 0) {
        FUZZ_CHECK(pc < std::clamp(s.declaredPolygons, 0, kMostRecords) &&
                       vc <= std::clamp(s.declaredVertices, 0, kMostRecords),
                   "cut parts outside the declared room");
    }
    const auto *p0 = reinterpret_cast<const PolygonRecord *>(b.polygons.before());
    for (std::size_t p = 0; p < s.polygons.size(); ++p) {
        const bool part = static_cast<int32_t>(p) > b.polygonCounter && static_cast<int32_t>(p) <= pc;
        if (!part) FUZZ_CHECK(std::memcmp(&p0[p], &s.polygons[p], sizeof(PolygonRecord)) == 0, "a polygon record outside the cut parts changed");
    }
    const auto *v0 = reinterpret_cast<const VertexRecord *>(b.vertices.before());
    for (std::size_t v = 0; v < s.vertices.size(); ++v) {
        const bool made = static_cast<int32_t>(v) >= b.vertexCounter && static_cast<int32_t>(v) < vc;
        if (!made) FUZZ_CHECK(std::memcmp(&v0[v], &s.vertices[v], sizeof(VertexRecord)) == 0, "a vertex outside the cut vertices changed");
    }
}

// Nodes written only for listed polygons and cut parts.
void checkNodesWritten(const Scene &s, const Before &b) {
    const auto *n0 = reinterpret_cast<const BspNodeRecord *>(b.nodes.before());
    std::vector<bool> allowed(static_cast<std::size_t>(kNodes), false);
    for (int16_t p : s.listed)
        if (p >= 0 && p < kNodes) allowed[p] = true;
    for (int32_t p = b.polygonCounter + 1; p <= s.polygonCounter; ++p)
        if (p >= 0 && p < kNodes) allowed[p] = true;
    for (int32_t p = 0; p < kNodes; ++p)
        if (!allowed[p])
            FUZZ_CHECK(std::memcmp(&n0[p], &s.nodes[p], sizeof(BspNodeRecord)) == 0, "a node neither listed nor a cut part was written");
}

void runBuild(Input &in, Scene &s, BuildKind kind) {
    // The insertion build's list array holds entries 0..the table's size and the closing NoNode.
    if (kind == BuildKind::Insertion && s.listed.size() > static_cast<std::size_t>(kInsertListRoom - 1))
        s.listed.resize(static_cast<std::size_t>(kInsertListRoom - 1));
    CBSPROOM(s.declaredPolygons, s.declaredVertices);
    int16_t status = in.rarely(8) ? int16_t{VOXIRA_TRUE} : in.rarely(4) ? in.any<int16_t>() : int16_t{0};
    int16_t currentNode = in.any<int16_t>();
    const bool emptyList = in.rarely(16);

    const Before before{Snapshot(s.polygons), Snapshot(s.vertices), Snapshot(s.nodes), s.polygonCounter,
                        s.vertexCounter, status};
    const int16_t root = emptyList ? int16_t{NoNode} : s.listed.front();
    int32_t expectedNodes = emptyList ? 0 : static_cast<int32_t>(s.listed.size());
    int16_t listLastAfter = 0;
    std::vector<int16_t> listAfter;
    bool refusedAtEntry = false;

    if (kind == BuildKind::Recursive) {
        int16_t listLast = static_cast<int16_t>(s.listed.size() - 1);
        if (listLast == 0 && in.rarely(4)) listLast = in.in<int16_t>(-32768, -1);
        Exact<int16_t> list(static_cast<std::size_t>(std::max(listLast + 1, 1)));
        std::copy(s.listed.begin(), s.listed.begin() + static_cast<std::ptrdiff_t>(list.size()), list.data());
        if (emptyList) list[0] = NoNode;
        scratchLeft = in.rarely(4) ? in.in<int>(0, 40) : -1;
        if (scratchLeft >= 0) voxira::bsp::scratchSource = {&obtainCounted, &giveBackCounted};
        CMAKEBSPTREE(s.nodes.data(), s.polygons.data(), s.vertices.data(), list.data(), listLast, &currentNode,
                     &s.polygonCounter, &s.vertexCounter, &status);
        voxira::bsp::scratchSource = voxira::bsp::defaultScratchSource();
    } else {
        Exact<int16_t> list(static_cast<std::size_t>(kInsertListRoom));
        std::fill(list.data(), list.data() + kInsertListRoom, int16_t{32767});  // read past NoNode: out of the array
        std::copy(s.listed.begin(), s.listed.end(), list.data());
        if (emptyList) list[0] = NoNode;
        int16_t listLast = static_cast<int16_t>(s.listed.size() - 1);
        switch (in.in<int>(0, 11)) {
        case 10: listLast = -1; expectedNodes = 0; break;
        case 11: listLast = in.flag() ? in.in<int16_t>(-32768, -2) : in.in<int16_t>(static_cast<int16_t>(kNodes + 1), 32767); refusedAtEntry = true; break;
        default: break;
        }
        const Snapshot listBefore(list);
        CNMAKEBSPTREE(s.nodes.data(), s.polygons.data(), s.vertices.data(), list.data(), &listLast, &currentNode,
                      &s.polygonCounter, &s.vertexCounter, &status);
        if (refusedAtEntry && before.status != VOXIRA_TRUE && !emptyList) {
            FUZZ_CHECK(status == VOXIRA_TRUE, "an impossible last index was not refused");
            FUZZ_UNTOUCHED(listBefore, "the list of a refused build");
        }
        listLastAfter = listLast;
        if (listLast >= -1 && listLast + 1 < kInsertListRoom)
            listAfter.assign(list.data(), list.data() + listLast + 2);
    }

    checkArrays(s, before);
    checkNodesWritten(s, before);
    if (before.status == VOXIRA_TRUE || emptyList || refusedAtEntry) {
        FUZZ_UNTOUCHED(before.nodes, "the node table of a build that should do nothing");
        FUZZ_CHECK(s.polygonCounter == before.polygonCounter, "a build that should do nothing cut");
        return;
    }
    if (expectedNodes == 0 || root < 0 || root >= kNodes) return;

    // A root the build wrote must lead to a walkable tree, stopped or not.
    const bool stopped = status == VOXIRA_TRUE;
    if (stopped && s.nodes[root].polygon != root) return;
    std::vector<int16_t> tree;
    FUZZ_CHECK(reachTree(s, root, tree), stopped ? "a stopped build left a tree that cannot be walked"
                                                 : "a finished build left a tree that cannot be walked");
    const int cuts = (s.polygonCounter - before.polygonCounter) / 2;
    if (!stopped && s.honestCounters) {
        FUZZ_CHECK(static_cast<int32_t>(tree.size()) == expectedNodes + cuts,
                   "the tree does not hold one node per listed polygon and one more per cut");
        if (kind == BuildKind::Insertion) {
            FUZZ_CHECK(listLastAfter == static_cast<int16_t>(tree.size() - 1), "the list's last index is not the tree's");
            FUZZ_CHECK(listAfter.back() == NoNode, "the list is not closed by NoNode");
            listAfter.pop_back();
            std::vector<int16_t> held = tree;
            std::sort(held.begin(), held.end());
            std::sort(listAfter.begin(), listAfter.end());
            FUZZ_CHECK(listAfter == held, "the list does not hold exactly the tree's polygons");
        }
    }
    walkFromViewers(in, s, root, tree);
}

// The side test between polygons in use: a side code, and nothing written.
void runSideTests(Input &in, Scene &s) {
    const Snapshot polygons(s.polygons), vertices(s.vertices);
    const int tests = in.in<int>(1, 16);
    for (int t = 0; t < tests && !s.listed.empty(); ++t) {
        const int16_t a = s.listed[in.in<std::size_t>(0, s.listed.size() - 1)];
        const int16_t b = s.listed[in.in<std::size_t>(0, s.listed.size() - 1)];
        const int16_t side = CBSPSIDE(a, b, s.polygons.data(), s.vertices.data());
        FUZZ_CHECK(side == -1 || side == 0 || side == 1, "a side code other than -1, 0, 1");
    }
    FUZZ_UNTOUCHED(polygons, "the polygon array");
    FUZZ_UNTOUCHED(vertices, "the vertex array");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Input in(data, size);
    // The leading byte picks the call and the kind of scene, so a seed can name them;
    // the rest of the input is read from the back.
    const std::vector<uint8_t> lead = in.raw().ConsumeBytes<uint8_t>(1);
    const int shape = lead.empty() ? 0 : lead[0];
    const int what = shape % 7;
    kNodes = in.rarely(8) ? in.in<int32_t>(voxira::bsp::kNodeTableSize + 1, 4000) : voxira::bsp::kNodeTableSize;
    kInsertListRoom = kNodes + 2;
    CBSPNODEROOM(kNodes);
    Scene s;
    // A full node table costs a quadratic number of side tests: one kind in eight.
    const int kind = shape / 7 % 8;
    buildScene(in, s, kind < 4 ? static_cast<SceneKind>(kind) : SceneKind::Free);
    switch (what) {
    case 0: runSideTests(in, s); break;
    case 1:
    case 2:
    case 3: runBuild(in, s, BuildKind::Recursive); break;
    default: runBuild(in, s, BuildKind::Insertion); break;
    }
    CBSPNODEROOM(voxira::bsp::kNodeTableSize);
    return 0;
}
