// pixel_buffer.h: the host's 8-bit pixel buffer as every painter sees it, its row addressing
// and the bounds that keep every write inside it.
#pragma once

#include <cstdint>

#include "scene/fixed.h"

namespace voxira {

// The five PixelBuffer arguments, always passed together and in this order.
struct PixelBuffer {
    int16_t height = 0;     // rows cleared by the refresh; fills paint rows 0..height-4
    int16_t width = 0;      // columns cleared; fills clip spans to 0..width inclusive
    int32_t dibHeight = 0;  // > 0: rows stored bottom-up; <= 0: top-down
    int32_t pitch = 0;      // bytes from one stored row to the next
    uint8_t *bits = nullptr;

    // The host stores |dibHeight| rows, and never fewer than the rows 0..height-4
    // that the fills may paint (so a dibHeight of 0 still means height-3 rows).
    int64_t storedRows() const {
        int64_t rows = dibHeight < 0 ? -int64_t{dibHeight} : int64_t{dibHeight};
        int64_t painted = int64_t{height} - 3;
        return rows > painted ? rows : painted;
    }

    // Bytes the host handed over; a non-positive pitch gives no room at all.
    int64_t sizeBytes() const { return pitch > 0 ? storedRows() * pitch : 0; }

    // Byte offset of column 0 of picture row y (row 0 at the top), formed in 32-bit
    // arithmetic as the old platform did.
    int32_t rowOffset(int32_t y) const {
        return dibHeight > 0 ? sub32(mul32(dibHeight - 1, pitch), mul32(y, pitch))
                             : mul32(y, pitch);
    }

    // Bytes from one picture row to the row below it: down the stored rows when they are
    // top-down, up them when bottom-up. 32-bit, as the row offsets are.
    int32_t rowStep() const { return dibHeight > 0 ? neg32(pitch) : pitch; }

    // Byte offset of pixel (x, y), 32-bit.
    int32_t pixelOffset(int32_t x, int32_t y) const { return add32(rowOffset(y), x); }

    // Whether a byte at this offset lies inside the host's buffer.
    bool contains(int64_t offset) const { return offset >= 0 && offset < sizeBytes(); }
};

}  // namespace voxira
