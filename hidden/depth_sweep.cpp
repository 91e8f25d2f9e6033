// depth_sweep.cpp: the pairs of a list whose extents overlap, found through the
// depth extents instead of by trying every pair.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hidden/hidden.h"

namespace voxira::hidden {
namespace {

// Ranks per block, and blocks per group: sixteen of each, one bit apiece in a
// 16-bit mask. A block is the unit that a depth reach lets the search skip.
constexpr int32_t kBlock = 16;
constexpr int32_t kGroup = 16;

constexpr int32_t blocksFor(int32_t ranks) { return (ranks + kBlock - 1) / kBlock; }
constexpr int32_t groupsFor(int32_t blocks) { return (blocks + kGroup - 1) / kGroup; }
constexpr int32_t wordsFor(int32_t positions) { return (positions + 63) / 64; }

// The screening below works on 16-bit extents. A reach (the far end less the
// tolerance) can fall below the 16-bit range; held at its floor it can only let
// more ranks through, never fewer. Every rank let through is tested exactly.
constexpr int16_t heldReach(int32_t far) { return int16_t(std::max<int32_t>(far - kTolerance, INT16_MIN)); }

// A retired rank's reach is the floor, which only a query whose near end is the
// floor attains (the position test then turns it away). A padding rank, and a
// padding block, start beyond every reach, so the screening never lets them in.
constexpr int16_t kNoReach = INT16_MIN;
constexpr int16_t kPastEveryReach = INT16_MAX;

// The extents of the ranked positions on one axis: near end (the minimum) and
// held reach.
struct Axis {
    int16_t *nearEnd;
    int16_t *reach;
};

// The working room of one pass.
struct Room {
    Axis z, x, y;         // by rank, padded to whole groups of blocks
    int16_t *blockReach;  // deepest z reach among a block's unretired ranks
    int16_t *blockNear;   // nearest z near end of a block: its first rank's
    int16_t *byNear;      // rank -> position, near depths ascending
    int16_t *rankOf;      // position -> rank
    int16_t *spare;       // positions between the two passes of the rank sort
    int16_t *found;       // one query's later positions, ascending
    uint64_t *later;      // the same as a set by position; clear between queries
    Plane *planes;        // by position, once worked out in this pass
    bool *planeKnown;     // by position
    int32_t capacity;     // positions the room holds
};

constexpr int32_t blocksRoomFor(int32_t positions) { return groupsFor(blocksFor(positions)) * kGroup; }
constexpr int32_t ranksRoomFor(int32_t positions) { return blocksRoomFor(positions) * kBlock; }

constexpr int32_t kFixedRanks = ranksRoomFor(kNodeCapacity);

// Room for every list within the graph's fixed tables, zero at load. Lists that
// only the grown tables hold get a grown room in the pass where the tables grow.
int16_t zNearFixed[kFixedRanks], zReachFixed[kFixedRanks];
int16_t xNearFixed[kFixedRanks], xReachFixed[kFixedRanks];
int16_t yNearFixed[kFixedRanks], yReachFixed[kFixedRanks];
int16_t blockReachFixed[blocksRoomFor(kNodeCapacity)];
int16_t blockNearFixed[blocksRoomFor(kNodeCapacity)];
int16_t byNearFixed[kNodeCapacity];
int16_t rankOfFixed[kNodeCapacity];
int16_t spareFixed[kNodeCapacity];
int16_t foundFixed[kNodeCapacity];
uint64_t laterFixed[wordsFor(kNodeCapacity)];
Plane planesFixed[kNodeCapacity];
bool planeKnownFixed[kNodeCapacity];

constexpr Room kFixedRoom{{zNearFixed, zReachFixed}, {xNearFixed, xReachFixed}, {yNearFixed, yReachFixed},
                          blockReachFixed,           blockNearFixed,             byNearFixed,
                          rankOfFixed,               spareFixed,                 foundFixed,
                          laterFixed,                planesFixed,                planeKnownFixed,
                          kNodeCapacity};
constinit Room room = kFixedRoom;
constinit std::byte *grownBlock = nullptr;
// The graph capacity a grown room was last tried for, so that a refused room is
// not asked for again by every later pass.
constinit int32_t triedCapacity = kNodeCapacity;

constexpr std::size_t aligned16(std::size_t bytes) { return (bytes + 15) / 16 * 16; }

// Hands out the next table of a grown block (none while only measuring). Each
// starts a multiple of 16 bytes into the block, whose start new aligns for every
// table's entries.
template <typename T>
T *carve(std::byte *block, std::size_t &used, std::size_t entries) {
    T *table = block ? reinterpret_cast<T *>(block + used) : nullptr;
    used += aligned16(entries * sizeof(T));
    return table;
}

// The grown room's tables within one block; `used` comes back as its size.
Room layOut(std::byte *block, int32_t capacity, std::size_t &used) {
    const std::size_t ranks = std::size_t(ranksRoomFor(capacity)), blocks = std::size_t(blocksRoomFor(capacity));
    const std::size_t positions = std::size_t(capacity);
    used = 0;
    Room r{};
    r.later = carve<uint64_t>(block, used, std::size_t(wordsFor(capacity)));
    for (Axis *axis : {&r.z, &r.x, &r.y}) {
        axis->nearEnd = carve<int16_t>(block, used, ranks);
        axis->reach = carve<int16_t>(block, used, ranks);
    }
    r.blockReach = carve<int16_t>(block, used, blocks);
    r.blockNear = carve<int16_t>(block, used, blocks);
    r.byNear = carve<int16_t>(block, used, positions);
    r.rankOf = carve<int16_t>(block, used, positions);
    r.spare = carve<int16_t>(block, used, positions);
    r.found = carve<int16_t>(block, used, positions);
    r.planes = carve<Plane>(block, used, positions);
    r.planeKnown = carve<bool>(block, used, positions);
    r.capacity = capacity;
    return r;
}

// One allocation holds the whole grown room; its later-position set starts clear.
bool growRoom(int32_t capacity) {
    std::size_t bytes = 0;
    layOut(nullptr, capacity, bytes);
    std::byte *block = growthAllowed() ? new (std::nothrow) std::byte[bytes] : nullptr;
    if (!block) return false;
    const Room fresh = layOut(block, capacity, bytes);
    std::fill(fresh.later, fresh.later + wordsFor(capacity), uint64_t{0});
    delete[] grownBlock;
    grownBlock = block;
    room = fresh;
    return true;
}

// Room for `positions`, growing only when the graph's tables have grown past it.
bool roomFor(int32_t positions) {
    if (positions <= room.capacity) return true;
    const int32_t capacity = graphTables().nodeCapacity;
    if (positions > capacity || capacity == triedCapacity) return false;
    triedCapacity = capacity;
    return growRoom(capacity);
}

// The near depth as an unsigned key that sorts as the signed value does.
uint32_t nearKey(const PolygonRecord &p) { return uint32_t(uint16_t(p.minZ)) ^ 0x8000u; }

// Ranks positions by near depth: two stable counting passes, low byte then high.
void rankByNearDepth(const PolygonRecord *polygons, const int16_t *list, int32_t count) {
    int32_t low[257] = {}, high[257] = {};
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t key = nearKey(polygons[list[k]]);
        ++low[(key & 0xFF) + 1];
        ++high[(key >> 8) + 1];
    }
    for (int b = 0; b < 256; ++b) low[b + 1] += low[b], high[b + 1] += high[b];
    for (int32_t k = 0; k < count; ++k) room.spare[low[nearKey(polygons[list[k]]) & 0xFF]++] = int16_t(k);
    for (int32_t k = 0; k < count; ++k) {
        const int16_t position = room.spare[k];
        room.byNear[high[nearKey(polygons[list[position]]) >> 8]++] = position;
    }
}

void updateBlockReach(int32_t block) {
    const int16_t *reach = room.z.reach + block * kBlock;
    int16_t deepest = kNoReach;
    for (int32_t lane = 0; lane < kBlock; ++lane) deepest = std::max(deepest, reach[lane]);
    room.blockReach[block] = deepest;
}

// A polygon's extents as the screening holds them: near ends and held reaches.
struct HeldExtents {
    int16_t zNear, zReach, xNear, xReach, yNear, yReach;
};

HeldExtents held(const PolygonRecord &p) {
    return {p.minZ, heldReach(p.maxZ), p.minX, heldReach(p.maxX), p.minY, heldReach(p.maxY)};
}

#if defined(__SSE2__)

inline __m128i load8(const int16_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }

// Sixteen 16-bit lanes as a 16-bit mask: a bit for every lane whose word is -1.
inline uint32_t laneMask(__m128i low, __m128i high) {
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

// The blocks of a group (from block `first`) that may hold a rank meeting the
// query in depth: the block's deepest reach attains the query's near end, and its
// nearest near end lies within the query's reach.
uint32_t reachingBlocks(const HeldExtents &q, int32_t first) {
    const __m128i zn = _mm_set1_epi16(q.zNear), zr = _mm_set1_epi16(q.zReach);
    __m128i missed[2];
    for (int half = 0; half < 2; ++half) {
        const int32_t at = first + 8 * half;
        missed[half] = _mm_or_si128(_mm_cmpgt_epi16(zn, load8(room.blockReach + at)),
                                    _mm_cmpgt_epi16(load8(room.blockNear + at), zr));
    }
    return ~laneMask(missed[0], missed[1]) & 0xFFFFu;
}

// The ranks of a block whose extents may overlap the query's on every axis.
uint32_t screenedLanes(const HeldExtents &q, int32_t block) {
    const int32_t base = block * kBlock;
    const __m128i zn = _mm_set1_epi16(q.zNear), zr = _mm_set1_epi16(q.zReach);
    const __m128i xn = _mm_set1_epi16(q.xNear), xr = _mm_set1_epi16(q.xReach);
    const __m128i yn = _mm_set1_epi16(q.yNear), yr = _mm_set1_epi16(q.yReach);
    __m128i missed[2];
    for (int half = 0; half < 2; ++half) {
        const int32_t at = base + 8 * half;
        // A lane misses when its near end lies past the query's reach, or its reach
        // falls short of the query's near end, on some axis.
        __m128i m = _mm_or_si128(_mm_cmpgt_epi16(load8(room.z.nearEnd + at), zr),
                                 _mm_cmpgt_epi16(zn, load8(room.z.reach + at)));
        m = _mm_or_si128(m, _mm_cmpgt_epi16(load8(room.x.nearEnd + at), xr));
        m = _mm_or_si128(m, _mm_cmpgt_epi16(xn, load8(room.x.reach + at)));
        m = _mm_or_si128(m, _mm_cmpgt_epi16(load8(room.y.nearEnd + at), yr));
        missed[half] = _mm_or_si128(m, _mm_cmpgt_epi16(yn, load8(room.y.reach + at)));
    }
    return ~laneMask(missed[0], missed[1]) & 0xFFFFu;
}

#else

uint32_t reachingBlocks(const HeldExtents &q, int32_t first) {
    uint32_t blocks = 0;
    for (int32_t k = first; k < first + kGroup; ++k)
        blocks |= uint32_t((room.blockReach[k] >= q.zNear) & (room.blockNear[k] <= q.zReach)) << (k - first);
    return blocks;
}

uint32_t screenedLanes(const HeldExtents &q, int32_t block) {
    uint32_t lanes = 0;
    for (int32_t lane = 0, r = block * kBlock; lane < kBlock; ++lane, ++r) {
        const bool meets = (room.z.nearEnd[r] <= q.zReach) & (room.z.reach[r] >= q.zNear) &
                           (room.x.nearEnd[r] <= q.xReach) & (room.x.reach[r] >= q.xNear) &
                           (room.y.nearEnd[r] <= q.yReach) & (room.y.reach[r] >= q.yNear);
        lanes |= uint32_t(meets) << lane;
    }
    return lanes;
}

#endif

}  // namespace

bool DepthSweep::start(const PolygonRecord *polygons, const int16_t *list, int32_t last) {
    count_ = last + 1;
    if (last < 1 || !roomFor(count_)) return false;
    polygons_ = polygons;
    list_ = list;
    blocks_ = blocksFor(count_);
    retired_ = 0;

    rankByNearDepth(polygons, list, count_);
    for (int32_t r = 0; r < blocks_ * kBlock; ++r) {
        HeldExtents e{kPastEveryReach, kNoReach, 0, 0, 0, 0};
        if (r < count_) {
            const int16_t position = room.byNear[r];
            room.rankOf[position] = int16_t(r);
            room.planeKnown[position] = false;
            e = held(polygons[list[position]]);
        }
        room.z.nearEnd[r] = e.zNear, room.z.reach[r] = e.zReach;
        room.x.nearEnd[r] = e.xNear, room.x.reach[r] = e.xReach;
        room.y.nearEnd[r] = e.yNear, room.y.reach[r] = e.yReach;
    }
    for (int32_t b = 0; b < blocks_; ++b) {
        updateBlockReach(b);
        room.blockNear[b] = room.z.nearEnd[b * kBlock];
    }
    std::fill(room.blockReach + blocks_, room.blockReach + groupsFor(blocks_) * kGroup, kNoReach);
    std::fill(room.blockNear + blocks_, room.blockNear + groupsFor(blocks_) * kGroup, kPastEveryReach);
    return true;
}

void DepthSweep::retireThrough(int32_t i) {
    for (; retired_ <= i; ++retired_) {
        const int32_t rank = room.rankOf[retired_];
        room.z.reach[rank] = kNoReach;
        updateBlockReach(rank / kBlock);
    }
}

std::span<const int16_t> DepthSweep::laterOverlaps(int32_t i) {
    retireThrough(i);
    const PolygonRecord &p = polygons_[list_[i]];
    const HeldExtents q = held(p);
    const int32_t farReach = int32_t{p.maxZ} - kTolerance;

    int32_t lowWord = INT32_MAX, highWord = -1;
    // Near depths ascend with the blocks: from the first group whose nearest near
    // end lies past i's reach, nothing can meet i.
    for (int32_t first = 0; first < blocks_ && room.blockNear[first] <= farReach; first += kGroup) {
        for (uint32_t blocks = reachingBlocks(q, first); blocks != 0; blocks &= blocks - 1) {
            const int32_t block = first + std::countr_zero(blocks);
            for (uint32_t lanes = screenedLanes(q, block); lanes != 0; lanes &= lanes - 1) {
                const int32_t r = block * kBlock + std::countr_zero(lanes);
                if (r >= count_) continue;
                // The screening may let through a retired rank, or one whose reach
                // lay below the 16-bit range: the exact tests decide.
                const int32_t j = room.byNear[r];
                if (j <= i || !extentsOverlap(p, polygons_[list_[j]])) continue;
                room.later[j / 64] |= uint64_t{1} << (j % 64);
                lowWord = std::min(lowWord, j / 64);
                highWord = std::max(highWord, j / 64);
            }
        }
    }

    int32_t found = 0;
    for (int32_t w = lowWord; w <= highWord; ++w) {
        for (uint64_t bits = room.later[w]; bits != 0; bits &= bits - 1)
            room.found[found++] = int16_t(w * 64 + std::countr_zero(bits));
        room.later[w] = 0;
    }
    return {room.found, std::size_t(found)};
}

const Plane &DepthSweep::planeAt(int32_t position, const VertexRecord *view) {
    if (!room.planeKnown[position]) {
        room.planes[position] = polygonPlane<Literal32>(polygons_[list_[position]], view);
        room.planeKnown[position] = true;
    }
    return room.planes[position];
}

void releaseSweepRoomForTesting() {
    delete[] grownBlock;
    grownBlock = nullptr;
    room = kFixedRoom;
    triedCapacity = kNodeCapacity;
}

}  // namespace voxira::hidden
