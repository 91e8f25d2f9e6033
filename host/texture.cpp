// texture.cpp: texture images through stb_image, reduced, and averaged over faces.
#include "host/texture.h"

#include <algorithm>
#include <cmath>

// Only the formats models name, and no file access of its own: the reader hands it bytes.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS voxira::host::kLargestTextureSide
#include <stb/stb_image.h>

namespace voxira::host {

Texture reducedTexture(int width, int height, const std::uint8_t *rgba) {
    Texture t;
    t.width = std::min(width, kTextureSide);
    t.height = std::min(height, kTextureSide);
    t.texels.resize(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height));
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            // The source texels this one covers: [x0, x1) by [y0, y1).
            const int x0 = x * width / t.width, x1 = std::max(x0 + 1, (x + 1) * width / t.width);
            const int y0 = y * height / t.height, y1 = std::max(y0 + 1, (y + 1) * height / t.height);
            double r = 0, g = 0, b = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const std::uint8_t *p = rgba + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
                                                    static_cast<std::size_t>(sx)) * 4;
                    r += p[0], g += p[1], b += p[2];
                }
            const double n = static_cast<double>((x1 - x0) * (y1 - y0));
            t.texels[static_cast<std::size_t>(y * t.width + x)] = {static_cast<std::uint8_t>(std::lround(r / n)),
                                                                   static_cast<std::uint8_t>(std::lround(g / n)),
                                                                   static_cast<std::uint8_t>(std::lround(b / n))};
        }
    return t;
}

std::optional<Texture> decodeTexture(const std::uint8_t *bytes, std::size_t size) {
    if (!bytes || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    const int length = static_cast<int>(size);
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels) || w < 1 || h < 1 || w > kLargestTextureSide ||
        h > kLargestTextureSide)
        return std::nullopt;
    stbi_uc *rgba = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!rgba) return std::nullopt;
    Texture t = reducedTexture(w, h, rgba);
    stbi_image_free(rgba);
    return t;
}

namespace {

image::Rgb texelAt(const Texture &t, Vec2 uv) {
    const double u = uv.u - std::floor(uv.u), v = uv.v - std::floor(uv.v);
    const int x = std::clamp(static_cast<int>(u * t.width), 0, t.width - 1);
    const int y = std::clamp(static_cast<int>((1 - v) * t.height), 0, t.height - 1);
    return t.texels[static_cast<std::size_t>(y * t.width + x)];
}

}  // namespace

// Each triangle of the fan is sampled on a barycentric lattice, weighted by its area
// in texture space, so a face's colour is the texture's mean over it, not a corner's.
image::Rgb averageOver(const Texture &t, const std::vector<Vec2> &c) {
    if (t.texels.empty() || c.empty()) return {};
    if (!std::all_of(c.begin(), c.end(), [](Vec2 p) { return std::isfinite(p.u) && std::isfinite(p.v); }))
        return texelAt(t, {0, 0});
    constexpr int kSteps = 6;
    double r = 0, g = 0, b = 0, total = 0;
    auto add = [&](Vec2 p, double w) {
        const image::Rgb s = texelAt(t, p);
        r += s.r * w, g += s.g * w, b += s.b * w, total += w;
    };
    if (c.size() < 3)
        for (Vec2 p : c) add(p, 1);
    for (std::size_t k = 1; k + 1 < c.size(); ++k) {
        const Vec2 a = c[0], p = c[k], q = c[k + 1];
        // A triangle of no area in texture space still counts, by its lattice.
        const double area = std::abs((p.u - a.u) * (q.v - a.v) - (q.u - a.u) * (p.v - a.v)) + 1e-9;
        const double w = area / (kSteps * kSteps);
        // The centroids of the kSteps^2 small triangles the lattice cuts it into: every
        // sample inside, none on an edge shared with the next face.
        auto sample = [&](double i, double j) {
            const double u = i / kSteps, v = j / kSteps;
            add({a.u + (p.u - a.u) * u + (q.u - a.u) * v, a.v + (p.v - a.v) * u + (q.v - a.v) * v}, w);
        };
        for (int i = 0; i < kSteps; ++i)
            for (int j = 0; i + j < kSteps; ++j) {
                sample(i + 1.0 / 3, j + 1.0 / 3);
                if (i + j + 1 < kSteps) sample(i + 2.0 / 3, j + 2.0 / 3);
            }
    }
    return {static_cast<std::uint8_t>(std::lround(r / total)), static_cast<std::uint8_t>(std::lround(g / total)),
            static_cast<std::uint8_t>(std::lround(b / total))};
}

}  // namespace voxira::host
