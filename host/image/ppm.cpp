// ppm.cpp: "P6 WIDTH HEIGHT 255" and the rows top-down, three bytes a pixel.
#include "host/image/ppm.h"

#include <algorithm>
#include <vector>

namespace voxira::image {

namespace {

// Writes a palette or true-colour image to an open stream through one shared row loop, each
// overload supplying only the step that turns a source row into packed RGB. The stream is neither
// flushed nor closed here, so that stays with the caller.
template <typename Image, typename RowToRgb>
WriteResult writeRows(std::FILE *out, const Image &image, RowToRgb toRgb) {
    // Checked before the header, so a refused image puts nothing into the stream.
    if (const char *bad = checkImage(image)) return failure(bad);
    std::fprintf(out, "P6\n%d %d\n255\n", image.width, image.height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        toRgb(image.pixels + y * image.stride, row.data());
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return failure("short write");
    }
    return written();
}

}  // namespace

WriteResult writePpm(std::FILE *out, const PaletteImage &image) {
    return writeRows(out, image, [&image](const std::uint8_t *in, std::uint8_t *rgb) {
        for (int x = 0; x < image.width; ++x, rgb += 3) {
            // One index becomes three bytes, so rgb moves on by 3 per pixel.
            const Rgb &c = (*image.palette)[in[x]];
            rgb[0] = c.r;
            rgb[1] = c.g;
            rgb[2] = c.b;
        }
    });
}

WriteResult writePpm(std::FILE *out, const RgbImage &image) {
    return writeRows(out, image, [&image](const std::uint8_t *in, std::uint8_t *rgb) {
        std::copy(in, in + 3 * image.width, rgb);
    });
}

}  // namespace voxira::image
