/* records.h: the host records that cross the boundary of both Voxira libraries.
 *
 * The layouts are a binary interface: the host lays its arrays out exactly like
 * this, and every export reads and writes them by these offsets. Both libraries
 * share these records by layout only; neither links against the other.
 */
#ifndef VOXIRA_RECORDS_H
#define VOXIRA_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VOXIRA_BUILDING_LIBRARY)
#define VOXIRA_API __attribute__((visibility("default")))
#else
#define VOXIRA_API
#endif

/* True as the host writes it; some flags are on only for exactly this value. */
#define VOXIRA_TRUE (-1)
#define VOXIRA_FALSE 0

/* Ends the BSP builds' lists and marks an absent child in the node table. */
#define NoNode (-99)

/* One vertex: position in model or view units, normal of unit length 1024. */
typedef struct VertexRecord {
    int16_t x, y, z;
    int16_t nx, ny, nz;
} VertexRecord;

/* One convex polygon of 3 to 7 vertices. `last` is the number of vertices - 1. */
typedef struct PolygonRecord {
    int16_t last;
    int16_t vertex[7];
    uint8_t hostData[4];     /* never read; copied to both parts of a cut */
    int16_t colour;          /* palette index; selects the colour band */
    int16_t nx, ny, nz;      /* face normal in model space, unit length 1024 */
    int16_t minZ, maxZ;      /* view-space extents, written by CPOLYMAXMIN */
    int16_t minX, maxX;
    int16_t minY, maxY;
    int16_t reverseNormals;  /* -1: smooth fills light the vertices reversed */
} PolygonRecord;

/* One pixel position: column from the left, row from the top. */
typedef struct ScreenPoint {
    int16_t x, y;
} ScreenPoint;

/* One node of the BSP tree; node p holds polygon p. */
typedef struct BspNodeRecord {
    int16_t polygon;
    int16_t front;           /* subtree on the side the normal points to, or NoNode */
    int16_t back;            /* subtree on the other side, or NoNode */
} BspNodeRecord;

/* The nine entries M0..M8 that CROTATEZYX writes, 1024 = 1.0. */
typedef int32_t RotationMatrix[9];

#ifdef __cplusplus
} /* extern "C" */
#define VOXIRA_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define VOXIRA_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

VOXIRA_STATIC_ASSERT(sizeof(VertexRecord) == 12, "VertexRecord is 12 bytes");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, x) == 0, "VertexRecord.x");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, y) == 2, "VertexRecord.y");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, z) == 4, "VertexRecord.z");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, nx) == 6, "VertexRecord.nx");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, ny) == 8, "VertexRecord.ny");
VOXIRA_STATIC_ASSERT(offsetof(VertexRecord, nz) == 10, "VertexRecord.nz");

VOXIRA_STATIC_ASSERT(sizeof(PolygonRecord) == 42, "PolygonRecord is 42 bytes");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, last) == 0, "PolygonRecord.last");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, vertex) == 2, "PolygonRecord.vertex");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, hostData) == 16, "PolygonRecord.hostData");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, colour) == 20, "PolygonRecord.colour");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, nx) == 22, "PolygonRecord.nx");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, ny) == 24, "PolygonRecord.ny");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, nz) == 26, "PolygonRecord.nz");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, minZ) == 28, "PolygonRecord.minZ");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, maxZ) == 30, "PolygonRecord.maxZ");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, minX) == 32, "PolygonRecord.minX");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, maxX) == 34, "PolygonRecord.maxX");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, minY) == 36, "PolygonRecord.minY");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, maxY) == 38, "PolygonRecord.maxY");
VOXIRA_STATIC_ASSERT(offsetof(PolygonRecord, reverseNormals) == 40, "PolygonRecord.reverseNormals");

VOXIRA_STATIC_ASSERT(sizeof(ScreenPoint) == 4, "ScreenPoint is 4 bytes");
VOXIRA_STATIC_ASSERT(offsetof(ScreenPoint, y) == 2, "ScreenPoint.y");

VOXIRA_STATIC_ASSERT(sizeof(BspNodeRecord) == 6, "BspNodeRecord is 6 bytes");
VOXIRA_STATIC_ASSERT(offsetof(BspNodeRecord, front) == 2, "BspNodeRecord.front");
VOXIRA_STATIC_ASSERT(offsetof(BspNodeRecord, back) == 4, "BspNodeRecord.back");

VOXIRA_STATIC_ASSERT(sizeof(RotationMatrix) == 36, "RotationMatrix is 36 bytes");

#endif /* VOXIRA_RECORDS_H */
