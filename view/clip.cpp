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
inline bool overlapsWindow(const PolygonRecord &p, const VertexRecord *view, Window w) {
    const Extents e = measure(p, view);
    return e.maxX > w.left && e.minX < w.right && e.maxY > w.bottom && e.minY < w.top;
}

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
