// tables.h: the platform's fixed tables of device contexts and pens, and the rules
// that keep every pixel write inside the host's bitmap.
#pragma once

#include <cstdint>

#include "platform/test_hooks.h"
#include "voxira/platform.h"
#include "scene/pixel_buffer.h"

namespace voxira::platform {

inline constexpr int kPaletteBytes = 256 * 3;

// One device context over a host bitmap, described as the painters see it (the
// picture is columns 0..width-1, rows 0..height-1). The bytes stay the host's.
struct Surface : PixelBuffer {
    bool live = false;
    uint8_t palette[kPaletteBytes] = {};
    int16_t pen = VOXIRA_STOCK_PEN;  // selected pen
    VoxiraRect lastCopy = {0, 0, 0, 0};

    // Byte offset of pixel (x, y), row 0 at the top, formed wide so that it never
    // wraps back into the buffer.
    int64_t offset(int32_t x, int32_t y) const {
        const int64_t row = dibHeight > 0 ? int64_t{dibHeight} - 1 - y : int64_t{y};
        return row * pitch + x;
    }
    bool inPicture(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }

    // Sets one pixel, only inside the picture and the host's buffer.
    void put(int32_t x, int32_t y, uint8_t value) {
        if (!inPicture(x, y)) return;
        const int64_t off = offset(x, y);
        if (contains(off)) bits[off] = value;
    }

    // Palette entry nearest to an 0x00BBGGRR colour (squared distance; the lowest
    // index wins a tie). The last answer is kept, since every outline of a pass asks
    // for the same colour; a new palette forgets it.
    uint8_t nearest(uint32_t rgb);
    uint32_t matchedRgb = 0;
    int matchedIndex = -1;
};

struct Pen {
    bool live = false;
    uint32_t rgb = 0;
};

// Handles: device contexts 1..VOXIRA_MAX_SURFACES, the stock pen, then the pens.
inline constexpr int16_t kFirstPen = VOXIRA_STOCK_PEN + 1;

// The device context a handle names, or null.
Surface *findSurface(int16_t dc);
// The pen a handle names (the stock pen included), or null.
const Pen *findPen(int16_t pen);
// Whether a pen is selected into any live device context.
bool penSelected(int16_t pen);

int16_t createSurface(int16_t height, int16_t width, int32_t dibHeight, int32_t pitch,
                      uint8_t *bits, const uint8_t *palette);

// Hands the finished call to the test recorder, if one is set; the shipped library
// has none, and the call's record is never built.
#if defined(VOXIRA_PLATFORM_TEST_HOOKS)
void record(const VoxiraCall &call);
#else
inline void record(const VoxiraCall &) {}
#endif

}  // namespace voxira::platform
