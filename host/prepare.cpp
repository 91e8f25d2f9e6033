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
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace voxira::host {

namespace {

using Ring = std::vector<std::uint32_t>;

struct Piece {
    Ring ring;
    std::uint32_t band = 0;
    std::uint32_t face = 0;  // source face number, kept in hostData
    bool turned = false;     // wound against the file
    std::uint32_t mesh = 0;  // the file's mesh (object) the face belongs to
};

struct Work {
    std::vector<Vec3> pos;        // welded positions, integral model coordinates
    std::vector<Vec3> fileNormal; // summed file normals per welded position (may be empty)
    std::vector<Piece> pieces;
};

Vec3 newell(const std::vector<Vec3> &pos, const Ring &ring) {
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

// The file's z is turned over so that a model seen with angles 0 shows its front, as a
// right-handed file means it; corner orders are reversed with it to keep the winding.
std::string toModelUnits(const SourceMesh &mesh, const PrepareOptions &options, Work &work,
                         std::vector<std::uint32_t> &remap, PrepareReport &report) {
    std::vector<char> used(mesh.positions.size(), 0);
    for (const SourceFace &f : mesh.faces)
        for (std::uint32_t c : f.corners)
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
    double far = 0;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i)
        if (used[i]) far = std::max(far, length(mesh.positions[i] - centre));
    if (!(far > 0) || !std::isfinite(far)) return "the model has no extent";
    const double scale = options.radius / far;
    report.scale = scale;

    std::unordered_map<std::uint64_t, std::uint32_t> welded;
    remap.assign(mesh.positions.size(), 0);
    const bool normals = mesh.normals.size() == mesh.positions.size();
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        if (!used[i]) continue;
        const Vec3 d = (mesh.positions[i] - centre) * scale;
        const Vec3 q{std::round(d.x), std::round(d.y), -std::round(d.z)};
        auto [it, fresh] = welded.try_emplace(key(q), static_cast<std::uint32_t>(work.pos.size()));
        if (fresh) {
            work.pos.push_back(q);
            if (normals) work.fileNormal.push_back({});
        }
        remap[i] = it->second;
        if (normals && finite(mesh.normals[i])) {
            const Vec3 n = mesh.normals[i];
            work.fileNormal[it->second] = work.fileNormal[it->second] + Vec3{n.x, n.y, -n.z};
        }
    }
    return {};
}

// ---- Stage 2: convex flat polygons of 3 to 7 vertices ---------------------------

Ring cleanRing(const std::vector<Vec3> &pos, Ring ring) {
    // Coincident neighbours first, then vertices on a straight run (or spikes).
    Ring out;
    for (std::uint32_t v : ring)
        if (out.empty() || out.back() != v) out.push_back(v);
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
    return out;
}

// A ring that comes back to a corner it has passed is several loops joined there: a
// face listed twice or more over, a figure of eight, or a spike that folds back. Each
// return cuts off the loop since the corner; loops of under three corners (folds) and
// loops already kept, either way round, are left out. A plain ring is one loop.
std::vector<Ring> separateLoops(const Ring &ring) {
    std::vector<Ring> loops;
    std::set<Ring> kept;
    auto keep = [&](Ring loop) {
        if (loop.size() < 3) return;
        // The same loop in any rotation or direction: compared from its least corner.
        Ring key = loop;
        std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
        if (key.back() < key[1]) std::reverse(key.begin() + 1, key.end());
        if (kept.insert(std::move(key)).second) loops.push_back(std::move(loop));
    };
    Ring path;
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
        keep(Ring(path.begin() + static_cast<std::ptrdiff_t>(from), path.end()));
        path.resize(from + 1);
    }
    keep(std::move(path));
    return loops;
}

bool convexAndFlat(const std::vector<Vec3> &pos, const Ring &ring, Vec3 n) {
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
std::vector<Ring> triangulate(const std::vector<Vec3> &pos, const Ring &ring, Vec3 n) {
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
    Ring rest = ring;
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
    out.push_back(rest);
    return out;
}

// One clean ring of a face as pieces of 3 to 7 corners; false when it has no area.
bool cutIntoPieces(Work &work, const Ring &ring, std::uint32_t band, std::uint32_t face, PrepareReport &report) {
    const Vec3 n = newell(work.pos, ring);
    if (n.x == 0 && n.y == 0 && n.z == 0) return false;
    auto emit = [&](Ring r) { work.pieces.push_back({std::move(r), band, face, false}); };
    if (convexAndFlat(work.pos, ring, n)) {
        if (ring.size() <= 7) {
            ++report.convexFaces;
            emit(ring);
        } else {
            // A convex fan: vertex 0 with runs of six more, each run sharing its ends.
            ++report.splitFaces;
            for (std::size_t k = 1; k + 1 < ring.size(); k += 5) {
                Ring part{ring[0]};
                for (std::size_t j = k; j < std::min(ring.size(), k + 6); ++j) part.push_back(ring[j]);
                emit(part);
            }
        }
    } else {
        ++report.triangulatedFaces;
        for (Ring &t : triangulate(work.pos, ring, n)) emit(std::move(t));
    }
    return true;
}

// The faces seen so far, each from its least corner and in its own direction: a face
// listed again the same way round covers the first and hides its edges from the open
// surface test, so that a sheet of repeats gets no back side and shows nothing from behind.
// A face and its reverse are two sides, and both stay.
class SeenFaces {
public:
    bool firstTime(const Ring &ring) {
        Ring key = ring;
        std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
        return seen_.insert(std::move(key)).second;
    }

private:
    struct Hash {
        std::size_t operator()(const Ring &r) const {
            std::uint64_t h = r.size();
            for (std::uint32_t v : r) h = (h ^ v) * 0x100000001B3ull;
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_set<Ring, Hash> seen_;
};

void splitIntoPieces(const SourceMesh &mesh, Work &work, const std::vector<std::uint32_t> &bandOf,
                     const std::vector<std::uint32_t> &remap, PrepareReport &report) {
    SeenFaces seen;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const SourceFace &face = mesh.faces[f];
        Ring ring(face.corners.rbegin(), face.corners.rend());
        for (std::uint32_t &v : ring) v = remap[v];
        ring = cleanRing(work.pos, ring);
        const std::uint32_t band = bandOf[f];
        const auto number = static_cast<std::uint32_t>(f);
        if (ring.size() < 3) {
            ++report.droppedFaces;
            continue;
        }
        std::vector<Ring> loops = separateLoops(ring);
        const bool plain = loops.size() == 1 && loops[0].size() == ring.size();
        bool drawn = false, repeated = false;
        if (plain) {
            repeated = !seen.firstTime(ring);
            drawn = !repeated && cutIntoPieces(work, ring, band, number, report);
        } else {
            ++report.repairedFaces;
            for (const Ring &loop : loops) {
                Ring clean = cleanRing(work.pos, loop);
                if (clean.size() < 3) continue;
                if (!seen.firstTime(clean)) repeated = true;
                else drawn = cutIntoPieces(work, clean, band, number, report) || drawn;
            }
        }
        if (repeated && !drawn) ++report.repeatedFaces;
        else if (!drawn) ++report.droppedFaces;
    }
}

// ---- Stage 3: outward winding ----------------------------------------------------

void reverse(Piece &p) {
    std::reverse(p.ring.begin(), p.ring.end());
    p.turned = !p.turned;
}

// Neighbours across shared edges must run those edges in opposite directions; each
// connected part is then turned as a whole so that its faces point outward.
void windOutward(Work &work) {
    struct Use {
        std::uint32_t piece;
        bool forward;
    };
    std::unordered_map<std::uint64_t, std::vector<Use>> edges;
    auto edgeKey = [](std::uint32_t a, std::uint32_t b) {
        return static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
    };
    for (std::uint32_t p = 0; p < work.pieces.size(); ++p) {
        const Ring &r = work.pieces[p].ring;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::uint32_t a = r[i], b = r[(i + 1) % r.size()];
            edges[edgeKey(a, b)].push_back({p, a < b});
        }
    }
    std::vector<int> flip(work.pieces.size(), -1);
    for (std::uint32_t seed = 0; seed < work.pieces.size(); ++seed) {
        if (flip[seed] >= 0) continue;
        std::vector<std::uint32_t> component{seed};
        flip[seed] = 0;
        bool closed = true;
        std::queue<std::uint32_t> todo;
        todo.push(seed);
        while (!todo.empty()) {
            const std::uint32_t p = todo.front();
            todo.pop();
            const Ring &r = work.pieces[p].ring;
            for (std::size_t i = 0; i < r.size(); ++i) {
                const std::uint32_t a = r[i], b = r[(i + 1) % r.size()];
                const auto &uses = edges[edgeKey(a, b)];
                if (uses.size() != 2) {
                    closed = false;
                    continue;
                }
                const Use &mine = uses[0].piece == p ? uses[0] : uses[1];
                const Use &other = uses[0].piece == p ? uses[1] : uses[0];
                if (other.piece == p || flip[other.piece] >= 0) continue;
                // Same direction along the shared edge means one of the two is turned.
                flip[other.piece] = flip[p] ^ (mine.forward == other.forward ? 1 : 0);
                component.push_back(other.piece);
                todo.push(other.piece);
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
std::vector<Vec3> surfaceNormals(const Work &work) {
    std::vector<Vec3> normal(work.pos.size());
    for (const Piece &p : work.pieces) {
        const Vec3 n = newell(work.pos, p.ring);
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

// Cuts the pieces to about `target` triangles. Every mesh of the file takes its own
// share, colour band by colour band so colours keep their borders: small meshes are
// kept whole and no object is simplified away.
void simplify(Work &work, std::size_t target, PrepareReport &report) {
    std::vector<float> xyz;
    xyz.reserve(work.pos.size() * 3);
    for (const Vec3 &p : work.pos) {
        xyz.push_back(static_cast<float>(p.x));
        xyz.push_back(static_cast<float>(p.y));
        xyz.push_back(static_cast<float>(p.z));
    }
    const std::vector<Vec3> surface = surfaceNormals(work);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> groups;  // (mesh, band)
    // A simplified face stands for many; it keeps the number of one face of its mesh.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> groupFace;
    for (const Piece &p : work.pieces) {
        groupFace.try_emplace({p.mesh, p.band}, p.face);
        for (std::size_t i = 1; i + 1 < p.ring.size(); ++i) {
            auto &idx = groups[{p.mesh, p.band}];
            idx.insert(idx.end(), {p.ring[0], p.ring[i], p.ring[i + 1]});
        }
    }
    std::vector<std::size_t> sizes;
    for (const auto &[key, idx] : groups) sizes.push_back(idx.size() / 3);
    const std::vector<std::size_t> shares = budgetShares(sizes, target);

    std::vector<Piece> out;
    std::map<std::uint32_t, std::pair<std::size_t, std::size_t>> cutMeshes;  // mesh -> (from, to)
    std::set<std::pair<std::uint32_t, std::uint32_t>> wholeGroups;          // kept as they were
    std::size_t g = 0;
    for (auto &[key, idx] : groups) {
        const std::size_t have = sizes[g], want = std::max<std::size_t>(1, shares[g]);
        ++g;
        const auto [meshNumber, band] = key;
        const std::uint32_t face = groupFace[key];
        if (want >= have) {
            wholeGroups.insert(key);
            continue;
        }
        std::vector<std::uint32_t> dst(idx.size());
        std::size_t n = meshopt_simplify(dst.data(), idx.data(), idx.size(), xyz.data(), work.pos.size(),
                                         sizeof(float) * 3, want * 3, 0.05f, 0, nullptr);
        if (n > want * 3)
            n = meshopt_simplifySloppy(dst.data(), idx.data(), idx.size(), xyz.data(), work.pos.size(),
                                       sizeof(float) * 3, want * 3, 1.0f, nullptr);
        // At a cut so deep that most faces turn from the surface they replace, the
        // object keeps its rough shape rather than going.
        const std::size_t before = out.size();
        for (std::size_t i = 0; i + 2 < n; i += 3)
            if (followsSurface(work, surface, dst[i], dst[i + 1], dst[i + 2]))
                out.push_back({{dst[i], dst[i + 1], dst[i + 2]}, band, face, false, meshNumber});
        if ((out.size() - before) * 4 < n / 3) {
            out.resize(before);
            for (std::size_t i = 0; i + 2 < n; i += 3) out.push_back({{dst[i], dst[i + 1], dst[i + 2]}, band, face, false, meshNumber});
        }
        // A group the simplifier took away entirely keeps the faces of its first share.
        for (std::size_t i = 0; out.size() == before && i + 2 < idx.size() && i < want * 3; i += 3)
            out.push_back({{idx[i], idx[i + 1], idx[i + 2]}, band, face, false, meshNumber});
        const std::size_t kept = out.size() - before;
        auto &cut = cutMeshes[meshNumber];
        cut.first += have;
        cut.second += kept;
    }
    for (const Piece &p : work.pieces)
        if (wholeGroups.count({p.mesh, p.band})) out.push_back(p);
    work.pieces = std::move(out);
    report.simplifiedMeshes.clear();
    for (const auto &[meshNumber, cut] : cutMeshes)
        report.simplifiedMeshes.push_back({meshNumber, cut.first, cut.second});
    report.meshesKeptWhole = 0;
    std::set<std::uint32_t> meshes;
    for (const auto &[key, idx] : groups) meshes.insert(key.first);
    for (std::uint32_t m : meshes) report.meshesKeptWhole += cutMeshes.count(m) ? 0 : 1;
}

// ---- Stages 5 and 6: vertex normals and records ----------------------------------

// Pieces of a surface with a rim (an edge only one face uses): such a surface can be
// seen from behind, through its rim, where culling would leave a hole.
std::vector<char> onOpenSurfaces(const Work &work) {
    std::vector<std::uint32_t> parent(work.pieces.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](std::uint32_t p) {
        while (parent[p] != p) p = parent[p] = parent[parent[p]];
        return p;
    };
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> edges;
    for (std::uint32_t p = 0; p < work.pieces.size(); ++p) {
        const Ring &r = work.pieces[p].ring;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const std::uint32_t a = r[i], b = r[(i + 1) % r.size()];
            edges[static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b)].push_back(p);
        }
    }
    for (const auto &[key, users] : edges)
        for (std::size_t i = 1; i < users.size(); ++i) parent[root(users[i])] = root(users[0]);
    std::vector<char> openRoot(work.pieces.size(), 0);
    for (const auto &[key, users] : edges)
        if (users.size() == 1) openRoot[root(users[0])] = 1;
    std::vector<char> open(work.pieces.size());
    for (std::uint32_t p = 0; p < work.pieces.size(); ++p) open[p] = openRoot[root(p)];
    return open;
}

std::int16_t unit1024(double v) { return static_cast<std::int16_t>(std::trunc(v * 1024.0)); }

// Corners at one position share a vertex (and its averaged normal) when their faces
// meet within the crease angle; a hard edge gets a vertex on each side.
void emitRecords(const Work &work, const PrepareOptions &options, PreparedModel &model) {
    const double creaseCos = std::cos(options.creaseDegrees * 3.14159265358979323846 / 180.0);
    struct Cluster {
        std::uint32_t position;
        Vec3 seed;  // unit normal of the first face
        Vec3 sum;   // area-weighted normals of its faces
    };
    std::vector<Cluster> clusters;
    std::vector<std::vector<std::uint32_t>> clustersAt(work.pos.size());
    std::vector<Ring> rings;
    std::vector<const Piece *> sources;
    std::vector<Vec3> faceNormals;
    // Open surfaces get a back side: a reversed copy, whose opposite normals keep its
    // corners apart from the front's.
    std::vector<Piece> pieces = work.pieces;
    const std::vector<char> open = onOpenSurfaces(work);
    model.report.backSides = 0;
    for (std::size_t p = 0; p < work.pieces.size(); ++p)
        if (open[p]) {
            Piece back = work.pieces[p];
            std::reverse(back.ring.begin(), back.ring.end());
            pieces.push_back(std::move(back));
            ++model.report.backSides;
        }
    for (const Piece &p : pieces) {
        Ring ring = cleanRing(work.pos, p.ring);
        if (ring.size() < 3) continue;
        const Vec3 n = newell(work.pos, ring);
        const Vec3 u = normalised(n);
        if (length(n) == 0) continue;
        Ring vertices;
        for (std::uint32_t v : ring) {
            std::uint32_t found = UINT32_MAX;
            for (std::uint32_t c : clustersAt[v])
                if (dot(clusters[c].seed, u) >= creaseCos) {
                    found = c;
                    break;
                }
            if (found == UINT32_MAX) {
                found = static_cast<std::uint32_t>(clusters.size());
                clusters.push_back({v, u, {}});
                clustersAt[v].push_back(found);
            }
            clusters[found].sum = clusters[found].sum + n;  // Newell length is twice the area
            vertices.push_back(found);
        }
        rings.push_back(std::move(vertices));
        sources.push_back(&p);
        faceNormals.push_back(u);
    }

    model.vertices.clear();
    model.vertices.reserve(clusters.size());
    for (const Cluster &c : clusters) {
        const Vec3 &p = work.pos[c.position];
        const Vec3 n = normalised(c.sum);
        model.vertices.push_back({static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                  static_cast<std::int16_t>(p.z), unit1024(n.x), unit1024(n.y),
                                  unit1024(n.z)});
    }

    model.polygons.clear();
    model.polygonMesh.clear();
    for (std::size_t f = 0; f < rings.size(); ++f) {
        const Ring &ring = rings[f];
        const Vec3 u = faceNormals[f];
        // The facing test reads slots 0 to 2 only: start at the corner whose turn is the
        // clearest, so a near-straight run never decides which way the polygon faces.
        std::size_t start = 0;
        double best = -1;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const Vec3 &a = work.pos[clusters[ring[i]].position];
            const Vec3 &b = work.pos[clusters[ring[(i + 1) % ring.size()]].position];
            const Vec3 &c = work.pos[clusters[ring[(i + 2) % ring.size()]].position];
            const double turn = dot(cross(b - a, c - b), u);
            if (turn > best) best = turn, start = i;
        }
        if (best <= 0) continue;
        PolygonRecord rec{};
        rec.last = static_cast<std::int16_t>(ring.size() - 1);
        for (std::size_t k = 0; k < ring.size(); ++k)
            rec.vertex[k] = static_cast<std::int16_t>(ring[(start + k) % ring.size()]);
        const std::uint32_t face = sources[f]->face;
        std::memcpy(rec.hostData, &face, sizeof face);
        rec.colour = bandColourIndex(static_cast<int>(sources[f]->band));
        rec.nx = unit1024(u.x);
        rec.ny = unit1024(u.y);
        rec.nz = unit1024(u.z);
        rec.reverseNormals = 0;
        model.polygons.push_back(rec);
        model.polygonMesh.push_back(sources[f]->mesh);
    }
}

// ---- Materials to bands ----------------------------------------------------------

// A face's share of the picture, in the file's units: half its Newell normal's length.
double faceArea(const SourceMesh &mesh, const SourceFace &face) {
    Vec3 n;
    const std::size_t k = face.corners.size();
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3 &a = mesh.positions[face.corners[i]];
        const Vec3 &b = mesh.positions[face.corners[(i + 1) % k]];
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
    for (const SourceFace &f : mesh.faces)
        for (std::uint32_t c : f.corners)
            if (c >= mesh.positions.size()) {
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
    windOutward(work);
    for (const Piece &p : work.pieces) report.reorientedFaces += p.turned ? 1 : 0;
    if (work.pieces.empty()) {
        result.error = "no polygon of the model has any area";
        return result;
    }

    emitRecords(work, options, model);
    // Simplify until both counts fit: splitting vertices along hard edges can push the
    // vertex count over after the polygons already fit.
    // Each attempt starts again from the whole model, so every mesh's cut is measured
    // against what the file holds.
    std::vector<Piece> whole;
    double keep = 1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const bool fits = model.polygons.size() <= static_cast<std::size_t>(options.maxPolygons) &&
                          model.vertices.size() <= static_cast<std::size_t>(options.maxVertices);
        if (fits) break;
        if (!report.simplified) {
            report.simplifiedFrom = model.polygons.size();
            whole = work.pieces;
        }
        report.simplified = true;
        const double overPolygons = static_cast<double>(model.polygons.size()) / options.maxPolygons;
        const double overVertices = static_cast<double>(model.vertices.size()) / options.maxVertices;
        keep *= 0.92 / std::max(overPolygons, overVertices);
        work.pieces = whole;
        simplify(work, static_cast<std::size_t>(static_cast<double>(whole.size()) * keep), report);
        emitRecords(work, options, model);
    }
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
