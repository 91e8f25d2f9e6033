// png.h: writes an 8-bit palette image to a PNG file, reporting failure as text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace voxira::image
