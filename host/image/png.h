// png.h: writes an 8-bit palette image to a PNG file, reporting failure as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace voxira::image {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

using Palette = std::array<Rgb, 256>;

// An 8-bit image whose bytes index a palette. Rows are top-down: row y starts at
// pixels + y * stride. The image is only read.
struct PaletteImage {
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    const std::uint8_t *pixels = nullptr;
    const Palette *palette = nullptr;
};

// A true-colour image: 3 bytes (red, green, blue) a pixel, rows top-down from `pixels`
// at `stride` bytes apart. The image is only read.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
    const std::uint8_t *pixels = nullptr;
};

// Whether a write worked, and if not, why (the reason only; the caller names the file).
struct WriteResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Writes `image` to `path` as an 8-bit palette PNG with all 256 entries. The file is
// written beside `path` under a temporary name and renamed over it only when complete,
// so a failed write leaves whatever was at `path` untouched. Never exits or prints.
WriteResult writePng(const std::string &path, const PaletteImage &image);

// Writes `image` as an 8-bit-per-channel RGB PNG to `file` (which stays open), or to
// `path` as writePng does.
WriteResult writePngRgb(std::FILE *file, const RgbImage &image);
WriteResult writePngRgb(const std::string &path, const RgbImage &image);

// An 8-bit image `factor` times larger than the picture wanted, reduced by averaging
// each `factor` x `factor` block of its colours: the edges come out smooth. Width and
// height are the image's divided by `factor`, rounded down.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    RgbImage image() const { return {width, height, static_cast<std::ptrdiff_t>(width) * 3, pixels.data()}; }
};
RgbPicture reduceByArea(const PaletteImage &image, int factor);

}  // namespace voxira::image
