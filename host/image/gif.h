// gif.h: an animated GIF of 8-bit palette frames sharing one palette.
#pragma once

#include "host/image/picture.h"

#include <memory>
#include <string>

namespace voxira::image {

// Written to `path` as OutputFile writes: a writer destroyed unfinished leaves nothing
// behind where it writes beside the target.
class GifWriter final : public AnimationWriter {
public:
    GifWriter(const std::string &path, int width, int height, const Palette &palette, int delayCentiseconds);
    ~GifWriter() override;
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    WriteResult addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) override;
    WriteResult finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxira::image
