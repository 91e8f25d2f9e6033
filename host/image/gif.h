// gif.h: an animated GIF of 8-bit palette frames sharing one palette.
#pragma once

#include "host/image/picture.h"

#include <memory>
#include <string>
#include <vector>

namespace voxira::image {

// Codes `rect` of `picture` as one GIF frame shown for `delay` and left in place (an
// empty rect becomes one unchanged pixel, so the frame keeps its time).
CodedFrame codeGifFrame(const PaletteImage &picture, PixelRect rect, int delayCentiseconds);

// Written to `path` as OutputFile writes: a writer destroyed unfinished leaves nothing
// behind where it writes beside the target.
class GifWriter final : public AnimationWriter {
public:
    GifWriter(const std::string &path, int width, int height, const Palette &palette, int delayCentiseconds);
    ~GifWriter() override;
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    WriteResult addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) override;
    WriteResult addCodedFrame(const CodedFrame &frame) override;
    WriteResult finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxira::image
