/* gdi.h: the drawing calls the rendering library makes on device contexts: the
 * clear, pens, the polyline and the rectangle copy. Internal to Voxira; hosts use
 * voxira/platform.h.
 *
 * Handles that name nothing (0, deleted, destroyed, never made, or a handle of the
 * wrong kind) make a call fail with the result noted and touch no memory. Every
 * pixel write is clipped to the surface's picture and to its host buffer.
 */
#ifndef VOXIRA_PLATFORM_GDI_H
#define VOXIRA_PLATFORM_GDI_H

#include <stdint.h>

#include "voxira/platform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pens alive at once (the stock pen not counted). */
#define VOXIRA_MAX_PENS 256

/* The pen every device context starts with: solid black. It cannot be deleted. */
#define VOXIRA_STOCK_PEN 0x0100

/* Raster operations of the clear. */
#define VOXIRA_BLACKNESS 0x0042
#define VOXIRA_WHITENESS 0x00FF

/* The one pen style drawn: a solid line. */
#define VOXIRA_PS_SOLID 0

/* A colour as 0x00BBGGRR. */
#define VOXIRA_RGB(r, g, b) ((uint32_t)(r) | ((uint32_t)(g) << 8) | ((uint32_t)(b) << 16))

/* A point of a polyline; laid out like the host's screen point. */
typedef struct VoxiraPoint {
    int16_t x, y;
} VoxiraPoint;

/* Fills the rectangle (x, y, w, h), clipped to the picture, with the palette entry
 * nearest black (VOXIRA_BLACKNESS) or nearest white (any other operation).
 * Non-zero when `dc` names a device context. */
VOXIRA_PLATFORM_API int16_t voxira_pat_blt(int16_t dc, int16_t x, int16_t y, int16_t w,
                                           int16_t h, int32_t rop);

/* A pen of the given style, width and colour. Every pen draws one pixel wide.
 * Returns its handle, or 0 when the style is not solid or the pen table is full. */
VOXIRA_PLATFORM_API int16_t voxira_create_pen(int16_t style, int16_t width, uint32_t rgb);

/* Selects pen `object` into `dc`. Returns the pen selected before, or 0 (and
 * changes nothing) when either handle names nothing. */
VOXIRA_PLATFORM_API int16_t voxira_select_object(int16_t dc, int16_t object);

/* Deletes a pen. Non-zero on success; 0 when the handle names no pen, names the
 * stock pen, or names a pen still selected into a device context (which is kept). */
VOXIRA_PLATFORM_API int16_t voxira_delete_object(int16_t object);

/* Draws lines from each point to the next with dc's pen, in the palette entry
 * nearest the pen's colour: Bresenham's rule, both end points of every segment
 * drawn, so a closed outline has every pixel. Non-zero when `dc` names a device
 * context and count is 2 or more. */
VOXIRA_PLATFORM_API int16_t voxira_polyline(int16_t dc, const VoxiraPoint *points,
                                            int16_t count);

/* Copies the w x h rectangle at (sx, sy) of `src` to (dx, dy) of `dst`, clipped to
 * both pictures; bytes are copied as they are (the palettes are not matched).
 * Records the rectangle written for voxira_last_copy_rect. Non-zero when both
 * handles name device contexts. */
VOXIRA_PLATFORM_API int16_t voxira_bit_blt(int16_t dst, int16_t dx, int16_t dy, int16_t w,
                                           int16_t h, int16_t src, int16_t sx, int16_t sy);

/* ---- For tests: the calls as they are made (a null platform's log). ---------- */

typedef enum VoxiraCallKind {
    VOXIRA_CALL_PAT_BLT = 1,
    VOXIRA_CALL_CREATE_PEN,
    VOXIRA_CALL_SELECT_OBJECT,
    VOXIRA_CALL_DELETE_OBJECT,
    VOXIRA_CALL_POLYLINE,
    VOXIRA_CALL_BIT_BLT
} VoxiraCallKind;

/* One call: its arguments in order (handles, coordinates, counts; the colour of a
 * pen and the operation of a clear in `value`), its result, and up to eight
 * polyline points. */
typedef struct VoxiraCall {
    VoxiraCallKind kind;
    int16_t args[8];
    uint32_t value;
    int16_t result;
    int16_t pointCount;
    VoxiraPoint points[8];
} VoxiraCall;

typedef void (*VoxiraRecorder)(const VoxiraCall *call, void *user);

/* Calls `recorder` after every drawing call, until replaced; null stops recording. */
VOXIRA_PLATFORM_API void voxira_set_recorder(VoxiraRecorder recorder, void *user);

/* Pens alive now, the stock pen not counted: shows a leak. */
VOXIRA_PLATFORM_API int16_t voxira_live_pens(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_PLATFORM_GDI_H */
