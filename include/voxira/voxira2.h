/* voxira2.h: pairwise hidden-surface ordering of a depth-sorted polygon list.
 *
 * CHIDDEN compares every pair of listed polygons, records each case where the
 * later one must be painted first as an edge of the library's order graph, and
 * writes a topologically sorted painting order back into the list. The graph is
 * one module-wide instance: passes must not overlap.
 *
 * Capacity: the graph's fixed tables hold lists up to last index 2255 and 6768
 * constraints, which covers an ordinary pass without allocating. A longer list,
 * or more constraints, grows the tables inside CHIDDEN (kept for later passes),
 * up to every list a 16-bit last index can name and 32768 constraints; beyond
 * that the extra constraints are dropped. If the memory is refused, a longer
 * list comes back in the order given, and constraints past the edge table are
 * dropped. Either way the list comes back as a permutation of itself.
 *
 * Threads. The edge-crossing, depth and pairwise tests (COVERLAP, CZINTER,
 * CCOMPARESIDES) touch only their arguments: calls on separate arrays may run at
 * once from any threads. CHIDDEN, CSORTANDSAVE and CSORTEDENTRY work in the one
 * order graph (and CHIDDEN in its pair search's working room, also module-wide):
 * no two of them may run at once, whatever arrays they are given.
 */
#ifndef VOXIRA_VOXIRA2_H
#define VOXIRA_VOXIRA2_H

#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The order graph's capacity. The fixed tables hold one node per position of a
 * list up to last index 2255 (as many as a BSP tree has nodes) and three
 * constraints per node; grown, they name every list position a 16-bit last index
 * can reach and edge numbers 0..32767. */
#define VOXIRA_ORDER_FIXED_NODES VOXIRA_NODE_TABLE
#define VOXIRA_ORDER_FIXED_EDGES (3 * VOXIRA_ORDER_FIXED_NODES)
#define VOXIRA_ORDER_MAX_NODES 32768
#define VOXIRA_ORDER_MAX_EDGES 32768
/* The most pairs of overlapping outlines a pass of the mended order judges: 2^24,
 * 128 MiB of pairs and as much of verdicts at the most. A list whose outlines
 * overlap more often than that (thousands of polygons all over one another) comes
 * back in the order given rather than asking the machine for gigabytes. */
#define VOXIRA_ORDER_MAX_PAIRS (1L << 24)

/* ---- Ordered polygon table ---------------------------------------------- */
/* Not re-entrant: both read and write the order graph. */

/* Emits every ready node 0..listLast of the order graph into the sorted list, in
 * list order, draining the ready stack from each; nodes still waiting are emitted
 * by the drain that emits their last predecessor. Nodes past the graph's tables
 * are not visited. */
VOXIRA_API void CSORTANDSAVE(const int16_t *list, int16_t listLast);

/* Drains the ready stack, emitting each node and pushing those it releases;
 * *top is the stack's top index (-1 empty) and comes back -1, *emitted the last
 * written position of the sorted list (-1 none). */
VOXIRA_API void CSORTEDENTRY(const int16_t *list, int16_t *top, int16_t *emitted);

/* ---- Overlap and depth tests -------------------------------------------- */
/* Re-entrant. */

/* Where two projected edges cross; *crosses is -1 when the crossing's x lies in
 * both x ranges (bounds inclusive), else 0. Parallel edges write neither
 * coordinate; a crossing outside the ranges writes only *crossX. */
VOXIRA_API void COVERLAP(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3,
                         int16_t y3, int16_t x4, int16_t y4, int16_t maxX1,
                         int16_t minX1, int16_t maxX2, int16_t minX2, int16_t *crosses,
                         int32_t *crossX, int32_t *crossY);

/* Compares the depths of P's and Q's edges at a crossing. *undecided is -1 when
 * an edge is too short (10 units or less in x and y), the depths differ by 10 or
 * less, or under perspective the eye lies in the projection plane or a depth's
 * divisor is 0; otherwise 0, with *qFirst set to -1 when Q is deeper and left
 * unchanged when P is. */
VOXIRA_API void CZINTER(const PolygonRecord *polygons, const VertexRecord *view,
                        int16_t perspective, int16_t eyeX, int16_t eyeY, int16_t eyeZ,
                        int16_t P, int16_t Q, int16_t i, int16_t i1, int16_t j,
                        int16_t j1, int16_t xP1, int16_t xP2, int16_t xQ1, int16_t xQ2,
                        int16_t yP1, int16_t yP2, int16_t yQ1, int16_t yQ2,
                        int32_t crossX, int32_t crossY, int16_t *qFirst,
                        int16_t *undecided);

/* ---- Pairwise comparison ------------------------------------------------ */
/* Re-entrant. */

/* *qFirst becomes -1 when Q (later in the list) must be painted before P: at the
 * first crossing of their outlines whose depths tell, or else, when one box lies
 * within the other (Q taken as inner on equal boxes), when the inner centroid lies
 * in the outer polygon's fan and Q's plane is deeper there. Otherwise 0. */
VOXIRA_API void CCOMPARESIDES(const PolygonRecord *polygons, const VertexRecord *view,
                              int16_t P, int16_t Q, int16_t *qFirst, int16_t pMaxX,
                              int16_t pMinX, int16_t pMaxY, int16_t pMinY, int16_t qMaxX,
                              int16_t qMinX, int16_t qMaxY, int16_t qMinY, int32_t pNx,
                              int32_t pNy, int32_t pNz, int32_t qNx, int32_t qNy,
                              int32_t qNz, int16_t perspective, int16_t eyeX,
                              int16_t eyeY, int16_t eyeZ);

/* ---- Ordering driver ---------------------------------------------------- */
/* Not re-entrant: the pass owns the order graph from start to finish. */

/* Declares which order the ordering gives; module state, held for every later
 * call until the next declaration. Until the first call, and after a call with 0,
 * the mended order: COVERLAP, CZINTER, CCOMPARESIDES and CHIDDEN form their
 * integer products in 64 bits (identical wherever the 32-bit products do not
 * wrap), and CHIDDEN records a verdict on every pair whose outlines overlap (the
 * later polygon first where the pair's tests say so, else the list's order) and
 * sorts so that every verdict holds, a cycle of verdicts broken at its earliest
 * list position; a list with more than VOXIRA_ORDER_MAX_PAIRS such pairs, or
 * whose working room is refused, comes back in the order given. Any other value
 * (the host's true, -1) declares the literal order: 32-bit products that wrap,
 * and a pass that records only "the later polygon first" and sorts through the
 * order graph, as the old system painted, for a host that compares its frames
 * with recordings of it. */
VOXIRA_API void CHIDDENLITERAL(int16_t literal);

/* Corrects a depth-sorted list into a hidden-surface painting order in place.
 * Reads only the listed polygons' vertex slots and extents and the view array's
 * x, y, z. Returns listLast + 1 (as a 16-bit value), or 0 when listLast is
 * negative. */
VOXIRA_API int16_t CHIDDEN(const PolygonRecord *polygons, const VertexRecord *view,
                           int16_t *list, int16_t listLast, int16_t perspective,
                           int16_t eyeX, int16_t eyeY, int16_t eyeZ);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_VOXIRA2_H */
