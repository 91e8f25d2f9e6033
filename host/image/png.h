// png.h: writes an 8-bit palette image as a PNG, reporting failure as text.
#pragma once

#include "host/image/picture.h"

#include <cstdio>
#include <string>

namespace voxira::image {

// Writes `image` as an 8-bit palette PNG with all 256 entries to `path` (see
// OutputFile: a failed write leaves whatever was at `path` untouched). Never exits or
// prints.
WriteResult writePng(const std::string &path, const PaletteImage &image);
// The same into an open stream, for the format table.
WriteResult writePng(std::FILE *out, const PaletteImage &image);
// A true-colour image as an 8-bit-per-channel RGB PNG into an open stream.
WriteResult writePngRgb(std::FILE *out, const RgbImage &image);

}  // namespace voxira::image
