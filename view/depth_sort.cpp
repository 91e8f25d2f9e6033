// depth_sort.cpp: orders a polygon list farthest first by an in-place heap sort on the depth key.
#include <array>

#include "view/view.h"
#include "voxira/voxira1.h"

namespace voxira::view {
namespace {

// A heap with the smallest key at the root, so each extraction sends the smallest
// remaining key to the end. Which of several equal keys lands where follows from
// exactly this order of steps (left child on a tie, strict comparison when
// sifting), and hosts see that order on screen, so it is kept step for step.
// Positions count from 1: position k is entry k - 1. Both sorts below run these
// steps; they differ only in where a position's key is read from.
template <typename Entries>
void heapSort(Entries &entries, int n) {
    using Entry = typename Entries::Entry;
    int l = (n >> 1) + 1;
    int r = n;
    for (;;) {
        Entry item;
        if (l > 1) {
            --l;
            item = entries.at(l);
        } else {
            item = entries.at(r);
            entries.put(r, entries.at(1));
            if (--r <= 1) {
                entries.put(1, item);
                return;
            }
        }
        int i = l;
        int j = 2 * l;
        while (j <= r) {
            if (j < r) j += entries.greater(j, j + 1) ? 1 : 0;
            if (!entries.below(j, item)) break;
            entries.put(i, entries.at(j));
            i = j;
            j = 2 * j;
        }
        entries.put(i, item);
    }
}

// The list itself, each key read from its polygon record at every comparison.
struct ListEntries {
    using Entry = int16_t;
    const PolygonRecord *polygons;
    int16_t *list;
    int16_t key(int16_t p) const { return depthKey(polygons[p]); }
    Entry at(int position) const { return list[position - 1]; }
    void put(int position, Entry e) { list[position - 1] = e; }
    bool greater(int a, int b) const { return key(at(a)) > key(at(b)); }
    bool below(int a, Entry e) const { return key(at(a)) < key(e); }
};

// Each entry packed as key << 16 | polygon number, so a comparison reads one word
// rather than the record behind the list entry. Keys compare alone: a key above
// another's also lies above that word with every low bit set, and a key below
// another's lies below that word with the low half clear.
struct PackedEntries {
    using Entry = uint32_t;
    static constexpr uint32_t kLowHalf = 0xFFFFu;
    static constexpr uint32_t kSignFlip = 0x80000000u;  // signed keys in unsigned order
    Entry *words;
    static Entry pack(int16_t key, int16_t polygon) {
        return ((static_cast<uint32_t>(static_cast<uint16_t>(key)) << 16) ^ kSignFlip) |
               static_cast<uint16_t>(polygon);
    }
    static int16_t polygonOf(Entry e) { return static_cast<int16_t>(e & kLowHalf); }
    Entry at(int position) const { return words[position - 1]; }
    void put(int position, Entry e) { words[position - 1] = e; }
    bool greater(int a, int b) const { return at(a) > (at(b) | kLowHalf); }
    bool below(int a, Entry e) const { return at(a) < (e & ~kLowHalf); }
};

// Room for the longest list a 16-bit last index can name, on the stack: the sort
// allocates nothing and keeps nothing between calls.
constexpr int kLongestList = 32768;

}  // namespace

void depthSortPlain(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n <= 0) return;
    ListEntries entries{polygons, list};
    heapSort(entries, n);
}

void depthSort(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n <= 0) return;
    std::array<uint32_t, kLongestList> room;  // left uninitialised: only [0, n) is read
    PackedEntries entries{room.data()};
    for (int k = 0; k < n; ++k) room[k] = PackedEntries::pack(depthKey(polygons[list[k]]), list[k]);
    heapSort(entries, n);
    for (int k = 0; k < n; ++k) list[k] = PackedEntries::polygonOf(room[k]);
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
