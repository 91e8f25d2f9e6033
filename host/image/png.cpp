// png.cpp: 8-bit palette PNG output through libpng's simplified writer.
#include "host/image/png.h"

#include "host/image/atomic_file.h"

#include <cstring>
#include <png.h>
#include <vector>

namespace voxira::image {

namespace {

WriteResult failure(std::string reason) { return {false, std::move(reason)}; }

const char *checkImage(const PaletteImage &image) {
    if (image.width <= 0 || image.height <= 0) return "image has no pixels";
    if (!image.pixels || !image.palette) return "image has no pixels or no palette";
    if (image.stride < image.width) return "row stride is shorter than a row";
    return nullptr;
}

// The image through libpng's simplified writer; `stride` counts components (a palette
// index is one, an RGB pixel three) and `colormap` holds 256 RGB entries or is null.
WriteResult encode(std::FILE *file, int width, int height, png_uint_32 format, const std::uint8_t *pixels,
                   std::ptrdiff_t stride, const png_byte *colormap) {
    if (stride > 0x7fffffff) return failure("row stride too large for PNG");
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    if (colormap) png.colormap_entries = 256;
    if (!png_image_write_to_stdio(&png, file, 0, pixels, static_cast<png_int_32>(stride), colormap)) {
        std::string reason = png.message[0] ? png.message : "PNG encoder failed";
        png_image_free(&png);
        return failure(reason);
    }
    return {true, {}};
}

}  // namespace

WriteResult writePng(const std::string &path, const PaletteImage &image) {
    if (const char *bad = checkImage(image)) return failure(bad);

    std::vector<png_byte> colormap(256 * 3);
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb &c = (*image.palette)[i];
        colormap[i * 3 + 0] = c.r;
        colormap[i * 3 + 1] = c.g;
        colormap[i * 3 + 2] = c.b;
    }

    AtomicFile out(path);
    if (!out.stream()) return failure(out.error());
    if (WriteResult r = encode(out.stream(), image.width, image.height, PNG_FORMAT_RGB_COLORMAP, image.pixels,
                               image.stride, colormap.data());
        !r)
        return r;
    if (!out.commit()) return failure(out.error());
    return {true, {}};
}

WriteResult writePngRgb(std::FILE *file, const RgbImage &image) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return failure("image has no pixels");
    if (image.stride < static_cast<std::ptrdiff_t>(image.width) * 3) return failure("row stride is shorter than a row");
    if (!file) return failure("no file to write to");
    return encode(file, image.width, image.height, PNG_FORMAT_RGB, image.pixels, image.stride, nullptr);
}

WriteResult writePngRgb(const std::string &path, const RgbImage &image) {
    AtomicFile out(path);
    if (!out.stream()) return failure(out.error());
    if (WriteResult r = writePngRgb(out.stream(), image); !r) return r;
    if (!out.commit()) return failure(out.error());
    return {true, {}};
}

RgbPicture reduceByArea(const PaletteImage &image, int factor) {
    RgbPicture out;
    if (factor < 1 || !image.pixels || !image.palette) return out;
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
            // Rounded to nearest: the mean of a block of one colour is that colour.
            std::uint8_t *p = &out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                           static_cast<std::size_t>(x)) * 3];
            p[0] = static_cast<std::uint8_t>((r + area / 2) / area);
            p[1] = static_cast<std::uint8_t>((g + area / 2) / area);
            p[2] = static_cast<std::uint8_t>((b + area / 2) / area);
        }
    return out;
}

}  // namespace voxira::image
