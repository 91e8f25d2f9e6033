/* c_host.c: a small C host of both libraries, as the README shows it.
 * It lays out a model of two squares, transforms it, measures, clips, culls
 * and orders it, and lets the second library correct the order. */
#include <voxira/voxira1.h>
#include <voxira/voxira2.h>

/* Angles in this host are tenths of a degree: 3600 units a turn, one table
 * entry per two units. Only entry 0 is needed for an unturned view. */
static int32_t cosTable[1800] = {1024};
static int32_t sinTable[1800] = {0};

/* Two squares facing the viewer, the second one nearer; returns the painting order
 * packed as first * 10 + second, or -1 when a stage misbehaves. */
int voxira_c_host_order(void) {
    VertexRecord model[8] = {
        {-50, -50, 200, 0, 0, -1024}, {-50, 50, 200, 0, 0, -1024},
        {50, 50, 200, 0, 0, -1024},   {50, -50, 200, 0, 0, -1024},
        {-20, -20, 100, 0, 0, -1024}, {-20, 20, 100, 0, 0, -1024},
        {20, 20, 100, 0, 0, -1024},   {20, -20, 100, 0, 0, -1024},
    };
    VertexRecord view[8];
    PolygonRecord polygons[2] = {
        {.last = 3, .vertex = {4, 5, 6, 7}, .colour = 40, .nz = -1024},
        {.last = 3, .vertex = {0, 1, 2, 3}, .colour = 60, .nz = -1024},
    };
    int32_t matrix[9];
    int16_t list[2] = {0, 1}, visible[2], last = 1, visibleLast = -1;

    CROTATEZYX(view, model, cosTable, sinTable, matrix, 0, 0, 0, 0, 0, -1000, 8, 0, 0, 0, 0);
    CPOLYMAXMIN(polygons, view, list, last);
    if (CCLIPPING(polygons, view, list, &last, -160, 160, -100, 100) != 1) return -1;
    CBACKFACELOOP(polygons, view, list, visible, &visibleLast, last, -1, 0);
    if (visibleLast != 1) return -1;
    CVIEWPOLYZSORTHEAP(polygons, visible, visibleLast);   /* deepest first: 1, 0 */
    if (CHIDDEN(polygons, view, visible, visibleLast, 0, 0, 0, -1000) != 2) return -1;
    return visible[0] * 10 + visible[1];
}
