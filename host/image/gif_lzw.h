// gif_lzw.h: the LZW image data of one GIF image, coded for a 256-entry colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxira::image {

// Appends to `out` the image data of the `width` x `height` pixels whose rows start
// `stride` bytes apart at `pixels`: the minimum code size (8), the data sub-blocks and
// their terminator. The codes are those of the usual encoder: greedy longest matches,
// the table cleared when a code misses with all 4096 codes taken, the code width grown
// when the decoder's next code needs it. Each thread keeps its own tables between calls.
void appendGifImageData(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height,
                        std::vector<std::uint8_t> &out);

// Readies this thread's tables for pictures of up to `width` x `height` pixels (their
// memory taken and written once), for a thread with time to spare before it codes:
// its first picture then takes no new pages.
void prepareGifImageData(int width, int height);

}  // namespace voxira::image
