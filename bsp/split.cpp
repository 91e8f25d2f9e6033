// split.cpp: cuts a polygon that spans a splitter's plane into a front and a back part.
//
// Classify the edges, settle the trivial outcomes (too few crossings), then emit:
// two new vertices on the crossing edges, the two vertex lists, and two new polygon
// records that take over the cut polygon's attributes. Nothing reaches the host's
// arrays before every check has passed, so a cut that stops leaves them as they were.
#include <cmath>

#include "bsp/bsp.h"

namespace voxira::bsp {
namespace {

// A parameter this close to the end of an edge is left to the next edge, where it
// shows as t = 0 if the vertex lies exactly on the plane.
constexpr double kCrossingBound = 0.999;

// N·(x, y, z) in double precision: exact for 16-bit normals and coordinates.
double dotNormal(const PolygonRecord &s, double x, double y, double z) {
    return s.nx * x + s.ny * y + s.nz * z;
}

struct EdgeMeasure {
    bool parallel;
    float t;
    int16_t dx, dy, dz;
};

// The edge from `a` to `b`: its 16-bit step, the single-precision denominator N·d
// and the single-precision parameter t at which it meets the plane N·P = D.
EdgeMeasure measureEdge(const PolygonRecord &s, float planeConstant, const VertexRecord &a,
                        const VertexRecord &b) {
    EdgeMeasure m{};
    m.dx = sub16(b.x, a.x);
    m.dy = sub16(b.y, a.y);
    m.dz = sub16(b.z, a.z);
    const float denominator = toSingle(dotNormal(s, m.dx, m.dy, m.dz));
    m.parallel = denominator == 0.0f;
    if (!m.parallel)
        m.t = toSingle(-(dotNormal(s, a.x, a.y, a.z) - double{planeConstant}) / double{denominator});
    return m;
}

// The cut polygon's ring, with the vertex positions it names.
struct Ring {
    const PolygonRecord &poly;
    const VertexRecord *vertices;
    int entries() const { return poly.last + 1; }
    int next(int e) const { return e == poly.last ? 0 : e + 1; }
    const VertexRecord &at(int e) const { return vertices[poly.vertex[e]]; }
};

struct Crossings {
    bool found;
    int edgeA, edgeB;
    int onPlaneEntry;  // -1 when no vertex lies exactly on the plane
};

// Edges in entry order; the search ends at the second crossing. A single crossing
// is completed by a vertex that lies exactly on the plane, standing in as an edge
// with t = 0.
Crossings findCrossings(const PolygonRecord &s, float planeConstant, const Ring &ring) {
    Crossings c{false, -1, -1, -1};
    int crossings = 0;
    for (int e = 0; e < ring.entries() && crossings < 2; ++e) {
        EdgeMeasure m = measureEdge(s, planeConstant, ring.at(e), ring.at(ring.next(e)));
        if (m.parallel) continue;
        if (m.t == 0.0f) c.onPlaneEntry = e;
        if (m.t > 0.0f && m.t < kCrossingBound) {
            if (crossings++ == 0) c.edgeA = e;
            else c.edgeB = e;
        }
    }
    if (crossings == 2) {
        c.found = true;
    } else if (crossings == 1 && c.onPlaneEntry >= 0) {
        c.found = true;
        c.edgeB = c.edgeA > c.onPlaneEntry ? c.edgeA : c.onPlaneEntry;
        c.edgeA = c.edgeA > c.onPlaneEntry ? c.onPlaneEntry : c.edgeA;
    }
    return c;
}

// One coordinate of a cut vertex, start + step·t, rounded as the variant asks.
template <CutRounding R>
int16_t cutCoordinate(int16_t start, int16_t step, float t) {
    const double offset = static_cast<double>(step) * double{t};
    if constexpr (R == CutRounding::HalfAwayFromZero)
        return wrap16(roundHalfAwayFromZero(toSingle(start + offset)));
    else
        return add16(start, roundAddHalf(offset));
}

// One component of the interpolated normal, n(a) + truncate((n(b) - n(a))·t),
// difference and sum in 16 bits.
int16_t blendComponent(int16_t na, int16_t nb, float t) {
    return add16(na, truncToInt32(static_cast<double>(sub16(nb, na)) * double{t}));
}

// Scaled back to length 1024 through a single-precision length. A zero normal
// gives 0/0, which truncates to 0 in every component.
int16_t renormalise(int16_t m, float length) {
    return truncToInt16(m * 1024.0 / double{length});
}

template <CutRounding R>
VertexRecord cutVertex(const PolygonRecord &s, float planeConstant, const Ring &ring, int edge) {
    const VertexRecord &a = ring.at(edge);
    const VertexRecord &b = ring.at(ring.next(edge));
    const EdgeMeasure m = measureEdge(s, planeConstant, a, b);
    VertexRecord v{};
    v.x = cutCoordinate<R>(a.x, m.dx, m.t);
    v.y = cutCoordinate<R>(a.y, m.dy, m.t);
    v.z = cutCoordinate<R>(a.z, m.dz, m.t);
    const int16_t mx = blendComponent(a.nx, b.nx, m.t);
    const int16_t my = blendComponent(a.ny, b.ny, m.t);
    const int16_t mz = blendComponent(a.nz, b.nz, m.t);
    const float length = toSingle(std::sqrt(double(mx) * mx + double(my) * my + double(mz) * mz));
    v.nx = renormalise(mx, length);
    v.ny = renormalise(my, length);
    v.nz = renormalise(mz, length);
    return v;
}

// The splitter's plane value of a vertex with every difference in 32 bits.
int32_t planeValue32(const PolygonRecord &s, const VertexRecord &ref, const VertexRecord &v) {
    return add32(add32(mul32(s.nx, sub32(v.x, ref.x)), mul32(s.ny, sub32(v.y, ref.y))),
                 mul32(s.nz, sub32(v.z, ref.z)));
}

// The part that keeps entry 0 is in front when entry A's vertex is; when that
// vertex lies on the plane, entry B's vertex decides the other way round.
bool firstPartInFront(const PolygonRecord &s, const VertexRecord &ref, const Ring &ring,
                      const Crossings &c) {
    const int32_t atA = planeValue32(s, ref, ring.at(c.edgeA));
    if (atA != 0) return atA > 0;
    return planeValue32(s, ref, ring.at(c.edgeB)) < 0;
}

// One part's vertex list as it is gathered, with the positions of the two new
// vertices that are not in the host's array yet.
struct Part {
    int16_t count = 0;
    int16_t entry[kMaxPartEntries] = {};
};

struct PartBuilder {
    const VertexRecord *vertices;
    int16_t firstNew;
    const VertexRecord *newVertices;  // [2], numbered firstNew and firstNew + 1
    int16_t skipped;                  // the on-plane vertex, or NoNode

    const VertexRecord &position(int16_t v) const {
        if (v == firstNew) return newVertices[0];
        if (v == add16(firstNew, 1)) return newVertices[1];
        return vertices[v];
    }

    // False when the entry would be the part's eighth.
    bool append(Part &part, int16_t v) const {
        if (part.count == kMaxPartEntries) return false;
        part.entry[part.count++] = v;
        return true;
    }

    bool appendFromRing(Part &part, const Ring &ring, int from, int to) const {
        for (int e = from; e <= to; ++e) {
            const int16_t v = ring.poly.vertex[e];
            if (v == skipped) continue;
            if (!append(part, v)) return false;
        }
        return true;
    }

    static bool near(int16_t a, int16_t b) {
        const int16_t d = sub16(a, b);
        return d >= -1 && d <= 1;
    }

    // The first pair within one unit on every axis loses its later entry; one
    // removal per part at most.
    void removeNearDuplicate(Part &part) const {
        for (int i = 0; i < part.count; ++i) {
            const VertexRecord &p = position(part.entry[i]);
            for (int j = i + 1; j < part.count; ++j) {
                const VertexRecord &q = position(part.entry[j]);
                if (near(p.x, q.x) && near(p.y, q.y) && near(p.z, q.z)) {
                    for (int k = j; k + 1 < part.count; ++k) part.entry[k] = part.entry[k + 1];
                    --part.count;
                    return;
                }
            }
        }
    }
};

void writePart(PolygonRecord &out, const PolygonRecord &source, const Part &part) {
    out.last = static_cast<int16_t>(part.count - 1);
    for (int i = 0; i < part.count; ++i) out.vertex[i] = part.entry[i];
    for (int i = 0; i < 4; ++i) out.hostData[i] = source.hostData[i];
    out.colour = source.colour;
    out.nx = source.nx;
    out.ny = source.ny;
    out.nz = source.nz;
    out.reverseNormals = source.reverseNormals;
}

}  // namespace

template <CutRounding R>
CutOutcome cutPolygon(int16_t splitter, int16_t polygon, PolygonRecord *polygons,
                      VertexRecord *vertices, int16_t &polygonCounter, int16_t &vertexCounter,
                      int32_t firstPart) {
    const PolygonRecord &s = polygons[splitter];
    const PolygonRecord &cut = polygons[polygon];
    const VertexRecord &ref = vertices[s.vertex[0]];
    const Ring ring{cut, vertices};
    const float planeConstant = toSingle(dotNormal(s, ref.x, ref.y, ref.z));

    const Crossings c = findCrossings(s, planeConstant, ring);
    if (!c.found) return CutOutcome::NotCut;
    if (!roomForCut(polygonCounter, vertexCounter, firstPart)) return CutOutcome::Overflow;

    const VertexRecord newVertices[2] = {cutVertex<R>(s, planeConstant, ring, c.edgeA),
                                         cutVertex<R>(s, planeConstant, ring, c.edgeB)};
    const int16_t i1 = vertexCounter;
    const int16_t i2 = add16(vertexCounter, 1);
    const PartBuilder builder{vertices, i1, newVertices,
                              c.onPlaneEntry >= 0 ? cut.vertex[c.onPlaneEntry] : int16_t{NoNode}};

    // The part keeping entry 0 is gathered and cleaned before the other.
    Part first;
    if (!builder.appendFromRing(first, ring, 0, c.edgeA) || !builder.append(first, i1) ||
        !builder.append(first, i2) || !builder.appendFromRing(first, ring, c.edgeB + 1, cut.last))
        return CutOutcome::Overflow;
    builder.removeNearDuplicate(first);

    Part second;
    if (!builder.append(second, i1) || !builder.appendFromRing(second, ring, c.edgeA + 1, c.edgeB) ||
        !builder.append(second, i2))
        return CutOutcome::Overflow;
    builder.removeNearDuplicate(second);

    const bool firstInFront = firstPartInFront(s, ref, ring, c);
    const Part &front = firstInFront ? first : second;
    const Part &back = firstInFront ? second : first;

    vertices[i1] = newVertices[0];
    vertices[i2] = newVertices[1];
    vertexCounter = add16(vertexCounter, 2);
    polygonCounter = add16(polygonCounter, 1);
    writePart(polygons[polygonCounter], cut, front);
    polygonCounter = add16(polygonCounter, 1);
    writePart(polygons[polygonCounter], cut, back);
    return CutOutcome::Cut;
}

template CutOutcome cutPolygon<CutRounding::HalfAwayFromZero>(int16_t, int16_t, PolygonRecord *,
                                                               VertexRecord *, int16_t &, int16_t &, int32_t);
template CutOutcome cutPolygon<CutRounding::OffsetAddHalf>(int16_t, int16_t, PolygonRecord *,
                                                            VertexRecord *, int16_t &, int16_t &, int32_t);

}  // namespace voxira::bsp
