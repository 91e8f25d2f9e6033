// texture.h: a model's texture image, decoded, and its average colour over a face.
#pragma once

#include "host/mesh.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voxira::host {

// A texture reduced to at most kTextureSide texels a side, each the mean of the texels
// it covers: a face's colour is an average anyway, and the samples then see every texel.
inline constexpr int kTextureSide = 64;
// Larger images are refused before they are decoded.
inline constexpr int kLargestTextureSide = 8192;

struct Texture {
    int width = 0, height = 0;
    std::vector<image::Rgb> texels;  // rows from the top, as the image stores them
};

// PNG, JPEG, BMP, TGA or GIF bytes to a reduced texture; empty when they are none of
// those or too large.
std::optional<Texture> decodeTexture(const std::uint8_t *bytes, std::size_t size);
// Texels as the file holds them (rows from the top, 8-bit RGBA), reduced.
Texture reducedTexture(int width, int height, const std::uint8_t *rgba);

// The mean colour of the texture over the polygon the face's texture coordinates
// trace (a fan from its first corner), the texture repeating beyond 0..1 and v
// running up from the bottom row.
image::Rgb averageOver(const Texture &texture, const std::vector<Vec2> &corners);

}  // namespace voxira::host
