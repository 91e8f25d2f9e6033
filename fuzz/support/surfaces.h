// surfaces.h: bitmaps and device contexts for the painting harnesses: a pixel buffer of
// random shape holding exactly the bytes the painters may touch, and device-context
// handles that are real, destroyed or never made.
#pragma once

#include <cstdint>

#include "fuzz/support/harness.h"
#include "platform/test_hooks.h"
#include "scene/pixel_buffer.h"
#include "voxira/platform.h"

namespace voxira::fuzz {

// Bytes one bitmap may take, and pixels its picture may claim, so a run stays quick
// whatever the shape asked for: a painter's work follows the picture, and a picture
// far larger than its bytes (a pitch below the width) still paints every row.
inline constexpr int64_t kMaxBitmapBytes = int64_t{1} << 18;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 22;

// A host bitmap: the five pixel-buffer arguments and a heap block of exactly
// sizeBytes() of them, the bytes the pixel-buffer rule lets the library touch.
struct Bitmap {
    PixelBuffer buf;
    Exact<uint8_t> bytes;

    // Shapes in and out of the host's contract: both signs of dibHeight and 0, a
    // pitch below the width (rows overlapping), of zero or negative (no room at all),
    // a height under 4 (no paintable row), fewer stored rows than the picture shows.
    FUZZ_UNGUIDED void shapeFrom(Input &in) {
        switch (in.in<int>(0, 3)) {
        case 0:  // small, the common case for coverage
            buf.height = in.in<int16_t>(-2, 40);
            buf.width = in.in<int16_t>(-2, 40);
            break;
        case 1:
            buf.height = in.in<int16_t>(-8, 400);
            buf.width = in.in<int16_t>(-8, 640);
            break;
        case 2:  // anything, large ones land on a thin pitch below
            buf.height = in.any<int16_t>();
            buf.width = in.any<int16_t>();
            break;
        default:
            buf.height = in.in<int16_t>(0, 8);
            buf.width = in.in<int16_t>(0, 8);
            break;
        }
        switch (in.in<int>(0, 4)) {
        case 0: buf.dibHeight = buf.height; break;
        case 1: buf.dibHeight = -int32_t{buf.height}; break;
        case 2: buf.dibHeight = 0; break;
        case 3: buf.dibHeight = in.in<int32_t>(-420, 420); break;
        default: buf.dibHeight = in.any<int32_t>(); break;
        }
        switch (in.in<int>(0, 4)) {
        case 0: buf.pitch = buf.width + 1; break;                  // room for column `width`
        case 1: buf.pitch = buf.width; break;                      // column `width` is the next row's
        case 2: buf.pitch = (buf.width + 4) & ~3; break;           // a padded row
        case 3: buf.pitch = in.in<int32_t>(-8, 700); break;        // anything near
        default: buf.pitch = in.any<int32_t>(); break;             // anything at all
        }
        // The room the rule gives must fit in the bytes a run may take: a shape
        // asking for more keeps its pitch and loses stored rows, or keeps its rows
        // and loses pitch, until it does.
        while (buf.sizeBytes() > kMaxBitmapBytes) {
            if (buf.dibHeight > 4096 || buf.dibHeight < -4096)
                buf.dibHeight /= 2;
            else if (buf.pitch > 64)
                buf.pitch /= 2;
            else if (buf.height > 8)
                buf.height = static_cast<int16_t>(buf.height / 2);
            else
                buf.pitch = 0;
        }
        while (int64_t{buf.height} * buf.width > kMaxPicturePixels) buf.height = static_cast<int16_t>(buf.height / 2);
        bytes.resize(static_cast<std::size_t>(buf.sizeBytes()));
        buf.bits = bytes.data();
        if (bytes.size() > 0) std::memset(bytes.data(), 0x5A, bytes.size());
    }
};

// A palette that maps index i to grey i, with index 200 pure red so outlines have a
// distinct colour.
inline const uint8_t *testPalette() {
    static uint8_t p[768];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i) p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
        p[600] = 255, p[601] = 0, p[602] = 0;
        made = true;
    }
    return p;
}

// Device contexts made for one call and ended after it, so the fixed table never fills
// between runs. A handle given to the library may name one of them, one that was just
// destroyed, or nothing at all.
class DeviceContexts {
public:
    DeviceContexts() = default;
    DeviceContexts(const DeviceContexts &) = delete;
    DeviceContexts &operator=(const DeviceContexts &) = delete;
    ~DeviceContexts() {
        for (int i = 0; i < count_; ++i) voxira_destroy_dc(made_[i]);
    }

    // Over the bitmap the painters are handed, as the host selects it.
    int16_t over(Bitmap &b, bool window) {
        return keep(window ? voxira_create_window_dc(b.buf.height, b.buf.width, b.buf.dibHeight, b.buf.pitch,
                                                     b.buf.bits, testPalette())
                           : voxira_create_bitmap_dc(b.buf.height, b.buf.width, b.buf.dibHeight, b.buf.pitch,
                                                     b.buf.bits, testPalette()));
    }

    // A handle of the kind the input picks: over `b`, over `other`, destroyed, or a
    // number that names nothing (0, negative, beyond the table, or a pen's).
    // `target` receives the bitmap the handle is over, or null.
    int16_t pick(Input &in, Bitmap &b, Bitmap &other, bool window, const Bitmap *&target) {
        target = nullptr;
        switch (in.in<int>(0, 5)) {
        case 0:
        case 1: {
            const int16_t h = over(b, window);
            if (h != 0) target = &b;
            return h;
        }
        case 2: {
            const int16_t h = over(other, window);
            if (h != 0) target = &other;
            return h;
        }
        case 3: {
            const int16_t h = voxira_create_bitmap_dc(1, 1, 1, 1, scratch_, testPalette());
            voxira_destroy_dc(h);
            return h;
        }
        case 4: return static_cast<int16_t>(in.in<int>(0, 3) == 0 ? 0 : VOXIRA_MAX_SURFACES + 1);
        default: return in.any<int16_t>();
        }
    }

private:
    int16_t keep(int16_t h) {
        if (h != 0 && count_ < kMax) made_[count_++] = h;
        return h;
    }

    static constexpr int kMax = 8;
    int16_t made_[kMax] = {};
    int count_ = 0;
    uint8_t scratch_[1] = {};
};

}  // namespace voxira::fuzz
