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

/* Hosts may call these from several threads at once, each thread on device
 * contexts and pens of its own: the tables of handles are guarded. */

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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOXIRA_PLATFORM_H */
