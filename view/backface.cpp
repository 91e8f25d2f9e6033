// backface.cpp: keeps the polygons that face the viewer, judged by their first three vertices.
#include "view/view.h"
#include "voxira/voxira1.h"

using namespace voxira;
using namespace voxira::view;

extern "C" VOXIRA_API int16_t CVIEWCHECKBACKFACE(const PolygonRecord *polygon,
                                                 const VertexRecord *view) {
    return facesViewer(*polygon, view) ? VOXIRA_FALSE : VOXIRA_TRUE;
}

// cull is on when non-zero; a cullMode above 1 (signed) turns the test on too.
// Without either the whole list is copied, back faces included. The output's last
// index is written as each entry is stored.
extern "C" VOXIRA_API void CBACKFACELOOP(const PolygonRecord *polygons, const VertexRecord *view,
                                         const int16_t *list, int16_t *listOut,
                                         int16_t *outLast, int16_t listLast, int16_t cull,
                                         int16_t cullMode) {
    const bool test = cull != 0 || cullMode > 1;
    int16_t stored = -1;
    *outLast = stored;
    const int16_t *entry = list;
    for (int n = listLast + 1; n > 0; --n, ++entry) {
        const int16_t p = *entry;
        if (test && !facesViewer(polygons[p], view)) continue;
        listOut[++stored] = p;
        *outLast = stored;
    }
}
