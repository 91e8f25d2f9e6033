// palette.cpp: colour bands, the ShadeTable and the Phong IntensityTable.
#include "host/palette.h"

#include <algorithm>
#include <cmath>

namespace voxira::host {

namespace {

// Shade step s of a band, 0 (least light) .. kBandLength - 1: a ramp from the ambient
// share of the colour to the full colour, whose last steps lean towards white as a
// highlight. No entry is pure black, pure white or pure red, which have entries of
// their own.
image::Rgb shadeOf(image::Rgb c, int s, double ambient) {
    const double t = static_cast<double>(s) / (kBandLength - 1);
    const double body = ambient + (1 - ambient) * std::min(1.0, t / 0.8);
    const double toWhite = t > 0.8 ? (t - 0.8) / 0.2 * 0.45 : 0.0;
    auto mix = [&](std::uint8_t v) {
        double lit = v * body;
        double out = lit + (250.0 - lit) * toWhite;
        return static_cast<std::uint8_t>(std::clamp(out, 6.0, 250.0));
    };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

// Phong lighting as a function of the cosine between surface normal and light: a
// diffuse term and a tight specular lobe, in shade steps (the bands carry the ambient).
double phongLevel(double cosine) {
    const double top = kBandLength - 0.01;
    const double c = std::max(0.0, cosine);
    const double diffuse = 0.8 * c;
    const double specular = 0.35 * std::pow(c, 24.0);
    return std::min(top, top * (diffuse + specular));
}

int colourDistance(image::Rgb a, image::Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

std::uint8_t channelOf(const image::Rgb &c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// Median cut, with cuts that minimise the variance: the box of colours whose one
// channel holds the most weighted squared spread (the error one band there would make)
// is cut in two along that channel, until there are `boxes` boxes or none can be cut.
std::vector<std::vector<std::size_t>> medianCut(const std::vector<WeightedColour> &colours, int boxes) {
    std::vector<std::vector<std::size_t>> cut(1);
    for (std::size_t i = 0; i < colours.size(); ++i) cut[0].push_back(i);
    while (static_cast<int>(cut.size()) < boxes) {
        double widest = 0;
        std::size_t which = 0;
        int axis = 0;
        for (std::size_t b = 0; b < cut.size(); ++b) {
            for (int a = 0; a < 3; ++a) {
                double weight = 0, sum = 0, squares = 0;
                for (std::size_t i : cut[b]) {
                    const double v = channelOf(colours[i].colour, a), w = colours[i].weight;
                    weight += w, sum += w * v, squares += w * v * v;
                }
                const double spread = squares - sum * sum / weight;
                if (spread > widest * (1 + 1e-12)) widest = spread, which = b, axis = a;
            }
        }
        if (widest == 0) break;
        std::vector<std::size_t> &box = cut[which];
        std::stable_sort(box.begin(), box.end(), [&](std::size_t x, std::size_t y) {
            return channelOf(colours[x].colour, axis) < channelOf(colours[y].colour, axis);
        });
        // The cut between two different values that leaves the least squared spread in
        // the two halves together (the weighted median would peel off one heavy colour
        // after another).
        double w = 0, sum = 0, squares = 0;
        for (std::size_t i : box) {
            const double v = channelOf(colours[i].colour, axis);
            w += colours[i].weight, sum += colours[i].weight * v, squares += colours[i].weight * v * v;
        }
        double lw = 0, lsum = 0, lsquares = 0, best = -1;
        std::size_t at = 1;
        for (std::size_t k = 1; k < box.size(); ++k) {
            const double v = channelOf(colours[box[k - 1]].colour, axis), cw = colours[box[k - 1]].weight;
            lw += cw, lsum += cw * v, lsquares += cw * v * v;
            if (channelOf(colours[box[k]].colour, axis) == channelOf(colours[box[k - 1]].colour, axis)) continue;
            const double rw = w - lw, rsum = sum - lsum, rsquares = squares - lsquares;
            const double left = lsquares - lsum * lsum / lw, right = rw > 0 ? rsquares - rsum * rsum / rw : 0;
            if (best < 0 || left + right < best) best = left + right, at = k;
        }
        std::vector<std::size_t> upper(box.begin() + static_cast<std::ptrdiff_t>(at), box.end());
        box.resize(at);
        cut.push_back(std::move(upper));
    }
    return cut;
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

std::uint8_t displayValue(double linear) {
    if (!(linear > 0)) return 0;
    if (linear >= 1) return 255;
    const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(v * 255.0));
}

std::uint8_t fileChannel(float v, bool linear) {
    if (linear) return displayValue(static_cast<double>(v));
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

bool namesColours(const std::vector<image::Rgb> &named) {
    for (const image::Rgb &c : named)
        if (c.r != c.g || c.g != c.b || c.r != named[0].r) return true;
    return false;
}

BandChoice chooseBands(const std::vector<WeightedColour> &colours, int maxBands) {
    BandChoice choice;
    choice.bandOf.assign(colours.size(), 0);
    // Distinct colours, in first-come order, each with the weight of all its faces.
    std::vector<WeightedColour> distinct;
    std::vector<std::size_t> distinctOf(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) {
        std::size_t d = 0;
        while (d < distinct.size() && colourDistance(distinct[d].colour, colours[i].colour) != 0) ++d;
        if (d == distinct.size()) distinct.push_back({colours[i].colour, 0});
        distinct[d].weight += std::max(colours[i].weight, 1e-12);
        distinctOf[i] = d;
    }
    std::vector<std::uint32_t> bandOfDistinct(distinct.size());
    if (static_cast<int>(distinct.size()) <= maxBands) {
        for (std::size_t d = 0; d < distinct.size(); ++d) {
            choice.colours.push_back(distinct[d].colour);
            bandOfDistinct[d] = static_cast<std::uint32_t>(d);
        }
    } else {
        // Median cut seeds the bands; a few rounds of weighted k-means then move each band
        // to the mean of the colours nearest it, so a colour that covers much of the
        // picture is not averaged with specks that shared its box.
        const auto cut = medianCut(distinct, maxBands);
        for (std::size_t b = 0; b < cut.size(); ++b)
            for (std::size_t d : cut[b]) bandOfDistinct[d] = static_cast<std::uint32_t>(b);
        choice.colours.resize(cut.size());
        for (int round = 0; round < 8; ++round) {
            std::vector<double> w(cut.size(), 0), r(cut.size(), 0), g(cut.size(), 0), bl(cut.size(), 0);
            for (std::size_t d = 0; d < distinct.size(); ++d) {
                const WeightedColour &c = distinct[d];
                const std::size_t b = bandOfDistinct[d];
                w[b] += c.weight, r[b] += c.colour.r * c.weight, g[b] += c.colour.g * c.weight,
                    bl[b] += c.colour.b * c.weight;
            }
            for (std::size_t b = 0; b < cut.size(); ++b)
                if (w[b] > 0)
                    choice.colours[b] = {static_cast<std::uint8_t>(std::lround(r[b] / w[b])),
                                         static_cast<std::uint8_t>(std::lround(g[b] / w[b])),
                                         static_cast<std::uint8_t>(std::lround(bl[b] / w[b]))};
            bool moved = false;
            for (std::size_t d = 0; d < distinct.size(); ++d) {
                std::uint32_t best = bandOfDistinct[d];
                int bestDistance = colourDistance(choice.colours[best], distinct[d].colour);
                for (std::size_t b = 0; b < cut.size(); ++b)
                    if (int dist = colourDistance(choice.colours[b], distinct[d].colour); dist < bestDistance)
                        bestDistance = dist, best = static_cast<std::uint32_t>(b);
                moved |= best != bandOfDistinct[d];
                bandOfDistinct[d] = best;
            }
            if (!moved) break;
        }
    }
    for (std::size_t i = 0; i < colours.size(); ++i) choice.bandOf[i] = bandOfDistinct[distinctOf[i]];
    return choice;
}

Lighting makeLighting(const std::vector<image::Rgb> &bandColours, double ambient) {
    ambient = std::clamp(ambient, 0.0, 1.0);
    Lighting l;
    l.palette[kBlack] = {0, 0, 0};
    l.palette[kWhite] = {255, 255, 255};
    l.palette[kGrid] = {0, 150, 255};
    l.palette[kOutline] = {255, 0, 0};
    const std::vector<image::Rgb> &colours = bandColours.empty() ? defaultBandColours() : bandColours;
    for (int band = 0; band < kMaxBands; ++band) {
        const image::Rgb c = colours[band % colours.size()];
        for (int s = 0; s < kBandLength; ++s) l.palette[kBandFirst + band * kBandLength + s] = shadeOf(c, s, ambient);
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
    l.ambient = 0;
    return l;
}

}  // namespace voxira::host
