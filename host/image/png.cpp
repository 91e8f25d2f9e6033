// png.cpp: 8-bit palette and true-colour PNG output through libpng's simplified writer.
#include "host/image/png.h"

#include "host/image/output_file.h"

#include <cstring>
#include <png.h>
#include <vector>

namespace voxira::image {

// A null result means the image can be used; otherwise the result is a string literal that nobody
// frees. Width is known to be positive by the time the stride is compared, so a zero or negative
// stride (rows stored bottom-up) is refused too.
const char *checkImage(const PaletteImage &image) {
    if (image.width <= 0 || image.height <= 0) return "image has no pixels";
    if (!image.pixels || !image.palette) return "image has no pixels or no palette";
    if (image.stride < image.width) return "row stride is shorter than a row";
    return nullptr;
}

const char *checkImage(const RgbImage &image) {
    if (image.width <= 0 || image.height <= 0 || !image.pixels) return "image has no pixels";
    // The product is taken in ptrdiff_t because three times a large int width can pass the range
    // of int.
    if (image.stride < std::ptrdiff_t{3} * image.width) return "row stride is shorter than a row";
    return nullptr;
}

namespace {

// The image through libpng's simplified writer; `stride` counts components (a palette
// index is one, an RGB pixel three) and `colormap` holds 256 RGB entries or is null.
WriteResult encode(std::FILE *out, int width, int height, png_uint_32 format, const std::uint8_t *pixels,
                   std::ptrdiff_t stride, const png_byte *colormap) {
    // libpng takes the stride as a signed 32-bit number, so a larger one would be changed by the
    // cast below.
    if (stride > 0x7fffffff) return failure("row stride too large for PNG");
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    if (colormap) png.colormap_entries = 256;
    if (!png_image_write_to_stdio(&png, out, 0, pixels, static_cast<png_int_32>(stride), colormap)) {
        std::string reason = png.message[0] ? png.message : "PNG encoder failed";
        png_image_free(&png);
        return failure(reason);
    }
    return written();
}

}  // namespace

WriteResult writePng(std::FILE *out, const PaletteImage &image) {
    if (const char *bad = checkImage(image)) return failure(bad);
    std::vector<png_byte> colormap(256 * 3);
    // Entry i fills bytes 3i to 3i + 2, so entry 2 lands in bytes 6, 7 and 8, in the order the RGB
    // colormap format expects.
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb &c = (*image.palette)[i];
        colormap[i * 3 + 0] = c.r;
        colormap[i * 3 + 1] = c.g;
        colormap[i * 3 + 2] = c.b;
    }
    return encode(out, image.width, image.height, PNG_FORMAT_RGB_COLORMAP, image.pixels, image.stride,
                  colormap.data());
}

WriteResult writePngRgb(std::FILE *out, const RgbImage &image) {
    if (const char *bad = checkImage(image)) return failure(bad);
    // Components are one byte each, so the stride in bytes passes unchanged.
    return encode(out, image.width, image.height, PNG_FORMAT_RGB, image.pixels, image.stride, nullptr);
}

WriteResult writePng(const std::string &path, const PaletteImage &image) {
    // Checked before the OutputFile exists, so a bad image neither creates a temporary file nor
    // opens a device.
    if (const char *bad = checkImage(image)) return failure(bad);
    OutputFile out(path);
    if (!out.stream()) return failure(out.error());
    // Returning without commit() leaves a regular target as it was: the destructor of `out`
    // removes the temporary file.
    if (WriteResult r = writePng(out.stream(), image); !r) return r;
    if (!out.commit()) return failure(out.error());
    return written();
}

}  // namespace voxira::image
