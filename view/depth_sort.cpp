// depth_sort.cpp: orders a polygon list farthest first by an in-place heap sort on the depth key.
#include <array>
#include <bit>
#include <cstring>

#include "view/view.h"
#include "voxira/voxira1.h"

namespace voxira::view {
namespace {

// A heap with the smallest key at the root, so each extraction sends the smallest
// remaining key to the end. Which of several equal keys lands where follows from
// exactly this order of steps (left child on a tie, strict comparison when
// sifting), and hosts see that order on screen, so it is kept step for step.
// Positions count from 1: position k is entry k - 1. This is the reference, each key
// read from its record at every comparison; the sort below must give its lists.
struct ListHeap {
    const PolygonRecord *polygons;
    int16_t *list;

    int16_t key(int16_t p) const { return depthKey(polygons[p]); }
    int16_t &at(int position) { return list[position - 1]; }

    void sort(int n) {
        int l = (n >> 1) + 1;
        int r = n;
        for (;;) {
            int16_t item;
            if (l > 1) {
                item = at(--l);
            } else {
                item = at(r);
                at(r) = at(1);
                if (--r <= 1) {
                    at(1) = item;
                    return;
                }
            }
            int i = l;
            int j = 2 * l;
            while (j <= r) {
                if (j < r) j += key(at(j)) > key(at(j + 1)) ? 1 : 0;
                if (!(key(at(j)) < key(item))) break;
                at(i) = at(j);
                i = j;
                j = 2 * j;
            }
            at(i) = item;
        }
    }
};

// Room for the keys of the longest list a 16-bit last index can name, by heap position
// (slot 0 unused), on the stack: the sort allocates nothing and keeps nothing between
// calls, and the polygons move in the list itself, so the room is two bytes an entry.
constexpr int kLongestList = 32768;
// Aligned so that the keys of four and of eight siblings never straddle a cache line.
struct alignas(64) KeyRoom : std::array<int16_t, kLongestList + 8> {};

// The same heap steps with each position's key kept beside the list, so a comparison
// reads one short rather than the record behind the list entry. The sift runs as two
// walks that end where the steps above end: first down the path of smaller children
// (left on a tie) to the bottom, each child moving up one level, then back up while
// the child moved up does not lie below the item, each moving back down. Along that
// path the keys never decrease (the subtree is a heap), so the children that lie below
// the item are exactly a first stretch of it: the walk back stops where the steps
// above meet their first child that does not, and every entry lands where they put it.
class KeyedHeap {
public:
    KeyedHeap(int16_t *key, int16_t *list) : key_(key), list_(list) {}

    void sort(int n) {
        int l = (n >> 1) + 1;
        int r = n;
        for (;;) {
            int16_t itemKey, item;
            if (l > 1) {
                --l;
                itemKey = key_[l];
                item = list_[l - 1];
            } else {
                itemKey = key_[r];
                item = list_[r - 1];
                move(1, r);
                if (--r <= 1) {
                    place(1, itemKey, item);
                    return;
                }
            }
            place(siftDown(l, r, itemKey), itemKey, item);
        }
    }

private:
    void move(int from, int to) {
        key_[to] = key_[from];
        list_[to - 1] = list_[from - 1];
    }
    void place(int position, int16_t k, int16_t polygon) {
        key_[position] = k;
        list_[position - 1] = polygon;
    }

    // Returns the position the item goes to; the path above it has moved.
    int siftDown(int l, int r, int16_t itemKey) {
        int i = l;
        if constexpr (std::endian::native == std::endian::little)
            while (8 * i + 7 <= r) i = descendThreeLevels(i);
        int j = 2 * i;
        while (j < r) {
            j += key_[j] > key_[j + 1] ? 1 : 0;
            move(j, i);
            i = j;
            j = 2 * j;
        }
        if (j == r) {
            move(j, i);
            i = j;
        }
        while (i > l && !(key_[i >> 1] < itemKey)) {
            move(i >> 1, i);
            i >>= 1;
        }
        return i;
    }

    // Three levels of the walk down at once, below a position whose great-grandchildren
    // are all in the heap. The children, grandchildren and great-grandchildren of i sit
    // side by side at 2i, 4i and 8i, in the keys and in the list alike, so loads that
    // need only i bring every key the three choices can ask for and every polygon they
    // can move: the choices wait on no further load.
    int descendThreeLevels(int i) {
        uint32_t keys1;
        uint64_t keys2, keys3[2], polygons2, polygons3[2];
        uint32_t polygons1;
        std::memcpy(&keys1, &key_[2 * i], sizeof keys1);
        std::memcpy(&keys2, &key_[4 * i], sizeof keys2);
        std::memcpy(keys3, &key_[8 * i], sizeof keys3);
        std::memcpy(&polygons1, &list_[2 * i - 1], sizeof polygons1);
        std::memcpy(&polygons2, &list_[4 * i - 1], sizeof polygons2);
        std::memcpy(polygons3, &list_[8 * i - 1], sizeof polygons3);
        int right = 0;
        const int16_t k1 = smallerOfPair(keys1, right);
        const int c1 = right;                 // which child, 0 or 1
        const int16_t k2 = smallerOfPair(static_cast<uint32_t>(keys2 >> (32 * c1)), right);
        const int c2 = 2 * c1 + right;        // which grandchild, 0 to 3
        const int16_t k3 = smallerOfPair(static_cast<uint32_t>(pick(keys3, c2 >> 1) >> (32 * (c2 & 1))), right);
        const int c3 = 2 * c2 + right;        // which great-grandchild, 0 to 7
        const int p1 = 2 * i + c1, p2 = 4 * i + c2;
        key_[i] = k1;
        key_[p1] = k2;
        key_[p2] = k3;
        list_[i - 1] = static_cast<int16_t>(polygons1 >> (16 * c1));
        list_[p1 - 1] = static_cast<int16_t>(polygons2 >> (16 * c2));
        list_[p2 - 1] = static_cast<int16_t>(pick(polygons3, c3 >> 2) >> (16 * (c3 & 3)));
        return 8 * i + c3;
    }

    // Two sibling keys, the left one in the low half: the smaller, left on a tie, and
    // whether it was the right one. Chosen by masks, not branches: which sibling is
    // smaller is a coin toss the processor cannot learn.
    static int16_t smallerOfPair(uint32_t pair, int &right) {
        const int32_t left = static_cast<int16_t>(pair & 0xFFFFu), other = static_cast<int16_t>(pair >> 16);
        right = other < left ? 1 : 0;
        return static_cast<int16_t>(left ^ ((left ^ other) & -right));
    }

    // Half `h` (0 low, 1 high) of two words, by mask.
    static uint64_t pick(const uint64_t words[2], int h) {
        return words[0] ^ ((words[0] ^ words[1]) & (0 - static_cast<uint64_t>(h)));
    }

    int16_t *key_;
    int16_t *list_;
};

// Lists of at most this many entries sort with each key packed beside its polygon in one
// word: 32 KiB of room, two thirds of this processor's 48 KiB first-level cache. Longer
// lists measured faster with the keys alone beside the list (KeyedHeap), the sort's
// chain of loads then having half the bytes to find.
constexpr int kLongestPackedList = 8192;

// One heap entry: the key in the high half, the polygon in the low half.
using Entry = uint32_t;

inline Entry entryOf(int16_t key, int16_t polygon) {
    return static_cast<Entry>(static_cast<uint16_t>(key)) << 16 | static_cast<uint16_t>(polygon);
}
inline int16_t keyOf(Entry e) { return static_cast<int16_t>(e >> 16); }
inline int16_t polygonOf(Entry e) { return static_cast<int16_t>(e & 0xFFFFu); }

// The keyed heap's steps on packed entries. Where every node has both children, three
// levels go at once: the leaf three levels down is chosen among its eight candidates by
// the choice within each subtree, all of which need only i, so what waits on the level
// above is one choice a level rather than a load; the nodes passed are the leaf's
// ancestors, leaf >> 1 and >> 2. The one level that may lack children and the first step
// of the walk back up (the item came from the bottom, so it seldom climbs further) are
// written as choices too. How many levels have both children depends only on r and the
// sift's start, so the loops over them end where the branch predictor expects.
class PackedHeap {
public:
    explicit PackedHeap(Entry *entries) : e_(entries) {}

    void sort(int n) {
        int l = (n >> 1) + 1;
        int r = n;
        for (;;) {
            Entry item;
            if (l > 1) {
                item = e_[--l];
            } else {
                item = e_[r];
                e_[r] = e_[1];
                if (--r <= 1) {
                    e_[1] = item;
                    return;
                }
            }
            e_[siftDown(l, r, keyOf(item))] = item;
        }
    }

private:
    int16_t key(int position) const { return keyOf(e_[position]); }

    // One of two positions, told to the compiler as a coin toss. It still branches on
    // some of them, and that measured faster than forcing every one into a mask: a
    // correct guess lets the walk run ahead of its loads, and ties, which go left, make
    // many guesses correct.
    static int pick(bool c, int ifTrue, int ifFalse) {
        return __builtin_expect_with_probability(c, 1, 0.5) ? ifTrue : ifFalse;
    }

    // The leaf three levels below i along smaller children, left on a tie.
    int leafBelow(int i) const {
        const int u0 = key(8 * i + 1) < key(8 * i) ? 1 : 0;
        const int u1 = key(8 * i + 3) < key(8 * i + 2) ? 3 : 2;
        const int u2 = key(8 * i + 5) < key(8 * i + 4) ? 5 : 4;
        const int u3 = key(8 * i + 7) < key(8 * i + 6) ? 7 : 6;
        const int w0 = pick(key(4 * i + 1) < key(4 * i), u1, u0);
        const int w1 = pick(key(4 * i + 3) < key(4 * i + 2), u3, u2);
        return 8 * i + pick(key(2 * i + 1) < key(2 * i), w1, w0);
    }

    // Returns the position the item goes to; the path above it has moved. Needs the
    // entry at r + 1 to be readable (its key is never used).
    int siftDown(int l, int r, int16_t itemKey) {
        int i = l;
        // Every node two or more levels above r's has both children: that many steps
        // from l need no check.
        const int bothChildren =
            std::bit_width(static_cast<unsigned>(r)) - std::bit_width(static_cast<unsigned>(l)) - 1;
        for (int b = bothChildren / 3; b > 0; --b) {
            const int leaf = leafBelow(i);
            e_[i] = e_[leaf >> 2];
            e_[leaf >> 2] = e_[leaf >> 1];
            e_[leaf >> 1] = e_[leaf];
            i = leaf;
        }
        for (int s = bothChildren % 3; s > 0; --s) {
            const int j = 2 * i + (key(2 * i) > key(2 * i + 1) ? 1 : 0);
            e_[i] = e_[j];
            i = j;
        }
        {   // The last level: two children, one (j == r) or none. A missing child's
            // position is never read; child == i moves nothing.
            const int j = 2 * i, within = j < r ? j : r;
            const int right = (j < r) & (key(within) > key(within + 1));
            const int child = j <= r ? j + right : i;
            e_[i] = e_[child];
            i = child;
        }
        const int parent = i >> 1;
        const bool climbs = (i > l) & !(key(parent) < itemKey);
        const int first = climbs ? parent : i;
        e_[i] = e_[first];
        i = first;
        if (climbs)
            while (i > l && !(key(i >> 1) < itemKey)) {
                e_[i] = e_[i >> 1];
                i >>= 1;
            }
        return i;
    }

    Entry *e_;
};

}  // namespace

void depthSortPlain(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n <= 0) return;
    ListHeap{polygons, list}.sort(n);
}

void depthSortKeyed(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n <= 0) return;
    KeyRoom room;  // left uninitialised: only [1, n] is read
    for (int k = 0; k < n; ++k) room[k + 1] = depthKey(polygons[list[k]]);
    KeyedHeap(room.data(), list).sort(n);
}

bool depthSortPacked(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n > kLongestPackedList) return false;
    if (n <= 0) return true;
    alignas(64) std::array<Entry, kLongestPackedList + 2> room;  // [1, n + 1] is read
    for (int k = 0; k < n; ++k) room[k + 1] = entryOf(depthKey(polygons[list[k]]), list[k]);
    room[n + 1] = 0;
    PackedHeap(room.data()).sort(n);
    for (int k = 0; k < n; ++k) list[k] = polygonOf(room[k + 1]);
    return true;
}

void depthSort(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    if (!depthSortPacked(polygons, list, listLast)) depthSortKeyed(polygons, list, listLast);
}

}  // namespace voxira::view

extern "C" VOXIRA_API void CVIEWPOLYZSORTHEAP(const PolygonRecord *polygons, int16_t *list,
                                              int16_t listLast) {
    voxira::view::depthSort(polygons, list, listLast);
}

extern "C" VOXIRA_API void CCVIEWPOLYZSORTHEAP(const PolygonRecord *polygons, int16_t *list,
                                               int16_t listLast) {
    voxira::view::depthSort(polygons, list, listLast);
}
