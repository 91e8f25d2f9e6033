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

// How many runs to cut n items into: one per processor (at most 8), each of at least
// `perRun` items, so that small models stay in the caller's thread.
std::size_t runsFor(std::size_t n, std::size_t perRun) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(n / perRun, 1, std::min<std::size_t>(cores, 8));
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

struct Piece {
    Ring ring;
    std::uint32_t band = 0;
    std::uint32_t face = 0;  // source face number, kept in hostData
    bool turned = false;     // wound against the file
    std::uint32_t mesh = 0;  // the file's mesh (object) the face belongs to
    bool open = false;       // on a surface with a rim: it gets a back side
};

struct Work {
    std::vector<Vec3> pos;        // welded positions, integral model coordinates
    std::vector<Vec3> fileNormal; // summed file normals per welded position (may be empty)
    std::vector<Piece> pieces;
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
    std::vector<std::uint64_t> keyOf(mesh.positions.size());
    inRuns(runs, mesh.positions.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const Vec3 d = (mesh.positions[i] - centre) * scale;
            rounded[i] = {std::round(d.x), std::round(d.y), -std::round(d.z)};
            keyOf[i] = key(rounded[i]);
        }
    });
    // The first position at each place, found in shares of the places side by side.
    std::vector<std::uint32_t> firstAt(mesh.positions.size());
    const auto shareOf = [&](std::uint64_t k) { return static_cast<std::size_t>(k * 0xD6E8FEB86659FD93ull >> 40) % runs; };
    inRuns(runs, runs, [&](std::size_t, std::size_t firstShare, std::size_t lastShare) {
        for (std::size_t share = firstShare; share < lastShare; ++share) {
            std::size_t mine = 0;
            for (std::size_t i = 0; i < keyOf.size(); ++i) mine += used[i] && shareOf(keyOf[i]) == share;
            WeldTable welded(mine);
            for (std::size_t i = 0; i < keyOf.size(); ++i)
                if (used[i] && shareOf(keyOf[i]) == share)
                    firstAt[i] = welded.find(keyOf[i], static_cast<std::uint32_t>(i)).first;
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
    const Vec3 u = normalised(n);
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

struct FaceCounts {
    std::size_t convex = 0, split = 0, triangulated = 0;
};

// One clean ring of a face as pieces of 3 to 7 corners; false when it has no area.
bool cutIntoPieces(const Work &work, const Outline &ring, std::uint32_t band, std::uint32_t face,
                   std::vector<Piece> &pieces, FaceCounts &counts) {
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
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> corners;
    std::vector<CutLoop> loops;
    std::vector<CutFace> faces;
};

void keepLoop(const Work &work, const Outline &loop, std::uint32_t band, std::uint32_t face, CutRun &run) {
    CutLoop l;
    l.firstCorner = static_cast<std::uint32_t>(run.corners.size());
    l.corners = static_cast<std::uint32_t>(loop.size());
    l.least = static_cast<std::uint32_t>(std::min_element(loop.begin(), loop.end()) - loop.begin());
    l.hash = loop.size();
    for (std::size_t k = 0; k < loop.size(); ++k) l.hash = (l.hash ^ loop[(l.least + k) % loop.size()]) * 0x100000001B3ull;
    run.corners.insert(run.corners.end(), loop.begin(), loop.end());
    l.firstPiece = static_cast<std::uint32_t>(run.pieces.size());
    l.drawn = cutIntoPieces(work, loop, band, face, run.pieces, l.made);
    l.pieces = static_cast<std::uint32_t>(run.pieces.size()) - l.firstPiece;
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
        slots_.assign(size, {kEmpty, 0});
        mask_ = size - 1;
    }
    // Which share of the loops a loop is in, of `shares`: equal loops are in the same one.
    static std::size_t shareOf(const CutLoop &l, std::size_t shares) {
        return static_cast<std::size_t>(l.hash * 0xD6E8FEB86659FD93ull >> 40) % shares;
    }
    bool firstTime(std::uint32_t run, std::uint32_t loop) {
        const CutLoop &l = runs_[run].loops[loop];
        for (std::size_t at = static_cast<std::size_t>(l.hash * 0x9E3779B97F4A7C15ull >> 20) & mask_;; at = (at + 1) & mask_) {
            Slot &s = slots_[at];
            if (s.run == kEmpty) {
                s = {run, loop};
                return true;
            }
            if (same(runs_[s.run], runs_[s.run].loops[s.loop], runs_[run], l)) return false;
        }
    }

private:
    struct Slot {
        std::uint32_t run, loop;
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static bool same(const CutRun &ra, const CutLoop &a, const CutRun &rb, const CutLoop &b) {
        if (a.hash != b.hash || a.corners != b.corners) return false;
        for (std::uint32_t k = 0; k < a.corners; ++k)
            if (ra.corners[a.firstCorner + (a.least + k) % a.corners] != rb.corners[b.firstCorner + (b.least + k) % b.corners])
                return false;
        return true;
    }
    const std::vector<CutRun> &runs_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// Marks the loops an earlier face made too, in shares side by side: the loops of one
// share are met in face order, and a loop's equals are all in its share.
void markRepeatedLoops(std::vector<CutRun> &cut, std::size_t loops) {
    const std::size_t shares = runsFor(loops, 32768);
    inRuns(shares, shares, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t share = first; share < last; ++share) {
            std::size_t mine = 0;
            for (const CutRun &run : cut)
                for (const CutLoop &l : run.loops) mine += SeenLoops::shareOf(l, shares) == share;
            SeenLoops seen(cut, mine);
            for (std::uint32_t r = 0; r < cut.size(); ++r)
                for (std::uint32_t l = 0; l < cut[r].loops.size(); ++l)
                    if (SeenLoops::shareOf(cut[r].loops[l], shares) == share) cut[r].loops[l].repeat = !seen.firstTime(r, l);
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
    std::vector<std::uint32_t> firstSlot;    // per piece, and one past the last
    std::vector<std::uint32_t> pieceOf;      // per slot
    std::vector<char> forward;               // per slot: the edge runs from its lower position
    std::vector<std::uint32_t> grouped;      // slots, one edge's together
    std::vector<std::uint32_t> groupStart;   // per slot: where its edge's group begins in `grouped`
    std::vector<std::uint32_t> groupSize;    // per slot: how many slots share its edge

    std::size_t uses(std::uint32_t slot) const { return groupSize[slot]; }
    const std::uint32_t *usesOf(std::uint32_t slot) const { return grouped.data() + groupStart[slot]; }
};

EdgeTable edgeTable(const std::vector<Piece> &pieces, std::size_t positions) {
    EdgeTable t;
    t.firstSlot.resize(pieces.size() + 1);
    std::uint32_t slots = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        t.firstSlot[p] = slots;
        slots += static_cast<std::uint32_t>(pieces[p].ring.size());
    }
    t.firstSlot[pieces.size()] = slots;
    std::vector<std::uint32_t> lower(slots), higher(slots);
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
                }
                g = e;
            }
        }
    });
    return t;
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
                if (edges.uses(slot) != 2) {
                    closed = false;
                    continue;
                }
                const std::uint32_t *uses = edges.usesOf(slot);
                const std::uint32_t mine = edges.pieceOf[uses[0]] == p ? uses[0] : uses[1];
                const std::uint32_t other = edges.pieceOf[uses[0]] == p ? uses[1] : uses[0];
                const std::uint32_t otherPiece = edges.pieceOf[other];
                if (otherPiece == p || flip[otherPiece] >= 0) continue;
                // Same direction along the shared edge means one of the two is turned.
                flip[otherPiece] = static_cast<std::int8_t>(flip[p] ^ (edges.forward[mine] == edges.forward[other] ? 1 : 0));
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
            Vec3 c;
            std::size_t corners = 0;
            for (std::uint32_t p : component)
                for (std::uint32_t v : work.pieces[p].ring) c = c + work.pos[v], ++corners;
            c = c * (1.0 / static_cast<double>(corners));
            for (std::uint32_t p : component) {
                const Ring &r = work.pieces[p].ring;
                for (std::size_t i = 1; i + 1 < r.size(); ++i)
                    vote += dot(work.pos[r[0]] - c, cross(work.pos[r[i]] - c, work.pos[r[i + 1]] - c));
            }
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
std::vector<Vec3> surfaceNormals(const std::vector<Vec3> &pos, const std::vector<Piece> &pieces) {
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
    const double ln = length(n), lw = length(was);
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
        // Local numbers in the order of the model's: a mark per position, then one pass.
        constexpr std::uint32_t kUnused = UINT32_MAX;
        std::vector<std::uint32_t> localOf(xyz_.size() / 3, kUnused), model;
        for (std::uint32_t v : corners) localOf[v] = 0;
        for (std::uint32_t v = 0; v < localOf.size(); ++v)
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

// Triangles (three corners each) cut into `parts` of nearby triangles by halving their
// centres across the widest side, each part in the triangles' own order.
std::vector<std::vector<std::uint32_t>> nearbyParts(const std::vector<Vec3> &pos, const std::vector<std::uint32_t> &corners,
                                                     std::size_t parts) {
    const std::size_t triangles = corners.size() / 3;
    std::vector<Vec3> centre(triangles);
    for (std::size_t t = 0; t < triangles; ++t)
        centre[t] = pos[corners[3 * t]] + pos[corners[3 * t + 1]] + pos[corners[3 * t + 2]];
    std::vector<std::uint32_t> order(triangles);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::uint8_t> partOf(triangles);
    std::vector<std::vector<std::uint32_t>> out;
    auto cut = [&](auto &self, std::uint32_t *first, std::uint32_t *last, std::size_t n) -> void {
        if (n == 1) {
            for (const std::uint32_t *t = first; t < last; ++t) partOf[*t] = static_cast<std::uint8_t>(out.size());
            out.emplace_back().reserve(3 * static_cast<std::size_t>(last - first));
            return;
        }
        Vec3 lo = centre[*first], hi = lo;
        for (const std::uint32_t *t = first; t < last; ++t) {
            const Vec3 &c = centre[*t];
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        }
        const Vec3 side = hi - lo;
        const int axis = side.x >= side.y && side.x >= side.z ? 0 : side.y >= side.z ? 1 : 2;
        const auto along = [&](std::uint32_t t) { return axis == 0 ? centre[t].x : axis == 1 ? centre[t].y : centre[t].z; };
        const std::size_t half = n / 2;
        std::uint32_t *middle = first + (last - first) * static_cast<std::ptrdiff_t>(half) / static_cast<std::ptrdiff_t>(n);
        std::nth_element(first, middle, last, [&](std::uint32_t a, std::uint32_t b) {
            return along(a) < along(b) || (along(a) == along(b) && a < b);
        });
        self(self, first, middle, half);
        self(self, middle, last, n - half);
    };
    cut(cut, order.data(), order.data() + order.size(), parts);
    for (std::size_t t = 0; t < triangles; ++t)
        out[partOf[t]].insert(out[partOf[t]].end(), {corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]});
    return out;
}

// What simplification did to each group (mesh, band) it cut: its triangles in the file
// and those it keeps.
using GroupCuts = std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::size_t, std::size_t>>;

// A large group is simplified in nearby parts side by side, each to twice its share with
// its rim held, and what they leave once more as a whole, which takes the rims down and
// makes the last choices over the whole surface (parts cut to their share alone leave
// about three times as many flipped faces to drop).
constexpr std::size_t kPartTriangles = 32768;
constexpr std::size_t kPartShare = 2;
constexpr std::size_t kMostParts = 8;

// The pieces of `whole` cut to about `target` triangles, as the work's pieces. Every
// mesh of the file takes its own share, colour band by colour band so colours keep
// their borders: small meshes are kept whole and no object is simplified away.
void simplify(Work &work, const std::vector<Piece> &whole, std::size_t target, GroupCuts &cuts) {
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

    // The simplifier's calls: one per group to cut, or one per part of a large group
    // and then one for what its parts left. Those of one round are independent and run
    // side by side.
    struct Call {
        std::size_t group;
        std::vector<std::uint32_t> corners;
        std::size_t want;
        bool lockRim;
        std::vector<std::uint32_t> result;
    };
    std::vector<const std::vector<std::uint32_t> *> groupCorners;
    for (const auto &[key, idx] : groups) groupCorners.push_back(&idx);
    std::vector<std::size_t> want(groups.size());
    std::vector<Call> calls;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        want[g] = std::max<std::size_t>(1, shares[g]);
        if (want[g] >= sizes[g]) continue;
        const bool deep = sizes[g] >= 3 * kPartShare * want[g];  // the last call then takes a third or less
        // As many parts on any machine, so that a file gives the same records everywhere.
        const std::size_t parts = deep ? std::clamp<std::size_t>(sizes[g] / kPartTriangles, 1, kMostParts) : 1;
        if (parts == 1) {
            calls.push_back({g, *groupCorners[g], want[g], false, {}});
            continue;
        }
        for (std::vector<std::uint32_t> &part : nearbyParts(work.pos, *groupCorners[g], parts)) {
            const std::size_t share = std::min(part.size() / 3, kPartShare * want[g] * (part.size() / 3) / sizes[g] + 1);
            calls.push_back({g, std::move(part), share, true, {}});
        }
    }
    const auto runAll = [&](std::vector<Call> &round) {
        std::atomic<std::size_t> next{0};
        inRuns(runsFor(round.size(), 1), round.size(), [&](std::size_t, std::size_t, std::size_t) {
            for (std::size_t c; (c = next++) < round.size();)
                round[c].result = simplifier.simplify(round[c].corners, round[c].want, round[c].lockRim);
        });
    };
    runAll(calls);
    std::vector<std::vector<std::uint32_t>> kept(groups.size());
    std::vector<Call> joined;
    for (Call &c : calls) {
        if (!c.lockRim) {
            kept[c.group] = std::move(c.result);
            continue;
        }
        if (joined.empty() || joined.back().group != c.group) joined.push_back({c.group, {}, want[c.group], false, {}});
        joined.back().corners.insert(joined.back().corners.end(), c.result.begin(), c.result.end());
    }
    runAll(joined);
    for (Call &c : joined) kept[c.group] = std::move(c.result);

    std::vector<Piece> out;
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

// The meshes simplification cut, with their triangles before and after, and how many
// it kept whole.
void reportCuts(const std::vector<Piece> &pieces, const GroupCuts &cuts, PrepareReport &report) {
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
            cleanRing(work.pos, f.ring);
            if (f.ring.size() < 3) continue;
            f.normal = newell(work.pos, f.ring);
            f.unit = normalised(f.normal);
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
    std::vector<std::size_t> counted(runs, 0);
    inRuns(runs, positions, [&](std::size_t r, std::size_t first, std::size_t last) {
        constexpr std::uint32_t kNone = UINT32_MAX;
        std::vector<std::uint32_t> firstAt(last - first, kNone), next;
        std::vector<Vec3> seed;  // per vertex: the unit normal of its first face
        for (const Facet &f : facets) {
            if (!f.hasArea) continue;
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
        const Vec3 n = normalised(clusters[c].sum);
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
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const SourceFace &face = mesh.faces[f];
        image::Rgb c = defaultBandColours()[0];
        if (face.hasColour)
            c = face.colour;
        else if (mesh.hasMaterialColours && face.material < mesh.materials.size())
            c = mesh.materials[face.material].colour;
        colours[f] = {c, faceArea(mesh, face)};
    }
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
    // The winding and the first records share one table of edges: turning pieces
    // changes no edge's users.
    const EdgeTable edges = edgeTable(work.pieces, work.pos.size());
    windOutward(work, edges);
    for (const Piece &p : work.pieces) report.reorientedFaces += p.turned ? 1 : 0;
    if (work.pieces.empty()) {
        result.error = "no polygon of the model has any area";
        return result;
    }

    // A model with more pieces than the ordering takes is simplified: only the counts
    // of its records are made before that, and the records only of what is kept.
    const auto fits = [&](RecordCounts c) {
        return c.polygons <= static_cast<std::size_t>(options.maxPolygons) &&
               c.vertices <= static_cast<std::size_t>(options.maxVertices);
    };
    bool recorded = work.pieces.size() <= static_cast<std::size_t>(options.maxPolygons);
    markOpenSurfaces(work, edges);
    RecordCounts counts = emitRecords(work, options, recorded ? &model : nullptr);
    // Simplify until both counts fit: splitting vertices along hard edges can push the
    // vertex count over after the polygons already fit, and faces left out or groups
    // simplified apart can open a closed surface, which then takes back sides. A later
    // attempt cuts what the one before kept, a small fraction of a large model; every
    // mesh's cut is still told against what the file holds.
    GroupCuts cuts;
    std::vector<Piece> before;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (fits(counts)) break;
        if (!report.simplified) report.simplifiedFrom = counts.polygons;
        report.simplified = true;
        const double overPolygons = static_cast<double>(counts.polygons) / options.maxPolygons;
        const double overVertices = static_cast<double>(counts.vertices) / options.maxVertices;
        const double keep = 0.92 / std::max(overPolygons, overVertices);
        before = std::move(work.pieces);
        simplify(work, before, static_cast<std::size_t>(static_cast<double>(before.size()) * keep), cuts);
        markOpenSurfaces(work, edgeTable(work.pieces, work.pos.size()));
        counts = emitRecords(work, options, nullptr);  // the records only of the attempt that fits
        recorded = false;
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
