// scene_property_test.cpp: both builds over generated scenes of separate convex
// polygons, checked against an exact ray-cast depth reference from many viewers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "host_scene.h"

namespace voxira::test {
namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y, k * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector would divide by zero, so callers pass only vectors known to have length:
// generateScene rejects short draws and crosses its normal with an axis that is not near parallel
// to it.
Vec unit(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }

Vec position(const VertexRecord &v) { return {double(v.x), double(v.y), double(v.z)}; }
Vec faceNormal(const PolygonRecord &p) { return {double(p.nx), double(p.ny), double(p.nz)}; }

std::vector<Vec> corners(const HostScene &s, int16_t p) {
    std::vector<Vec> out;
    for (int16_t v : s.entriesOf(p)) out.push_back(position(s.vertices[v]));
    return out;
}

// Sums the cross products of neighbouring corners around the closed loop, so the position of the
// coordinate origin cancels out, and halves the length of the sum. The triangle (0,0,0),
// (100,0,0), (0,100,0) sums to (0, 0, 10000), which gives 5000.
double area(const std::vector<Vec> &c) {
    Vec sum{0, 0, 0};
    for (std::size_t i = 0; i < c.size(); ++i) sum = sum + cross(c[i], c[(i + 1) % c.size()]);
    return 0.5 * std::sqrt(dot(sum, sum));
}

// Reads back the number setPolygon stored in hostData. checkScene credits a cut part to its
// original through this tag, so the coverage check depends on parts carrying the tag of the
// polygon they came from.
int32_t originOf(const HostScene &s, int16_t p) {
    int32_t tag;
    std::memcpy(&tag, s.polygons[p].hostData, sizeof tag);
    return tag;
}

// The walk's facing value, in the same units.
double viewerSide(const HostScene &s, int16_t p, Vec viewer) {
    // Face normals here are about 1024 long, so the result is roughly 1024 times the distance in
    // units, positive on the side the normal points to. A viewer 50 units in front gives about
    // 51200.
    const PolygonRecord &r = s.polygons[p];
    return dot(faceNormal(r), viewer - position(s.vertices[r.vertex[0]]));
}

// Where the ray from `origin` along `dir` meets polygon p: the ray parameter, or a
// negative value when it misses. Inside is judged in the projection that drops
// the normal's largest axis; the polygon is convex.
double hit(const HostScene &s, int16_t p, Vec origin, Vec dir) {
    const std::vector<Vec> c = corners(s, p);
    Vec n{0, 0, 0};
    // The plane comes from the corners themselves, not from the stored normal, which is rounded to
    // whole numbers.
    for (std::size_t i = 0; i < c.size(); ++i) n = n + cross(c[i], c[(i + 1) % c.size()]);
    const double denom = dot(n, dir);
    if (std::fabs(denom) < 1e-9) return -1;
    // The parameter counts in lengths of dir, so 1 is the point the ray was aimed at and a smaller
    // value is nearer to the viewer.
    const double t = dot(n, c[0] - origin) / denom;
    if (t <= 0) return -1;
    const Vec q = origin + t * dir;
    int sign = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // The sign tells on which side of this edge the point q lies, measured about the polygon's
        // own normal. Inside a convex polygon the sign is the same for every edge.
        const double side = dot(n, cross(c[(i + 1) % c.size()] - c[i], q - c[i]));
        const int s1 = side > 0 ? 1 : side < 0 ? -1 : 0;
        // A point exactly on an edge's line does not decide anything, so points on the border
        // count as hits.
        if (s1 == 0) continue;
        if (sign == 0) sign = s1;
        else if (s1 != sign) return -1;
    }
    return t;
}

// Cells of 3000 units, one polygon each, so no two polygons meet. Polygons are
// kept out of a band of twice the on-plane tolerance around every other plane,
// where the side test's tolerance may legitimately misplace them.
void generateScene(HostScene &s, std::mt19937 &rng, int cellsPerAxis[3]) {
    std::uniform_real_distribution<double> u(-1, 1), angle(0, 2 * M_PI);
    std::uniform_int_distribution<int> sides(3, 5);
    int16_t p = 0;
    for (int i = 0; i < cellsPerAxis[0]; ++i)
        for (int j = 0; j < cellsPerAxis[1]; ++j)
            for (int k = 0; k < cellsPerAxis[2]; ++k) {
                // Centres lie at -3000, 0 and 3000 in x and y and at -1500 and 1500 in z. A centre
                // shift of at most 200 per axis plus a radius of at most 1100 stays within 1300,
                // inside the half cell of 1500.
                const Vec centre{3000.0 * i - 3000.0, 3000.0 * j - 3000.0, 3000.0 * k - 1500.0};
                for (int attempt = 0;; ++attempt) {
                    ASSERT_LT(attempt, 1000);
                    // A rejected attempt has already added its vertices, so the counter is wound
                    // back to this mark. The polygon record needs no such step, because the next
                    // attempt overwrites the same number p.
                    const int16_t mark = s.vertexCounter;
                    Vec n;
                    // Draws from the cube until the point falls inside the unit ball, which
                    // favours no direction. The lower bound keeps unit() away from a vector of
                    // almost no length.
                    do n = {u(rng), u(rng), u(rng)};
                    while (dot(n, n) > 1 || dot(n, n) < 0.1);
                    n = unit(n);
                    // The helper axis switches from x to y when n leans strongly along x, since
                    // the cross product of near parallel vectors would almost vanish.
                    const Vec a = unit(cross(n, std::fabs(n.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0}));
                    const Vec b = cross(n, a);
                    const Vec c = centre + Vec{200 * u(rng), 200 * u(rng), 200 * u(rng)};
                    const int count = sides(rng);
                    const double radius = 700 + 400 * (u(rng) + 1) / 2, start = angle(rng);
                    std::vector<Point> pts;
                    for (int v = 0; v < count; ++v) {
                        // The shift is at most 0.3 of a step either way, so neighbouring corners
                        // stay at least 0.4 of a step apart. They keep their order on the circle,
                        // and the polygon stays convex.
                        const double phi = start + 2 * M_PI * (v + 0.3 * u(rng)) / count;
                        const Vec q = c + (radius * std::cos(phi)) * a + (radius * std::sin(phi)) * b;
                        pts.push_back({int16_t(std::lround(q.x)), int16_t(std::lround(q.y)),
                                       int16_t(std::lround(q.z))});
                    }
                    const Normal fn{int16_t(std::lround(1024 * n.x)), int16_t(std::lround(1024 * n.y)),
                                    int16_t(std::lround(1024 * n.z))};
                    s.setPolygon(p, pts, fn);
                    bool clear = true;
                    // Checks both directions for every earlier polygon: its plane against the new
                    // corners and the new plane against its corners. Only corners near a plane are
                    // refused, about 40 units either side; a plane may still pass between another
                    // polygon's corners, which is what makes the builds cut.
                    for (int16_t o = 0; o < p && clear; ++o)
                        for (auto [plane, other] : {std::pair{o, p}, std::pair{p, o}})
                            for (Vec v : corners(s, other))
                                if (std::fabs(viewerSide(s, plane, v)) <= 2 * 20480) clear = false;
                    if (clear) break;
                    s.vertexCounter = mark;
                }
                ++p;
            }
}

// The tree's polygons reached from the root, each checked to be written whole.
std::set<int16_t> treePolygons(const HostScene &s, int16_t root) {
    const std::vector<int16_t> nodes = checkedTreeNodes(s, root);
    return std::set<int16_t>(nodes.begin(), nodes.end());
}

void checkScene(HostScene &s, int16_t originals, int16_t root, std::mt19937 &rng) {
    const std::set<int16_t> tree = treePolygons(s, root);

    // Every polygon is in the tree whole or through parts that cover it exactly.
    std::map<int32_t, double> covered;
    // Whole polygons and parts add their areas under their original's number. A lost part leaves
    // the sum short, a part kept beside its uncut original makes it too large, and an original
    // absent altogether reads as 0 from the map.
    for (int16_t p : tree) {
        ASSERT_TRUE(p < originals || s.polygons[p].last >= 2) << "degenerate part " << p;
        covered[originOf(s, p)] += area(corners(s, p));
    }
    for (int16_t o = 0; o < originals; ++o)
        EXPECT_NEAR(covered[o], area(corners(s, o)), 0.01 * area(corners(s, o))) << "polygon " << o;

    std::uniform_real_distribution<double> u(-9000, 9000);
    for (int view = 0; view < 6; ++view) {
        Vec viewer;
        bool nearPlane;
        do {
            viewer = {u(rng), u(rng), u(rng) * 0.7};
            nearPlane = false;
            // Keeps the viewer about 50 units from every plane in the tree. Dropping the fractions
            // for the walk moves it by less than 2 units, so no polygon changes its facing.
            for (int16_t p : tree) nearPlane |= std::fabs(viewerSide(s, p, viewer)) < 50 * 1024.0;
        } while (nearPlane);
        SCOPED_TRACE(testing::Message() << "viewer " << viewer.x << " " << viewer.y << " " << viewer.z);
        const std::vector<int16_t> painted =
            s.walk(root, int32_t(viewer.x), int32_t(viewer.y), int32_t(viewer.z));
        // The walk receives whole coordinates, cast towards zero; the reference must look from
        // that same point.
        const Vec v{std::trunc(viewer.x), std::trunc(viewer.y), std::trunc(viewer.z)};

        // Exactly the tree's polygons that face the viewer, once each.
        std::set<int16_t> facing;
        for (int16_t p : tree)
            if (viewerSide(s, p, v) > 0) facing.insert(p);
        EXPECT_EQ(std::set<int16_t>(painted.begin(), painted.end()), facing);
        // The set comparison hides repeats, so the sizes are compared as well to catch a polygon
        // painted twice.
        EXPECT_EQ(painted.size(), facing.size());

        // Rays at points of every painted polygon: the nearest painted polygon
        // along the ray is the last one painted there.
        for (int16_t target : painted) {
            const std::vector<Vec> c = corners(s, target);
            Vec centroid{0, 0, 0};
            for (Vec q : c) centroid = centroid + (1.0 / static_cast<double>(c.size())) * q;
            for (std::size_t k = 0; k <= c.size(); ++k) {
                // Aims at points four fifths of the way from the centroid to each corner, well
                // inside the edges, and in the last round at the centroid itself.
                const Vec aim = k == c.size() ? centroid : centroid + 0.8 * (c[k] - centroid);
                const Vec dir = aim - v;
                double nearest = 1e300, lastDepth = -1;
                for (int16_t q : painted) {
                    const double t = hit(s, q, v, dir);
                    if (t < 0) continue;
                    nearest = std::min(nearest, t);
                    lastDepth = t;  // painted later covers earlier
                }
                // No painted polygon was hit, not even the target, so there is no order to judge.
                if (lastDepth < 0) continue;
                const double length = std::sqrt(dot(dir, dir));
                // Multiplying by the length of dir turns parameters into units. With a last depth
                // of 1, a nearest of 0.75 and a length of 4000, the painted surface lies 1000
                // units too far back and the check fails.
                EXPECT_LE((lastDepth - nearest) * length, 2.0)
                    << "a farther polygon covers a nearer one at polygon " << target;
            }
        }
    }
}

TEST(ScenesOfSeparatePolygons, WalksPaintBackToFrontFromEveryViewer) {
    int cellsPerAxis[3] = {3, 3, 2};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        for (bool incremental : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (incremental ? " incremental" : " recursive"));
            HostScene s(400, 2000);
            // Seeding afresh for each build gives both the same scene and the same shuffled order.
            std::mt19937 rng(seed);
            generateScene(s, rng, cellsPerAxis);
            // Taken before the build, because cuts raise the polygon counter; numbers from here
            // upwards belong to parts.
            const int16_t originals = static_cast<int16_t>(s.polygonCounter + 1);
            std::vector<int16_t> order(originals);
            for (int16_t p = 0; p < originals; ++p) order[p] = p;
            std::shuffle(order.begin(), order.end(), rng);
            for (int16_t k = 0; k < originals; ++k) s.list[k] = order[k];
            s.list[originals] = NoNode;
            s.listLast = static_cast<int16_t>(originals - 1);
            // The first list entry becomes the root, so the shuffle also varies which plane
            // divides the scene first.
            const int16_t root = order[0];
            incremental ? s.buildIncremental() : s.buildRecursive();
            ASSERT_EQ(s.status, 0);
            // The 18 cells give originals 0 to 17, so a counter above 17 shows that at least one
            // cut took place.
            EXPECT_GT(s.polygonCounter, originals - 1) << "the scene should need cuts";
            if (incremental) {
                // The list holds exactly the tree's polygons.
                const std::vector<int16_t> listed = s.listEntries(0, s.listLast);
                EXPECT_EQ(std::set<int16_t>(listed.begin(), listed.end()), treePolygons(s, root));
                EXPECT_EQ(s.list[s.listLast + 1], NoNode);
            }
            checkScene(s, originals, root, rng);
            EXPECT_TRUE(s.intact());
        }
    }
}

}  // namespace
}  // namespace voxira::test
