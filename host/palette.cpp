// palette.cpp: colour bands, the ShadeTable and the Phong IntensityTable.
#include "host/palette.h"

#include <algorithm>
#include <cmath>

namespace voxira::host {

namespace {

// Shade step s of a band, 0 (least light) .. kBandLength - 1: a ramp from a dim tenth of
// the colour to the full colour, whose last steps lean towards white as a highlight.
// No entry is pure black, pure white or pure red, which have entries of their own.
image::Rgb shadeOf(image::Rgb c, int s) {
    const double t = static_cast<double>(s) / (kBandLength - 1);
    const double body = 0.10 + 0.90 * std::min(1.0, t / 0.8);
    const double toWhite = t > 0.8 ? (t - 0.8) / 0.2 * 0.45 : 0.0;
    auto mix = [&](std::uint8_t v) {
        double lit = v * body;
        double out = lit + (250.0 - lit) * toWhite;
        return static_cast<std::uint8_t>(std::clamp(out, 6.0, 250.0));
    };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

// Phong lighting as a function of the cosine between surface normal and light: an
// ambient floor, a diffuse term and a tight specular lobe, in shade steps.
double phongLevel(double cosine) {
    const double top = kBandLength - 0.01;
    const double ambient = 1.5;
    const double c = std::max(0.0, cosine);
    const double diffuse = 0.8 * c;
    const double specular = 0.35 * std::pow(c, 24.0);
    return std::min(top, ambient + (top - ambient) * (diffuse + specular));
}

}  // namespace

const std::vector<image::Rgb> &defaultBandColours() {
    static const std::vector<image::Rgb> colours = {
        {90, 150, 230},  // steel blue
        {230, 160, 60},  // amber
        {110, 200, 120}, // green
        {220, 90, 90},   // brick
        {190, 130, 220}, // violet
        {220, 210, 190}, // ivory
        {70, 200, 210},  // teal
    };
    return colours;
}

Lighting makeLighting(const std::vector<image::Rgb> &bandColours) {
    Lighting l;
    l.palette[kBlack] = {0, 0, 0};
    l.palette[kWhite] = {255, 255, 255};
    l.palette[kGrid] = {0, 150, 255};
    l.palette[kOutline] = {255, 0, 0};
    const std::vector<image::Rgb> &colours = bandColours.empty() ? defaultBandColours() : bandColours;
    for (int band = 0; band < kMaxBands; ++band) {
        const image::Rgb c = colours[band % colours.size()];
        for (int s = 0; s < kBandLength; ++s) l.palette[kBandFirst + band * kBandLength + s] = shadeOf(c, s);
    }
    // The bands are laid out in shade order, so the table is the identity, padded.
    for (int s = 0; s < kShadeTableLength; ++s)
        l.shades[s] = static_cast<std::int16_t>(std::min(s, kBandLength - 1));
    // Entry i is for a cosine of (2i - 1024) / 1024; values carry the shade step in bits
    // 24 and up and the dither fraction in bits 20 to 23.
    for (int i = 0; i <= 1024; ++i) {
        const double cosine = (2.0 * i - 1024.0) / 1024.0;
        l.intensity[i] = static_cast<std::int32_t>(std::floor(phongLevel(cosine) * 16.0 * (1 << 20)));
    }
    l.ambient = 2;
    return l;
}

}  // namespace voxira::host
