// picture.h: the pictures the image writers take (8-bit palette or true colour) and how
// a write reports failure.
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

// A true-colour image, three bytes (red, green, blue) a pixel, rows top-down `stride`
// bytes apart. Only read.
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

inline WriteResult written() { return {true, {}}; }
inline WriteResult failure(std::string reason) { return {false, std::move(reason)}; }

// Why an image cannot be written at all, or null.
const char *checkImage(const PaletteImage &image);
const char *checkImage(const RgbImage &image);

}  // namespace voxira::image

namespace voxira::image {

// An animation of palette frames, added one at a time; the file appears (or, for a
// stream, is complete) only when finish() succeeds. Never exits or prints.
class AnimationWriter {
public:
    virtual ~AnimationWriter() = default;
    // Rows are top-down, `stride` bytes apart, of the size the writer was opened for.
    virtual WriteResult addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) = 0;
    virtual WriteResult finish() = 0;
};

}  // namespace voxira::image
