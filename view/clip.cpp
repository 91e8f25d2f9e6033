// clip.cpp: compacts a polygon list to the polygons whose box overlaps the view window.
#include "view/view.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::view;

namespace {

struct Window {
    int16_t left, right, bottom, top;
};

// Strict on every edge: a box that only touches the window from outside is out.
// The extents are measured afresh from the view, never taken from the record; the
// four tests in their order decide as they would one extent at a time.
#if defined(__SSE2__)
// All four tests at once in the x and y lanes: none has a side effect, so taking them
// together decides as taking them in order does.
inline bool overlapsWindow(const PolygonRecord &p, const VertexRecord *view, Window w) {
    const Reach r = reachOf(p, view);
    const __m128i past = _mm_cmpgt_epi16(r.high, _mm_setr_epi16(w.left, w.bottom, 0, 0, 0, 0, 0, 0));
    const __m128i inside = _mm_cmplt_epi16(r.low, _mm_setr_epi16(w.right, w.top, 0, 0, 0, 0, 0, 0));
    constexpr int kXandY = 0xF;  // the bytes of lanes 0 and 1
    return (_mm_movemask_epi8(_mm_and_si128(past, inside)) & kXandY) == kXandY;
}
#else
inline bool overlapsWindow(const PolygonRecord &p, const VertexRecord *view, Window w) {
    const Extents e = measure(p, view);
    return e.maxX > w.left && e.minX < w.right && e.maxY > w.bottom && e.minY < w.top;
}
#endif

}  // namespace

// The write position never passes the read position, so the list compacts in place.
extern "C" VOXIRA_API int16_t CCLIPPING(const PolygonRecord *polygons, const VertexRecord *view,
                                        int16_t *list, int16_t *listLast, int16_t viewLeft,
                                        int16_t viewRight, int16_t viewBottom, int16_t viewTop) {
    const Window window{viewLeft, viewRight, viewBottom, viewTop};
    int16_t kept = -1;
    const int16_t *read = list;
    int16_t *write = list;
    for (int n = *listLast + 1; n > 0; --n, ++read) {
        const int16_t p = *read;
        if (!overlapsWindow(polygons[p], view, window)) continue;
        *write++ = p;
        ++kept;
    }
    *listLast = kept;
    return kept;
}
