// area_filter.cpp: the block average that turns a large 8-bit frame into a smooth still.
#include "host/image/area_filter.h"

namespace voxira::image {

// Shrinks a palette picture to true colour by summing the red, green and blue of each square block
// and dividing by its area. The indices are looked up first, because the mean of two palette
// indices says nothing about the mean of their colours. A factor below one, or an image without
// pixels or palette, gives an empty picture.
RgbPicture reduceByArea(const PaletteImage &image, int factor) {
    RgbPicture out;
    if (factor < 1 || !image.pixels || !image.palette) return out;
    // With factor 2 a width of 7 gives 3, and the seventh column is not read.
    out.width = image.width / factor;
    out.height = image.height / factor;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
    const int area = factor * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < factor; ++dy) {
                const std::uint8_t *row = image.pixels + (y * factor + dy) * image.stride + x * factor;
                for (int dx = 0; dx < factor; ++dx) {
                    const Rgb &c = (*image.palette)[row[dx]];
                    r += c.r, g += c.g, b += c.b;
                }
            }
            std::uint8_t *p = &out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                           static_cast<std::size_t>(x)) * 3];
            // Adding half the area rounds to nearest: for area 4 a sum of 6 gives (6 + 2) / 4 = 2,
            // a sum of 5 gives 1.
            p[0] = static_cast<std::uint8_t>((r + area / 2) / area);
            p[1] = static_cast<std::uint8_t>((g + area / 2) / area);
            p[2] = static_cast<std::uint8_t>((b + area / 2) / area);
        }
    return out;
}

}  // namespace voxira::image
