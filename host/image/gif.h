// gif.h: an animated GIF of 8-bit palette frames sharing one palette.
#pragma once

#include "host/image/png.h"

#include <memory>
#include <string>
#include <vector>

namespace voxira::image {

// A rectangle of a picture, in pixels from the top left.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

// One frame of an animated GIF coded on its own (its delay, its place and its
// compressed pixels), so that frames can be coded side by side and written in order.
// `pixels` are the whole picture's top-down rows, `stride` bytes apart; only `rect` is
// coded, and an empty rect becomes one unchanged pixel so the frame keeps its delay.
struct GifFrameCode {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when coded
};
GifFrameCode codeGifFrame(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height,
                          const Palette &palette, PixelRect rect, int delayCentiseconds);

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
    // A frame from codeGifFrame, of a picture of this writer's size and palette.
    WriteResult addCodedFrame(const GifFrameCode &frame);
    WriteResult finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxira::image
