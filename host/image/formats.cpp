// formats.cpp: the table of picture formats and the choice of one for a target.
#include "host/image/formats.h"

#include "host/image/bmp.h"
#include "host/image/gif.h"
#include "host/image/output_file.h"
#include "host/image/png.h"
#include "host/image/ppm.h"

#include <algorithm>
#include <cctype>

namespace voxira::image {

namespace {

// Picks a picture format for a target and writes still pictures in it. Each kind of output has a
// table, and one shared lookup matches a forced name or the path's extension against it, falling
// back to the table's first row. The chosen row carries function pointers: writeStill() calls one
// to write a whole file, while an animation's row opens a writer that the caller then feeds. Row
// order therefore matters, as the first row is the default.
std::unique_ptr<AnimationWriter> openGif(const std::string &path, int width, int height, const Palette &palette,
                                         int delay) {
    return std::make_unique<GifWriter>(path, width, height, palette, delay);
}

std::string lowered(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 may be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "" for "-", for a name without a dot after its last slash, and for a name whose only
// dot starts it (".png" is a hidden file named so, not a PNG without a name).
std::string extensionOf(const std::string &path) {
    if (path == "-") return {};
    const std::size_t slash = path.rfind('/');
    // The directory goes first so that a dot in it does not count: "shots.v2/frame" has no
    // extension.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return lowered(name.substr(dot + 1));
}

template <typename Format>
const Format *formatFor(const std::vector<Format> &table, const char *kind, const std::string &path,
                        const std::string &forced, std::string &error) {
    // A forced name wins over the extension, so "a.bmp" with "PPM" is written as ppm.
    const std::string wanted = forced.empty() ? extensionOf(path) : lowered(forced);
    // Also reached by a name ending in a dot, such as "out.", whose extension is empty.
    if (wanted.empty()) return &table.front();
    for (const Format &f : table)
        if (wanted == f.name) return &f;
    std::string known;
    for (std::size_t i = 0; i < table.size(); ++i)
        known += std::string(i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + "." + table[i].name;
    error = "cannot write ." + wanted + " files; " + kind + " can be written as " + known;
    return nullptr;
}

}  // namespace

const std::vector<StillFormat> &stillFormats() {
    // Built on first use and kept until the program ends, so the row pointers handed out by the
    // lookups stay valid. The member types select the right overload where one name fills both
    // writer columns.
    static const std::vector<StillFormat> table{
        {"png", "Portable Network Graphics, 8-bit palette or true colour", writePng, writePngRgb},
        {"ppm", "portable pixmap (P6), true colour", writePpm, writePpm},
        {"bmp", "Windows bitmap, 8-bit palette or 24-bit", writeBmp, writeBmp},
    };
    return table;
}

const std::vector<AnimationFormat> &animationFormats() {
    static const std::vector<AnimationFormat> table{
        {"gif", "animated GIF, looping, one palette", openGif},
    };
    return table;
}

const StillFormat *stillFormatFor(const std::string &path, const std::string &forced, std::string &error) {
    return formatFor(stillFormats(), "a picture", path, forced, error);
}

const AnimationFormat *animationFormatFor(const std::string &path, const std::string &forced, std::string &error) {
    return formatFor(animationFormats(), "an animation", path, forced, error);
}

WriteResult writeStill(const std::string &path, const StillFormat &format, const StillPicture &picture) {
    if (std::holds_alternative<RgbImage>(picture) && !format.writeRgb)
        return failure(std::string("true-colour pictures cannot be written as .") + format.name);
    // Both refusals come before OutputFile is created, so an unsuitable picture does not touch the
    // target.
    const char *bad = std::visit([](const auto &image) { return checkImage(image); }, picture);
    if (bad) return failure(bad);
    OutputFile out(path);
    if (!out.stream()) return failure(out.error());
    const WriteResult r = std::holds_alternative<RgbImage>(picture)
                              ? format.writeRgb(out.stream(), std::get<RgbImage>(picture))
                              : format.writePalette(out.stream(), std::get<PaletteImage>(picture));
    // Leaving without commit() abandons the output.
    if (!r) return r;
    if (!out.commit()) return failure(out.error());
    return written();
}

}  // namespace voxira::image
