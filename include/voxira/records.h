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

/* Ends the BSP builds' lists and marks an absent child in the node table
 * (16-bit pattern 0xFF9D). `NoNode` is the name hosts have always used. */
#define VOXIRA_NO_NODE (-99)
#define NoNode VOXIRA_NO_NODE

/* 1.0 in the cosine and sine tables and the matrix entries, and the length of a
 * unit normal or light direction: products are rescaled by a shift of 10 bits. */
#define VOXIRA_ONE 1024

/* A polygon has 3 to 7 vertices: `last` is 2 to 6, seven slots in the record. */
#define VOXIRA_MIN_POLYGON_VERTICES 3
#define VOXIRA_MAX_POLYGON_VERTICES 7

/* The record blocks of the old 16-bit offsets: the highest polygon number p
 * with 42 * p below 64 KB is 1560 (65520 bytes), the highest vertex number
 * with 12 * v below 64 KB is 5461 (65532 bytes); so 1561 and 5462 records. */
#define VOXIRA_POLYGON_BLOCK_RECORDS (65535 / 42 + 1)
#define VOXIRA_VERTEX_BLOCK_RECORDS (65535 / 12 + 1)

/* The BSP node table's default size: node numbers 0..2255, node p holding
 * polygon p. The order graph's fixed tables hold the same number of list
 * positions, so that every polygon of a full tree can be ordered without
 * growing them. Larger than the 64 KB polygon block (2256 > 1561): a tree's
 * polygons include the parts its cuts append. */
#define VOXIRA_NODE_TABLE 2256

/* One vertex: position in model or view units, normal of unit length 1024. */
typedef struct VertexRecord {
    int16_t x, y, z;
    int16_t nx, ny, nz;
} VertexRecord;

/* One convex polygon of 3 to 7 vertices. `last` is the number of vertices - 1. */
typedef struct PolygonRecord {
    int16_t last;
    int16_t vertex[VOXIRA_MAX_POLYGON_VERTICES];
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
