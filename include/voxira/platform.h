/* platform.h: the drawing surfaces a host hands to Voxira: memory device contexts
 * over its own 8-bit bitmaps, each with a 256-colour palette.
 *
 * A device context is named by a 16-bit handle, the `dc` that the rendering exports
 * take. The off-screen bitmap that a frame is drawn into and the window that receives
 * the presentation copy are the same kind of surface; the host shows a window's
 * bytes however it likes (a window, a file). Surfaces never own their bytes: the
 * host keeps the bitmap alive until it destroys the device context.
 *
 * Handles are small integers into a fixed table of VOXIRA_MAX_SURFACES device
 * contexts; a full table makes creation fail (0). A handle that names nothing
 * (0, destroyed, never made) makes every call fail and touches no memory.
 *
 * Threads: none of these calls is re-entrant. Every one of them, and every drawing
 * call the rendering library makes through a device context, reads or writes the
 * one table of device contexts (and pens): all must come from one thread at a time,
 * as must the exports of voxira1.h that draw through `dc` (the shading passes and
 * the frame refresh).
 *
 * The library exports exactly the calls declared here.
 */
#ifndef VOXIRA_PLATFORM_H
#define VOXIRA_PLATFORM_H

#include <stdint.h>

#if defined(VOXIRA_BUILDING_PLATFORM)
#define VOXIRA_PLATFORM_API __attribute__((visibility("default")))
#else
#define VOXIRA_PLATFORM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Device contexts alive at once. */
#define VOXIRA_MAX_SURFACES 32

/* A rectangle of pixels: column x, row y (row 0 at the top), width w, height h. */
typedef struct VoxiraRect {
    int16_t x, y, w, h;
} VoxiraRect;

/* Not re-entrant, like every call below. */

/* Makes a device context over the host's bitmap, described as the painters see it:
 * `width` columns and `height` rows of picture; `dibHeight` > 0 stores the rows
 * bottom-up, 0 or below top-down; `pitch` bytes from one stored row to the next.
 * The bitmap holds |dibHeight| rows of `pitch` bytes, and never fewer than the
 * rows 0..height-4 that the painters fill (so a dibHeight of 0 stands for height-3
 * rows): no byte outside that is ever read or written. `palette` is 256 entries of
 * red, green, blue (768 bytes), copied. Returns the handle, or 0 when the table is
 * full, `bits` or `palette` is null, or width or height is not positive. */
VOXIRA_PLATFORM_API int16_t voxira_create_bitmap_dc(int16_t height, int16_t width,
                                                    int32_t dibHeight, int32_t pitch,
                                                    uint8_t *bits, const uint8_t *palette);

/* The same for the window: the surface that the frame refresh copies into. */
VOXIRA_PLATFORM_API int16_t voxira_create_window_dc(int16_t height, int16_t width,
                                                    int32_t dibHeight, int32_t pitch,
                                                    uint8_t *bits, const uint8_t *palette);

/* Replaces the palette (768 bytes, copied). Pen colours and the clear's black and
 * white are matched against it from the next call on. Non-zero on success. */
VOXIRA_PLATFORM_API int16_t voxira_set_palette(int16_t dc, const uint8_t *palette);

/* Ends the device context; its handle then names nothing. A pen still selected
 * into it is released (it can then be deleted). Non-zero on success. */
VOXIRA_PLATFORM_API int16_t voxira_destroy_dc(int16_t dc);

/* The rectangle that the last copy into `dc` wrote, after clipping to both
 * surfaces; empty (all zero) when nothing was copied into it yet or the last copy
 * was clipped away. Lets an interactive viewer upload only that rectangle.
 * Non-zero when `dc` names a device context and `out` is not null. */
VOXIRA_PLATFORM_API int16_t voxira_last_copy_rect(int16_t dc, VoxiraRect *out);

/* ---- Drawing -------------------------------------------------------------- */
/* The calls the rendering library makes on device contexts (the clear, pens, the
 * polyline and the rectangle copy); a host may make them too. Handles that name
 * nothing (0, deleted, destroyed, never made, or a handle of the wrong kind) make a
 * call fail with the result noted and touch no memory. Every pixel write is clipped
 * to the surface's picture and to its host buffer. */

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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_PLATFORM_H */
