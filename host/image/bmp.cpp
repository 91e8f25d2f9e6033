// bmp.cpp: a 14-byte file header, a 40-byte information header, the colour table for
// palette images, then the rows bottom-up, each padded to a multiple of four bytes.
#include "host/image/bmp.h"

#include <cstdint>
#include <vector>

namespace voxira::image {

namespace {

// Writes palette and true-colour pictures as uncompressed Windows bitmaps through one shared
// template. The template checks the image, builds the headers in memory, writes them and then
// sends the rows out from last to first. The two public overloads differ only in bit depth,
// palette and the small function that fills a row. Numbers are stored low byte first, whatever the
// host's own byte order.
void put16(std::vector<std::uint8_t> &b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t> &b, std::uint32_t v) {
    put16(b, v & 0xffffu);
    put16(b, v >> 16);
}

std::vector<std::uint8_t> headers(int width, int height, unsigned bitsPerPixel, std::uint32_t rowBytes,
                                  const Palette *palette) {
    const std::uint32_t tableBytes = palette ? 256 * 4 : 0;
    // Where the pixels begin: 54 without a colour table, 54 + 1024 = 1078 with one.
    const std::uint32_t offset = 14 + 40 + tableBytes;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + imageBytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    put16(b, 1);
    put16(b, bitsPerPixel);
    put32(b, 0);  // uncompressed
    put32(b, imageBytes);
    put32(b, 2835);  // 72 dots per inch, in dots per metre
    put32(b, 2835);
    put32(b, palette ? 256 : 0);
    put32(b, 0);
    if (palette)
        for (const Rgb &c : *palette) {
            // Table entries are stored blue, green, red and a zero byte, the reverse of Rgb's
            // order.
            b.push_back(c.b);
            b.push_back(c.g);
            b.push_back(c.r);
            b.push_back(0);
        }
    return b;
}

template <typename Image, typename FillRow>
WriteResult writeBitmap(std::FILE *out, const Image &image, unsigned bitsPerPixel, const Palette *palette,
                        FillRow fillRow) {
    // Must come first: the header arithmetic below casts width and height to unsigned.
    if (const char *bad = checkImage(image)) return failure(bad);
    // Rounds up to a multiple of four: 5 pixels at 24 bits are 15 bytes, and (15 + 3) & ~3 gives
    // 16.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) * bitsPerPixel / 8 + 3) & ~3u;
    const std::vector<std::uint8_t> head = headers(image.width, image.height, bitsPerPixel, rowBytes, palette);
    if (std::fwrite(head.data(), 1, head.size(), out) != head.size()) return failure("short write");
    // One buffer serves all rows. The fillers touch only the pixel bytes, so the padding keeps the
    // zeros set here.
    std::vector<std::uint8_t> row(rowBytes, 0);
    // Starting at the last row matches the positive height in the header; the other direction
    // would show the picture upside down.
    for (int y = image.height - 1; y >= 0; --y) {
        fillRow(image.pixels + y * image.stride, row.data());
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return failure("short write");
    }
    return written();
}

}  // namespace

WriteResult writeBmp(std::FILE *out, const PaletteImage &image) {
    return writeBitmap(out, image, 8, image.palette, [&image](const std::uint8_t *in, std::uint8_t *row) {
        for (int x = 0; x < image.width; ++x) row[x] = in[x];
    });
}

WriteResult writeBmp(std::FILE *out, const RgbImage &image) {
    return writeBitmap(out, image, 24, nullptr, [&image](const std::uint8_t *in, std::uint8_t *row) {
        for (int x = 0; x < image.width; ++x, in += 3, row += 3) {
            // Pixels too are stored blue first, so red and blue change places.
            row[0] = in[2];
            row[1] = in[1];
            row[2] = in[0];
        }
    });
}

}  // namespace voxira::image
