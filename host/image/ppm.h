// ppm.h: binary portable pixmaps (P6), true colour, for tools that read nothing else.
#pragma once

#include "host/image/picture.h"

#include <cstdio>

namespace voxira::image {

WriteResult writePpm(std::FILE *out, const PaletteImage &image);
WriteResult writePpm(std::FILE *out, const RgbImage &image);

}  // namespace voxira::image
