// depth_sort.cpp: orders a polygon list farthest first by an in-place heap sort on the depth key.
#include "view/view.h"
#include "voxira/voxira1.h"

namespace voxira::view {

// A heap with the smallest key at the root, so each extraction sends the smallest
// remaining key to the end. Which of several equal keys lands where follows from
// exactly this order of steps (left child on a tie, strict comparison when
// sifting), and hosts see that order on screen, so it is kept step for step.
// Positions count from 1: position k is list entry k - 1. Keys are read from the
// records at every comparison; the list is the only storage.
void depthSort(const PolygonRecord *polygons, int16_t *list, int16_t listLast) {
    const int n = listLast + 1;
    if (n <= 0) return;
    auto key = [polygons, list](int position) { return depthKey(polygons[list[position - 1]]); };
    int l = (n >> 1) + 1;
    int r = n;
    for (;;) {
        int16_t item;
        if (l > 1) {
            --l;
            item = list[l - 1];
        } else {
            item = list[r - 1];
            list[r - 1] = list[0];
            if (--r <= 1) {
                list[0] = item;
                return;
            }
        }
        const int16_t k = depthKey(polygons[item]);
        int i = l;
        int j = 2 * l;
        while (j <= r) {
            if (j < r && key(j) > key(j + 1)) ++j;
            if (!(key(j) < k)) break;
            list[i - 1] = list[j - 1];
            i = j;
            j = 2 * j;
        }
        list[i - 1] = item;
    }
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
