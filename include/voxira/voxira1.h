/* voxira1.h: the view pipeline, frame rendering, smooth shading and BSP tree.
 *
 * Every export reads and writes the host's arrays in place and keeps nothing
 * after it returns. Lists are passed with the index of their last entry (-1 for
 * an empty list). Flags are "on when -1" or "on when non-zero" as noted.
 * Nothing is validated: the host keeps numbers, counts and references in range.
 *
 * Threads. An export marked re-entrant touches only its arguments: calls on separate
 * arrays and bitmaps may run at once, from any threads, beside each other and beside
 * anything else. That is the whole view pipeline, the three fills, the grid, the
 * side test and the walk. (The fills ask the processor once which span path to
 * take; threads asking at once all store the same answer.) The rest are not: the
 * shading passes and the frame refresh draw through the platform's one table of
 * device contexts and pens on every call, so they run one at a time and never beside
 * a platform call (voxira/platform.h); the BSP builds read the room declared by
 * CBSPROOM, one for the whole library, so no two builds and no declaration overlap.
 */
#ifndef VOXIRA_VOXIRA1_H
#define VOXIRA_VOXIRA1_H

#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Rotation and projection ------------------------------------------- */
/* Re-entrant. */

/* Translates, turns (x, then y, then z) and optionally projects records
 * 0..count-1 of `model` into `view`; writes the nine matrix entries even when
 * count is 0. A vertex whose turned z equals eyeZ has no projection: its x and
 * y are stored as the eye point's (eyeX, eyeY), the point all depths converge on. */
VOXIRA_API void CROTATEZYX(VertexRecord *view, const VertexRecord *model,
                           const int32_t *cosTable, const int32_t *sinTable,
                           int32_t *matrix, int16_t angleX, int16_t angleY,
                           int16_t angleZ, int16_t eyeX, int16_t eyeY,
                           int16_t eyeZ, int16_t count, int16_t perspective,
                           int16_t moveX, int16_t moveY, int16_t moveZ);

/* Zooms view x and y of records 0..count-1 by scale/1024. */
VOXIRA_API void CVIEWSCALE(VertexRecord *view, int16_t count, int32_t scale);

/* Maps view x, y of records 0..count-1 to pixel columns and rows (truncated). */
VOXIRA_API void CCONVERTSCREEN(const VertexRecord *view, ScreenPoint *points,
                               int16_t count, float scaleX, float scaleY,
                               int16_t viewLeft, int16_t viewTop);

/* ---- Polygon extents and clipping -------------------------------------- */
/* Re-entrant. */

/* One extent of one polygon over its slots 0..last; the record is not written. */
VOXIRA_API int16_t CVIEWPOLYFINDMINX(const PolygonRecord *polygon, const VertexRecord *view);
VOXIRA_API int16_t CVIEWPOLYFINDMAXX(const PolygonRecord *polygon, const VertexRecord *view);
VOXIRA_API int16_t CVIEWPOLYFINDMINY(const PolygonRecord *polygon, const VertexRecord *view);
VOXIRA_API int16_t CVIEWPOLYFINDMAXY(const PolygonRecord *polygon, const VertexRecord *view);
VOXIRA_API int16_t CVIEWPOLYFINDMINZ(const PolygonRecord *polygon, const VertexRecord *view);
VOXIRA_API int16_t CVIEWPOLYFINDMAXZ(const PolygonRecord *polygon, const VertexRecord *view);

/* Stores the six view extents into the records of the listed polygons. */
VOXIRA_API void CPOLYMAXMIN(PolygonRecord *polygons, const VertexRecord *view,
                            const int16_t *list, int16_t listLast);

/* Compacts the list to the polygons whose box overlaps the view window
 * (strictly); writes and returns the new last index. */
VOXIRA_API int16_t CCLIPPING(const PolygonRecord *polygons, const VertexRecord *view,
                             int16_t *list, int16_t *listLast, int16_t viewLeft,
                             int16_t viewRight, int16_t viewBottom, int16_t viewTop);

/* ---- Back-face culling -------------------------------------------------- */
/* Re-entrant. */

/* 0 when the polygon faces the viewer, -1 when it faces away or is edge-on. */
VOXIRA_API int16_t CVIEWCHECKBACKFACE(const PolygonRecord *polygon, const VertexRecord *view);

/* Copies the front-facing polygons of `list` into `listOut` (all of them when
 * cull is 0 and cullMode <= 1); *outLast receives the output's last index. */
VOXIRA_API void CBACKFACELOOP(const PolygonRecord *polygons, const VertexRecord *view,
                              const int16_t *list, int16_t *listOut, int16_t *outLast,
                              int16_t listLast, int16_t cull, int16_t cullMode);

/* ---- Depth sort --------------------------------------------------------- */
/* Re-entrant. */

/* Sorts the list in place, deepest key (minZ + (maxZ >> 5)) first; the heap
 * sort's exact tie order is part of the contract. The two names are one sort. */
VOXIRA_API void CVIEWPOLYZSORTHEAP(const PolygonRecord *polygons, int16_t *list, int16_t listLast);
VOXIRA_API void CCVIEWPOLYZSORTHEAP(const PolygonRecord *polygons, int16_t *list, int16_t listLast);

/* ---- Frame refresh ------------------------------------------------------ */

/* The shading codes of CVIEWREFRESHC; any other value paints nothing. */
#define VOXIRA_SHADING_NONE 1    /* each polygon in its own colour */
#define VOXIRA_SHADING_LAMBERT 2 /* one depth-cued Lambert shade per polygon */
#define VOXIRA_SHADING_GOURAUD 3 /* intensities interpolated from the vertices */
#define VOXIRA_SHADING_PHONG 4   /* normals interpolated and lit per pixel */

/* The palette entry of the grid's frame, cross and dots. */
#define VOXIRA_GRID_COLOUR 248

/* Not re-entrant: every call clears through `dc`, runs a shading pass and copies
 * into windowDc, all through the platform's tables. */

/* One frame: clear `dc`'s bitmap, run the pass of `shading` (a VOXIRA_SHADING_
 * code; other values paint nothing), draw the grid when asked,
 * and copy the union of this and the previous frame's dirty box to windowDc. */
VOXIRA_API void CVIEWREFRESHC(const PolygonRecord *polygons, const VertexRecord *view,
                              const ScreenPoint *points, const int16_t *list,
                              int16_t listLast, int16_t fill, int16_t outline,
                              int16_t dc, const VertexRecord *light, int16_t viewRight,
                              int16_t viewLeft, int16_t ambient, int16_t bandLength,
                              int16_t bandFirst, int16_t height, int16_t width,
                              int32_t dibHeight, int32_t pitch, uint8_t *bits,
                              const int16_t *shades, int16_t shading,
                              const int32_t *matrix, int16_t background, int16_t count,
                              int16_t viewTop, int16_t viewBottom, int16_t offsetX,
                              int16_t offsetY, float scaleX, float scaleY,
                              int16_t windowDc, int16_t *lastRight, int16_t *lastLeft,
                              int16_t *lastTop, int16_t *lastBottom, int16_t gridStepX,
                              int16_t gridStepY, int16_t grid, int16_t depthCue,
                              const int32_t *intensityTable);

/* ---- Flat fill and flat passes ----------------------------------------- */

/* Fills one convex polygon in the low byte of paletteIndex. Re-entrant, as are
 * the two smooth fills below. */
VOXIRA_API void CPAINTPOLYGON(const PolygonRecord *polygon, const ScreenPoint *points,
                              int16_t paletteIndex, int16_t height, int16_t width,
                              int32_t dibHeight, int32_t pitch, uint8_t *bits);

/* Paints the list in its own colours, with red outlines when outline is -1.
 * Returns the result of deleting the outline pen, or 0 when it was kept.
 * Not re-entrant, nor are the other three passes: each call creates, selects and
 * deletes its outline pen through the platform's tables whatever the flags, with
 * outlines off and for an empty list too. */
VOXIRA_API int16_t CSHADEPOLYGONNONE(const PolygonRecord *polygons, const ScreenPoint *points,
                                     const int16_t *list, int16_t listLast, int16_t fill,
                                     int16_t outline, int16_t dc, int16_t height,
                                     int16_t width, int32_t dibHeight, int32_t pitch,
                                     uint8_t *bits);

/* Paints the list in one Lambert shade per polygon, depth-cued. */
VOXIRA_API int16_t CSHADEPOLYGONLAMBERT(const PolygonRecord *polygons, const VertexRecord *view,
                                        const ScreenPoint *points, const int16_t *list,
                                        int16_t listLast, int16_t fill, int16_t outline,
                                        int16_t dc, const VertexRecord *light,
                                        const int32_t *matrix, int16_t viewRight,
                                        int16_t viewLeft, int16_t ambient,
                                        int16_t bandLength, int16_t bandFirst,
                                        int16_t height, int16_t width, int32_t dibHeight,
                                        int32_t pitch, uint8_t *bits,
                                        const int16_t *shades, int16_t depthCue);

/* ---- Grid overlay ------------------------------------------------------- */

/* Frame, centre cross and dots in VOXIRA_GRID_COLOUR (248). Re-entrant: `dc` is not
 * read, the pixels are written straight into `bits`. */
VOXIRA_API void CDRAWGRID(int16_t dc, int16_t height, int16_t width, int32_t dibHeight,
                          int32_t pitch, uint8_t *bits, int16_t viewLeft,
                          int16_t viewRight, int16_t viewBottom, int16_t viewTop,
                          int16_t gridStepX, int16_t gridStepY, float scaleX,
                          float scaleY);

/* ---- Smooth shading ----------------------------------------------------- */
/* The two passes are not re-entrant (as CSHADEPOLYGONNONE); the two fills are. */

VOXIRA_API int16_t CSHADEPOLYGONGOURAUD(const PolygonRecord *polygons, const VertexRecord *view,
                                        const ScreenPoint *points, const int16_t *list,
                                        int16_t listLast, int16_t fill, int16_t outline,
                                        int16_t dc, const VertexRecord *light,
                                        int16_t viewRight, int16_t viewLeft,
                                        int16_t bandLength, int16_t bandFirst,
                                        int16_t height, int16_t width, int32_t dibHeight,
                                        int32_t pitch, uint8_t *bits,
                                        const int16_t *shades, const int32_t *matrix,
                                        int16_t depthCue);

VOXIRA_API void CPAINTPOLYGONGOURAUD(const PolygonRecord *polygon, const VertexRecord *view,
                                     const ScreenPoint *points, int16_t height,
                                     int16_t width, int32_t dibHeight, int32_t pitch,
                                     uint8_t *bits, int16_t bandLength, int16_t bandFirst,
                                     const VertexRecord *light, int16_t viewLeft,
                                     int16_t viewRight, const int16_t *shades,
                                     int32_t cueDepth);

VOXIRA_API int16_t CSHADEPOLYGONPHONG(const PolygonRecord *polygons, const VertexRecord *view,
                                      const ScreenPoint *points, const int16_t *list,
                                      int16_t listLast, int16_t fill, int16_t outline,
                                      int16_t dc, const VertexRecord *light,
                                      int16_t viewRight, int16_t viewLeft, int16_t ambient,
                                      int16_t bandLength, int16_t bandFirst,
                                      int16_t height, int16_t width, int32_t dibHeight,
                                      int32_t pitch, uint8_t *bits,
                                      const int16_t *shades, const int32_t *intensityTable,
                                      const int32_t *matrix, int16_t depthCue);

VOXIRA_API void CPAINTPOLYGONPHONG(const PolygonRecord *polygon, const VertexRecord *view,
                                   const ScreenPoint *points, int16_t height,
                                   int16_t width, int32_t dibHeight, int32_t pitch,
                                   uint8_t *bits, int16_t bandLength, int16_t bandFirst,
                                   int16_t ambient, const VertexRecord *light,
                                   int16_t viewLeft, int16_t viewRight,
                                   const int16_t *shades, const int32_t *intensityTable,
                                   int32_t cueDepth);

/* ---- BSP tree ----------------------------------------------------------- */
/* Works in model space: the vertex array is the model array, the viewer is in
 * model coordinates. The node of polygon p is element p of the host's node table,
 * of VOXIRA_NODE_TABLE (2256) elements unless the host declares more (CBSPNODEROOM);
 * NoNode marks an absent child and ends the builds' lists. A build and a walk
 * must not run at the same time, nor two builds. */
/* CBSPSIDE and CBSPPOLY are re-entrant (a walk only while no build changes its
 * tree). CBSPROOM, CBSPNODEROOM and the two builds are not: the declared room is
 * module state that every cut and node reads, and it describes one host's arrays. */

/* The most a node table can be declared to hold (CBSPNODEROOM): every node a
 * 16-bit polygon number names. */
#define VOXIRA_MAX_NODE_TABLE 32768

/* The side codes of CBSPSIDE. */
#define VOXIRA_SIDE_FRONT 1
#define VOXIRA_SIDE_SPANNING 0
#define VOXIRA_SIDE_BACK (-1)

/* A vertex lies on a plane within 20 units: |w| < 20 * VOXIRA_ONE. */
#define VOXIRA_ON_PLANE_TOLERANCE (20 * VOXIRA_ONE)

/* 1 front, -1 back, 0 spanning: the test polygon against the plane polygon.
 * A vertex within 20 units (|w| < 20480 for a unit normal of 1024) lies on the
 * plane; a polygon wholly on the plane goes front only with an identical normal. */
VOXIRA_API int16_t CBSPSIDE(int16_t planePolygon, int16_t testPolygon,
                            const PolygonRecord *polygons, const VertexRecord *vertices);

/* Declares how many records the polygon and the vertex array hold (negative
 * counts are 0). A cut by either build writes polygons *polygonCounter + 1 and + 2
 * and vertices *vertexCounter and + 1; a cut that would not fit, would take the
 * vertex counter past 32767, or would number a part at or below a polygon of the
 * build's list (a polygon counter below the polygons in use, whose part would take
 * a listed polygon's node) stops the build as an overflow does (status -1,
 * counters unchanged, nothing written). The declaration is module state: it holds for every later build until the next
 * call. Until the first call the arrays are taken to hold 1561 polygon records
 * and 5462 vertex records, the old 64 KB record blocks (VOXIRA_POLYGON_BLOCK_RECORDS,
 * VOXIRA_VERTEX_BLOCK_RECORDS). */
VOXIRA_API void CBSPROOM(int32_t polygonRecords, int32_t vertexRecords);

/* Declares how many elements the host's node table holds (clamped to 0 ..
 * VOXIRA_MAX_NODE_TABLE), beside the polygon and vertex room of CBSPROOM: a host
 * whose polygon array holds more than 2256 records can then build a tree over all
 * of them. Both builds stop (status -1) before they would write or link a node
 * at or past the declared size, and the incremental build stops once its list's
 * last index reaches the size (or 32767, the most a 16-bit last index holds), so
 * its list needs room for that limit + 2 entries. The walk reads only nodes a
 * build linked. Module state like CBSPROOM; until the first call the table holds
 * VOXIRA_NODE_TABLE elements, and every result is the one of that table. */
VOXIRA_API void CBSPNODEROOM(int32_t nodeRecords);

/* Builds the tree over list[0..listLast] by recursive partitioning, the first
 * polygon of each (sub)list as splitter; the root is the list's first entry.
 * Spanning polygons are cut; the parts are appended to the arrays and the
 * counters (highest polygon number in use, next free vertex) advance by 2 per
 * cut. The list is working storage and holds the last sub-list on return. Does
 * nothing when *status is -1; sets it to -1 on a node number outside the table,
 * a part of more than 7 vertices, no room for a cut, or no memory for the
 * scratch lists. After a stop the tree is incomplete but every link in it
 * leads to a written node. */
VOXIRA_API void CMAKEBSPTREE(BspNodeRecord *nodes, PolygonRecord *polygons,
                             VertexRecord *vertices, int16_t *list, int16_t listLast,
                             int16_t *currentNode, int16_t *polygonCounter,
                             int16_t *vertexCounter, int16_t *status);

/* Appends the polygons of the tree below `root` whose plane the viewer lies
 * strictly in front of, back to front, at output[*outputCounter], advancing the
 * counter (not reset; no terminator). */
VOXIRA_API void CBSPPOLY(const BspNodeRecord *root, const BspNodeRecord *nodes,
                         const PolygonRecord *polygons, const VertexRecord *vertices,
                         int16_t *output, int32_t viewerX, int32_t viewerY,
                         int32_t viewerZ, int16_t *outputCounter);

/* The incremental build's list array without a declared node table: it stops
 * once the last index reaches VOXIRA_NODE_TABLE, but a cut between two checks
 * raises it by one and writes NoNode behind it, so entries up to index 2257 are
 * written. With a declared table, its size (at most 32767) + 2. */
#define VOXIRA_INSERT_LIST (VOXIRA_NODE_TABLE + 2)

/* Builds the tree by inserting list[1..] below the root list[0] one at a time.
 * *listLast is raised by one per cut (the back part goes right behind the entry
 * being placed); the list array needs room for 2258 entries (the node table's
 * size + 2), and on return holds
 * exactly the tree's polygons, closed by NoNode. Status as CMAKEBSPTREE, and -1
 * when *listLast reaches 2256 (or is outside -1..2256 at entry); with a declared
 * node table, its size in place of 2256 (see CBSPNODEROOM). The tree is complete
 * after every insertion. */
VOXIRA_API void CNMAKEBSPTREE(BspNodeRecord *nodes, PolygonRecord *polygons,
                              VertexRecord *vertices, int16_t *list, int16_t *listLast,
                              int16_t *currentNode, int16_t *polygonCounter,
                              int16_t *vertexCounter, int16_t *status);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_VOXIRA1_H */
