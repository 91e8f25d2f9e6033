// formats.h: the picture formats the program writes, chosen by the target's extension
// or by name. Adding a format is one row in stillFormats() or animationFormats().
#pragma once

#include "host/image/picture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace voxira::image {

using StillPicture = std::variant<PaletteImage, RgbImage>;

struct StillFormat {
    const char *name;  // as --format takes it, and the file extension without its dot
    const char *description;
    WriteResult (*writePalette)(std::FILE *, const PaletteImage &);
    WriteResult (*writeRgb)(std::FILE *, const RgbImage &);  // null: palette pictures only
};

struct AnimationFormat {
    const char *name;
    const char *description;
    std::unique_ptr<AnimationWriter> (*open)(const std::string &path, int width, int height, const Palette &palette,
                                             int delayCentiseconds);
};

// The first of each is what a target without an extension gets.
const std::vector<StillFormat> &stillFormats();
const std::vector<AnimationFormat> &animationFormats();

// The format named by `forced` (any case) or, without one, by the extension of `path`
// ("-" and names without an extension get the first format). Null, with `error` naming
// the formats that can be written, for one the program cannot write.
const StillFormat *stillFormatFor(const std::string &path, const std::string &forced, std::string &error);
const AnimationFormat *animationFormatFor(const std::string &path, const std::string &forced, std::string &error);

// Writes `picture` to `path` (see OutputFile) in `format`.
WriteResult writeStill(const std::string &path, const StillFormat &format, const StillPicture &picture);

}  // namespace voxira::image
