// bmp.h: Windows bitmaps, uncompressed: 8 bits a pixel with the palette, or 24.
#pragma once

#include "host/image/picture.h"

#include <cstdio>

namespace voxira::image {

WriteResult writeBmp(std::FILE *out, const PaletteImage &image);
WriteResult writeBmp(std::FILE *out, const RgbImage &image);

}  // namespace voxira::image
