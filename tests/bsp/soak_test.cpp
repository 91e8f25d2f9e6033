// soak_test.cpp: both builds and the walk over and over on seeded scenes of crossing
// polygons, many of the builds stopped by a part too long, by a full declared room or
// by the sketch's and the overflowing cut's fixtures; afterwards the heap holds what
// it held after a warm-up (no scratch list of a stopped build is kept), and under
// LeakSanitizer or memcheck nothing leaks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "host_scene.h"
#include "support/soak.h"

namespace voxira::test {
namespace {

// Rounds of builds and walks: one per ten frames of the soak.
long soakRounds() { return (soakFrames(4000) + 9) / 10; }

constexpr double kPi = 3.14159265358979323846;

// Polygons of 3 to `mostSides` corners, each a regular polygon of radius 500 to 1500 bent out of
// shape a little, at random places and facing random ways in a box of 4000 units: they
// cross each other, so the builds cut, and a cut heptagon may need a part of eight.
void seededScene(HostScene &s, std::mt19937 &rng, int polygons, int mostSides) {
    std::uniform_real_distribution<double> u(-1, 1);
    std::uniform_int_distribution<int> sides(3, mostSides);
    for (int16_t p = 0; p < polygons; ++p) {
        double n[3];
        double length = 0;
        do {
            for (double &c : n) c = u(rng);
            length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        } while (length < 0.2 || length > 1);
        for (double &c : n) c /= length;
        // Two directions across the plane.
        const double h[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        double a[3] = {n[1] * h[2] - n[2] * h[1], n[2] * h[0] - n[0] * h[2], n[0] * h[1] - n[1] * h[0]};
        const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double &c : a) c /= al;
        const double b[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
        const double centre[3] = {2000 * u(rng), 2000 * u(rng), 2000 * u(rng)};
        const double radius = 1000 + 500 * u(rng);
        const int count = sides(rng);
        std::vector<Point> corners;
        for (int k = 0; k < count; ++k) {
            const double phi = 2 * kPi * (k + 0.25 * u(rng)) / count;
            const double ca = radius * std::cos(phi), cb = radius * std::sin(phi);
            corners.push_back({static_cast<int16_t>(std::lround(centre[0] + ca * a[0] + cb * b[0])),
                               static_cast<int16_t>(std::lround(centre[1] + ca * a[1] + cb * b[1])),
                               static_cast<int16_t>(std::lround(centre[2] + ca * a[2] + cb * b[2]))});
        }
        s.setPolygon(p, corners,
                     {static_cast<int16_t>(std::lround(1024 * n[0])), static_cast<int16_t>(std::lround(1024 * n[1])),
                      static_cast<int16_t>(std::lround(1024 * n[2]))});
    }
    for (int16_t p = 0; p < polygons; ++p) s.list[p] = p;
    s.list[polygons] = NoNode;
    s.listLast = static_cast<int16_t>(polygons - 1);
}

// A finished or stopped build leaves a tree whose every link leads to a written node,
// the counters inside the declared room, the host's arrays untouched outside, and a
// walk from anywhere lists each of its polygons at most once.
void checkBuilt(HostScene &s, int16_t root, int32_t polygonRoom, int32_t vertexRoom, std::mt19937 &rng) {
    const std::vector<int16_t> tree = checkedTreeNodes(s, root);
    EXPECT_LT(s.polygonCounter, polygonRoom);
    EXPECT_LE(s.vertexCounter, vertexRoom);
    std::uniform_int_distribution<int32_t> place(-9000, 9000);
    for (int view = 0; view < 4; ++view) {
        std::vector<int16_t> painted = s.walk(root, place(rng), place(rng), place(rng));
        EXPECT_LE(painted.size(), tree.size());
        std::sort(painted.begin(), painted.end());
        EXPECT_EQ(std::adjacent_find(painted.begin(), painted.end()), painted.end()) << "a polygon listed twice";
    }
    EXPECT_TRUE(s.intact());
}

// One round: a seeded scene built both ways with room to spare and with room for only
// a few cuts, then the fixtures whose builds stop at their first cut.
void soakRound(unsigned seed) {
    std::mt19937 rng(seed);
    const int polygons = 12 + static_cast<int>(seed % 20);
    for (bool incremental : {false, true})
        for (int32_t spareCuts : {1000, 3}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (incremental ? " incremental" : " recursive")
                                            << " room for " << spareCuts << " cuts");
            const int32_t polygonRoom = polygons + 2 * spareCuts, vertexRoom = 7 * polygons + 2 * spareCuts;
            HostScene s(static_cast<std::size_t>(std::min(polygonRoom, 2258)), static_cast<std::size_t>(vertexRoom));
            seededScene(s, rng, polygons, seed % 4 == 0 ? 7 : 5);
            const int16_t root = s.list[0];
            incremental ? s.buildIncremental() : s.buildRecursive();
            checkBuilt(s, root, std::min(polygonRoom, 2258), vertexRoom, rng);
        }

    for (bool incremental : {false, true}) {
        HostScene overflow;
        setUpOverflowingCut(overflow);
        incremental ? overflow.buildIncremental() : overflow.buildRecursive();
        EXPECT_EQ(overflow.status, -1);
        checkBuilt(overflow, 0, 64, 256, rng);

        // The sketch needs one cut; a room that ends at its last polygon has none.
        HostScene full(12, 256);
        setUpSketch(full);
        incremental ? full.buildIncremental() : full.buildRecursive();
        EXPECT_EQ(full.status, -1);
        checkBuilt(full, 7, 12, 256, rng);
    }
}

TEST(Soak, BuildsAndWalksOverSeededScenesGiveBackEveryScratchList) {
    const long rounds = soakRounds();
    // The warm-up makes every lasting allocation of the C library and the test
    // framework before the heap is measured.
    for (unsigned seed = 1001; seed <= 1002; ++seed) onItsOwnThread([&] { soakRound(seed); });
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t warm = heapInUse();

    onItsOwnThread([&] {
        for (long r = 0; r < rounds && !HasFailure(); ++r) soakRound(static_cast<unsigned>(r + 1));
    });
    EXPECT_EQ(heapInUse(), warm) << "after " << rounds << " rounds";
}

}  // namespace
}  // namespace voxira::test
