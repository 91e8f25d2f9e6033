// gif.h: an animated GIF of 8-bit palette frames sharing one palette.
#pragma once

#include "host/image/png.h"

#include <memory>
#include <string>

namespace voxira::image {

// Frames are added one at a time and the file appears at `path` only when finish()
// succeeds (written beside it under a temporary name, then renamed). A writer that is
// destroyed unfinished leaves nothing behind. Never exits or prints.
class GifWriter {
public:
    GifWriter(const std::string &path, int width, int height, const Palette &palette, int delayCentiseconds);
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Rows are top-down, `stride` bytes apart, `width` by `height` as given above.
    WriteResult addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride);
    WriteResult finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxira::image
