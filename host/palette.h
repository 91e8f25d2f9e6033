// palette.h: the palette layout the host gives the libraries, the colour bands of a
// model's materials, the ShadeTable and the Phong IntensityTable.
#pragma once

#include "host/image/png.h"
#include "voxira/voxira1.h"

#include <array>
#include <cstdint>
#include <vector>

namespace voxira::host {

// Palette layout. Entry 0 is black and 255 white (the clear matches them), 248 the grid
// colour the grid overlay paints, and kOutline pure red for the outline pen. The bands
// sit between, so no shade of a material can be mistaken for one of these.
inline constexpr int kBlack = 0;
inline constexpr int kBandFirst = 8;
inline constexpr int kBandLength = 16;
inline constexpr int kMaxBands = 15;  // 8 .. 247
inline constexpr int kGrid = VOXIRA_GRID_COLOUR;  // the grid overlay paints this entry
inline constexpr int kOutline = 249;
inline constexpr int kWhite = 255;
static_assert(kBandFirst + kMaxBands * kBandLength <= kGrid, "bands must end before the grid colour");

// The palette index an unshaded polygon of band `band` is painted in: a bright but not
// top shade, so that the flat picture reads like the lit ones.
constexpr std::int16_t bandColourIndex(int band) {
    return static_cast<std::int16_t>(kBandFirst + band * kBandLength + kBandLength * 3 / 4);
}

// The smooth fills can overshoot the top shade slightly (the Phong span is a quadratic
// through three samples and peaks up to an eighth above them); the table is padded
// with the top shade so such a pixel stays the brightest colour of its band.
inline constexpr int kShadeTableLength = 4 * kBandLength;

struct Lighting {
    image::Palette palette{};
    std::array<std::int16_t, kShadeTableLength> shades{};
    std::array<std::int32_t, 1025> intensity{};  // Phong response by (cos + 1) / 2
    std::int16_t ambient = 0;                    // Lambert shade levels added before the depth cue
};

// The share of a colour a face turned from the light keeps, unless asked otherwise.
inline constexpr double kDefaultAmbient = 0.3;

// Band colours (at most kMaxBands; more are folded onto the first ones) to a palette
// whose band entries run from `ambient` of the colour (no light) to the full colour and
// on to a highlight. The light on the dark side lives in the bands themselves, so every
// shading mode shows it alike and the shade and intensity tables keep their full range.
Lighting makeLighting(const std::vector<image::Rgb> &bandColours, double ambient = kDefaultAmbient);

// A colour of the model and how much of the picture it may cover (its faces' area).
struct WeightedColour {
    image::Rgb colour;
    double weight = 0;
};
// Bands for the model's colours: one per distinct colour while they fit, else at most
// `maxBands` chosen by median cut over the colours weighted by area, each band the
// weighted mean of its colours. `bandOf[i]` is the band of colour i.
struct BandChoice {
    std::vector<image::Rgb> colours;
    std::vector<std::uint32_t> bandOf;
};
BandChoice chooseBands(const std::vector<WeightedColour> &colours, int maxBands = kMaxBands);

// A colour held as light (linear, 0..1) to the display value (sRGB) it is shown as.
std::uint8_t displayValue(double linear);

// A model file's colour channel (0..1, in single precision as the importer holds it) as
// shown: rounded to nearest in single precision, or from light where the file holds
// light (`linear`).
std::uint8_t fileChannel(float v, bool linear);
// Whether the colours a file's materials name mean anything: plain greys and whites all
// alike carry no intent (an importer's stand-in material is one), so such a model takes
// the same default colours in every format.
bool namesColours(const std::vector<image::Rgb> &named);

// The colours of the default set, for models that name no colours of their own.
const std::vector<image::Rgb> &defaultBandColours();

}  // namespace voxira::host
