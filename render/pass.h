// pass.h: the skeleton every shading pass runs (the outline pen, the four modes of
// the fill and outline flags, each polygon's closed outline, the pen's restore and
// delete) and the Lambert shade of a flat polygon.
#pragma once

#include <cstdint>

#include "voxira/platform.h"
#include "scene/pixel_buffer.h"
#include "scene/fixed.h"
#include "voxira/records.h"

namespace voxira {

// What a pass does per polygon. `fill` is on when non-zero, `outline` only when -1.
enum class PassMode { FillAndOutline, FillOnly, OutlineOnly, Nothing };

constexpr PassMode passMode(int16_t fill, int16_t outline) {
    const bool outlines = outline == VOXIRA_TRUE;
    if (fill != 0) return outlines ? PassMode::FillAndOutline : PassMode::FillOnly;
    return outlines ? PassMode::OutlineOnly : PassMode::Nothing;
}

// The closed outline of one polygon: its screen points in slot order and the first
// again, last + 2 points.
inline constexpr int kMaxOutlineCorners = 7;
struct Outline {
    VoxiraPoint points[kMaxOutlineCorners + 1] = {};
    int16_t count = 0;  // 0: nothing to draw
};

// A record claiming no corners or more than seven has no outline: reading on would
// leave the record (the fills refuse the same records).
inline Outline outlineOf(const PolygonRecord &polygon, const ScreenPoint *points) {
    Outline o;
    if (polygon.last < 0 || polygon.last >= kMaxOutlineCorners) return o;
    for (int k = 0; k <= polygon.last; ++k) {
        const ScreenPoint &p = points[polygon.vertex[k]];
        o.points[k] = {p.x, p.y};
    }
    o.points[polygon.last + 1] = o.points[0];
    o.count = static_cast<int16_t>(polygon.last + 2);
    return o;
}

// The outline pen is solid, one pixel wide, pure red.
inline constexpr uint32_t kOutlineColour = VOXIRA_RGB(255, 0, 0);

// Puts the earlier pen back. The pass reports the pen's deletion when the earlier
// pen went back in, and 0 otherwise; the pen is deleted in both cases, since a
// restore that fails (the device context names nothing) would otherwise leave it
// alive for good.
inline int16_t restorePen(int16_t dc, int16_t previous, int16_t pen) {
    const int16_t restored = voxira_select_object(dc, previous);
    const int16_t deleted = voxira_delete_object(pen);
    return restored != 0 ? deleted : 0;
}

// The list visits the polygons in painting order, scattered over the arrays. Records
// are asked of memory this many polygons ahead of their fill, and the corners they
// name (screen points and view vertices) a few polygons ahead, once the record is in,
// so that the fills seldom wait for either. A prefetch never faults, whatever address.
inline constexpr int32_t kRecordsAhead = 8;
inline constexpr int32_t kCornersAhead = 4;

inline void prefetchRecord(const PolygonRecord &p) {
    const char *const first = reinterpret_cast<const char *>(&p);
    __builtin_prefetch(first);
    __builtin_prefetch(first + sizeof(PolygonRecord) - 1);
}

// The first three corners, which every polygon a fill paints has; later ones are left to
// the fill. Reads only the record, which its own fill reads anyway.
inline void prefetchCorners(const PolygonRecord &p, const ScreenPoint *points, const VertexRecord *view) {
    for (int k = 0; k < 3; ++k) {
        __builtin_prefetch(points + p.vertex[k]);
        if (view) __builtin_prefetch(view + p.vertex[k]);
    }
}

// One pass over the list in painting order, each polygon filled by the policy and
// then outlined, so later polygons cover earlier outlines. Fill provides
// `void operator()(const PolygonRecord &)`, which paints one polygon, and may provide
// `void prefetch(const PolygonRecord &)`, which asks memory for what that will read.
template <class Fill>
int16_t runPass(const PolygonRecord *polygons, const ScreenPoint *points, const int16_t *list,
                int16_t listLast, int16_t fill, int16_t outline, int16_t dc, Fill &paint) {
    const int16_t pen = voxira_create_pen(VOXIRA_PS_SOLID, 1, kOutlineColour);
    const int16_t previous = voxira_select_object(dc, pen);
    const PassMode mode = passMode(fill, outline);
    if (mode != PassMode::Nothing) {
        const bool fills = mode != PassMode::OutlineOnly;
        const bool outlines = mode != PassMode::FillOnly;
        for (int32_t i = 0; i <= listLast; ++i) {
            const PolygonRecord &polygon = polygons[list[i]];
            if (fills) {
                if (i + kRecordsAhead <= listLast) prefetchRecord(polygons[list[i + kRecordsAhead]]);
                if constexpr (requires { paint.prefetch(polygon); })
                    if (i + kCornersAhead <= listLast) paint.prefetch(polygons[list[i + kCornersAhead]]);
                paint(polygon);
            }
            if (outlines) {
                const Outline o = outlineOf(polygon, points);
                if (o.count > 0) voxira_polyline(dc, o.points, o.count);
            }
        }
    }
    return restorePen(dc, previous, pen);
}

// cueDepth = viewRight * depthCue: the depth at which the cue reaches 0.
constexpr int32_t cueDepthOf(int16_t viewRight, int16_t depthCue) { return mul32(viewRight, depthCue); }

// ---- Lambert shade --------------------------------------------------------

struct ViewNormal {
    int32_t x, y, z;
};

// A model-space face normal turned into view space by the rows of the vertex
// rotation; the second and third rows carry M3 and M7 negated.
constexpr ViewNormal faceNormalInView(const PolygonRecord &p, const int32_t *m) {
    return {fixedRescale(add32(add32(mul32(p.nx, m[0]), mul32(p.ny, m[1])), mul32(p.nz, m[2]))),
            fixedRescale(add32(add32(mul32(p.nx, neg32(m[3])), mul32(p.ny, m[4])), mul32(p.nz, m[5]))),
            fixedRescale(add32(sub32(mul32(p.nx, m[6]), mul32(p.ny, m[7])), mul32(p.nz, m[8])))};
}

// Cosine of the angle to the light, 1024 = 1.0; a face turned away gets 0.
constexpr int32_t lightTerm(const ViewNormal &n, const VertexRecord &light) {
    const int32_t d = fixedRescale(add32(add32(mul32(n.x, light.nx), mul32(n.y, light.ny)), mul32(n.z, light.nz)));
    return d < 0 ? 0 : d;
}

// 1024 for a polygon whose nearest point is at -viewRight, falling linearly to 0
// at cueDepth. A ramp of no length (cueDepth = -viewRight) has faded everything:
// 0, rather than a division by zero.
constexpr int32_t depthCueFactor(int32_t cueDepth, int16_t viewRight, int16_t minZ) {
    const int32_t span = add32(cueDepth, viewRight);
    if (span == 0) return 0;
    return div32(shl32(sub32(cueDepth, minZ), kFixedShift), span);
}

// Shade level of light term d with the ambient levels added, dimmed by f, held to
// the ShadeTable's entries 0..bandLength-1: a level below 0 (a negative ambient, or
// a polygon beyond cueDepth) shows the least light instead of reading before the
// table.
constexpr int32_t lambertLevel(int32_t d, int16_t bandLength, int16_t ambient, int32_t f) {
    int32_t s = fixedRescale(mul32(d, bandLength));
    s = fixedRescale(mul32(add32(s, ambient), f));
    if (s >= bandLength) s = bandLength - 1;
    return s < 0 ? 0 : s;
}

}  // namespace voxira
