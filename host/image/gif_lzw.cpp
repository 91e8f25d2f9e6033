// gif_lzw.cpp: GIF's LZW for 8-bit pixels, with a child table indexed directly by code
// and colour, so each pixel costs one dependent load and no hashing.
#include "host/image/gif_lzw.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace voxira::image {

namespace {

constexpr int kRootBits = 8;                   // a 256-entry colour table
constexpr unsigned kClear = 1u << kRootBits;   // 256
constexpr unsigned kEnd = kClear + 1;          // 257
constexpr unsigned kFirstFree = kClear + 2;    // 258
constexpr unsigned kCodes = 4096;              // 12-bit codes
constexpr int kSubBlock = 255;

// The colours the pixels use, numbered densely in the order of their index, so that a
// table row holds only the colours that can follow.
struct Columns {
    std::array<std::uint8_t, 256> of{};  // colour -> column
    std::array<std::uint8_t, 256> used{};
    int count = 0;
    int bits = 0;  // a row is 1 << bits entries
};

Columns columnsOf(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height) {
    Columns c;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
        for (int x = 0; x < width; ++x) c.used[p[x]] = 1;
    }
    for (int i = 0; i < 256; ++i)
        if (c.used[i]) c.of[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.count++);
    while ((1 << c.bits) < c.count) ++c.bits;
    return c;
}

// Codes LSB first into `out`, growing the width as the decoder will: the n-th code
// after a clear is one bit wider at n = 256, 768 and 1792 (its table reaching 512,
// 1024 and 2048 entries), never past 12 bits.
class CodeWriter {
public:
    explicit CodeWriter(std::uint8_t *out) : out_(out) {}
    void clear() {
        put(kClear);
        width_ = kRootBits + 1;
        sinceClear_ = 0;
    }
    void code(unsigned c) {
        ++sinceClear_;
        if (sinceClear_ == 256 || sinceClear_ == 768 || sinceClear_ == 1792) ++width_;
        put(c);
    }
    // The bytes written, the last partial byte padded with zero bits.
    std::size_t finish() {
        while (pending_ > 0) {
            *out_++ = static_cast<std::uint8_t>(bits_);
            bits_ >>= 8;
            pending_ -= 8;
        }
        return static_cast<std::size_t>(out_ - start_);
    }

private:
    void put(unsigned c) {
        bits_ |= static_cast<std::uint64_t>(c) << pending_;
        pending_ += width_;
        if (pending_ >= 32) {
            const auto word = static_cast<std::uint32_t>(bits_);
            std::memcpy(out_, &word, sizeof word);  // little-endian hosts only: GIF's byte order
            out_ += 4;
            bits_ >>= 32;
            pending_ -= 32;
        }
    }
    std::uint8_t *out_;
    std::uint8_t *const start_ = out_;
    std::uint64_t bits_ = 0;
    int pending_ = 0;
    int width_ = kRootBits + 1;
    int sinceClear_ = 0;
};

struct Workspace {
    std::vector<std::uint16_t> narrow;  // rows of up to 16 colours: offsets fit 16 bits
    std::vector<std::uint32_t> wide;
    std::vector<std::uint8_t> packed;
};

// The table holds, for code c and column k, entry (c << bits) + k: the child's own row
// offset (child << bits), or 0 for none (no child is code 0). Storing offsets rather
// than codes keeps a multiply off the chain of dependent loads.
template <typename Entry>
std::size_t codePixels(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height, const Columns &cols,
                       std::vector<Entry> &table, std::uint8_t *out) {
    const int bits = cols.bits;
    const std::size_t row = std::size_t{1} << bits;
    table.resize(std::size_t{kCodes} << bits);
    Entry *t = table.data();
    const auto clearRoots = [&] {
        for (int i = 0; i < 256; ++i)
            if (cols.used[static_cast<std::size_t>(i)])
                std::memset(t + (static_cast<std::size_t>(i) << bits), 0, row * sizeof(Entry));
    };
    CodeWriter codes(out);
    codes.clear();
    clearRoots();
    unsigned next = kFirstFree;
    unsigned at = static_cast<unsigned>(pixels[0]) << bits;  // the match so far, as its row
    bool first = true;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *p = pixels + y * stride;
        for (int x = first ? 1 : 0; x < width; ++x) {
            const unsigned k = cols.of[p[x]];
            const unsigned child = t[at + k];
            if (child) {
                at = child;
                continue;
            }
            codes.code(at >> bits);
            if (next < kCodes) {
                t[at + k] = static_cast<Entry>(next << bits);
                std::memset(t + (static_cast<std::size_t>(next) << bits), 0, row * sizeof(Entry));
                ++next;
            } else {
                codes.clear();
                clearRoots();
                next = kFirstFree;
            }
            at = static_cast<unsigned>(p[x]) << bits;
        }
        first = false;
    }
    codes.code(at >> bits);
    codes.code(kEnd);
    return codes.finish();
}

}  // namespace

void appendGifImageData(const std::uint8_t *pixels, std::ptrdiff_t stride, int width, int height,
                        std::vector<std::uint8_t> &out) {
    thread_local Workspace space;
    const Columns cols = columnsOf(pixels, stride, width, height);
    // At most one code a pixel, plus the clears, the end and a word of slack, 12 bits each.
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    space.packed.resize((pixelCount + pixelCount / (kCodes - kFirstFree) + 4) * 12 / 8 + 8);
    const std::size_t bytes =
        cols.bits <= 4 ? codePixels(pixels, stride, width, height, cols, space.narrow, space.packed.data())
                       : codePixels(pixels, stride, width, height, cols, space.wide, space.packed.data());
    out.reserve(out.size() + 2 + bytes + bytes / kSubBlock + 1);
    out.push_back(kRootBits);
    for (std::size_t from = 0; from < bytes; from += kSubBlock) {
        const std::size_t n = std::min<std::size_t>(kSubBlock, bytes - from);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), space.packed.begin() + static_cast<std::ptrdiff_t>(from),
                   space.packed.begin() + static_cast<std::ptrdiff_t>(from + n));
    }
    out.push_back(0);
}

}  // namespace voxira::image
