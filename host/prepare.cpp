// prepare.cpp: model preparation, from a file's mesh to the libraries' records.
//
// The stages, in order: centre and scale into model units and weld coincident corners;
// cut every face into convex flat polygons of 3 to 7 vertices; wind all faces outward;
// simplify when the counts exceed the limits; share vertex normals across soft edges
// only; emit the records.
#include "host/prepare.h"

#include "host/palette.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace voxira::host {

namespace {

// A face's outline as the file gives it: any number of corners.
using Outline = std::vector<std::uint32_t>;

// A piece's corners, at most seven, held in place: the pieces of a large model are
// made and copied without one allocation each.
class Ring {
public:
    static constexpr std::size_t kMost = 7;
    Ring() = default;
    Ring(std::initializer_list<std::uint32_t> corners) {
        for (std::uint32_t c : corners) push_back(c);
    }
    template <class It>
    Ring(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint32_t &operator[](std::size_t i) { return corners_[i]; }
    std::uint32_t operator[](std::size_t i) const { return corners_[i]; }
    std::uint32_t *begin() { return corners_.data(); }
    std::uint32_t *end() { return corners_.data() + size_; }
    const std::uint32_t *begin() const { return corners_.data(); }
    const std::uint32_t *end() const { return corners_.data() + size_; }
    std::uint32_t front() const { return corners_[0]; }
    std::uint32_t back() const { return corners_[size_ - 1]; }
    void push_back(std::uint32_t c) { corners_[size_++] = c; }
    void pop_back() { --size_; }
    void resize(std::size_t n) { size_ = static_cast<std::uint8_t>(n); }
    void erase(std::uint32_t *at) {
        std::copy(at + 1, end(), at);
        --size_;
    }

private:
    std::array<std::uint32_t, kMost> corners_{};
    std::uint8_t size_ = 0;
};

// How many runs to cut n items into: one per processor (at most `most`), each of at
// least `perRun` items, so that small models stay in the caller's thread.
std::size_t runsFor(std::size_t n, std::size_t perRun, std::size_t most = 8) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(n / perRun, 1, std::min<std::size_t>(cores, most));
}

// Runs fn(run, first, last) over [0, n) cut into `runs` contiguous runs in order, the
// first in the caller's thread, and any run the system has no thread for there too.
template <class Fn>
void inRuns(std::size_t runs, std::size_t n, Fn fn) {
    std::vector<std::thread> threads;
    threads.reserve(runs - 1);
    for (std::size_t r = 1; r < runs; ++r) {
        try {
            threads.emplace_back([&fn, r, n, runs] { fn(r, n * r / runs, n * (r + 1) / runs); });
        } catch (const std::system_error &) {
            fn(r, n * r / runs, n * (r + 1) / runs);
        }
    }
    fn(std::size_t{0}, std::size_t{0}, n / runs);
    for (std::thread &t : threads) t.join();
}

// A large array whose elements are made by the runs that fill them: one thread zeroing
// it first, and taking its fresh pages alone, would cost as much as filling it.
template <class T>
class FilledInRuns {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    explicit FilledInRuns(std::size_t n) : at_(static_cast<T *>(::operator new(n * sizeof(T)))), size_(n) {}
    FilledInRuns(FilledInRuns &&other) noexcept : at_(std::exchange(other.at_, nullptr)), size_(other.size_) {}
    FilledInRuns &operator=(FilledInRuns &&) = delete;
    ~FilledInRuns() { ::operator delete(at_); }
    // Makes element i, once, before it is read.
    T &make(std::size_t i) { return *::new (at_ + i) T; }
    T &operator[](std::size_t i) { return at_[i]; }
    const T &operator[](std::size_t i) const { return at_[i]; }
    std::size_t size() const { return size_; }
    T *begin() { return at_; }
    T *end() { return at_ + size_; }
    const T *begin() const { return at_; }
    const T *end() const { return at_ + size_; }

private:
    T *at_;
    std::size_t size_;
};

// A vector whose resize() leaves the elements it adds unset, for arrays a later pass
// writes whole, often in runs side by side: one thread zeroing a large model's array
// first, and taking its fresh pages alone, would cost as much as filling it. Only for
// elements that are plain bytes (trivially copied and destroyed, of implicit lifetime).
template <class T>
struct UnsetOnResize : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetOnResize<U>;
    };
    UnsetOnResize() = default;
    template <class U>
    UnsetOnResize(const UnsetOnResize<U> &) noexcept {}
    template <class U>
    void construct(U *) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... A>
    void construct(U *at, A &&...a) {
        ::new (static_cast<void *>(at)) U(std::forward<A>(a)...);
    }
};
template <class T>
using Unset = std::vector<T, UnsetOnResize<T>>;

struct Piece {
    Ring ring;
    std::uint32_t band = 0;
    std::uint32_t face = 0;  // source face number, kept in hostData
    bool turned = false;     // wound against the file
    std::uint32_t mesh = 0;  // the file's mesh (object) the face belongs to
    bool open = false;       // on a surface with a rim: it gets a back side
};

using Pieces = Unset<Piece>;

struct Work {
    std::vector<Vec3> pos;        // welded positions, integral model coordinates
    std::vector<Vec3> fileNormal; // summed file normals per welded position (may be empty)
    Pieces pieces;
};

template <class R>
Vec3 newell(const std::vector<Vec3> &pos, const R &ring) {
    Vec3 n;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3 &a = pos[ring[i]];
        const Vec3 &b = pos[ring[(i + 1) % ring.size()]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// The length and direction of a vector of whole parts (a Newell normal or a sum of
// them over whole-unit corners): far from a double's limits, it needs none of the
// general rule's scaling, and scaling by a power of two changes no bit of either.
double wholeLength(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 wholeUnit(Vec3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0 / l) : Vec3{};
}

// ---- Stage 1: model units and welding -------------------------------------------

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::uint64_t key(Vec3 q) {
    auto part = [](double v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) & 0xffff); };
    return part(q.x) | part(q.y) << 16 | part(q.z) << 32;
}

// Welded positions by their packed coordinates: open addressing over a power-of-two
// table at most half full, so a model's positions cost no allocation each.
class WeldTable {
public:
    explicit WeldTable(std::size_t most) {
        std::size_t size = 16;
        while (size < 2 * most) size *= 2;
        keys_.assign(size, kEmpty);
        values_.resize(size);
        mask_ = size - 1;
    }
    // The number welded at `k`, and whether it was `fresh` (just given `number`).
    std::pair<std::uint32_t, bool> find(std::uint64_t k, std::uint32_t number) {
        for (std::size_t at = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 20) & mask_;; at = (at + 1) & mask_) {
            if (keys_[at] == k) return {values_[at], false};
            if (keys_[at] == kEmpty) {
                keys_[at] = k;
                values_[at] = number;
                return {number, true};
            }
        }
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // keys use 48 bits only
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_;
    std::size_t mask_ = 0;
};

// The file's z is turned over so that a model seen with angles 0 shows its front, as a
// right-handed file means it; corner orders are reversed with it to keep the winding.
std::string toModelUnits(const SourceMesh &mesh, const PrepareOptions &options, Work &work,
                         std::vector<std::uint32_t> &remap, PrepareReport &report) {
    std::vector<char> used(mesh.positions.size(), 0);
    for (const SourceFace &f : mesh.faces)
        for (std::uint32_t c : mesh.cornersOf(f))
            if (c < used.size()) used[c] = 1;
    Vec3 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::max()};
    Vec3 hi = lo * -1.0;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (!used[i]) continue;
        const Vec3 &p = mesh.positions[i];
        if (!finite(p)) return "the model has coordinates that are not numbers";
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    report.sourceMin = lo;
    report.sourceMax = hi;
    const Vec3 centre = (lo + hi) * 0.5;
    const std::size_t runs = runsFor(mesh.positions.size(), 32768);
    std::vector<double> farIn(runs, 0);
    inRuns(runs, mesh.positions.size(), [&](std::size_t r, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            if (used[i]) farIn[r] = std::max(farIn[r], length(mesh.positions[i] - centre));
    });
    const double far = *std::max_element(farIn.begin(), farIn.end());
    if (!(far > 0) || !std::isfinite(far)) return "the model has no extent";
    const double scale = options.radius / far;
    report.scale = scale;
    std::vector<Vec3> rounded(mesh.positions.size());
    std::vector<std::uint32_t> firstAt(mesh.positions.size());
    std::vector<std::uint64_t> keyOf(mesh.positions.size());
    inRuns(runs, mesh.positions.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const Vec3 d = (mesh.positions[i] - centre) * scale;
            rounded[i] = {std::round(d.x), std::round(d.y), -std::round(d.z)};
            keyOf[i] = key(rounded[i]);
            firstAt[i] = static_cast<std::uint32_t>(i);  // unless welded to an earlier one below
        }
    });
    // The first position at each place, found in shares of the places side by side.
    // Each used position's share, worked out once (kNoShare for an unused one).
    constexpr std::uint8_t kNoShare = 0xff;
    std::vector<std::uint8_t> shareOf(mesh.positions.size());
    inRuns(runs, mesh.positions.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            shareOf[i] = used[i] ? static_cast<std::uint8_t>(static_cast<std::size_t>(keyOf[i] * 0xD6E8FEB86659FD93ull >> 40) % runs)
                                 : kNoShare;
    });
    inRuns(runs, runs, [&](std::size_t, std::size_t firstShare, std::size_t lastShare) {
        for (std::size_t share = firstShare; share < lastShare; ++share) {
            const std::size_t mine = static_cast<std::size_t>(std::count(shareOf.begin(), shareOf.end(), share));
            WeldTable welded(mine);
            for (std::size_t i = 0; i < keyOf.size(); ++i)
                if (shareOf[i] == share)
                    if (const auto [at, fresh] = welded.find(keyOf[i], static_cast<std::uint32_t>(i)); !fresh) firstAt[i] = at;
        }
    });

    remap.assign(mesh.positions.size(), 0);
    work.pos.reserve(mesh.positions.size());
    const bool normals = mesh.normals.size() == mesh.positions.size();
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (!used[i]) continue;
        if (firstAt[i] == i) {
            remap[i] = static_cast<std::uint32_t>(work.pos.size());
            work.pos.push_back(rounded[i]);
            if (normals) work.fileNormal.push_back({});
        } else {
            remap[i] = remap[firstAt[i]];
        }
        const std::uint32_t at = remap[i];
        if (normals && finite(mesh.normals[i])) {
            const Vec3 n = mesh.normals[i];
            work.fileNormal[at] = work.fileNormal[at] + Vec3{n.x, n.y, -n.z};
        }
    }
    return {};
}

// ---- Stage 2: convex flat polygons of 3 to 7 vertices ---------------------------

// Coincident neighbours first, then vertices on a straight run (or spikes); in place.
template <class R>
void cleanRing(const std::vector<Vec3> &pos, R &out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (kept == 0 || out[kept - 1] != out[i]) out[kept++] = out[i];
    out.resize(kept);
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    bool changed = true;
    while (changed && out.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < out.size() && out.size() >= 3; ++i) {
            const Vec3 &a = pos[out[(i + out.size() - 1) % out.size()]];
            const Vec3 &b = pos[out[i]];
            const Vec3 &c = pos[out[(i + 1) % out.size()]];
            const Vec3 k = cross(b - a, c - b);
            if (k.x == 0 && k.y == 0 && k.z == 0) {
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                --i;
            }
        }
    }
}

// A ring that comes back to a corner it has passed is several loops joined there: a
// face listed twice or more over, a figure of eight, or a spike that folds back. Each
// return cuts off the loop since the corner; loops of under three corners (folds) and
// loops already kept, either way round, are left out. A plain ring is one loop.
std::vector<Outline> separateLoops(const Outline &ring) {
    std::vector<Outline> loops;
    std::set<Outline> kept;
    auto keep = [&](Outline loop) {
        if (loop.size() < 3) return;
        // The same loop in any rotation or direction: compared from its least corner.
        Outline key = loop;
        std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
        if (key.back() < key[1]) std::reverse(key.begin() + 1, key.end());
        if (kept.insert(std::move(key)).second) loops.push_back(std::move(loop));
    };
    Outline path;
    std::unordered_map<std::uint32_t, std::size_t> at;  // where each corner of the path is
    for (std::uint32_t v : ring) {
        const auto seen = at.find(v);
        if (seen == at.end()) {
            at.emplace(v, path.size());
            path.push_back(v);
            continue;
        }
        const std::size_t from = seen->second;
        for (std::size_t k = from + 1; k < path.size(); ++k) at.erase(path[k]);
        keep(Outline(path.begin() + static_cast<std::ptrdiff_t>(from), path.end()));
        path.resize(from + 1);
    }
    keep(std::move(path));
    return loops;
}

// Whether a ring names no corner twice: asked before separating loops, so that the
// common plain face costs no allocation.
bool visitsEachCornerOnce(const Outline &ring) {
    if (ring.size() > 16) return false;  // let separateLoops decide
    for (std::size_t i = 1; i < ring.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (ring[i] == ring[j]) return false;
    return true;
}

bool convexAndFlat(const std::vector<Vec3> &pos, const Outline &ring, Vec3 n) {
    const Vec3 u = wholeUnit(n);
    const Vec3 &p0 = pos[ring[0]];
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Vec3 &a = pos[ring[(i + ring.size() - 1) % ring.size()]];
        const Vec3 &b = pos[ring[i]];
        const Vec3 &c = pos[ring[(i + 1) % ring.size()]];
        if (dot(cross(b - a, c - b), u) <= 0) return false;
        // Rounding to whole units moves a corner by up to 0.87 off its plane.
        if (std::abs(dot(b - p0, u)) > 1.5) return false;
    }
    return true;
}

// Ear clipping in the plane across the normal's largest axis; any simple polygon.
std::vector<Ring> triangulate(const std::vector<Vec3> &pos, const Outline &ring, Vec3 n) {
    const int axis = std::abs(n.x) >= std::abs(n.y) && std::abs(n.x) >= std::abs(n.z) ? 0
                     : std::abs(n.y) >= std::abs(n.z)                                  ? 1
                                                                                        : 2;
    const double sign = (axis == 0 ? n.x : axis == 1 ? n.y : n.z) >= 0 ? 1 : -1;
    auto flat = [&](std::uint32_t v) {
        const Vec3 &p = pos[v];
        switch (axis) {
        case 0: return std::pair{p.y, p.z};
        case 1: return std::pair{p.z, p.x};
        default: return std::pair{p.x, p.y};
        }
    };
    auto area2 = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        auto [ax, ay] = flat(a);
        auto [bx, by] = flat(b);
        auto [cx, cy] = flat(c);
        return sign * ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax));
    };
    std::vector<Ring> out;
    Outline rest = ring;
    while (rest.size() > 3) {
        bool clipped = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::uint32_t a = rest[(i + rest.size() - 1) % rest.size()];
            const std::uint32_t b = rest[i];
            const std::uint32_t c = rest[(i + 1) % rest.size()];
            if (area2(a, b, c) <= 0) continue;
            bool inside = false;
            for (std::uint32_t v : rest) {
                if (v == a || v == b || v == c) continue;
                if (area2(a, b, v) >= 0 && area2(b, c, v) >= 0 && area2(c, a, v) >= 0) {
                    inside = true;
                    break;
                }
            }
            if (inside) continue;
            out.push_back({a, b, c});
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            break;
        }
        if (!clipped) {
            // Self-touching or twisted outline: fan what is left; slivers drop out later.
            for (std::size_t i = 1; i + 1 < rest.size(); ++i) out.push_back({rest[0], rest[i], rest[i + 1]});
            return out;
        }
    }
    out.push_back(Ring(rest.begin(), rest.end()));
    return out;
}

struct FaceCounts {  // of one ring: one of them is 1
    std::uint8_t convex = 0, split = 0, triangulated = 0;
};

// One clean ring of a face as pieces of 3 to 7 corners; false when it has no area.
bool cutIntoPieces(const Work &work, const Outline &ring, std::uint32_t band, std::uint32_t face,
                   Pieces &pieces, FaceCounts &counts) {
    const Vec3 n = newell(work.pos, ring);
    if (n.x == 0 && n.y == 0 && n.z == 0) return false;
    auto emit = [&](const Ring &r) { pieces.push_back({r, band, face, false}); };
    // A triangle with area is always convex and flat: its corners' turns are its
    // Newell normal itself, exactly, on whole-unit coordinates.
    if (ring.size() == 3 || convexAndFlat(work.pos, ring, n)) {
        if (ring.size() <= 7) {
            ++counts.convex;
            emit(Ring(ring.begin(), ring.end()));
        } else {
            // A convex fan: vertex 0 with runs of six more, each run sharing its ends.
            ++counts.split;
            for (std::size_t k = 1; k + 1 < ring.size(); k += 5) {
                Ring part{ring[0]};
                for (std::size_t j = k; j < std::min(ring.size(), k + 6); ++j) part.push_back(ring[j]);
                emit(part);
            }
        }
    } else {
        ++counts.triangulated;
        for (const Ring &t : triangulate(work.pos, ring, n)) emit(t);
    }
    return true;
}

// One loop of a face as cutting it left it, for the pass in face order that leaves out
// a loop met before: its corners, where the least of them is, and what it made.
struct CutLoop {
    std::uint32_t firstCorner = 0, corners = 0;  // in its run's corners
    std::uint32_t least = 0;                     // the place of its least corner
    std::uint64_t hash = 0;                      // of its corners from the least on
    std::uint32_t firstPiece = 0, pieces = 0;    // in its run's pieces
    FaceCounts made;                             // what cutting it counted
    bool drawn = false;                          // it had area
    bool repeat = false;                         // an earlier face made the same loop
};

struct CutFace {
    std::uint32_t firstLoop = 0, loops = 0;
    bool repaired = false;  // came back to a corner and was cut into loops there
    bool tooShort = false;  // under 3 corners once cleaned
};

struct CutRun {
    Pieces pieces;
    std::vector<std::uint32_t> corners;
    std::vector<CutLoop> loops;
    std::vector<CutFace> faces;
};

// A loop's corners in the run, where its least corner is and the hash of its corners
// from there on, for the search for repeats.
template <class R>
CutLoop loopOf(const R &loop, CutRun &run) {
    CutLoop l;
    l.firstCorner = static_cast<std::uint32_t>(run.corners.size());
    l.corners = static_cast<std::uint32_t>(loop.size());
    l.least = static_cast<std::uint32_t>(std::min_element(loop.begin(), loop.end()) - loop.begin());
    l.hash = loop.size();
    for (std::size_t k = 0; k < loop.size(); ++k) l.hash = (l.hash ^ loop[(l.least + k) % loop.size()]) * 0x100000001B3ull;
    run.corners.insert(run.corners.end(), loop.begin(), loop.end());
    l.firstPiece = static_cast<std::uint32_t>(run.pieces.size());
    return l;
}

void keepLoop(const Work &work, const Outline &loop, std::uint32_t band, std::uint32_t face, CutRun &run) {
    CutLoop l = loopOf(loop, run);
    l.drawn = cutIntoPieces(work, loop, band, face, run.pieces, l.made);
    l.pieces = static_cast<std::uint32_t>(run.pieces.size()) - l.firstPiece;
    run.loops.push_back(l);
}

// A face of three corners, most faces of a large model, cut as the general path would:
// on whole-unit corners its turns at all three corners are its doubled area exactly, so
// it is either a convex piece as it stands or, with no area, too short once cleaned.
void cutTriangle(const Work &work, const Ring &ring, std::uint32_t band, std::uint32_t face, CutRun &run, CutFace &cut) {
    const Vec3 &a = work.pos[ring[0]], &b = work.pos[ring[1]], &c = work.pos[ring[2]];
    const Vec3 k = cross(b - a, c - b);
    if (k.x == 0 && k.y == 0 && k.z == 0) {
        cut.tooShort = true;
        return;
    }
    CutLoop l = loopOf(ring, run);
    run.pieces.push_back({ring, band, face, false});
    l.drawn = true;
    l.made.convex = 1;
    l.pieces = 1;
    run.loops.push_back(l);
}

void cutFaces(const SourceMesh &mesh, const Work &work, const std::vector<std::uint32_t> &bandOf,
              const std::vector<std::uint32_t> &remap, std::size_t first, std::size_t last, CutRun &run) {
    Outline ring;
    for (std::size_t f = first; f < last; ++f) {
        const SourceFace &face = mesh.faces[f];
        CutFace cut;
        cut.firstLoop = static_cast<std::uint32_t>(run.loops.size());
        const std::span<const std::uint32_t> corners = mesh.cornersOf(face);
        if (corners.size() == 3) {
            cutTriangle(work, Ring{remap[corners[2]], remap[corners[1]], remap[corners[0]]}, bandOf[f],
                        static_cast<std::uint32_t>(f), run, cut);
            cut.loops = static_cast<std::uint32_t>(run.loops.size()) - cut.firstLoop;
            run.faces.push_back(cut);
            continue;
        }
        ring.assign(corners.rbegin(), corners.rend());
        for (std::uint32_t &v : ring) v = remap[v];
        cleanRing(work.pos, ring);
        const std::uint32_t band = bandOf[f];
        const auto number = static_cast<std::uint32_t>(f);
        std::vector<Outline> loops;
        if (ring.size() < 3) {
            cut.tooShort = true;
        } else if (visitsEachCornerOnce(ring) ||
                   ((loops = separateLoops(ring)).size() == 1 && loops[0].size() == ring.size())) {
            keepLoop(work, ring, band, number, run);
        } else {
            cut.repaired = true;
            for (Outline &loop : loops) {
                cleanRing(work.pos, loop);
                if (loop.size() >= 3) keepLoop(work, loop, band, number, run);
            }
        }
        cut.loops = static_cast<std::uint32_t>(run.loops.size()) - cut.firstLoop;
        run.faces.push_back(cut);
    }
}

// The loops met so far, each from its least corner and in its own direction: a face
// listed again the same way round covers the first and hides its edges from the open
// surface test, so that a sheet of repeats gets no back side and shows nothing from
// behind. A face and its reverse are two sides, and both stay. Open addressing over
// the runs' own corners, so no loop is copied.
class SeenLoops {
public:
    SeenLoops(const std::vector<CutRun> &runs, std::size_t loops) : runs_(runs) {
        std::size_t size = 16;
        while (size < 2 * loops) size *= 2;
        slots_.assign(size, {0, kEmpty, 0});
        mask_ = size - 1;
    }
    // Which share of the loops a loop is in, of `shares`: equal loops are in the same one.
    static std::size_t shareOf(const CutLoop &l, std::size_t shares) {
        return static_cast<std::size_t>(l.hash * 0xD6E8FEB86659FD93ull >> 40) % shares;
    }
    // A loop as its share's pass meets it: its hash, and where it is.
    struct Ref {
        std::uint64_t hash;
        std::uint32_t run, loop;
    };
    bool firstTime(const Ref &ref) {
        for (std::size_t at = static_cast<std::size_t>(ref.hash * 0x9E3779B97F4A7C15ull >> 20) & mask_;; at = (at + 1) & mask_) {
            Ref &s = slots_[at];
            if (s.run == kEmpty) {
                s = ref;
                return true;
            }
            // Only a loop of the same hash is read.
            if (s.hash == ref.hash &&
                same(runs_[s.run], runs_[s.run].loops[s.loop], runs_[ref.run], runs_[ref.run].loops[ref.loop]))
                return false;
        }
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static bool same(const CutRun &ra, const CutLoop &a, const CutRun &rb, const CutLoop &b) {
        if (a.hash != b.hash || a.corners != b.corners) return false;
        for (std::uint32_t k = 0; k < a.corners; ++k)
            if (ra.corners[a.firstCorner + (a.least + k) % a.corners] != rb.corners[b.firstCorner + (b.least + k) % b.corners])
                return false;
        return true;
    }
    const std::vector<CutRun> &runs_;
    std::vector<Ref> slots_;
    std::size_t mask_ = 0;
};

// Marks the loops an earlier face made too, in shares side by side: the loops of one
// share are met in face order, and a loop's equals are all in its share.
void markRepeatedLoops(std::vector<CutRun> &cut, std::size_t loops) {
    const std::size_t shares = runsFor(loops, 32768);
    // Each run's loops by share, in order, so that a share's pass reads only its own.
    std::vector<std::vector<std::vector<SeenLoops::Ref>>> ofShare(cut.size(), std::vector<std::vector<SeenLoops::Ref>>(shares));
    inRuns(cut.size(), cut.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            for (auto &refs : ofShare[r]) refs.reserve(cut[r].loops.size() / shares + 16);
            for (std::uint32_t l = 0; l < cut[r].loops.size(); ++l) {
                const CutLoop &loop = cut[r].loops[l];
                ofShare[r][SeenLoops::shareOf(loop, shares)].push_back({loop.hash, static_cast<std::uint32_t>(r), l});
            }
        }
    });
    inRuns(shares, shares, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t share = first; share < last; ++share) {
            std::size_t mine = 0;
            for (const auto &run : ofShare) mine += run[share].size();
            SeenLoops seen(cut, mine);
            // Repeats are few: only they are written, so the shares' threads do not take
            // turns at the same lines of the loops.
            for (const auto &run : ofShare)
                for (const SeenLoops::Ref &ref : run[share])
                    if (!seen.firstTime(ref)) cut[ref.run].loops[ref.loop].repeat = true;
        }
    });
}

// Faces are cut independently, in runs side by side; then, in face order, loops met
// before are left out and the pieces of the others joined, so the pieces and counts are
// those of one pass over the faces.
void splitIntoPieces(const SourceMesh &mesh, Work &work, const std::vector<std::uint32_t> &bandOf,
                     const std::vector<std::uint32_t> &remap, PrepareReport &report) {
    const std::size_t runs = runsFor(mesh.faces.size(), 16384);
    std::vector<CutRun> cut(runs);
    inRuns(runs, mesh.faces.size(), [&](std::size_t r, std::size_t first, std::size_t last) {
        cut[r].pieces.reserve(last - first + (last - first) / 8);
        cut[r].corners.reserve(3 * (last - first) + (last - first) / 2);
        cut[r].loops.reserve(last - first);
        cut[r].faces.reserve(last - first);
        cutFaces(mesh, work, bandOf, remap, first, last, cut[r]);
    });
    std::size_t loops = 0;
    for (const CutRun &run : cut) loops += run.loops.size();
    markRepeatedLoops(cut, loops);
    // What each run keeps, counted apart, then joined in order.
    struct Kept {
        std::size_t pieces = 0, convex = 0, split = 0, triangulated = 0, dropped = 0, repaired = 0, repeated = 0;
    };
    std::vector<Kept> kept(runs);
    const auto eachKeptLoop = [&](std::size_t r, auto &&keep) {
        const CutRun &run = cut[r];
        Kept &k = kept[r];
        for (const CutFace &face : run.faces) {
            if (face.tooShort) {
                ++k.dropped;
                continue;
            }
            if (face.repaired) ++k.repaired;
            bool drawn = false, repeated = false;
            for (std::uint32_t l = face.firstLoop; l < face.firstLoop + face.loops; ++l) {
                const CutLoop &loop = run.loops[l];
                if (loop.repeat) {
                    repeated = true;
                    continue;
                }
                keep(loop);
                drawn = loop.drawn || drawn;
            }
            if (repeated && !drawn) ++k.repeated;
            else if (!drawn) ++k.dropped;
        }
    };
    inRuns(runs, runs, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r)
            eachKeptLoop(r, [&](const CutLoop &loop) {
                kept[r].pieces += loop.pieces;
                kept[r].convex += loop.made.convex;
                kept[r].split += loop.made.split;
                kept[r].triangulated += loop.made.triangulated;
            });
    });
    std::vector<std::size_t> at(runs + 1, 0);
    for (std::size_t r = 0; r < runs; ++r) {
        at[r + 1] = at[r] + kept[r].pieces;
        report.convexFaces += kept[r].convex;
        report.splitFaces += kept[r].split;
        report.triangulatedFaces += kept[r].triangulated;
        report.droppedFaces += kept[r].dropped;
        report.repairedFaces += kept[r].repaired;
        report.repeatedFaces += kept[r].repeated;
    }
    work.pieces.resize(at[runs]);
    inRuns(runs, runs, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            Piece *to = work.pieces.data() + at[r];
            kept[r] = {};
            eachKeptLoop(r, [&](const CutLoop &loop) {
                to = std::copy_n(cut[r].pieces.begin() + loop.firstPiece, loop.pieces, to);
            });
        }
    });
}

// ---- Stage 3: outward winding ----------------------------------------------------

void reverse(Piece &p) {
    std::reverse(p.ring.begin(), p.ring.end());
    p.turned = !p.turned;
}

// Every corner slot of every piece names the edge from that corner to the next. The
// slots of one edge (its two positions, either way round) are grouped together in
// `grouped`, in the order of the pieces and of their corners: a counting sort by the
// edge's lower position, then each of those small buckets by its higher one.
struct EdgeTable {
    Unset<std::uint32_t> firstSlot;    // per piece, and one past the last
    Unset<std::uint32_t> pieceOf;      // per slot
    Unset<char> forward;               // per slot: the edge runs from its lower position
    Unset<std::uint32_t> grouped;      // slots, one edge's together
    Unset<std::uint32_t> groupStart;   // per slot: where its edge's group begins in `grouped`
    Unset<std::uint32_t> groupSize;    // per slot: how many slots share its edge
    // Per slot: the piece across an edge two slots share, with kSameWay when both run it
    // the same way; kNotTwo for an edge of one slot or of three or more.
    Unset<std::uint32_t> across;
    static constexpr std::uint32_t kSameWay = 1u << 31, kNotTwo = UINT32_MAX;

    std::size_t uses(std::uint32_t slot) const { return groupSize[slot]; }
    const std::uint32_t *usesOf(std::uint32_t slot) const { return grouped.data() + groupStart[slot]; }
};

EdgeTable edgeTable(const Pieces &pieces, std::size_t positions) {
    EdgeTable t;
    t.firstSlot.resize(pieces.size() + 1);
    std::uint32_t slots = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        t.firstSlot[p] = slots;
        slots += static_cast<std::uint32_t>(pieces[p].ring.size());
    }
    t.firstSlot[pieces.size()] = slots;
    Unset<std::uint32_t> lower(slots), higher(slots);
    t.pieceOf.resize(slots);
    t.forward.resize(slots);
    inRuns(runsFor(pieces.size(), 16384), pieces.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            const Ring &r = pieces[p].ring;
            for (std::size_t i = 0; i < r.size(); ++i) {
                const std::uint32_t a = r[i], b = r[(i + 1) % r.size()], slot = t.firstSlot[p] + static_cast<std::uint32_t>(i);
                lower[slot] = std::min(a, b);
                higher[slot] = std::max(a, b);
                t.pieceOf[slot] = static_cast<std::uint32_t>(p);
                t.forward[slot] = a < b;
            }
        }
    });
    std::vector<std::uint32_t> bucket(positions + 1, 0);
    for (std::uint32_t slot = 0; slot < slots; ++slot) ++bucket[lower[slot] + 1];
    for (std::size_t v = 0; v < positions; ++v) bucket[v + 1] += bucket[v];
    t.grouped.resize(slots);
    {
        std::vector<std::uint32_t> next(bucket.begin(), bucket.end() - 1);
        for (std::uint32_t slot = 0; slot < slots; ++slot) t.grouped[next[lower[slot]]++] = slot;
    }
    t.groupStart.resize(slots);
    t.groupSize.resize(slots);
    t.across.resize(slots);
    const auto byHigher = [&](std::uint32_t a, std::uint32_t b) { return higher[a] < higher[b]; };
    // Each position's bucket is its own: they are sorted side by side.
    inRuns(runsFor(positions, 16384), positions, [&](std::size_t, std::size_t firstPosition, std::size_t lastPosition) {
        for (std::size_t v = firstPosition; v < lastPosition; ++v) {
            std::uint32_t *first = t.grouped.data() + bucket[v], *last = t.grouped.data() + bucket[v + 1];
            if (last - first > 24) {
                std::stable_sort(first, last, byHigher);
            } else {
                for (std::uint32_t *i = first + 1; i < last; ++i)
                    for (std::uint32_t *j = i; j > first && byHigher(*j, *(j - 1)); --j) std::swap(*j, *(j - 1));
            }
            for (std::uint32_t *g = first; g < last;) {
                std::uint32_t *e = g;
                while (e < last && higher[*e] == higher[*g]) ++e;
                for (std::uint32_t *k = g; k < e; ++k) {
                    t.groupStart[*k] = static_cast<std::uint32_t>(g - t.grouped.data());
                    t.groupSize[*k] = static_cast<std::uint32_t>(e - g);
                    t.across[*k] = EdgeTable::kNotTwo;
                }
                if (e - g == 2) {
                    const std::uint32_t way = t.forward[g[0]] == t.forward[g[1]] ? EdgeTable::kSameWay : 0;
                    t.across[g[0]] = t.pieceOf[g[1]] | way;
                    t.across[g[1]] = t.pieceOf[g[0]] | way;
                }
                g = e;
            }
        }
    });
    return t;
}

// Six times the volume a closed part's faces enclose, positive when they point
// outward: the sum over its fan triangles, in the part's order, of their volumes seen
// from its centre. The corners' sum is of whole numbers, the same in any order, and
// each triangle's term its own: both are worked out in runs side by side, and only
// the terms are summed in order.
double enclosedVolume(const Work &work, const std::vector<std::uint32_t> &component) {
    const std::size_t runs = runsFor(component.size(), 16384);
    std::vector<Vec3> sums(runs);
    std::vector<std::size_t> corners(runs, 0), fans(runs + 1, 0);
    inRuns(runs, component.size(), [&](std::size_t r, std::size_t first, std::size_t last) {
        Vec3 sum;  // the run's own until it is done: the runs' slots share cache lines
        std::size_t count = 0, fanCount = 0;
        for (std::size_t k = first; k < last; ++k) {
            const Ring &ring = work.pieces[component[k]].ring;
            for (std::uint32_t v : ring) sum = sum + work.pos[v];
            count += ring.size();
            fanCount += std::max<std::size_t>(ring.size(), 2) - 2;
        }
        sums[r] = sum;
        corners[r] = count;
        fans[r + 1] = fanCount;
    });
    Vec3 c;
    for (const Vec3 &s : sums) c = c + s;
    c = c * (1.0 / static_cast<double>(std::accumulate(corners.begin(), corners.end(), std::size_t{0})));
    for (std::size_t r = 0; r < runs; ++r) fans[r + 1] += fans[r];
    Unset<double> terms(fans[runs]);
    inRuns(runs, component.size(), [&](std::size_t r, std::size_t first, std::size_t last) {
        double *term = terms.data() + fans[r];
        for (std::size_t k = first; k < last; ++k) {
            const Ring &ring = work.pieces[component[k]].ring;
            for (std::size_t i = 1; i + 1 < ring.size(); ++i)
                *term++ = dot(work.pos[ring[0]] - c, cross(work.pos[ring[i]] - c, work.pos[ring[i + 1]] - c));
        }
    });
    double volume = 0;
    for (double t : terms) volume += t;
    return volume;
}

// Neighbours across shared edges must run those edges in opposite directions; each
// connected part is then turned as a whole so that its faces point outward.
// `edges` is the pieces' table; turning a piece changes none of its groups.
void windOutward(Work &work, const EdgeTable &edges) {
    std::vector<std::int8_t> flip(work.pieces.size(), -1);
    std::vector<std::uint32_t> component;  // in the order met, which is also the queue
    for (std::uint32_t seed = 0; seed < work.pieces.size(); ++seed) {
        if (flip[seed] >= 0) continue;
        component.assign(1, seed);
        flip[seed] = 0;
        bool closed = true;
        for (std::size_t next = 0; next < component.size(); ++next) {
            const std::uint32_t p = component[next];
            for (std::uint32_t slot = edges.firstSlot[p]; slot < edges.firstSlot[p + 1]; ++slot) {
                const std::uint32_t across = edges.across[slot];
                if (across == EdgeTable::kNotTwo) {
                    closed = false;
                    continue;
                }
                const std::uint32_t otherPiece = across & ~EdgeTable::kSameWay;
                if (otherPiece == p || flip[otherPiece] >= 0) continue;
                // Same direction along the shared edge means one of the two is turned.
                flip[otherPiece] = static_cast<std::int8_t>(flip[p] ^ ((across & EdgeTable::kSameWay) != 0 ? 1 : 0));
                component.push_back(otherPiece);
            }
        }
        for (std::uint32_t p : component)
            if (flip[p]) reverse(work.pieces[p]);

        // Which way is out: the enclosed volume of a closed part is positive when its
        // faces point outward; an open part follows the file's normals, or else the
        // winding most of its faces came with.
        double vote = 0;
        if (closed) {
            vote = enclosedVolume(work, component);
        } else if (!work.fileNormal.empty()) {
            for (std::uint32_t p : component) {
                Vec3 fn;
                for (std::uint32_t v : work.pieces[p].ring) fn = fn + work.fileNormal[v];
                vote += dot(normalised(newell(work.pos, work.pieces[p].ring)), normalised(fn));
            }
        } else {
            for (std::uint32_t p : component) vote += work.pieces[p].turned ? -1 : 1;
        }
        if (vote < 0)
            for (std::uint32_t p : component) reverse(work.pieces[p]);
    }
}

// Pieces of a surface with a rim (an edge only one face uses): such a surface can be
// seen from behind, through its rim, where culling would leave a hole. A simplified
// surface is asked again: the faces simplification leaves out, and the borders of
// groups simplified apart, open rims the back sides then cover.
void markOpenSurfaces(Work &work, const EdgeTable &edges) {
    std::vector<std::uint32_t> parent(work.pieces.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t p) {
        while (parent[p] != p) p = parent[p] = parent[parent[p]];
        return p;
    };
    std::vector<char> openRoot(work.pieces.size(), 0);
    for (std::uint32_t slot = 0; slot < edges.grouped.size(); ++slot) {
        const std::uint32_t *users = edges.usesOf(slot);
        if (users[0] != slot) continue;  // each edge once, from its first slot
        for (std::size_t i = 1; i < edges.uses(slot); ++i)
            parent[root(edges.pieceOf[users[i]])] = root(edges.pieceOf[users[0]]);
    }
    for (std::uint32_t slot = 0; slot < edges.grouped.size(); ++slot)
        if (edges.uses(slot) == 1) openRoot[root(edges.pieceOf[slot])] = 1;
    for (std::uint32_t p = 0; p < work.pieces.size(); ++p) work.pieces[p].open = openRoot[root(p)] != 0;
}

// ---- Stage 4: simplification -----------------------------------------------------

// The shares of a budget of `target` triangles among groups of `sizes` triangles:
// groups of up to kSmallGroup triangles are kept whole, and the larger ones share
// what is left in proportion to their size, none below kSmallGroup. When even the
// small ones do not fit, every group takes an even share instead.
constexpr std::size_t kSmallGroup = 48;

std::vector<std::size_t> budgetShares(const std::vector<std::size_t> &sizes, std::size_t target) {
    std::vector<std::size_t> share(sizes.size());
    std::size_t small = 0, large = 0, largeGroups = 0;
    for (std::size_t s : sizes) {
        (s <= kSmallGroup ? small : large) += s;
        largeGroups += s > kSmallGroup;
    }
    if (small + kSmallGroup * largeGroups > target) {
        // Not even kSmallGroup for each large group: even shares, small groups whole where they fit.
        std::vector<std::size_t> order(sizes.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] < sizes[b]; });
        std::size_t left = target;
        for (std::size_t k = 0; k < order.size(); ++k) {
            share[order[k]] = std::min(sizes[order[k]], left / (order.size() - k));
            left -= share[order[k]];
        }
        return share;
    }
    // The proportion k: the large groups at the floor take kSmallGroup, the rest s * k.
    double k = static_cast<double>(target - small) / static_cast<double>(std::max<std::size_t>(large, 1));
    for (int round = 0; round < 8; ++round) {
        std::size_t floored = 0, scaledSize = 0;
        for (std::size_t s : sizes) {
            if (s <= kSmallGroup) continue;
            if (static_cast<double>(s) * k < kSmallGroup) ++floored;
            else scaledSize += s;
        }
        const double room = static_cast<double>(target - small) - static_cast<double>(floored * kSmallGroup);
        if (scaledSize == 0 || room <= 0) break;
        k = room / static_cast<double>(scaledSize);
    }
    for (std::size_t g = 0; g < sizes.size(); ++g)
        share[g] = sizes[g] <= kSmallGroup
                       ? sizes[g]
                       : std::min(sizes[g], std::max(kSmallGroup, static_cast<std::size_t>(static_cast<double>(sizes[g]) * k)));
    return share;
}

// The surface a simplified face replaces, at each position: the area-weighted
// normals of the faces that met there before.
std::vector<Vec3> surfaceNormals(const std::vector<Vec3> &pos, const Pieces &pieces) {
    std::vector<Vec3> normal(pos.size());
    for (const Piece &p : pieces) {
        const Vec3 n = newell(pos, p.ring);
        for (std::uint32_t v : p.ring) normal[v] = normal[v] + n;
    }
    return normal;
}

// A face of the simplified surface is kept when it faces the way the surface it
// replaces faced at its corners; a flipped face or a sliver turned edge-on, which
// shade as dark specks, is left out.
bool followsSurface(const Work &work, const std::vector<Vec3> &surface, std::uint32_t a, std::uint32_t b,
                    std::uint32_t c) {
    const Vec3 n = cross(work.pos[b] - work.pos[a], work.pos[c] - work.pos[a]);
    const Vec3 was = surface[a] + surface[b] + surface[c];
    const double ln = wholeLength(n), lw = wholeLength(was);
    if (ln == 0) return false;
    if (lw == 0) return true;
    constexpr double kMostTurn = 0.3;  // cosine of the largest turn from the surface, about 72 degrees
    return dot(n, was) > kMostTurn * ln * lw;
}

// The simplifier's view of some triangles: their corners renumbered in the order of the
// model's positions, and the model's bounding corners after them where no corner of
// theirs lies there, since the simplifier measures its error against the extent of all
// the positions it is handed. The same triangles then simplify exactly as they would
// over every position of the model, at the cost of their own corners only.
class TriangleSimplifier {
public:
    explicit TriangleSimplifier(const std::vector<Vec3> &pos) : xyz_(pos.size() * 3) {
        for (std::size_t v = 0; v < pos.size(); ++v) {
            xyz_[3 * v] = static_cast<float>(pos[v].x);
            xyz_[3 * v + 1] = static_cast<float>(pos[v].y);
            xyz_[3 * v + 2] = static_cast<float>(pos[v].z);
            for (std::size_t k = 0; k < 3; ++k) {
                lo_[k] = std::min(lo_[k], xyz_[3 * v + k]);
                hi_[k] = std::max(hi_[k], xyz_[3 * v + k]);
            }
        }
    }

    // About `want` triangles for `corners` (three a triangle), as model positions. With
    // `lockRim` the triangles' rim stays where it is, so that parts of one surface
    // simplified apart still meet; without it a cut too deep for the error bound is
    // taken by clustering instead.
    std::vector<std::uint32_t> simplify(const std::vector<std::uint32_t> &corners, std::size_t want, bool lockRim) const {
        if (want * 3 >= corners.size()) return corners;
        // Local numbers in the order of the model's: a mark per position, then one pass
        // over the span of positions the corners use. The marks are the thread's own,
        // kept from call to call and cleared where this call set them.
        constexpr std::uint32_t kUnused = UINT32_MAX;
        thread_local std::vector<std::uint32_t> localOf;
        if (localOf.size() < xyz_.size() / 3) localOf.assign(xyz_.size() / 3, kUnused);
        std::vector<std::uint32_t> model;
        struct Clear {  // on every way out, an exception's too
            std::vector<std::uint32_t> &marks;
            const std::vector<std::uint32_t> &corners;
            ~Clear() {
                for (std::uint32_t v : corners) marks[v] = kUnused;
            }
        } clear{localOf, corners};
        const auto [least, most] = std::minmax_element(corners.begin(), corners.end());
        for (std::uint32_t v : corners) localOf[v] = 0;
        for (std::uint32_t v = *least; v <= *most; ++v)
            if (localOf[v] != kUnused) {
                localOf[v] = static_cast<std::uint32_t>(model.size());
                model.push_back(v);
            }
        std::vector<float> xyz(model.size() * 3 + 6);
        float lo[3] = {kFar, kFar, kFar}, hi[3] = {-kFar, -kFar, -kFar};
        for (std::size_t v = 0; v < model.size(); ++v)
            for (std::size_t k = 0; k < 3; ++k) {
                const float c = xyz_[3 * std::size_t{model[v]} + k];
                xyz[3 * v + k] = c;
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
            }
        std::size_t vertices = model.size();
        auto boundWhereMissing = [&](const float (&have)[3], const std::array<float, 3> &bound) {
            if (have[0] == bound[0] && have[1] == bound[1] && have[2] == bound[2]) return;  // a corner lies there
            std::copy(bound.begin(), bound.end(), xyz.begin() + static_cast<std::ptrdiff_t>(3 * vertices++));
        };
        boundWhereMissing(lo, lo_);
        boundWhereMissing(hi, hi_);
        std::vector<std::uint32_t> local(corners.size()), dst(corners.size());
        for (std::size_t i = 0; i < corners.size(); ++i) local[i] = localOf[corners[i]];
        std::size_t n = meshopt_simplify(dst.data(), local.data(), local.size(), xyz.data(), vertices, sizeof(float) * 3,
                                         want * 3, 0.05f, lockRim ? meshopt_SimplifyLockBorder : 0, nullptr);
        if (!lockRim && n > want * 3) {
            // Clustering counts every position it is handed, used or not: it is handed all.
            n = meshopt_simplifySloppy(dst.data(), corners.data(), corners.size(), xyz_.data(), xyz_.size() / 3,
                                       sizeof(float) * 3, want * 3, 1.0f, nullptr);
            dst.resize(n);
            return dst;
        }
        dst.resize(n);
        for (std::uint32_t &v : dst) v = model[v];
        return dst;
    }

private:
    static constexpr float kFar = std::numeric_limits<float>::max();
    std::vector<float> xyz_;
    std::array<float, 3> lo_{kFar, kFar, kFar}, hi_{-kFar, -kFar, -kFar};
};

// Three directions to cut a surface across. Parts cut across the second set have their
// rims where the parts of the first were inside, so that the rims of the first are taken
// down in the second.
using CutDirections = std::array<Vec3, 3>;
constexpr CutDirections kAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr CutDirections kOblique{{{1, 1, 1}, {1, -1, 0}, {1, 1, -2}}};

// Triangles (three corners each) cut into `parts` of nearby triangles by halving their
// centres across the widest of `directions`, each part in the triangles' own order.
std::vector<std::vector<std::uint32_t>> nearbyParts(const std::vector<Vec3> &pos, const std::vector<std::uint32_t> &corners,
                                                     std::size_t parts, const CutDirections &directions) {
    const std::size_t triangles = corners.size() / 3;
    // Each centre's place along the three directions, beside its triangle, so that the
    // cuts move the centres themselves and read them in order.
    struct Centre {
        std::array<double, 3> at;
        std::uint32_t triangle;
    };
    std::vector<Centre> centre(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vec3 c = pos[corners[3 * t]] + pos[corners[3 * t + 1]] + pos[corners[3 * t + 2]];
        centre[t] = {{dot(c, directions[0]), dot(c, directions[1]), dot(c, directions[2])}, static_cast<std::uint32_t>(t)};
    }
    std::vector<std::uint8_t> partOf(triangles);
    // Each half is cut apart from the other, a large one in a thread of its own: which
    // triangles each part takes depends only on the order of their centres.
    constexpr std::ptrdiff_t kApart = 32768;
    auto cut = [&](auto &self, Centre *first, Centre *last, std::size_t n, std::size_t part) -> void {
        if (n == 1) {
            for (const Centre *c = first; c < last; ++c) partOf[c->triangle] = static_cast<std::uint8_t>(part);
            return;
        }
        std::array<double, 3> lo = first->at, hi = lo;
        for (const Centre *c = first; c < last; ++c)
            for (std::size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c->at[k]);
                hi[k] = std::max(hi[k], c->at[k]);
            }
        const double sx = hi[0] - lo[0], sy = hi[1] - lo[1], sz = hi[2] - lo[2];
        const std::size_t axis = sx >= sy && sx >= sz ? 0 : sy >= sz ? 1 : 2;
        const std::size_t half = n / 2;
        Centre *middle = first + (last - first) * static_cast<std::ptrdiff_t>(half) / static_cast<std::ptrdiff_t>(n);
        std::nth_element(first, middle, last, [axis](const Centre &a, const Centre &b) {
            return a.at[axis] < b.at[axis] || (a.at[axis] == b.at[axis] && a.triangle < b.triangle);
        });
        std::thread left;
        if (middle - first >= kApart) {
            try {
                left = std::thread([&self, first, middle, half, part] { self(self, first, middle, half, part); });
            } catch (const std::system_error &) {
            }
        }
        if (!left.joinable()) self(self, first, middle, half, part);
        self(self, middle, last, n - half, part + half);
        if (left.joinable()) left.join();
    };
    cut(cut, centre.data(), centre.data() + centre.size(), parts, 0);
    std::vector<std::size_t> sizes(parts, 0);
    for (std::uint8_t p : partOf) ++sizes[p];
    std::vector<std::vector<std::uint32_t>> out(parts);
    for (std::size_t p = 0; p < parts; ++p) out[p].reserve(3 * sizes[p]);
    for (std::size_t t = 0; t < triangles; ++t)
        out[partOf[t]].insert(out[partOf[t]].end(), {corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]});
    return out;
}

// What simplification did to each group (mesh, band) it cut: its triangles in the file
// and those it keeps.
using GroupCuts = std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::size_t, std::size_t>>;

// A large group is simplified in nearby parts side by side with their rims held: first
// to half as much again as its share, then, cut across other directions so that the
// first parts' rims lie inside the second's, to its share. The simplifier's time grows
// faster than the triangles it is handed, and parts of a few thousand triangles keep
// its tables in the cache. A cut the rims keep from reaching its share is finished
// over the whole group.
constexpr std::size_t kPartTriangles = 8192;
constexpr std::size_t kMostParts = 32;
constexpr double kFirstShare = 1.5;
constexpr double kShareLeeway = 1.1;  // what the parts may leave over the share before the whole is cut

// As many parts on any machine, so that a file gives the same records everywhere.
std::size_t partsFor(std::size_t triangles) { return std::clamp<std::size_t>(triangles / kPartTriangles, 1, kMostParts); }

// The pieces of `whole` cut to about `target` triangles, as the work's pieces. Every
// mesh of the file takes its own share, colour band by colour band so colours keep
// their borders: small meshes are kept whole and no object is simplified away.
void simplify(Work &work, const Pieces &whole, std::size_t target, GroupCuts &cuts) {
    const TriangleSimplifier simplifier(work.pos);
    const std::vector<Vec3> surface = surfaceNormals(work.pos, whole);
    auto simplified = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t band, std::uint32_t face,
                          std::uint32_t meshNumber) { return Piece{{a, b, c}, band, face, false, meshNumber}; };
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> groups;  // (mesh, band)
    // A simplified face stands for many; it keeps the number of one face of its mesh.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> groupFace;
    std::vector<std::uint32_t> *into = nullptr;  // the group of the piece before: pieces come in runs
    std::pair<std::uint32_t, std::uint32_t> intoKey;
    for (const Piece &p : whole) {
        if (into == nullptr || intoKey != std::pair{p.mesh, p.band}) {
            intoKey = {p.mesh, p.band};
            into = &groups[intoKey];
            groupFace.try_emplace(intoKey, p.face);
        }
        for (std::size_t i = 1; i + 1 < p.ring.size(); ++i) into->insert(into->end(), {p.ring[0], p.ring[i], p.ring[i + 1]});
    }
    std::vector<std::size_t> sizes;
    for (const auto &[key, idx] : groups) sizes.push_back(idx.size() / 3);
    const std::vector<std::size_t> shares = budgetShares(sizes, target);

    // The simplifier's calls: one per group to cut, or one per part of a large group.
    // Those of one round are independent and run side by side.
    struct Call {
        std::size_t group;
        std::vector<std::uint32_t> corners;
        std::size_t want;
        bool lockRim;
        std::vector<std::uint32_t> result;
    };
    const auto runAll = [&](std::vector<Call> &round) {
        std::atomic<std::size_t> next{0};
        // Each call is milliseconds of work: every processor takes a share.
        inRuns(runsFor(round.size(), 1, 32), round.size(), [&](std::size_t, std::size_t, std::size_t) {
            for (std::size_t c; (c = next++) < round.size();)
                round[c].result = simplifier.simplify(round[c].corners, round[c].want, round[c].lockRim);
        });
    };
    // A group's triangles in nearby parts, each to its share of `goal`.
    const auto inParts = [&](std::vector<Call> &round, std::size_t g, const std::vector<std::uint32_t> &corners,
                             std::size_t parts, double goal, const CutDirections &directions) {
        const double triangles = static_cast<double>(corners.size() / 3);
        for (std::vector<std::uint32_t> &part : nearbyParts(work.pos, corners, parts, directions)) {
            const std::size_t size = part.size() / 3;
            const auto share = static_cast<std::size_t>(std::ceil(goal * static_cast<double>(size) / triangles));
            round.push_back({g, std::move(part), std::min(size, share), true, {}});
        }
    };
    // What a round left of each group, its parts joined in order.
    std::vector<std::vector<std::uint32_t>> kept(groups.size());
    const auto keep = [&](std::vector<Call> &round) {
        for (Call &c : round) {
            if (c.lockRim) kept[c.group].insert(kept[c.group].end(), c.result.begin(), c.result.end());
            else kept[c.group] = std::move(c.result);
        }
    };
    std::vector<const std::vector<std::uint32_t> *> groupCorners;
    for (const auto &[key, idx] : groups) groupCorners.push_back(&idx);
    std::vector<std::size_t> want(groups.size());
    std::vector<Call> first, second, last;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        want[g] = std::max<std::size_t>(1, shares[g]);
        if (want[g] >= sizes[g]) continue;
        const std::size_t parts = partsFor(sizes[g]);
        const auto goal = std::min(static_cast<double>(sizes[g]), kFirstShare * static_cast<double>(want[g]));
        if (parts == 1) first.push_back({g, *groupCorners[g], want[g], false, {}});
        else inParts(first, g, *groupCorners[g], parts, goal, kAxes);
    }
    runAll(first);
    keep(first);
    std::vector<char> parted(groups.size(), 0);
    for (const Call &c : first) parted[c.group] = c.lockRim;
    first = {};  // its copies of the parts go before the next round's are made
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!parted[g]) continue;
        std::vector<std::uint32_t> left = std::move(kept[g]);
        kept[g].clear();
        const std::size_t parts = partsFor(left.size() / 3);
        if (parts == 1) second.push_back({g, std::move(left), want[g], false, {}});
        else inParts(second, g, left, parts, static_cast<double>(want[g]), kOblique);
    }
    runAll(second);
    keep(second);
    for (const Call &c : second) parted[c.group] = c.lockRim;
    second = {};
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (parted[g] && static_cast<double>(kept[g].size() / 3) > kShareLeeway * static_cast<double>(want[g]))
            last.push_back({g, std::move(kept[g]), want[g], false, {}});
    runAll(last);
    keep(last);

    Pieces out;
    std::set<std::pair<std::uint32_t, std::uint32_t>> wholeGroups;  // kept as they were
    std::size_t g = 0;
    for (auto &[key, idx] : groups) {
        const std::size_t have = sizes[g];
        const std::vector<std::uint32_t> &dst = kept[g];
        const std::size_t n = dst.size(), wanted = want[g];
        ++g;
        const auto [meshNumber, band] = key;
        const std::uint32_t face = groupFace[key];
        if (wanted >= have) {
            wholeGroups.insert(key);
            continue;
        }
        // At a cut so deep that most faces turn from the surface they replace, the
        // object keeps its rough shape rather than going.
        const std::size_t before = out.size();
        for (std::size_t i = 0; i + 2 < n; i += 3)
            if (followsSurface(work, surface, dst[i], dst[i + 1], dst[i + 2]))
                out.push_back(simplified(dst[i], dst[i + 1], dst[i + 2], band, face, meshNumber));
        if ((out.size() - before) * 4 < n / 3) {
            out.resize(before);
            for (std::size_t i = 0; i + 2 < n; i += 3) out.push_back(simplified(dst[i], dst[i + 1], dst[i + 2], band, face, meshNumber));
        }
        // A group the simplifier took away entirely keeps the faces of its first share.
        for (std::size_t i = 0; out.size() == before && i + 2 < idx.size() && i < wanted * 3; i += 3)
            out.push_back(simplified(idx[i], idx[i + 1], idx[i + 2], band, face, meshNumber));
        // A group cut again keeps the size it had in the file.
        cuts.try_emplace(key, have, 0).first->second.second = out.size() - before;
    }
    for (const Piece &p : whole)
        if (wholeGroups.count({p.mesh, p.band})) out.push_back(p);
    work.pieces = std::move(out);
}

// The groups (mesh, band) with a piece on an open surface.
std::set<std::pair<std::uint32_t, std::uint32_t>> openGroups(const Pieces &pieces) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> open;
    for (const Piece &p : pieces)
        if (p.open) open.insert({p.mesh, p.band});
    return open;
}

// The meshes simplification cut, with their triangles before and after, and how many
// it kept whole.
void reportCuts(const Pieces &pieces, const GroupCuts &cuts, PrepareReport &report) {
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> cutMeshes;  // mesh -> (from, to)
    for (const auto &[key, cut] : cuts) {
        auto &mesh = cutMeshes[key.first];
        mesh.first += cut.first;
        mesh.second += cut.second;
    }
    report.simplifiedMeshes.clear();
    for (const auto &[meshNumber, cut] : cutMeshes)
        report.simplifiedMeshes.push_back({meshNumber, cut.first, cut.second});
    std::set<std::uint32_t> meshes;
    for (const Piece &p : pieces) meshes.insert(p.mesh);
    report.meshesKeptWhole = 0;
    for (std::uint32_t m : meshes) report.meshesKeptWhole += cutMeshes.count(m) ? 0 : 1;
}

// ---- Stages 5 and 6: vertex normals and records ----------------------------------

std::int16_t unit1024(double v) { return static_cast<std::int16_t>(std::trunc(v * 1024.0)); }

// A polygon to emit: a piece or the back side of one, cleaned, with its Newell normal.
struct Facet {
    Ring ring;
    std::uint32_t piece = 0;
    Vec3 normal;             // Newell's: twice the area
    Vec3 unit;
    std::uint8_t start = 0;  // the corner its record starts at
    bool hasArea = false;    // it shares out its normal to its corners' vertices
    bool turns = false;      // and has a record too
};

// The facing test reads slots 0 to 2 only: a polygon starts at the corner whose turn is
// the clearest, so a near-straight run never decides which way it faces. False when no
// corner turns the polygon's way.
bool clearestTurn(const std::vector<Vec3> &pos, const Ring &corners, Vec3 u, std::size_t &start) {
    double best = -1;
    start = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vec3 &a = pos[corners[i]];
        const Vec3 &b = pos[corners[(i + 1) % corners.size()]];
        const Vec3 &c = pos[corners[(i + 2) % corners.size()]];
        const double turn = dot(cross(b - a, c - b), u);
        if (turn > best) best = turn, start = i;
    }
    return best > 0;
}

// The pieces in order, then the back sides of those on open surfaces in the same order:
// a reversed copy, whose opposite normals keep its corners apart from the front's.
FilledInRuns<Facet> facetsOf(const Work &work, std::size_t &backSides) {
    std::vector<std::uint32_t> source(work.pieces.size());
    std::iota(source.begin(), source.end(), 0u);
    for (std::uint32_t p = 0; p < work.pieces.size(); ++p)
        if (work.pieces[p].open) source.push_back(p);
    backSides = source.size() - work.pieces.size();
    FilledInRuns<Facet> facets(source.size());
    inRuns(runsFor(facets.size(), 16384), facets.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t j = first; j < last; ++j) {
            Facet &f = facets.make(j);
            f.piece = source[j];
            f.ring = work.pieces[f.piece].ring;
            if (j >= work.pieces.size()) std::reverse(f.ring.begin(), f.ring.end());
            if (f.ring.size() == 3) {
                // On whole-unit corners a triangle's turn at every corner is its Newell
                // normal exactly: with area it is clean as it stands and turns from
                // corner 0; without, cleaning would leave it under three corners.
                f.normal = newell(work.pos, f.ring);
                f.hasArea = f.turns = f.normal.x != 0 || f.normal.y != 0 || f.normal.z != 0;
                f.unit = wholeUnit(f.normal);
                f.start = 0;
                continue;
            }
            cleanRing(work.pos, f.ring);
            if (f.ring.size() < 3) continue;
            f.normal = newell(work.pos, f.ring);
            f.unit = wholeUnit(f.normal);
            // Newell's normal of whole-unit corners is whole: its length is 0 only when it is.
            f.hasArea = f.normal.x != 0 || f.normal.y != 0 || f.normal.z != 0;
            std::size_t start = 0;
            f.turns = f.hasArea && clearestTurn(work.pos, f.ring, f.unit, start);
            f.start = static_cast<std::uint8_t>(start);
        }
    });
    return facets;
}

struct RecordCounts {
    std::size_t polygons = 0, vertices = 0;
};

// How many vertices the corners of `facets` make, as emitRecords shares them out, counted
// side by side over runs of positions: the vertices at a position depend only on the
// faces met there, in order.
std::size_t vertexCount(const FilledInRuns<Facet> &facets, std::size_t positions, double creaseCos) {
    const std::size_t runs = runsFor(facets.size(), 16384);
    // The run of positions a position is in, as inRuns cuts them.
    const auto runOf = [&](std::uint32_t v) {
        std::size_t r = std::min(runs - 1, static_cast<std::size_t>(v) * runs / positions);
        while (r > 0 && positions * r / runs > v) --r;
        while (r + 1 < runs && positions * (r + 1) / runs <= v) ++r;
        return r;
    };
    // The facets with a corner in each run of positions, gathered by runs of facets so
    // that each run of positions meets its facets in order without reading the others.
    std::vector<std::vector<std::vector<std::uint32_t>>> meeting(runs, std::vector<std::vector<std::uint32_t>>(runs));
    inRuns(runs, facets.size(), [&](std::size_t r, std::size_t first, std::size_t last) {
        for (auto &to : meeting[r]) to.reserve(4 * (last - first) / runs + 16);
        for (std::size_t j = first; j < last; ++j) {
            const Facet &f = facets[j];
            if (!f.hasArea) continue;
            std::array<std::size_t, Ring::kMost> met{};
            std::size_t metCount = 0;
            for (std::uint32_t v : f.ring) {
                const std::size_t to = runOf(v);
                const auto metEnd = met.begin() + static_cast<std::ptrdiff_t>(metCount);
                if (std::find(met.begin(), metEnd, to) != metEnd) continue;
                met[metCount++] = to;
                meeting[r][to].push_back(static_cast<std::uint32_t>(j));
            }
        }
    });
    std::vector<std::size_t> counted(runs, 0);
    inRuns(runs, positions, [&](std::size_t r, std::size_t first, std::size_t last) {
        constexpr std::uint32_t kNone = UINT32_MAX;
        std::vector<std::uint32_t> firstAt(last - first, kNone), next;
        std::vector<Vec3> seed;  // per vertex: the unit normal of its first face
        for (std::size_t from = 0; from < runs; ++from)
            for (std::uint32_t j : meeting[from][r]) {
                const Facet &f = facets[j];
                for (std::uint32_t v : f.ring) {
                    if (v < first || v >= last) continue;
                    std::uint32_t *link = &firstAt[v - first];
                    while (*link != kNone && dot(seed[*link], f.unit) < creaseCos) link = &next[*link];
                    if (*link != kNone) continue;
                    *link = static_cast<std::uint32_t>(seed.size());
                    seed.push_back(f.unit);
                    next.push_back(kNone);
                }
            }
        counted[r] = seed.size();
    });
    return std::accumulate(counted.begin(), counted.end(), std::size_t{0});
}

// Corners at one position share a vertex (and its averaged normal) when their faces
// meet within the crease angle; a hard edge gets a vertex on each side. Without a
// `model` only the counts are made: what simplification needs to know.
RecordCounts emitRecords(const Work &work, const PrepareOptions &options,
                         PreparedModel *model) {
    std::size_t backSides = 0;
    const double creaseCos = std::cos(options.creaseDegrees * 3.14159265358979323846 / 180.0);
    FilledInRuns<Facet> facets = facetsOf(work, backSides);
    if (model == nullptr) {
        RecordCounts counts{0, vertexCount(facets, work.pos.size(), creaseCos)};
        for (const Facet &f : facets) counts.polygons += f.turns;
        return counts;
    }

    // Clusters in the order they are first met; those at one position chained in that order.
    struct Cluster {
        std::uint32_t position;
        std::uint32_t next;  // the next cluster at the same position, or kNone
        Vec3 seed;           // unit normal of the first face
        Vec3 sum;            // area-weighted normals of its faces
    };
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<Cluster> clusters;
    clusters.reserve(work.pos.size() + work.pos.size() / 4);
    std::vector<std::uint32_t> firstAt(work.pos.size(), kNone), lastAt(work.pos.size(), kNone);
    for (Facet &f : facets) {
        if (!f.hasArea) continue;
        for (std::uint32_t &v : f.ring) {
            std::uint32_t found = kNone;
            for (std::uint32_t c = firstAt[v]; c != kNone; c = clusters[c].next)
                if (dot(clusters[c].seed, f.unit) >= creaseCos) {
                    found = c;
                    break;
                }
            if (found == kNone) {
                found = static_cast<std::uint32_t>(clusters.size());
                clusters.push_back({v, kNone, f.unit, {}});
                (firstAt[v] == kNone ? firstAt[v] : clusters[lastAt[v]].next) = found;
                lastAt[v] = found;
            }
            clusters[found].sum = clusters[found].sum + f.normal;
            v = found;  // the ring now names vertices
        }
    }

    RecordCounts counts{0, clusters.size()};
    for (const Facet &f : facets) counts.polygons += f.turns;
    model->report.backSides = backSides;
    model->vertices.resize(clusters.size());
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const Vec3 &p = work.pos[clusters[c].position];
        const Vec3 n = wholeUnit(clusters[c].sum);
        model->vertices[c] = {static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                             static_cast<std::int16_t>(p.z), unit1024(n.x), unit1024(n.y), unit1024(n.z)};
    }

    // Each facet's record in its own place, then the ones that face a way joined in order.
    std::vector<PolygonRecord> records(facets.size());
    inRuns(runsFor(facets.size(), 16384), facets.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t j = first; j < last; ++j) {
            const Facet &f = facets[j];
            if (!f.turns) continue;
            const std::size_t start = f.start;
            PolygonRecord &rec = records[j];
            rec.last = static_cast<std::int16_t>(f.ring.size() - 1);
            for (std::size_t k = 0; k < f.ring.size(); ++k)
                rec.vertex[k] = static_cast<std::int16_t>(f.ring[(start + k) % f.ring.size()]);
            const Piece &source = work.pieces[f.piece];
            std::memcpy(rec.hostData, &source.face, sizeof source.face);
            rec.colour = bandColourIndex(static_cast<int>(source.band));
            rec.nx = unit1024(f.unit.x);
            rec.ny = unit1024(f.unit.y);
            rec.nz = unit1024(f.unit.z);
            rec.reverseNormals = 0;
        }
    });
    model->polygons.clear();
    model->polygons.reserve(counts.polygons);
    model->polygonMesh.clear();
    model->polygonMesh.reserve(counts.polygons);
    for (std::size_t j = 0; j < facets.size(); ++j)
        if (facets[j].turns) {
            model->polygons.push_back(records[j]);
            model->polygonMesh.push_back(work.pieces[facets[j].piece].mesh);
        }
    return counts;
}

// ---- Materials to bands ----------------------------------------------------------

// A face's share of the picture, in the file's units: half its Newell normal's length.
double faceArea(const SourceMesh &mesh, const SourceFace &face) {
    Vec3 n;
    const std::span<const std::uint32_t> corners = mesh.cornersOf(face);
    const std::size_t k = corners.size();
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3 &a = mesh.positions[corners[i]];
        const Vec3 &b = mesh.positions[corners[(i + 1) % k]];
        n = n + cross(a, b);
    }
    return length(n) / 2;
}

// The band of every face. A model without colours of its own takes the default set,
// one colour per material in turn; otherwise each face's own colour (or its material's)
// goes to the bands chosen for the model's colours by their area.
std::vector<std::uint32_t> assignBands(const SourceMesh &mesh, std::vector<image::Rgb> &bandColours) {
    std::vector<std::uint32_t> bandOf(mesh.faces.size(), 0);
    const bool faceColours = std::any_of(mesh.faces.begin(), mesh.faces.end(),
                                         [](const SourceFace &f) { return f.hasColour; });
    if (!mesh.hasMaterialColours && !faceColours) {
        // The materials the faces use, in turn: a model of one part is the first colour
        // of the set whichever stand-in materials its importer made.
        std::vector<std::uint32_t> rank(mesh.materials.size() + 1, UINT32_MAX);
        std::uint32_t used = 0;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            std::uint32_t &r = rank[std::min<std::size_t>(mesh.faces[f].material, mesh.materials.size())];
            if (r == UINT32_MAX) r = used++;
            bandOf[f] = static_cast<std::uint32_t>(r % defaultBandColours().size());
        }
        bandColours = defaultBandColours();
        return bandOf;
    }
    std::vector<WeightedColour> colours(mesh.faces.size());
    std::vector<image::Rgb> distinct;  // up to one more than the bands hold
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const SourceFace &face = mesh.faces[f];
        image::Rgb c = defaultBandColours()[0];
        if (face.hasColour)
            c = face.colour;
        else if (mesh.hasMaterialColours && face.material < mesh.materials.size())
            c = mesh.materials[face.material].colour;
        colours[f].colour = c;
        if (distinct.size() <= static_cast<std::size_t>(kMaxBands) &&
            std::none_of(distinct.begin(), distinct.end(), [&](image::Rgb d) { return d.r == c.r && d.g == c.g && d.b == c.b; }))
            distinct.push_back(c);
    }
    // While every colour has a band of its own, no area decides anything.
    if (distinct.size() > static_cast<std::size_t>(kMaxBands))
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) colours[f].weight = faceArea(mesh, mesh.faces[f]);
    BandChoice choice = chooseBands(colours);
    bandColours = std::move(choice.colours);
    return choice.bandOf;
}

}  // namespace

PrepareResult prepare(const SourceMesh &mesh, const PrepareOptions &options) {
    PrepareResult result;
    PreparedModel &model = result.model;
    PrepareReport &report = model.report;
    model.name = mesh.name;
    model.radius = options.radius;
    report.sourcePositions = mesh.positions.size();
    // Faces of under 3 corners were left out on reading; the file held them all the same.
    report.sourceFaces = mesh.faces.size() + mesh.shortFaces;
    report.droppedFaces = mesh.shortFaces;
    if (mesh.faces.empty()) {
        result.error = "the model holds no polygons";
        return result;
    }
    if (!mesh.cornersInRange()) {
        result.error = "a face names a vertex the model does not have";
        return result;
    }

    Work work;
    std::vector<std::uint32_t> remap;
    if (std::string error = toModelUnits(mesh, options, work, remap, report); !error.empty()) {
        result.error = error;
        return result;
    }
    const std::vector<std::uint32_t> bandOf = assignBands(mesh, model.bandColours);
    splitIntoPieces(mesh, work, bandOf, remap, report);
    for (Piece &p : work.pieces) p.mesh = p.face < mesh.faces.size() ? mesh.faces[p.face].mesh : 0;
    model.faceMesh.reserve(mesh.faces.size());
    for (const SourceFace &f : mesh.faces) model.faceMesh.push_back(f.mesh);
    // The winding and the open-surface test share one table of edges: turning pieces
    // changes no edge's users. It goes before the records are counted, whose arrays
    // then take its room.
    {
        const EdgeTable edges = edgeTable(work.pieces, work.pos.size());
        windOutward(work, edges);
        markOpenSurfaces(work, edges);
    }
    for (const Piece &p : work.pieces) report.reorientedFaces += p.turned ? 1 : 0;
    if (work.pieces.empty()) {
        result.error = "no polygon of the model has any area";
        return result;
    }

    // A model with more pieces than the ordering takes is simplified: only the counts
    // of its records are made before that, and the records of what is kept, which count
    // themselves.
    const auto fits = [&](RecordCounts c) {
        return c.polygons <= static_cast<std::size_t>(options.maxPolygons) &&
               c.vertices <= static_cast<std::size_t>(options.maxVertices);
    };
    // How much of the room the counts take, of polygons or of vertices.
    const auto filled = [&](RecordCounts c) {
        return std::max(static_cast<double>(c.polygons) / options.maxPolygons,
                        static_cast<double>(c.vertices) / options.maxVertices);
    };
    constexpr double kLeastFill = 0.85;    // of the room, for a first cut to stand (each aims at 0.92)
    constexpr double kMostlyClosed = 0.5;  // of the pieces, on closed surfaces
    bool recorded = work.pieces.size() <= static_cast<std::size_t>(options.maxPolygons);
    RecordCounts counts = emitRecords(work, options, recorded ? &model : nullptr);
    // Simplify until both counts fit: splitting vertices along hard edges can push the
    // vertex count over after the polygons already fit, and faces left out or groups
    // simplified apart can open a closed surface, which then takes back sides. A later
    // attempt cuts what the one before kept, a small fraction of a large model; every
    // mesh's cut is still told against what the file holds.
    GroupCuts cuts;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (fits(counts)) break;
        if (!report.simplified) report.simplifiedFrom = counts.polygons;
        report.simplified = true;
        const double overPolygons = static_cast<double>(counts.polygons) / options.maxPolygons;
        const double overVertices = static_cast<double>(counts.vertices) / options.maxVertices;
        const double keep = 0.92 / std::max(overPolygons, overVertices);
        // A closed surface cut deep most often opens (the faces left out as turned from
        // it leave holes) and then takes a back side on every face. So the first cut of
        // a mostly closed model leaves room for them, and one cut serves where two did.
        // Unless every closed group it cut opened, and the room is filled, the model is
        // cut again from what it was, to the share it has room for without back sides,
        // and on as before.
        Pieces before = std::move(work.pieces);
        const auto openBefore = openGroups(before);
        const double closed =
            static_cast<double>(std::count_if(before.begin(), before.end(), [](const Piece &p) { return !p.open; })) /
            static_cast<double>(before.size());
        const double closedShare = attempt == 0 && closed >= kMostlyClosed ? closed : 0;
        simplify(work, before, static_cast<std::size_t>(static_cast<double>(before.size()) * keep / (1 + closedShare)), cuts);
        if (closedShare == 0) Pieces().swap(before);  // its room goes to the stages after
        markOpenSurfaces(work, edgeTable(work.pieces, work.pos.size()));
        // Most often the first attempt fits: its records are made at once, and made
        // again only by an attempt after it.
        counts = emitRecords(work, options, &model);
        const auto openAfter = openGroups(work.pieces);
        const bool allOpened = std::all_of(cuts.begin(), cuts.end(), [&](const auto &cut) {
            return openBefore.count(cut.first) || openAfter.count(cut.first);
        });
        if (closedShare > 0 && (!allOpened || filled(counts) < kLeastFill)) {
            cuts.clear();
            simplify(work, before, static_cast<std::size_t>(static_cast<double>(before.size()) * keep), cuts);
            markOpenSurfaces(work, edgeTable(work.pieces, work.pos.size()));
            counts = emitRecords(work, options, &model);
        }
        recorded = true;
    }
    if (report.simplified) reportCuts(work.pieces, cuts, report);
    if (!recorded) emitRecords(work, options, &model);
    if (model.polygons.empty()) {
        result.error = "no polygon of the model has any area";
        return result;
    }
    if (model.polygons.size() > static_cast<std::size_t>(options.maxPolygons) ||
        model.vertices.size() > static_cast<std::size_t>(options.maxVertices)) {
        result.error = "the model could not be simplified to fit the limits";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace voxira::host
