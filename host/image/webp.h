// webp.h: an animated WebP of 8-bit palette frames, each frame coded losslessly on its
// own so that frames can be coded side by side, then put together in order.
#pragma once

#include "host/image/gif.h"
#include "host/image/png.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxira::image {

struct WebpFrameCode {
    int x = 0, y = 0;     // where the coded rectangle sits on the canvas (even, as WebP needs)
    int durationMs = 0;
    std::vector<std::uint8_t> bytes;  // a lossless WebP picture of the rectangle
    std::string error;                // empty when coded
};

// Codes `rect` of a picture whose top-down rows are `stride` bytes apart. The
// rectangle is widened to even offsets; an empty one becomes one pixel, so the frame
// keeps its time.
WebpFrameCode codeWebpFrame(const std::uint8_t *pixels, std::ptrdiff_t stride, const Palette &palette,
                            PixelRect rect, int durationMs);

// Writes the frames, in order, as an animation that loops forever; each frame is laid
// over the one before. Written beside `path` and renamed over it only when complete.
WriteResult writeWebpAnimation(const std::string &path, int width, int height,
                               const std::vector<WebpFrameCode> &frames);

}  // namespace voxira::image
