// area_filter.h: a picture drawn larger than wanted, reduced by averaging its blocks.
#pragma once

#include "host/image/picture.h"

#include <cstdint>
#include <vector>

namespace voxira::image {

// A true-colour picture that owns its pixels, three bytes a pixel, rows packed.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    RgbImage image() const { return {width, height, static_cast<std::ptrdiff_t>(width) * 3, pixels.data()}; }
};

// An 8-bit image `factor` times larger than the picture wanted, reduced by averaging
// each `factor` x `factor` block of its colours (rounded to nearest): the edges come out
// smooth. Width and height are the image's divided by `factor`, rounded down.
RgbPicture reduceByArea(const PaletteImage &image, int factor);

}  // namespace voxira::image
