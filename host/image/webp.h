// webp.h: an animated WebP of 8-bit palette frames, each frame coded losslessly on its
// own so that frames can be coded side by side, then put together in order.
#pragma once

#include "host/image/picture.h"

#include <memory>
#include <string>

namespace voxira::image {

// Codes `rect` of `picture` as one lossless WebP picture, the rectangle widened to the
// even offsets WebP places frames at (an empty one becomes one pixel, so the frame
// keeps its time). The delay is the writer's.
CodedFrame codeWebpFrame(const PaletteImage &picture, PixelRect rect, int delayCentiseconds);

// The frames, laid each over the one before, looping forever; written to `path` as
// OutputFile writes when finish() succeeds.
class WebpWriter final : public AnimationWriter {
public:
    WebpWriter(const std::string &path, int width, int height, const Palette &palette, int delayCentiseconds);
    ~WebpWriter() override;
    WebpWriter(const WebpWriter &) = delete;
    WebpWriter &operator=(const WebpWriter &) = delete;

    WriteResult addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) override;
    WriteResult addCodedFrame(const CodedFrame &frame) override;
    WriteResult finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxira::image
