// view.h: the rules the view-pipeline stages share: the turn, the projection, the
// facing value, the extents and the depth key. Internal to the view subsystem.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/fixed.h"
#include "voxira/records.h"

namespace voxira::view {

// Cosine and sine of one angle, 1024 = 1.0.
struct Turn {
    int32_t c, s;
};

// One table entry per two angle units: an odd angle uses the entry of the even
// angle below it.
inline Turn lookUpTurn(const int32_t *cosTable, const int32_t *sinTable, int16_t angle) {
    int32_t index = shr(angle, 1);
    return {cosTable[index], sinTable[index]};
}

// The nine entries M0..M8 of the turn about x, then y, then z. Each product is
// rescaled as it is formed, so the two shared terms t1, t2 lose their low bits
// before they are used: that loss is part of every stored matrix.
void buildMatrix(Turn a, Turn b, Turn c, int32_t m[9]);

// One row of the turn: (p·m0 + q·m1 + r·m2) >> 10 with 32-bit products and sums,
// kept to the low 16 bits of the stored field.
constexpr int16_t turnRow(int32_t p, int32_t q, int32_t r, int32_t m0, int32_t m1, int32_t m2) {
    return wrap16(fixedRescale(add32(add32(mul32(p, m0), mul32(q, m1)), mul32(r, m2))));
}

// A model vertex's translation before the turn, added in 16 bits.
struct Move {
    int16_t x, y, z;
};

// Translates and turns records [0, count) of `in` into `out`, positions and normals,
// by the matrix rows (the y row with -M3, the z row with -M7). The plain loop, and a
// twin eight 32-bit lanes wide that gives the same bytes where the processor runs
// AVX2; turnRecords takes the widest one there is.
void turnRecordsPlain(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move);
bool turnRecordsAvx2(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move);
void turnRecords(VertexRecord *out, const VertexRecord *in, int count, const int32_t m[9], Move move);

// Central projection of one turned coordinate through the eye onto z = 0:
// (eye·z − eyeZ·axis) times the single-precision reciprocal of the depth, the
// quotient held in single precision, then rounded half away from zero.
int16_t projectAxis(int16_t eyeAxis, int16_t axis, int16_t z, int16_t eyeZ, float reciprocal);

// Pixel position of one view coordinate: the 16-bit difference times the scale,
// truncated toward zero, low 16 bits kept (a huge product wraps, it does not trap).
inline int16_t toPixel(int16_t from, int16_t to, float scale) {
    return truncToInt16(static_cast<double>(sub16(to, from)) * static_cast<double>(scale));
}

// The zoom of view x and y of records [0, count): the plain loop, and a twin four
// records at a time in AVX2 lanes with the same bytes where the processor runs AVX2;
// zoomRecords takes the widest one there is.
void zoomRecordsPlain(VertexRecord *view, int count, int32_t scale);
bool zoomRecordsAvx2(VertexRecord *view, int count, int32_t scale);
void zoomRecords(VertexRecord *view, int count, int32_t scale);

// Pixel positions of view records [0, count): the plain loop, and a twin four records
// at a time in AVX2 lanes that gives the same points where the processor runs AVX2
// (a group whose product leaves the 32-bit range takes the plain rule); convertPoints
// takes the widest one there is.
struct PixelScale {
    float x, y;
    int16_t left, top;
};
void convertPointsPlain(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s);
bool convertPointsAvx2(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s);
void convertPoints(const VertexRecord *view, ScreenPoint *points, int count, PixelScale s);

// Whether this processor runs the AVX2 twins (and its system saves their registers);
// asked once.
bool processorRunsAvx2();

// Winding of a polygon's slots 0, 1 and 2 in the view: negative when it faces the
// viewer. Differences are formed in 16 bits, the cross product in 32 bits.
inline int32_t facingValue(const PolygonRecord &polygon, const VertexRecord *view) {
    const VertexRecord &p0 = view[polygon.vertex[0]];
    const VertexRecord &p1 = view[polygon.vertex[1]];
    const VertexRecord &p2 = view[polygon.vertex[2]];
    int32_t dx1 = sub16(p1.x, p0.x), dy1 = sub16(p1.y, p0.y);
    int32_t dx2 = sub16(p2.x, p1.x), dy2 = sub16(p2.y, p1.y);
    return sub32(mul32(dx1, dy2), mul32(dx2, dy1));
}

inline bool facesViewer(const PolygonRecord &polygon, const VertexRecord *view) {
    return facingValue(polygon, view) < 0;
}

// Which end of one coordinate an extent measures.
enum class End { Min, Max };

// Smallest or largest of one view coordinate over slots 0..last, as int16; on a
// tie the earlier slot stands, which cannot change the value.
template <int16_t VertexRecord::*Field, End Which>
int16_t extent(const PolygonRecord &polygon, const VertexRecord *view) {
    int16_t best = view[polygon.vertex[0]].*Field;
    const int16_t *slot = polygon.vertex + 1;
    for (int n = polygon.last; n > 0; --n, ++slot) {
        int16_t v = view[*slot].*Field;
        if (Which == End::Min ? v < best : v > best) best = v;
    }
    return best;
}

// All six extents of a polygon, measured in one pass over its slots 0..last: the
// same values the extent of each coordinate gives, with each vertex read once.
struct Extents {
    int16_t minX, maxX, minY, maxY, minZ, maxZ;
};

#if defined(__SSE2__)
// Each vertex's x, y and z (and its nx, never used) in one 8-byte load that stays inside
// its record; the lanes' signed minimum and maximum are the same values the comparisons
// one field at a time give.
struct Reach {
    __m128i low, high;  // lanes x, y, z, nx: smallest and largest
};

inline Reach reachOf(const PolygonRecord &polygon, const VertexRecord *view) {
    const auto position = [view](int16_t slot) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&view[slot]));
    };
    __m128i low = position(polygon.vertex[0]), high = low;
    const int16_t *slot = polygon.vertex + 1;
    for (int n = polygon.last; n > 0; --n, ++slot) {
        const __m128i v = position(*slot);
        low = _mm_min_epi16(low, v);
        high = _mm_max_epi16(high, v);
    }
    return {low, high};
}

inline Extents measure(const PolygonRecord &polygon, const VertexRecord *view) {
    const Reach r = reachOf(polygon, view);
    return {static_cast<int16_t>(_mm_extract_epi16(r.low, 0)), static_cast<int16_t>(_mm_extract_epi16(r.high, 0)),
            static_cast<int16_t>(_mm_extract_epi16(r.low, 1)), static_cast<int16_t>(_mm_extract_epi16(r.high, 1)),
            static_cast<int16_t>(_mm_extract_epi16(r.low, 2)), static_cast<int16_t>(_mm_extract_epi16(r.high, 2))};
}
#else
inline Extents measure(const PolygonRecord &polygon, const VertexRecord *view) {
    const VertexRecord &first = view[polygon.vertex[0]];
    Extents e{first.x, first.x, first.y, first.y, first.z, first.z};
    const int16_t *slot = polygon.vertex + 1;
    for (int n = polygon.last; n > 0; --n, ++slot) {
        const VertexRecord &v = view[*slot];
        if (v.x < e.minX) e.minX = v.x;
        if (v.x > e.maxX) e.maxX = v.x;
        if (v.y < e.minY) e.minY = v.y;
        if (v.y > e.maxY) e.maxY = v.y;
        if (v.z < e.minZ) e.minZ = v.z;
        if (v.z > e.maxZ) e.maxZ = v.z;
    }
    return e;
}
#endif

// Depth key of the sort: the nearest point dominates, a thirty-second of the
// farthest separates polygons that reach equally near. Shift and sum in 16 bits.
constexpr int16_t depthKey(const PolygonRecord &polygon) {
    return add16(polygon.minZ, shr(polygon.maxZ, 5));
}

// The heap sort behind both depth-sort names: on keys kept beside the list, and on
// keys packed with their polygons for lists of at most 8192 entries (false for a longer
// one), the same steps and lists; depthSort takes the one measured faster for the length.
void depthSortKeyed(const PolygonRecord *polygons, int16_t *list, int16_t listLast);
bool depthSortPacked(const PolygonRecord *polygons, int16_t *list, int16_t listLast);
void depthSort(const PolygonRecord *polygons, int16_t *list, int16_t listLast);

// The same heap steps reading every key from its record: the reference the keyed
// sort is held to.
void depthSortPlain(const PolygonRecord *polygons, int16_t *list, int16_t listLast);

}  // namespace voxira::view
